#include "Toolkits/ImageServer/Communication/InputStreamFullRead.h"

#include "Platform/Clock/SimulatedClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using NmImageServer::CmInputStreamFullRead;

namespace
{
// One read of the inner stream: the bytes it gives, and the time that passes while it runs (a
// wait for the peer, or a reader the processor did not run).
struct SmStep
{
    uint64_t bytes;
    int64_t milliseconds;
};

// Gives the scripted reads in order, then nothing, a second at a time.
class CmScriptedStream : public NmCommon::ImInputStream
{
public:
    CmScriptedStream(NmPlatform::CmSimulatedClock& clock, std::vector<SmStep> steps)
        : m_clock(clock)
        , m_steps(std::move(steps))
    {
    }

    uint64_t Read(void* buffer, uint64_t size, stream_mode_t) override
    {
        const SmStep step = m_next < m_steps.size() ? m_steps[m_next++] : SmStep{0, 1'000};
        const uint64_t count = std::min(step.bytes, size);
        std::memset(buffer, 'x', static_cast<size_t>(count));
        m_clock.AdvanceMilliseconds(step.milliseconds);
        return count;
    }

private:
    NmPlatform::CmSimulatedClock& m_clock;
    std::vector<SmStep> m_steps;
    size_t m_next = 0;
};
} // namespace

// The ten seconds measure the peer's silence, never the reader's own delays: a reader that the
// processor left waiting finds what arrived meanwhile, and only a peer that sends nothing for
// the whole time-out ends the read.
TEST(InputStreamFullRead, OnlyAPeerSilentForTheWholeTimeOutEndsTheRead)
{
    const struct
    {
        std::vector<SmStep> steps;
        uint64_t expected;
        bool failed;
        const char* why;
    } cases[] = {
        {{{100, 11'000}, {100, 0}}, 200, false, "a reader starved for 11 s takes the bytes that waited for it"},
        {{{100, 0}, {0, 5'000}, {0, 5'000}}, 100, true, "ten seconds without a byte end the read"},
        {{{100, 0}, {0, 9'999}, {100, 0}}, 200, false, "bytes just inside the time-out complete it"},
        {{{50, 6'000}, {50, 6'000}, {100, 0}}, 200, false, "a peer that keeps sending is not cut off"},
        {{{0, 6'000}, {100, 0}, {0, 6'000}, {100, 0}}, 200, false, "each byte that comes starts the silence anew"},
        {{}, 0, true, "a peer that never sends ends the read after ten seconds"},
    };
    for (const auto& c : cases)
    {
        NmPlatform::CmSimulatedClock clock;
        CmScriptedStream inner(clock, c.steps);
        const std::atomic<uint8_t> stop{0};
        CmInputStreamFullRead full(&inner, &stop, NmTimeStamp::CmTimeSpan(0, 0, 0, 10));
        std::vector<uint8_t> buffer(200);
        EXPECT_EQ(c.expected, full.Read(buffer.data(), buffer.size(), NmCommon::ImStreamTypes::mode_default)) << c.why;
        EXPECT_EQ(c.failed, full.HasFailed()) << c.why;
    }
}

TEST(InputStreamFullRead, AStopOrAFailureEndsEveryLaterRead)
{
    NmPlatform::CmSimulatedClock clock;
    CmScriptedStream inner(clock, {{10, 0}, {10, 0}, {10, 0}});
    std::atomic<uint8_t> stop{1};
    CmInputStreamFullRead full(&inner, &stop, NmTimeStamp::CmTimeSpan(0, 0, 0, 10));
    uint8_t buffer[30] = {};
    EXPECT_EQ(0u, full.Read(buffer, sizeof buffer, NmCommon::ImStreamTypes::mode_default));
    EXPECT_TRUE(full.HasFailed());
    stop = 0;
    EXPECT_EQ(0u, full.Read(buffer, sizeof buffer, NmCommon::ImStreamTypes::mode_default));
}
