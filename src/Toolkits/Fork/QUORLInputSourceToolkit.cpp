/*
 * Shares one live input among several branches. Items come from an inner live toolkit, read by a
 * thread of this class, or in pipe mode from PutData; both ways lead into m_queue. Each branch
 * walks the queue through GetLiveData with its own position, so reading takes nothing away from
 * the others. A branch calls Connect, passes the returned cycle to StartLiveStream and
 * GetLiveData, and ends with StopLiveStream and Disconnect. m_connectionCycle advances when the
 * inner connection ends, so calls with an older cycle fail.
 */
#include "Toolkits/Fork/QUORLInputSourceToolkit.h"

#include "Platform/Clock/Clock.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "Primitives/Thread/MutexGuard.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/PropertyNames.h"
#include "Toolkits/Framework/Core/PropertySet.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/DataItems/DataWrappedProperties.h"
#include "Toolkits/Framework/DataItems/EventData.h"
#include "Toolkits/Framework/DataItems/SharedData.h"

#include <algorithm>

namespace NmToolkit
{
namespace
{
constexpr int64_t ReadTimeoutMilliseconds = 100;
constexpr uint32_t PipePauseMilliseconds = 10;
constexpr int64_t ConnectWaitSliceMilliseconds = 50;
// What a wait "without limit" stands for: 20000 days.
constexpr int64_t NoLimitMilliseconds = 20000LL * 24 * 60 * 60 * 1000;

int64_t NowMilliseconds()
{
    // A monotonic clock keeps deadlines unaffected by changes to the system time. 1,500,000,000 ns
    // gives 1500 ms.
    return NmPlatform::CmClock::MonotonicNanoseconds() / 1'000'000;
}

NmTimeStamp::CmTimeSpan Milliseconds(int64_t milliseconds)
{
    // Callers pass deadline minus now, which can turn negative when the deadline passes between
    // their test and the subtraction; that becomes a zero wait.
    return NmTimeStamp::CmTimeSpan(0, 0, 0, 0, std::max<int64_t>(milliseconds, 0));
}

bool IsSet(const std::atomic<bool>* flag)
{
    return flag != nullptr && flag->load();
}

// The properties CopyKnownProperties carries over to a rebuilt event or a preamble item; a
// property under another name is not copied by it.
constexpr const char* KnownProperties[] = {
    NmPropertyName::SequenceNumber,
    NmPropertyName::RecordedSignatures,
    NmPropertyName::ExportedSignatures,
    NmPropertyName::ExportDisallowed,
    NmPropertyName::PrivacyMask,
    NmPropertyName::HasMotion,
    NmPropertyName::MotionLevel,
    NmPropertyName::DecoderImplementation,
    NmPropertyName::OriginalWidth,
    NmPropertyName::OriginalHeight,
    NmPropertyName::OriginalPixelAspectRatio,
};
} // namespace

// Throws CmConfigurationError<0> unless there is either a pipe node and no toolkit, or no pipe
// node and exactly one toolkit. The flags count by the presence of their node, whatever its
// content; a missing max_queue_length leaves the default.
CmQUORLInputSourceToolkit::SmConfiguration CmQUORLInputSourceToolkit::ReadConfiguration(
    const std::string& configuration)
{
    const auto document = NmXerces::CmXmlWrapper().LoadXml(configuration);
    if (!document || !document->GetRootNode())
        throw CmConfigurationError<0>("Missing or malformed XML!");
    const auto config = document->SelectSingleNode("/toolkit/config");
    if (!config)
        throw CmConfigurationError<0>("Did not find /toolkit/config node in xml.");
    SmConfiguration result;
    result.pipe = config->SelectSingleNode("pipe") != nullptr;
    result.enforceTimestampMonotony = config->SelectSingleNode("enforce_timestamp_monotony") != nullptr;
    if (const auto length = config->SelectSingleNode("max_queue_length"))
        length->GetValue(result.maxQueueLength);
    const auto toolkits = config->SelectNodes("toolkit");
    if (result.pipe && !toolkits.empty())
        throw CmConfigurationError<0>(
            "Configuration error: When <pipe> is specified no <toolkit> node should be provided in config.");
    if (!result.pipe)
    {
        if (toolkits.size() != 1)
            throw CmConfigurationError<0>(
                "Configuration error: When <pipe> is not specified one <toolkit> node must be provided in config.");
        result.innerToolkitConfiguration = toolkits.front()->ToString("UTF-8");
    }
    result.bufferCurrentGop = config->SelectSingleNode("buffer_current_gop") != nullptr;
    return result;
}

// Members are initialised in the order of their declaration, not of this list, so m_configuration
// has to be declared ahead of m_queue, which reads it. A pipe input returns early and keeps
// m_inner null, which later code uses to tell the modes apart.
CmQUORLInputSourceToolkit::CmQUORLInputSourceToolkit(const std::string& configuration,
                                                     std::unique_ptr<ImToolkitFactory> factory)
    : m_configuration(ReadConfiguration(configuration))
    , m_factory(std::move(factory))
    , m_queue(m_configuration.maxQueueLength, m_configuration.bufferCurrentGop)
{
    if (m_configuration.pipe)
        return;
    if (!m_factory)
        m_factory = std::make_unique<CmToolkitFactory>();
    ImToolkit* toolkit = m_factory->CreateToolkit(m_configuration.innerToolkitConfiguration);
    m_inner = dynamic_cast<ImLiveSourceToolkit*>(toolkit);
    if (m_inner == nullptr)
    {
        // The destructor does not run when a constructor throws, so a toolkit of the wrong kind is
        // given back here.
        if (toolkit != nullptr)
            m_factory->DeleteToolkit(toolkit);
        throw CmConfigurationError<0>("Configuration error: Failed to create live source toolkit.");
    }
    m_innerToolkit = toolkit;
}

CmQUORLInputSourceToolkit::~CmQUORLInputSourceToolkit()
{
    // The thread reads through m_inner, so it has to end before the inner toolkit is deleted.
    if (IsRunning(true))
        StopThread();
    if (m_innerToolkit != nullptr)
        m_factory->DeleteToolkit(m_innerToolkit);
}

void CmQUORLInputSourceToolkit::CopyKnownProperties(const ImData& item, CmPropertySet& target)
{
    for (const char* name : KnownProperties)
        if (const ImProperty* property = item.GetProperty(name))
            target.SetProperty(name, property->Clone());
}

void CmQUORLInputSourceToolkit::PutData(ImData* data)
{
    if (data == nullptr)
        throw CmInvalidArgumentError<2>("data");
    NmThread::CmMutexGuard guard(m_queueMutex, true);
    std::shared_ptr<ImData> queued;
    if (m_configuration.enforceTimestampMonotony)
    {
        NmTimeStamp::CmTimeStamp time(data->GetBeginTimeStamp());
        // Times are raised to at least 1 ms after the previous one: items at 1000, 1000 and 990 ms
        // get 1000, 1001 and 1002.
        if (time < m_lastTimeStamp)
            time = m_lastTimeStamp;
        m_lastTimeStamp = time + Milliseconds(1);
        if (const auto* event = dynamic_cast<const ImEventData*>(data))
        {
            auto properties = std::make_unique<CmPropertySet>();
            CopyKnownProperties(*data, *properties);
            queued = std::make_shared<CmEventData>(event->GetEventText(), time, properties.release());
        }
    }
    // The caller keeps its item, so the queue gets a clone unless an event was rebuilt above.
    if (!queued)
        queued.reset(data->Clone());
    m_queue.Push(std::move(queued));
    m_dataCondition.Broadcast();
}

void CmQUORLInputSourceToolkit::Break()
{
    {
        // Under the queue mutex, so a reader between its flag test and its wait cannot miss it.
        NmThread::CmMutexGuard guard(m_queueMutex, true);
        m_dataCondition.Broadcast();
    }
    m_connectCondition.Broadcast();
}

// Waits until the connect lock may be free; the caller then has to try the lock again, as another
// thread can be faster. Throws CmNotConnectedError<0> at the deadline and CmBreakError<0> once the
// flag is set.
bool CmQUORLInputSourceToolkit::WaitForConnectLock(int64_t deadline, const std::atomic<bool>* breakFlag)
{
    if (IsSet(breakFlag))
        throw CmBreakError<0>();
    for (;;)
    {
        if (NowMilliseconds() >= deadline)
            throw CmNotConnectedError<0>();
        NmThread::CmMutexGuard guard(m_connectWaitMutex, true);
        // Slices of at most 50 ms let the loop notice the break flag without being woken; with 20
        // ms left it waits only 20.
        const bool woken = m_connectCondition.Wait(
            m_connectWaitMutex, Milliseconds(std::min(ConnectWaitSliceMilliseconds, deadline - NowMilliseconds())));
        if (woken || IsSet(breakFlag))
            break;
    }
    if (IsSet(breakFlag))
        throw CmBreakError<0>();
    return true;
}

uint64_t CmQUORLInputSourceToolkit::Connect(const property_names_t& requested, property_names_t& supported,
                                            int64_t timeout, const std::atomic<bool>* breakFlag)
{
    const int64_t deadline = NowMilliseconds() + (timeout == -1 ? NoLimitMilliseconds : timeout);
    // The lock is tried before any wait, so even a timeout of 0 succeeds when no one else holds
    // it.
    while (!m_connectMutex.TryLock())
        WaitForConnectLock(deadline, breakFlag);
    uint64_t cycle = 0;
    try
    {
        // A pipe has no inner toolkit to ask and accepts the requested names. Later branches get
        // the names the first connection settled, whatever they request themselves.
        if (m_configuration.pipe)
            supported = requested;
        else if (m_connected)
            supported = m_supportedNames;
        else
        {
            ApplyPendingConfigurationUpdates();
            m_inner->Connect(requested, supported, timeout);
            m_connected = true;
            m_supportedNames = supported;
        }
        // Counted only after the inner Connect succeeded, so a failed branch leaves nothing to
        // undo.
        ++m_connectedBranches;
        cycle = m_connectionCycle;
    }
    catch (...)
    {
        m_connectMutex.Unlock();
        m_connectCondition.Broadcast();
        throw;
    }
    m_connectMutex.Unlock();
    m_connectCondition.Broadcast();
    OnStateChange();
    return cycle;
}

void CmQUORLInputSourceToolkit::Disconnect()
{
    NmThread::CmMutexGuard guard(m_connectMutex, true);
    if (m_connectedBranches == 0)
        return;
    if (--m_connectedBranches == 0 && !m_configuration.pipe && m_connected)
    {
        // The flags and the cycle change before the inner call, so they hold even if it throws.
        // After an error reset m_connected is already false, and the last branch does not
        // disconnect the inner toolkit a second time.
        m_innerLive = false;
        m_connected = false;
        ++m_connectionCycle;
        ApplyPendingConfigurationUpdates();
        m_inner->Disconnect();
        OnStateChange();
    }
    m_connectCondition.Broadcast();
}

void CmQUORLInputSourceToolkit::StartLiveStream(uint64_t cycle, bool includeGop, uint64_t& start, uint64_t& current,
                                                stream_selection_t selection)
{
    NmThread::CmCriticalSectionScope scope(m_liveSection, true);
    if (cycle != m_connectionCycle)
        throw CmStreamError<2>();
    // Only the first branch starts the inner stream, so a later branch's selection is not applied
    // here. If the start throws, m_innerLive stays false and the branch is not counted.
    if (!m_innerLive && !m_configuration.pipe)
    {
        ApplyPendingConfigurationUpdates();
        m_inner->StartLiveStream(selection);
        m_innerLive = true;
    }
    {
        NmThread::CmMutexGuard guard(m_queueMutex, true);
        if (m_liveBranches == 0)
            m_queue.ResetLastGopStart();
        // Taken before the thread starts, so the first live branch cannot miss the first items.
        start = includeGop ? std::max<uint64_t>(m_queue.LastGopStart(), 1) - 1 : m_queue.ItemCounter();
        current = m_queue.ItemCounter();
    }
    if (m_liveBranches == 0)
    {
        m_stopRequested = false;
        m_stopEvent.Reset();
        Run(0);
        OnStateChange();
    }
    ++m_liveBranches;
}

void CmQUORLInputSourceToolkit::UpdateLiveStreamSelection(stream_selection_t selection)
{
    NmThread::CmCriticalSectionScope scope(m_liveSection, true);
    if (m_innerLive)
        m_inner->UpdateLiveStreamSelection(selection);
}

void CmQUORLInputSourceToolkit::StopThread()
{
    // The flag goes up before the event and the Break, so the thread finds it set when either one
    // ends its wait.
    m_stopRequested = true;
    m_stopEvent.Set();
    if (m_inner != nullptr)
        m_inner->Break();
    Join();
}

void CmQUORLInputSourceToolkit::StopLiveStream()
{
    NmThread::CmCriticalSectionScope scope(m_liveSection, true);
    if (m_liveBranches == 0)
        throw CmInvalidOperationError<0>("StopLiveStream called with no live streams running");
    if (--m_liveBranches != 0)
        return;
    // The thread must have ended before the queue is cleared, or it could add another item
    // afterwards.
    StopThread();
    {
        NmThread::CmMutexGuard guard(m_queueMutex, true);
        m_queue.Clear();
    }
    OnStateChange();
    if (!m_configuration.pipe && m_innerLive.exchange(false))
    {
        ApplyPendingConfigurationUpdates();
        m_inner->StopLiveStream();
    }
}

// Returns 0 with an item in data and position moved to it, or 1 when the timeout ran out; a
// negative timeout waits without limit. Other outcomes are thrown.
uint32_t CmQUORLInputSourceToolkit::GetLiveData(ImData*& data, int64_t timeout, uint64_t& position,
                                                uint64_t preambleEnd, bool skipToNewestGop, uint64_t cycle,
                                                const std::atomic<bool>* breakFlag)
{
    const NmError::SmSourcePlace place = QM_PLACE;
    const auto cycleDifference = [&place]
    { return CmStreamError<0>(MakeLocation(place) + ": Connection cycle difference"); };
    const int64_t deadline = NowMilliseconds() + (timeout < 0 ? NoLimitMilliseconds : timeout);
    {
        std::exception_ptr pending;
        {
            NmThread::CmCriticalSectionScope scope(m_pendingErrorSection, true);
            // Swapping empties the stored error, so one reader alone receives it; the others
            // notice the failure by the changed cycle.
            std::swap(pending, m_pendingError);
        }
        if (pending)
            std::rethrow_exception(pending);
    }
    NmThread::CmMutexGuard guard(m_queueMutex, true);
    if (cycle != m_connectionCycle)
        throw cycleDifference();
    for (;;)
    {
        // A position equal to the counter means the branch has seen everything. The test for an
        // empty queue also keeps size - 1 below from wrapping.
        if (!m_queue.Items().empty() && position != m_queue.ItemCounter())
            break;
        const int64_t now = NowMilliseconds();
        if (now >= deadline)
            return 1;
        if (IsSet(breakFlag))
            throw CmBreakError<0>();
        // The wait gives up the queue mutex, so the flag and the cycle can have changed and are
        // tested again before an item is taken.
        m_dataCondition.Wait(m_queueMutex, Milliseconds(deadline - now));
        if (IsSet(breakFlag))
            throw CmBreakError<0>();
        if (cycle != m_connectionCycle)
            throw cycleDifference();
    }
    const uint64_t counter = m_queue.ItemCounter();
    const uint64_t size = m_queue.Items().size();
    const uint64_t gopStart = m_queue.LastGopStart();
    // A group of pictures that began after the branch started ends its preamble early.
    if (position < preambleEnd && preambleEnd + 1 <= gopStart)
        position = gopStart - 1;
    // The next item the branch needs was trimmed away.
    if (skipToNewestGop && size + position < counter && gopStart > position)
        position = gopStart - 1;
    const uint64_t distance = counter - position;
    // Index 0 is the newest item. With counter 100 and position 97 the distance is 3, so index 2
    // is item 98. A distance beyond the queue is cut to the oldest item: 5 items and position 90
    // give index 4, item 96.
    const uint64_t index = distance - 1 < size - 1 ? distance - 1 : size - 1;
    position = counter - index;
    const std::shared_ptr<ImData>& item = m_queue.Items()[index];
    if (position > preambleEnd)
    {
        data = MakeSharedView(item);
        return 0;
    }
    // Items up to preambleEnd were queued before the branch went live and are marked so the
    // receiver can tell them apart. If it is 100, item 100 carries LivePreamble and 101 does not.
    auto properties = std::make_shared<CmPropertySet>();
    CopyKnownProperties(*item, *properties);
    properties->SetProperty(NmPropertyName::LivePreamble, new CmBooleanProperty(true));
    data = WrapDataWithProperties(item, properties);
    return 0;
}

void CmQUORLInputSourceToolkit::UpdateConfiguration(const configuration_list_t& settings,
                                                    const std::set<std::string>& forwardKeys,
                                                    const std::set<std::string>& urgentKeys)
{
    if (m_configuration.pipe || forwardKeys.empty())
        return;
    bool urgent = false;
    {
        NmThread::CmCriticalSectionScope scope(m_pendingUpdateSection, true);
        for (const auto& [key, value] : settings)
        {
            // An urgent key counts only if it is also a forwarded one. A later value for the same
            // key replaces one still pending.
            if (forwardKeys.count(key) == 0)
                continue;
            m_pendingUpdates[key] = value;
            urgent = urgent || urgentKeys.count(key) != 0;
        }
    }
    // The inner read returns at once, and the thread applies the update before its next read.
    if (urgent && m_inner != nullptr)
        m_inner->Break();
}

// Reached only with an inner toolkit: UpdateConfiguration stores nothing for a pipe, and callers
// test for the mode. The updates are removed before the inner call, so settings it rejects are
// dropped, not tried again.
void CmQUORLInputSourceToolkit::ApplyPendingConfigurationUpdates()
{
    NmThread::CmCriticalSectionScope scope(m_pendingUpdateSection, true);
    if (m_pendingUpdates.empty())
        return;
    const configuration_list_t settings(m_pendingUpdates.begin(), m_pendingUpdates.end());
    m_pendingUpdates.clear();
    try
    {
        m_inner->UpdateConfiguration(settings);
    }
    catch (const ImToolkitError&)
    {
    }
}

bool CmQUORLInputSourceToolkit::ThreadFunction(uint64_t)
{
    do
    {
        // A pipe has nothing to read, as PutData fills the queue; the thread just waits on the
        // stop event in steps of 10 ms.
        if (m_inner != nullptr)
            ReadInnerLiveData();
        else
            m_stopEvent.Wait(Milliseconds(PipePauseMilliseconds));
    } while (!m_stopRequested);
    return true;
}

// One pass of the thread: apply updates, then read for up to 100 ms. A timeout or a null object
// queues nothing, and the next pass tries again.
void CmQUORLInputSourceToolkit::ReadInnerLiveData()
{
    try
    {
        ApplyPendingConfigurationUpdates();
        ImData* data = nullptr;
        if (m_inner->GetLiveData(data, ReadTimeoutMilliseconds))
        {
            std::shared_ptr<ImData> item(data);
            if (item)
            {
                NmThread::CmMutexGuard guard(m_queueMutex, true);
                m_queue.Push(std::move(item));
                m_dataCondition.Broadcast();
            }
        }
        return;
    }
    catch (const ImBreakError&)
    {
        // How urgent updates and the stop interrupt the read.
    }
    catch (const ImToolkitError&)
    {
        SetPendingError(std::current_exception());
    }
    catch (const std::exception& error)
    {
        SetPendingError(
            std::make_exception_ptr(CmStreamError<0>(std::string("Unexpected exception: ") + error.what())));
    }
    // Wakes the waiting readers, so that after a reset they see the new cycle at once instead of
    // at their deadline.
    NmThread::CmMutexGuard guard(m_queueMutex, true);
    m_dataCondition.Broadcast();
}

void CmQUORLInputSourceToolkit::SetPendingError(std::exception_ptr error)
{
    {
        NmThread::CmMutexGuard guard(m_queueMutex, true);
        // The queue mutex is released again before the reset takes the connect mutex, so the two
        // are not held together here.
        m_queue.Clear();
    }
    ResetInnerConnection(std::move(error));
    // Ends the thread's loop after this pass. The flag is enough, since this runs on the thread
    // itself, which cannot join itself.
    m_stopRequested = true;
}

void CmQUORLInputSourceToolkit::ResetInnerConnection(std::exception_ptr error)
{
    NmThread::CmMutexGuard guard(m_connectMutex, true);
    m_connected = false;
    // Makes the cycles held by connected branches stale, so they have to connect again.
    ++m_connectionCycle;
    {
        // Stored before the inner toolkit is stopped: a reader that takes the error and connects
        // again waits for the connect mutex until the reset is over.
        NmThread::CmCriticalSectionScope scope(m_pendingErrorSection, true);
        m_pendingError = std::move(error);
    }
    try
    {
        // The exchange lets only one of this reset and StopLiveStream stop the inner stream. Stop
        // and Disconnect have separate try blocks, so a failing stop does not prevent the
        // disconnect.
        if (m_innerLive.exchange(false))
            m_inner->StopLiveStream();
    }
    catch (const std::exception&)
    {
    }
    try
    {
        m_inner->Disconnect();
    }
    catch (const std::exception&)
    {
    }
    OnStateChange();
}
} // namespace NmToolkit
