/*
 * Builds toolkits that let a test look inside the library: a source that plays a script and a
 * service that answers text requests. MakeProbeSource picks the source's faces; the source records
 * its calls through Journal under its script's name, and ProcessRequest reads or awaits them from
 * the same process-wide journals. The service also drives the simulated clock and the display
 * adapters. Both toolkits hold a CmProbe, which carries out the configured sleep, failure,
 * farewell and nested toolkit and keeps the count of live probes. Journals and clock each have a
 * lock of their own.
 */
#include "TestSupport/ProbeToolkits.h"

#include "MediaProcessing/Video/HardwareInformation/CpuUtilizationRetriever.h"
#include "MediaProcessing/Video/HardwareInformation/DX11Information.h"
#include "MediaProcessing/Video/HardwareInformation/GpuUtilizationRetriever.h"
#include "MediaProcessing/Video/VideoLoadBalancer/VideoLoadBalancerInstance.h"
#include "Platform/Clock/Clock.h"
#include "Platform/Clock/SimulatedClock.h"
#include "Platform/Direct3D11/D3D11AdapterTestSupport.h"
#include "Platform/Direct3D11/D3D11Faults.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "TestSupport/ProbeScript.h"
#include "Toolkits/Framework/Core/ProcessToolkitFactory.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace NmTestProviders
{
namespace
{
std::atomic<int> g_liveProbes{0};

// The journals of the source probes by name, and the configuration each was built from; they
// outlive the probes, so a test reads what a chain did after deleting it.
struct SmJournals
{
    // Guards both maps; changed is waited on with it and signalled after a call is added.
    std::mutex lock;
    std::condition_variable changed;
    std::map<std::string, std::vector<std::string>> calls;
    std::map<std::string, std::string> configurations;
};

// Built on first use, which the language makes safe between threads.
SmJournals& Journals()
{
    static SmJournals journals;
    return journals;
}

void Journal(const std::string& name, const std::string& call)
{
    SmJournals& journals = Journals();
    {
        const std::lock_guard<std::mutex> guard(journals.lock);
        journals.calls[name].push_back(call);
    }
    // Signalled after the lock is released, so a woken waiter need not block on it again.
    journals.changed.notify_all();
}

// The simulated clock of this library, which tests drive through the service.
std::mutex g_clockLock;
// Guarded by g_clockLock, and null while no simulated clock is installed.
std::unique_ptr<NmPlatform::CmSimulatedClock> g_clock;

// Gives empty text for a missing element as well as for an empty one, so callers cannot tell the
// two apart.
std::string ConfigText(NmXerces::CmXmlDocumentWrapper& document, const std::string& name)
{
    std::string text;
    const auto node = document.SelectSingleNode("/toolkit/config/" + name);
    if (node)
        node->GetValue(text);
    return text;
}

// Returns normally for an empty or unlisted kind, which is how a probe without a "fail" element
// gets built.
void Fail(const std::string& kind)
{
    if (kind == "toolkit")
        throw NmToolkit::CmConfigurationError<0>("the probe refuses");
    if (kind == "primitive")
        throw NmError::CmError(QM_LOCATION, "The probe refuses!");
    // The error is the parser's own, raised by text that is not well-formed.
    if (kind == "xml")
        NmXerces::CmXmlWrapper().LoadXml("<unclosed>");
    if (kind == "memory")
        throw std::bad_alloc();
    if (kind == "other")
        throw std::runtime_error("the probe refuses");
}

// A scripted source of the faces `Source` has, journaling under the script's name.
template <class Source> class CmProbeSource final : public Source
{
public:
    // The base takes the recording first and m_probe follows, so a configured failure throws
    // before the script is applied or the configuration is kept.
    CmProbeSource(const std::string& configuration, const SmProbeScript& script)
        : Source(script.recording)
        , m_probe(configuration)
    {
        NmTestSupport::CmScriptedPlaybackSource& source = Engine();
        ApplyProbeScript(script, source);
        // The name is captured by value, as the script is a local of MakeProbeSource and is gone
        // when the observer runs.
        source.SetCallObserver([name = script.name](const std::string& call) { Journal(name, call); });
        const std::lock_guard<std::mutex> guard(Journals().lock);
        Journals().configurations[script.name] = configuration;
    }

private:
    // Reaches the scripted engine from either shape of source: the live one gives it through
    // Script(), the others convert to it themselves.
    NmTestSupport::CmScriptedPlaybackSource& Engine()
    {
        if constexpr (std::is_same_v<Source, NmTestSupport::CmScriptedLiveSource>)
            return this->Script();
        else
            return *this;
    }

    CmProbe m_probe;
};

std::string Lines(const std::vector<std::string>& calls)
{
    std::string text;
    for (const std::string& call : calls)
        text += call + "\n";
    return text;
}

std::string Truth(bool value)
{
    return value ? "true" : "false";
}

std::string JournalRequest(const std::string& command, std::istringstream& arguments)
{
    std::string name;
    arguments >> name;
    SmJournals& journals = Journals();
    std::unique_lock<std::mutex> guard(journals.lock);
    if (command == "journal")
        return Lines(journals.calls[name]);
    // Reading and emptying happen under one lock, so a call journaled meanwhile lands in the next
    // take and is not lost.
    if (command == "take")
        return Lines(std::exchange(journals.calls[name], {}));
    if (command == "configuration")
        return journals.configurations[name];
    size_t count = 0;
    arguments >> count;
    std::string call;
    // The rest of the line is the call, spaces included: "await probe 2 Go 5" waits for two
    // entries that read "Go 5".
    std::getline(arguments >> std::ws, call);
    // The wait frees the lock, so Journal can add calls, and the count is taken anew at each wake.
    // Calls made before the request count too, unless a take removed them.
    return Truth(journals.changed.wait_for(guard, std::chrono::seconds(10),
                                           [&]
                                           {
                                               const std::vector<std::string>& calls = journals.calls[name];
                                               return static_cast<size_t>(
                                                          std::count(calls.begin(), calls.end(), call)) >= count;
                                           }));
}

std::string ClockRequest(std::istringstream& arguments)
{
    std::string command;
    int64_t value = 0;
    arguments >> command >> value;
    // Held through the waits below as well, so clock requests run one at a time: an "advance" from
    // another thread has to wait for them.
    const std::lock_guard<std::mutex> guard(g_clockLock);
    if (command == "install")
    {
        // Destroys the old clock before the new one is made; the assignment alone would have both
        // alive for a moment.
        g_clock.reset();
        g_clock = std::make_unique<NmPlatform::CmSimulatedClock>();
        // The request gives milliseconds: 1700000000000 becomes 1700000000000000000 ns, which
        // still fits 64 bits.
        g_clock->SetRealTimeNanoseconds(value * 1'000'000);
        return Truth(true);
    }
    if (command == "remove")
    {
        g_clock.reset();
        return Truth(true);
    }
    if (!g_clock)
        throw NmToolkit::CmInvalidOperationError<0>("clock " + command);
    if (command == "advance")
    {
        g_clock->AdvanceMilliseconds(value);
        return Truth(true);
    }
    if (command == "waiters")
        return Truth(g_clock->WaitForWaiters(static_cast<uint32_t>(value)));
    if (command == "ending")
    {
        // Waits that end `value` milliseconds from now: a thread of the library waiting on its own
        // schedule, such as the video adapters' watcher, is not taken for them.
        uint32_t count = 1;
        // Leaves the 1 in place when the request ends after the value, so "ending 500" looks for
        // one wait that ends 500 ms from now.
        arguments >> count;
        return Truth(
            g_clock->WaitForWaitersUntil(NmPlatform::CmClock::MonotonicNanoseconds() + value * 1'000'000, count));
    }
    if (command == "begun")
        return std::to_string(g_clock->GetWaitsBegun());
    if (command == "settled")
    {
        uint32_t realMilliseconds = 10'000;
        arguments >> realMilliseconds;
        // The value is an earlier answer to "begun": after an answer of 4, "settled 4" needs a
        // fifth wait to begin.
        return Truth(g_clock->WaitForWaitBegunAfter(static_cast<uint64_t>(value), realMilliseconds));
    }
    throw NmToolkit::CmInvalidOperationError<0>("clock " + command);
}

// The machine of this library's Direct3D 11 stand-in, which the adapter register then reads anew.
std::string DisplayRequest(std::istringstream& arguments)
{
    std::string command;
    arguments >> command;
    if (command == "one")
        NmPlatform::CmD3D11Faults::InjectAdapters({NmPlatform::NmD3D11Test::Adapter(u"Display", 0x1414, 7, 1)});
    else if (command == "default")
        NmPlatform::CmD3D11Faults::Clear();
    else
        throw NmToolkit::CmInvalidOperationError<0>("display " + command);
    // Reached by both known commands; an unknown one has thrown before the register is touched.
    NmHardwareInformation::CmDX11Information::Instance()->RequestFactoryRecreation();
    NmHardwareInformation::CmDX11Information::Instance()->RefreshAdapters();
    return Truth(true);
}
} // namespace

CmProbe::CmProbe(const std::string& configuration)
    : m_configuration(configuration)
{
    const auto document = NmXerces::CmXmlWrapper().LoadXml(configuration);
    const std::string sleep = ConfigText(*document, "sleep");
    // Text that does not start with a number makes stoul throw, so the probe is not built.
    if (!sleep.empty())
        NmPlatform::CmClock::Sleep(static_cast<uint32_t>(std::stoul(sleep)));
    // Comes after the sleep, so a failure can be delayed: a sleep of 50 with "memory" throws
    // bad_alloc after 50 ms.
    Fail(ConfigText(*document, "fail"));
    m_farewell = ConfigText(*document, "farewell");
    const std::string nested = ConfigText(*document, "nested");
    if (!nested.empty())
    {
        NmThread::CmCriticalSectionScope scope(NmToolkit::ProcessToolkitFactoryLock(), true);
        m_nested = NmToolkit::ProcessToolkitFactory().CreateToolkit(nested);
    }
    // Counted last: the destructor does not run when a constructor throws, so an earlier count
    // would never be taken back.
    ++g_liveProbes;
}

CmProbe::~CmProbe()
{
    if (m_nested != nullptr)
    {
        // The probe owns the nested toolkit and returns it to the factory that made it, under the
        // same lock as at creation.
        NmThread::CmCriticalSectionScope scope(NmToolkit::ProcessToolkitFactoryLock(), true);
        NmToolkit::ProcessToolkitFactory().DeleteToolkit(m_nested);
    }
    // Lowered before the farewell is written, so whoever sees that line finds this probe no longer
    // counted.
    --g_liveProbes;
    if (!m_farewell.empty())
    {
        std::fputs((m_farewell + "\n").c_str(), stdout);
        std::fflush(stdout);
    }
}

int CmProbe::LiveCount()
{
    return g_liveProbes;
}

// The caller owns the result. The script is read in full first, so a bad one throws before a
// source exists.
NmToolkit::ImToolkit* MakeProbeSource(const std::string& configuration)
{
    const SmProbeScript script = ReadProbeScript(configuration);
    switch (script.faces)
    {
    case EmProbeFaces::Playback:
        return new CmProbeSource<NmTestSupport::CmScriptedPlaybackSource>(configuration, script);
    case EmProbeFaces::Live: return new CmProbeSource<NmTestSupport::CmScriptedLiveSource>(configuration, script);
    case EmProbeFaces::Both: break;
    }
    return new CmProbeSource<NmTestSupport::CmScriptedRecordingSource>(configuration, script);
}

// Its own m_probe is counted too, so with one source probe alive as well "live" answers 2.
CmProbeServiceToolkit::CmProbeServiceToolkit(const std::string& configuration)
    : m_probe(configuration)
{
}

void CmProbeServiceToolkit::ProcessRequest(const std::string& request, std::string& response)
{
    std::istringstream arguments(request);
    std::string command;
    arguments >> command;
    // Whole requests are compared before first words, so a bare "configuration" answers for this
    // toolkit while "configuration NAME" goes on to the journals.
    if (request == "configuration")
        response = m_probe.GetConfiguration();
    else if (request == "live")
        response = std::to_string(CmProbe::LiveCount());
    else if (request == "balancer")
        response = std::to_string(reinterpret_cast<uintptr_t>(NmMediaProcessing::GetInstance().get()));
    else if (request == "monitors")
    {
        NmHardwareInformation::CmCpuUtilizationRetriever::Instance().Start();
        NmHardwareInformation::CmGpuUtilizationRetriever::Instance().Start();
        response = "started";
    }
    else if (command == "journal" || command == "take" || command == "await" || command == "configuration")
        response = JournalRequest(command, arguments);
    else if (command == "clock")
        response = ClockRequest(arguments);
    else if (command == "display")
        response = DisplayRequest(arguments);
    else
        throw NmToolkit::CmInvalidOperationError<0>(request);
}
} // namespace NmTestProviders
