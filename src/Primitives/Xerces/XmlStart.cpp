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

// Gives the start back when the library is unloaded or the program ends, so that a library loaded
// again starts afresh instead of starting twice. A start made after it (by a destructor running
// later) is never given back.
class CmXPathStop
{
public:
    ~CmXPathStop()
    {
        if (g_xpathStarted.exchange(false))
            NmPlatform::StopXPathEngine();
    }
};
} // namespace

void InitializeXPath()
{
    if (g_xpathStarted.load(std::memory_order_acquire))
        return;
    NmThread::CmCriticalSectionScope scope(StartLock(), true);
    if (!g_xpathStarted.load(std::memory_order_relaxed))
    {
        NmPlatform::StartXPathEngine();
        static const CmXPathStop stop;
        g_xpathStarted.store(true, std::memory_order_release);
    }
}

const std::locale& ClassicLocale()
{
    return std::locale::classic();
}
} // namespace NmXerces
