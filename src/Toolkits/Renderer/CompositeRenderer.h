#pragma once

#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/Thread/Thread.h"
#include "Toolkits/Renderer/BackBufferPacker.h"
#include "Toolkits/Renderer/DirectXSurfaceRenderingInformation.h"
#include "Toolkits/Renderer/GraphicsContext.h"
#include "Toolkits/Renderer/ImageDetails.h"
#include "Toolkits/Renderer/RenderingHandlers.h"
#include "Toolkits/Renderer/SourceRenderer.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>

namespace NmToolkit
{
// The renderer's frame loop on a thread of its own: collects the image due from every source,
// packs the sources' windows into back buffers, draws the images and hands the rendering
// handler where each lies; once a second passes each source's diagnostics to the diagnostics
// handler. Changes to the set of windows are posted from the caller's thread and run on the
// renderer's thread between frames. The owner starts the thread (Run) and stops it.
class ImCompositeRenderer : public NmThread::CmThread
{
public:
    using source_renderers_t =
        std::map<int32_t, std::pair<std::shared_ptr<ImSourceRenderer>, NmCommon::CmExtent<int32_t>>>;
    using window_extents_t = std::unordered_map<int32_t, NmCommon::CmExtent<int32_t>>;

    virtual void AddSourceRenderers(const source_renderers_t& renderers) = 0;
    virtual void RemoveSourceRenderer(int32_t id) = 0;
    virtual void UpdateRenderingWindows(const window_extents_t& extents) = 0;
    // Takes the handler and deletes the one it replaces; null is the integrity error.
    virtual void SetRenderingHandler(ImRenderingHandler* handler) = 0;
    virtual void SetDiagnosticsHandler(ImDiagnosticsHandler* handler) = 0;
    virtual void Stop() = 0;
};

class CmCompositeRenderer : public ImCompositeRenderer
{
public:
    // Makes the graphics context that draws the frames; tests hand their own.
    using context_factory_t = std::function<std::shared_ptr<ImGraphicsContext>(const NmCommon::CmExtent<int32_t>&)>;

    static constexpr uint32_t IdleMilliseconds = 33;
    static constexpr uint32_t SlowFrameMilliseconds = 200;
    static constexpr uint32_t FrameSleepMilliseconds = 16;
    static constexpr uint32_t ResetPauseMilliseconds = 1000;
    static constexpr uint32_t LongestBackOffMilliseconds = 30000;

    CmCompositeRenderer();
    explicit CmCompositeRenderer(context_factory_t contextFactory);
    ~CmCompositeRenderer() override;
    CmCompositeRenderer(const CmCompositeRenderer&) = delete;
    CmCompositeRenderer& operator=(const CmCompositeRenderer&) = delete;

    void AddSourceRenderers(const source_renderers_t& renderers) override;
    void RemoveSourceRenderer(int32_t id) override;
    void UpdateRenderingWindows(const window_extents_t& extents) override;
    void SetRenderingHandler(ImRenderingHandler* handler) override;
    void SetDiagnosticsHandler(ImDiagnosticsHandler* handler) override;
    void Stop() override;

protected:
    bool ThreadFunction(uint64_t argument) override;

private:
    using images_t = std::map<int32_t, CmImageDetails>;
    using infos_t = std::map<int32_t, std::shared_ptr<CmDirectXSurfaceRenderingInformation>>;

    void PostTask(std::function<void()> task);
    void RunTasks();
    void AddTask(const source_renderers_t& renderers);
    void RemoveTask(int32_t id);
    void UpdateTask(const window_extents_t& extents);
    bool CollectImages(images_t& images, infos_t& infos);
    void Render(const images_t& images, const infos_t& infos, rendering_information_t& out);
    std::set<uint32_t> DrawImages(const images_t& images, const infos_t& infos);
    void WaitForNextFrame(int64_t lastFrameTime);
    void ResetGraphics();
    void PublishDiagnostics();
    static int64_t NowMilliseconds();

    context_factory_t m_contextFactory;
    CmBackBufferPacker m_packer;
    source_windows_t m_windows;
    std::deque<std::function<void()>> m_tasks;
    NmThread::CmCriticalSection m_taskLock;
    std::atomic<bool> m_tasksPending{false};
    std::shared_ptr<ImGraphicsContext> m_context;
    // Both handlers are replaced and called under this lock, so a replacement never deletes a
    // handler during its call.
    NmThread::CmCriticalSection m_handlerLock;
    std::unique_ptr<ImRenderingHandler> m_renderingHandler;
    std::unique_ptr<ImDiagnosticsHandler> m_diagnosticsHandler;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_windowRemoved{false};
    uint32_t m_backOff = ResetPauseMilliseconds;
    int64_t m_lastFrameTime = 0; // when the rendering handler was last called
    // Each renderer publishes on its own second.
    int64_t m_lastPublication = 0;
};
} // namespace NmToolkit
