/*
 * Keeps one process-wide wait length in an atomic, so a value injected on one thread reaches the
 * next Get on another, until Clear restores the default.
 */
#include "Toolkits/ImageServer/SourceToolkit/AnswerWaits.h"

#include <atomic>

namespace NmToolkit
{
namespace
{
constexpr int64_t g_fixedMilliseconds = 30'000;
std::atomic<int64_t> g_milliseconds{g_fixedMilliseconds};
} // namespace

void CmAnswerWaits::InjectMilliseconds(int64_t milliseconds)
{
    g_milliseconds.store(milliseconds);
}

void CmAnswerWaits::Clear()
{
    g_milliseconds.store(g_fixedMilliseconds);
}

NmTimeStamp::CmTimeSpan CmAnswerWaits::Get()
{
    return NmTimeStamp::CmTimeSpan(0, 0, 0, 0, g_milliseconds.load());
}
} // namespace NmToolkit
