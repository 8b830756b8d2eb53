#include "Primitives/Xerces/XmlStart.h"

#include "Platform/XPath/XPathEngine.h"
#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <atomic>

namespace NmXerces
{
namespace
{
constinit std::atomic<bool> g_xpathStarted{false};

// Function statics, so that a start from another global's constructor finds them built.
NmThread::CmCriticalSection& StartLock()
{
    static NmThread::CmCriticalSection lock;
    return lock;
}

// At load no other thread runs yet, so the start needs no lock there.
[[maybe_unused]] const bool g_startedAtLoad = []
{
    if (!g_xpathStarted.load())
    {
        NmPlatform::StartXPathEngine();
        g_xpathStarted.exchange(true);
    }
    return true;
}();
} // namespace

void InitializeXPath()
{
    if (g_xpathStarted.load(std::memory_order_acquire))
        return;
    NmThread::CmCriticalSectionScope scope(StartLock(), true);
    if (!g_xpathStarted.load(std::memory_order_relaxed))
    {
        NmPlatform::StartXPathEngine();
        g_xpathStarted.store(true, std::memory_order_release);
    }
}

const std::locale& ClassicLocale()
{
    return std::locale::classic();
}
} // namespace NmXerces
