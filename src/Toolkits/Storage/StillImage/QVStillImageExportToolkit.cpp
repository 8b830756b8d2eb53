/*
 * Runs an export or an estimate over a recorded span: both read the configuration, get a codec
 * helper and let RunPass connect the source, then pull frames through a prefetch thread and hand
 * them to the helper. Control calls may come from other threads; they only set state, progress or
 * pending settings, each under its own lock, and the frame loops pick these up at the next frame.
 * A stop is therefore noticed between frames, and the final status is read from the state after
 * the loop.
 */
#include "Toolkits/Storage/StillImage/QVStillImageExportToolkit.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "Toolkits/Framework/Core/PlaybackSourceToolkit.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/Core/TypedProperties.h"
#include "Toolkits/Storage/StillImage/SourceToolkitHolder.h"
#include "Toolkits/Storage/StillImage/StillImageExportConfiguration.h"
#include "Toolkits/Storage/StillImage/ToolkitPrefetchThread.h"

namespace NmToolkit
{
namespace
{
constexpr int64_t kSampleStep = 30'000;
constexpr int64_t kSampleWindow = 10'000;

void CheckExportAllowed(const ImData& item)
{
    // A property of another type says nothing about the right to export.
    const auto* disallowed = dynamic_cast<const ImBooleanProperty*>(item.GetProperty("Export_Disallowed"));
    // A missing property also gives null in the cast and lets the export go on; only a boolean
    // that is true stops it.
    if (disallowed != nullptr && disallowed->GetValue())
        throw CmAuthorizationError<3>();
}

// Toolkit errors pass; the helpers' file and image errors become write errors.
[[noreturn]] void ThrowAsWriteError()
{
    // Call this only from inside a catch block: the bare throw raises the current exception again
    // to sort it by type, and without one it would terminate the program. Whatever matches no
    // handler leaves unchanged.
    try
    {
        throw;
    }
    catch (const ImToolkitError&)
    {
        throw;
    }
    catch (const NmError::CmError& error)
    {
        throw CmStreamError<3>(error.GetDescription());
    }
    catch (const std::exception&)
    {
        throw CmStreamError<3>();
    }
}
} // namespace

CmQVStillImageExportToolkit::CmQVStillImageExportToolkit(std::string configuration)
    : m_configuration(std::move(configuration))
{
}

CmQVStillImageExportToolkit::~CmQVStillImageExportToolkit() = default;

void CmQVStillImageExportToolkit::Stop(bool keep)
{
    // Only a running pass can be stopped here, and the first call decides: after Stop(false) a
    // Stop(true) no longer changes the discard into a keep.
    NmThread::CmCriticalSectionScope scope(m_stateLock, true);
    if (m_state == state_running)
        m_state = keep ? state_stopped : state_discarded;
}

void CmQVStillImageExportToolkit::StopEstimation()
{
    // Unlike Stop, this works in every state, so it also holds back an estimate that has not
    // reached its first frame.
    NmThread::CmCriticalSectionScope scope(m_stateLock, true);
    m_state = state_stopped;
}

int64_t CmQVStillImageExportToolkit::GetProgress(std::string*)
{
    // Progress has its own lock, so polling it does not wait while Export holds the state lock to
    // remove files.
    NmThread::CmCriticalSectionScope scope(m_progressLock, true);
    return m_progress;
}

void CmQVStillImageExportToolkit::SetProgress(int64_t progress)
{
    NmThread::CmCriticalSectionScope scope(m_progressLock, true);
    m_progress = progress;
}

void CmQVStillImageExportToolkit::UpdateConfiguration(const configuration_list_t& settings)
{
    NmThread::CmCriticalSectionScope scope(m_updateLock, true);
    // Replaces settings that were not passed on yet; the two lists are not merged.
    m_pendingUpdates = settings;
    m_updatesPending = true;
}

void CmQVStillImageExportToolkit::UpdateConfiguration(const std::string& name, const std::string& value)
{
    NmThread::CmCriticalSectionScope scope(m_updateLock, true);
    // The overload takes m_updateLock again on the same thread, so this lock has to be one its
    // holder can enter twice.
    UpdateConfiguration(configuration_list_t{{name, value}});
}

void CmQVStillImageExportToolkit::PassPendingConfiguration(CmToolkitPrefetchThread& prefetch)
{
    NmThread::CmCriticalSectionScope scope(m_updateLock, true);
    // A flag and not a test for an empty list: an empty update is passed on too, and each update
    // is passed on once.
    if (!m_updatesPending)
        return;
    prefetch.SetPendingUpdates(m_pendingUpdates);
    m_updatesPending = false;
}

bool CmQVStillImageExportToolkit::EnterRunning(bool discardStops)
{
    // Called for each frame, as both the start signal and the stop check. Only idle moves to
    // running, so a stop is never overwritten; with discardStops false, a discarded state does not
    // end the loop.
    NmThread::CmCriticalSectionScope scope(m_stateLock, true);
    if (m_state == state_idle)
        m_state = state_running;
    return !(m_state == state_stopped || (discardStops && m_state == state_discarded));
}

bool CmQVStillImageExportToolkit::RunPass(const SmStillImageExportConfiguration& configuration, ImCodecHelper& helper,
                                          const std::function<bool(CmSourceToolkitHolder&)>& pass)
{
    SetProgress(0);
    try
    {
        // Inside the try, so a toolkit error while building the configuration or connecting also
        // leaves the progress at 100.
        CmSourceToolkitHolder holder(m_factory, helper.CreateSourceToolkitConfiguration(
                                                    configuration.trackToolkit, configuration.removableMasksLifted));
        holder.Connect();
        const bool found = pass(holder);
        SetProgress(100);
        return found;
    }
    catch (const ImToolkitError&)
    {
        SetProgress(100);
        throw;
    }
}

ImExportToolkit::export_status_t CmQVStillImageExportToolkit::Export(ImExportData*& result, std::string*)
{
    const SmStillImageExportConfiguration configuration = ReadStillImageExportConfiguration(m_configuration);
    const auto helper =
        m_helperFactory.CreateCodecHelper(configuration.codecName, configuration.directory, configuration.timeZone);
    result = nullptr;
    const bool written = RunPass(configuration, *helper,
                                 [&](CmSourceToolkitHolder& holder) {
                                     return ExportImages(holder, *helper, configuration.begin.GetMilliseconds(),
                                                         configuration.end.GetMilliseconds());
                                 });
    if (!written)
        return export_status_empty;
    // The loop returns true after a stop as well, once a frame was written, so the state has to
    // tell a finished export from a stopped one.
    NmThread::CmCriticalSectionScope scope(m_stateLock, true);
    if (m_state == state_stopped)
        return export_status_stopped;
    if (m_state == state_discarded)
    {
        // Runs after RunPass has returned, when the source is gone and no further frame can be
        // written.
        helper->RemoveOutputDirectory();
        return export_status_stopped;
    }
    return export_status_done;
}

bool CmQVStillImageExportToolkit::ExportImages(CmSourceToolkitHolder& holder, ImCodecHelper& helper, int64_t begin,
                                               int64_t end)
{
    // Base of the percentage: in a span from 1000 to 5000 a frame at 2000 gives 1000 * 100 / 4000
    // = 25.
    const int64_t length = end - begin;
    bool written = false;
    try
    {
        CmToolkitPrefetchThread prefetch(*holder.GetToolkit(), NmTimeStamp::CmTimeStamp(begin));
        for (bool more = prefetch.GetData(); more; more = prefetch.GetData())
        {
            const CmToolkitPrefetchThread::data_ptr_t item = prefetch.GetCurrentData();
            const int64_t time = item->GetBeginTimeStamp();
            // A frame exactly at the end still belongs to the export.
            if (time > end || !EnterRunning(true))
                return written;
            PassPendingConfiguration(prefetch);
            // Checked for each frame before it is written, so a forbidden picture does not reach
            // the disk; the ones before it stay.
            CheckExportAllowed(*item);
            helper.OutputDataToFile(item.Get());
            written = true;
            // A span of one millisecond is done with its first frame.
            SetProgress(length == 0 ? 100 : (time - begin) * 100 / length);
        }
        return written;
    }
    catch (...)
    {
        ThrowAsWriteError();
    }
}

ImExportToolkit::export_status_t CmQVStillImageExportToolkit::Estimate(uint64_t* estimate)
{
    const SmStillImageExportConfiguration configuration = ReadStillImageExportConfiguration(m_configuration);
    const auto helper =
        m_helperFactory.CreateCodecHelper(configuration.codecName, configuration.directory, configuration.timeZone);
    const bool found = RunPass(configuration, *helper,
                               [&](CmSourceToolkitHolder& holder)
                               {
                                   return EstimateSize(holder, *helper, configuration.begin.GetMilliseconds(),
                                                       configuration.end.GetMilliseconds(), estimate);
                               });
    if (!found)
        return export_status_empty;
    NmThread::CmCriticalSectionScope scope(m_stateLock, true);
    return m_state == state_stopped ? export_status_stopped : export_status_done;
}

bool CmQVStillImageExportToolkit::EstimateSize(CmSourceToolkitHolder& holder, ImCodecHelper& helper, int64_t begin,
                                               int64_t end, uint64_t* size)
{
    const int64_t length = end - begin;
    // Rounds up, so a started step counts as a sample: 70,000 ms give (69,999 + 30,000) / 30,000 =
    // 3, with windows at 0, 30,000 and 60,000.
    const int64_t samples = (length - 1 + kSampleStep) / kSampleStep;
    // Sum of the bytes in the windows, scaled at the end by span over measured time: with 70,000
    // ms and 3 samples the factor is 70,000 / 30,000, about 2.33.
    double total = 0.0;
    bool found = false;
    try
    {
        int64_t start = begin;
        for (int64_t i = 0; i < samples && start < end; ++i)
        {
            holder.Connect();
            {
                // The inner block destroys this prefetch before the next round connects the holder
                // again, so no two of them read from the source at once.
                CmToolkitPrefetchThread prefetch(*holder.GetToolkit(), NmTimeStamp::CmTimeStamp(start));
                const int64_t windowEnd = start + kSampleWindow;
                if (prefetch.GetData())
                {
                    // Set before the time is compared: a frame behind the window adds no bytes,
                    // but the source is not reported as empty.
                    found = true;
                    // Both limits are exclusive here, so a frame exactly at the end is not
                    // counted, though an export would write it.
                    for (int64_t time = prefetch.GetCurrentData()->GetBeginTimeStamp(); time < windowEnd && time < end;
                         time = prefetch.GetCurrentData()->GetBeginTimeStamp())
                    {
                        PassPendingConfiguration(prefetch);
                        if (!EnterRunning(false))
                            return true;
                        total += static_cast<double>(helper.GetSizeOfEncodedData(prefetch.GetCurrentData().Get()));
                        if (!prefetch.GetData())
                            break;
                    }
                }
            }
            SetProgress((i * 100 + 1) / samples);
            start += kSampleStep;
        }
    }
    catch (...)
    {
        ThrowAsWriteError();
    }
    // No sample of an empty or reversed span: nothing to scale.
    *size = samples > 0
                ? static_cast<uint64_t>(total * (static_cast<double>(length) /
                                                 (static_cast<double>(kSampleWindow) * static_cast<double>(samples))))
                : 0;
    return found;
}
} // namespace NmToolkit
