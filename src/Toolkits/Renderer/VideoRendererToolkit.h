#pragma once

#include "Primitives/Thread/Condition.h"
#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/Thread/Thread.h"
#include "Toolkits/Framework/Core/RendererToolkit.h"
#include "Toolkits/Renderer/CompositeRenderer.h"
#include "Toolkits/Renderer/SourceRenderer.h"

#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

namespace NmToolkit
{
// The renderer toolkit ("renderer"/"vr"): one source renderer per camera and one composite
// renderer for all. Every per-source operation forwards to the source renderer of its id; the
// toolkit hands out the ids, fans the rendering parameters out and lets a thread of its own
// destroy removed source renderers once their threads have ended, so that a removal never
// waits for one. The caller's calls come from one thread at a time.
class CmVideoRendererToolkit final : public ImRendererToolkit
{
public:
    using composite_factory_t = std::function<std::shared_ptr<ImCompositeRenderer>()>;

    static constexpr uint32_t CleanUpPausePerSource = 20; // ms
    static constexpr uint32_t LongestCleanUpPause = 500;  // ms

    // A configuration that does not parse or has no document element: CmConfigurationError<0>.
    explicit CmVideoRendererToolkit(const std::string& configuration);
    // For tests: source and composite renderers of their own.
    CmVideoRendererToolkit(const std::string& configuration, std::shared_ptr<ImSourceRendererFactory> sources,
                           composite_factory_t composites);
    CmVideoRendererToolkit(const CmVideoRendererToolkit&) = delete;
    CmVideoRendererToolkit& operator=(const CmVideoRendererToolkit&) = delete;
    ~CmVideoRendererToolkit() override;

    void Break() override {}
    void StartRendering() override;
    // Before StartRendering the source operations fail with CmToolkitIntegrityError<0>.
    std::vector<int32_t> AddSources(const source_descriptions_t& sources) override;
    void RemoveSources(const source_ids_t& ids) override;
    void UpdateSourceConfigurationList(int32_t id, const configuration_list_t& settings) override;
    void UpdateSourceConfiguration(int32_t id, const std::string& name, const std::string& value) override;
    void UpdateRenderingParameters(const rendering_parameters_t& parameters) override;
    void SetImageSynchronizationTag(int32_t id, uint32_t tag) override;
    void ConnectSources(const source_ids_t& ids) override;
    void DisconnectSources(const source_ids_t& ids) override;
    std::shared_ptr<CmDigitalZoomController> CreateDigitalZoomController(int32_t id,
                                                                         const std::string& configuration) override;
    void GetCurrentImage(int32_t id, uint32_t& width, uint32_t& height, uint32_t& stride, uint8_t*& pixels) override;
    void ClearCache(int32_t id, int64_t timeA, int64_t timeB) override;
    void MoveFirst(int32_t id) override;
    void MoveLast(int32_t id) override;
    void MoveNext(int32_t id) override;
    void MovePrevious(int32_t id) override;
    void MoveNextSequence(int32_t id) override;
    void MovePreviousSequence(int32_t id) override;
    void MoveTo(int32_t id, int64_t time) override;
    void DoPlayback(int32_t id, int64_t startTime, double speed) override;
    void DoLive(int32_t id, uint32_t live) override;
    // Given before StartRendering, the rendering and diagnostics handlers are kept until the
    // composite renderer is made.
    void SetRenderingHandler(ImRenderingHandler* handler) override;
    void SetOutOfBandHandler(ImOutOfBandHandler* handler) override;
    void SetSourceStateHandler(ImSourceStateHandler* handler) override;
    void SetDiagnosticsHandler(ImDiagnosticsHandler* handler) override;
    const diagnostics_keys_t* GetDiagnosticsKeys() override;
    void RemoveAllSources() override;

    // The id after `last`: ids run from 1 to 0x7FFFFFFF and then start again at 1.
    static uint32_t NextId(uint32_t last) { return last >= 0x7FFFFFFF ? 1 : last + 1; }

private:
    static bool CleanUpThread(uint64_t toolkit);
    void CleanUp();
    ImSourceRenderer& Source(int32_t id);
    ImCompositeRenderer& Composite();
    void WakeCleanUp();

    std::map<int32_t, std::shared_ptr<ImSourceRenderer>> m_sources;
    std::shared_ptr<ImCompositeRenderer> m_composite;
    std::shared_ptr<ImSourceRendererFactory> m_factory;
    composite_factory_t m_composites;
    std::shared_ptr<ImSourceStateHandler> m_stateHandler;
    std::shared_ptr<ImOutOfBandHandler> m_outOfBandHandler;
    std::unique_ptr<ImRenderingHandler> m_earlyRenderingHandler;
    std::unique_ptr<ImDiagnosticsHandler> m_earlyDiagnosticsHandler;
    uint32_t m_lastId = 0;
    std::list<std::shared_ptr<ImSourceRenderer>> m_cleanUpList;
    NmThread::CmCriticalSection m_cleanUpLock{"renderer clean-up"};
    NmThread::CmCondition m_wake{false, true};
    std::atomic<bool> m_stop{false};
    std::unique_ptr<NmThread::CmThread> m_cleanUpThread;
};
} // namespace NmToolkit
