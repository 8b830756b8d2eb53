/*
 * Runs a toolkit's source on a pump thread and reads it either live or as recorded data. m_mode
 * decides which work is valid: StartLiveStream sets Live, MoveTo sets Positioned, and stopping,
 * disconnecting or the end of prefetching sets Idle. While Positioned, PrefetchStep adds records
 * at the front of m_queue and GetPlaybackDataAndMoveNext takes them from the back, then schedules
 * the next step. A step that finds another mode does nothing, so changing the mode is enough to
 * end prefetching.
 */
#include "Toolkits/Audio/SourceToolkitWrapper.h"

#include "Primitives/TimeStamp/TimeSpan.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

namespace NmToolkit
{
namespace
{
constexpr int64_t ConnectTimeout = 5000;
constexpr int64_t LiveTimeout = 1000;
constexpr int64_t PrefetchRetry = 10;
constexpr size_t PrefetchDepth = 2;
} // namespace

CmSourceToolkitWrapper::CmSourceToolkitWrapper(const std::string& configuration)
{
    // The pump has to run first, because the call below waits for its thread. The lambda can hold
    // configuration by reference since the caller stays here until it has run.
    m_pump.Start();
    m_pump.CallThreadWithRethrow(
        [this, &configuration]
        {
            ImToolkit* toolkit = m_factory.CreateToolkit(configuration);
            auto* source = dynamic_cast<ImSourceToolkit*>(toolkit);
            if (source == nullptr)
            {
                m_factory.DeleteToolkit(toolkit);
                throw CmInvalidArgumentError<0>("/toolkit/config/toolkit",
                                                "Could not parse toolkit to a source toolkit!");
            }
            // The source goes back to the factory on the pump, like every other call into it.
            m_source.reset(source, [this](ImSourceToolkit* doomed)
                           { m_pump.CallThreadWithRethrow([this, doomed] { m_factory.DeleteToolkit(doomed); }); });
            // Both pointers are further faces of the object m_source owns, null where the toolkit
            // lacks that face, and are never deleted on their own.
            m_live = dynamic_cast<ImLiveSourceToolkit*>(source);
            m_playback = dynamic_cast<ImPlaybackSourceToolkit*>(source);
        });
}

CmSourceToolkitWrapper::~CmSourceToolkitWrapper()
{
    // A prefetch step still pending on the pump sees Idle and returns without touching the source.
    m_mode = Idle;
    try
    {
        m_pump.CallThreadWithRethrow([this] { EmptyQueue(); });
        // Runs the deleter, which itself calls into the pump, so this has to come before Stop.
        m_source.reset();
    }
    catch (...)
    {
        // Destruction goes on: the pump ends below and the factory has the source.
    }
    m_pump.Stop();
}

void CmSourceToolkitWrapper::Connect()
{
    m_pump.CallThreadWithRethrow(
        [this]
        {
            if (m_connected)
                return;
            m_source->Connect(ConnectTimeout);
            // Set only after the source's Connect returned, so a throw leaves the wrapper
            // unconnected and a later call tries again.
            m_connected = true;
        });
}

void CmSourceToolkitWrapper::Disconnect()
{
    m_pump.CallThreadWithRethrow(
        [this]
        {
            m_mode = Idle;
            EmptyQueue();
            m_source->Disconnect();
            m_connected = false;
        });
}

void CmSourceToolkitWrapper::StartLiveStream()
{
    m_pump.CallThreadWithRethrow(
        [this]
        {
            if (m_live == nullptr)
                return;
            m_mode = Live;
            EmptyQueue();
            m_live->StartLiveStream(nullptr);
        });
}

void CmSourceToolkitWrapper::StopLiveStream()
{
    m_pump.CallThreadWithRethrow(
        [this]
        {
            // Live is set only after m_live was found non-null, so this test also covers the
            // pointer used below.
            if (m_mode != Live)
                return;
            m_mode = Idle;
            m_live->StopLiveStream();
        });
}

CmSourceToolkitWrapper::SmLiveData CmSourceToolkitWrapper::GetLiveData()
{
    return m_pump.CallThreadBlocking<SmLiveData>(
        [this]
        {
            SmLiveData live;
            if (m_mode != Live)
                return live;
            try
            {
                ImData* data = nullptr;
                // False leaves the default NoData; true with a null object becomes EmptyData.
                if (!m_live->GetLiveData(data, LiveTimeout))
                    return live;
                live.data.reset(data);
                live.result = data != nullptr ? EmLiveResult::Data : EmLiveResult::EmptyData;
            }
            catch (const ImInvalidArgumentError&)
            {
                live.result = EmLiveResult::InvalidArgument;
            }
            return live;
        });
}

ImPlaybackSourceToolkit::move_status_t CmSourceToolkitWrapper::MoveTo(
    int64_t time, ImPlaybackSourceToolkit::search_criteria_t criteria)
{
    const auto status = m_pump.CallThreadBlocking<ImPlaybackSourceToolkit::move_status_t>(
        [this, time, criteria]
        {
            if (m_mode == Live)
                m_live->StopLiveStream();
            if (m_playback == nullptr)
                return ImPlaybackSourceToolkit::move_status_no_data;
            m_mode = Positioned;
            // Records fetched from the earlier position must not be handed out after the move.
            EmptyQueue();
            return m_playback->MoveTo(time, criteria);
        });
    Prefetch(0);
    return status;
}

// With records 1 and 2 queued, a take hands out 1 and schedules a step that fetches 3. When
// nothing is queued, data stays as the caller passed it.
ImPlaybackSourceToolkit::get_data_status_t CmSourceToolkitWrapper::GetPlaybackDataAndMoveNext(ImData*& data)
{
    const auto status = m_pump.CallThreadBlocking<ImPlaybackSourceToolkit::get_data_status_t>(
        [this, &data]
        {
            // A take right after a move would otherwise find nothing before the first step ran.
            if (m_queue.empty() && m_mode == Positioned)
                PrefetchStep();
            // What was fetched before the end of the data still goes out, oldest first.
            if (m_queue.empty())
                return ImPlaybackSourceToolkit::get_data_status_no_data;
            SmEntry entry = std::move(m_queue.back());
            m_queue.pop_back();
            data = entry.data.release();
            return entry.status;
        });
    Prefetch(0);
    return status;
}

void CmSourceToolkitWrapper::UpdateConfiguration(const std::string& name, const std::string& value)
{
    m_pump.CallThreadWithRethrow([this, &name, &value] { m_source->UpdateConfiguration(name, value); });
}

void CmSourceToolkitWrapper::Break()
{
    if (m_source)
        m_source->Break();
}

void CmSourceToolkitWrapper::Prefetch(int64_t delay)
{
    // Drops the pending step first, so a take during the 10 ms retry delay brings the step forward
    // instead of adding a second one.
    m_pump.RemoveCalls(PrefetchCallId);
    m_pump.CallThreadIn([this] { PrefetchStep(); }, NmTimeStamp::CmTimeSpan(0, 0, 0, 0, delay), PrefetchCallId);
}

// Fetches at most one record per run, leaving the pump free for other calls in between. From an
// empty queue the first run stores one record and asks for another run in 10 ms; the second fills
// the queue to two and schedules nothing, until a take does.
void CmSourceToolkitWrapper::PrefetchStep()
{
    if (m_mode != Positioned)
        return;
    try
    {
        if (m_queue.size() < PrefetchDepth)
        {
            ImData* data = nullptr;
            const ImPlaybackSourceToolkit::get_data_status_t status = m_playback->GetData(data);
            // Queued before the status is tested, so the caller also receives a status other than
            // ok, as the last entry. If only MoveNext fails, the record just read is still
            // delivered.
            m_queue.push_front({status, std::unique_ptr<ImData>(data)});
            if (status != ImPlaybackSourceToolkit::get_data_status_ok ||
                m_playback->MoveNext() != ImPlaybackSourceToolkit::move_status_ok)
            {
                m_mode = Idle;
                return;
            }
        }
        if (m_queue.size() < PrefetchDepth)
            Prefetch(PrefetchRetry);
    }
    catch (const ImToolkitError&)
    {
        // The error is not passed on: entries already queued can still be taken, after which the
        // caller gets no data.
        m_mode = Idle;
    }
}

void CmSourceToolkitWrapper::EmptyQueue()
{
    m_queue.clear();
}
} // namespace NmToolkit
