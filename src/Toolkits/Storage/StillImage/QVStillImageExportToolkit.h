#pragma once

#include "Primitives/Thread/CriticalSection.h"
#include "Toolkits/Framework/Core/ExportToolkit.h"
#include "Toolkits/Framework/Core/ToolkitFactory.h"
#include "Toolkits/Storage/StillImage/CodecHelperFactory.h"

#include <cstdint>
#include <functional>
#include <string>

namespace NmToolkit
{
class CmSourceToolkitHolder;
class CmToolkitPrefetchThread;
struct SmStillImageExportConfiguration;

// "export"/"qvsi": writes every frame of a recorded span as a JPEG or bitmap file named by its
// time into one directory, or estimates the bytes that would take by sampling the span. The
// configuration is read anew by every Export and Estimate; the nested source is read ahead on a
// prefetch thread. Once stopped or cancelled the toolkit stays so: later calls end at their first
// frame. Stop(false) discards only what the stopped export wrote.
class CmQVStillImageExportToolkit : public ImExportToolkit
{
public:
    explicit CmQVStillImageExportToolkit(std::string configuration);
    CmQVStillImageExportToolkit(const CmQVStillImageExportToolkit&) = delete;
    CmQVStillImageExportToolkit& operator=(const CmQVStillImageExportToolkit&) = delete;
    ~CmQVStillImageExportToolkit() override;

    void Break() override {}
    // Hands out no result object; `configuration` is left alone.
    export_status_t Export(ImExportData*& result, std::string* configuration) override;
    void Stop(bool keep) override;
    // Samples a 10-second window every 30 seconds and scales the bytes to the whole span; a span
    // whose end is not after its begin estimates 0 with export_status_empty.
    export_status_t Estimate(uint64_t* estimate) override;
    void StopEstimation() override;
    int64_t GetProgress(std::string* text) override;
    void UpdateConfiguration(const configuration_list_t& settings) override;
    void UpdateConfiguration(const std::string& name, const std::string& value) override;

private:
    enum state_t : uint32_t
    {
        state_idle = 0,
        state_running = 1,
        state_stopped = 2,
        state_discarded = 3
    };

    // 0 -> running; false when stopped (and, with discard counting, discarded).
    bool EnterRunning(bool discardStops);
    void SetProgress(int64_t progress);
    void PassPendingConfiguration(CmToolkitPrefetchThread& prefetch);
    // Builds and connects the nested source, runs `pass` over it and sets the progress to 0
    // before and to 100 after, also when a toolkit error ends it.
    bool RunPass(const SmStillImageExportConfiguration& configuration, ImCodecHelper& helper,
                 const std::function<bool(CmSourceToolkitHolder&)>& pass);
    bool ExportImages(CmSourceToolkitHolder& holder, ImCodecHelper& helper, int64_t begin, int64_t end);
    bool EstimateSize(CmSourceToolkitHolder& holder, ImCodecHelper& helper, int64_t begin, int64_t end, uint64_t* size);

    const std::string m_configuration;
    CmCodecHelperFactory m_helperFactory;
    NmThread::CmCriticalSection m_stateLock;
    uint32_t m_state = state_idle;
    CmToolkitFactory m_factory;
    NmThread::CmCriticalSection m_progressLock;
    int64_t m_progress = 0;
    NmThread::CmCriticalSection m_updateLock;
    configuration_list_t m_pendingUpdates;
    bool m_updatesPending = false;
};
} // namespace NmToolkit
