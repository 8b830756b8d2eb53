/*
 * Runs the frame loop that turns the sources' current images into drawn back buffers. Callers only
 * queue changes to the windows; ThreadFunction runs them, collects images, packs, draws and
 * reports. Once the loop runs, the window table, the packer and the context are used by its thread
 * alone and need no lock. The description of an image is begun while collecting, completed while
 * drawing and then given to the rendering handler. A drawing error leads to a pause and a new
 * graphics context, and too many in a row end the loop.
 */
#include "Toolkits/Renderer/CompositeRenderer.h"

#include "MediaProcessing/Video/HardwareInformation/DX9Information.h"
#include "Platform/Clock/Clock.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "Toolkits/Renderer/Dx11GraphicsContext.h"

#include <algorithm>

namespace NmToolkit
{
namespace
{
using NmThread::CmCriticalSectionScope;

constexpr NmCommon::CmExtent<int32_t> FirstContextExtent{10, 10};
constexpr NmCommon::CmExtent<int32_t> ResetContextExtent{100, 100};

[[noreturn]] void ThrowIntegrity(const std::string& location, const std::string& message)
{
    throw NmError::CmIntegrityError(location, message, 2);
}

std::shared_ptr<ImGraphicsContext> MakeDx11Context(const NmCommon::CmExtent<int32_t>& extent)
{
    return std::make_shared<CmDx11GraphicsContext>(extent);
}

// The surface must not be null, which CollectImages checks first. The place and the back buffer
// are not known yet; DrawImages fills them in.
std::shared_ptr<CmDirectXSurfaceRenderingInformation> InformationOf(const CmImageDetails& image)
{
    auto information = std::make_shared<CmDirectXSurfaceRenderingInformation>();
    CmDirectXSurfaceRenderingInformation::SmFields& fields = information->Fields();
    const NmMediaProcessing::CmDxSurface& surface = *image.m_surface;
    fields.imageSyncTag = image.m_imageSyncTag;
    fields.surfaceTime = surface.TimeStamp().GetMilliseconds();
    fields.beginTime = image.m_beginTime.GetMilliseconds();
    fields.endTime = image.m_endTime.GetMilliseconds();
    const NmMediaProcessing::SmDxSurfaceDisplaySize size = surface.DisplaySize();
    // A negative size becomes 0 before the cast; -1 would otherwise turn into
    // 18446744073709551615.
    fields.surfaceWidth = static_cast<uint64_t>(std::max(size.m_width, 0));
    fields.surfaceHeight = static_cast<uint64_t>(std::max(size.m_height, 0));
    fields.decoderKind = image.m_decoderKind;
    fields.live = image.m_live;
    const NmMediaProcessing::SmImageOrientation orientation = surface.Orientation();
    fields.mirrored = orientation.m_mirrored;
    fields.flipped = orientation.m_flipped;
    fields.positionStatus = image.m_positionStatus;
    fields.codec = image.m_codec;
    return information;
}
} // namespace

CmCompositeRenderer::CmCompositeRenderer()
    : CmCompositeRenderer(MakeDx11Context)
{
}

// The context is made through the member, since the parameter has been moved from by then. This
// relies on m_contextFactory being declared before m_context.
CmCompositeRenderer::CmCompositeRenderer(context_factory_t contextFactory)
    : m_contextFactory(std::move(contextFactory))
    , m_context(m_contextFactory(FirstContextExtent))
{
}

CmCompositeRenderer::~CmCompositeRenderer()
{
    // The thread uses the members, so it has to be joined before any of them is destroyed.
    Stop();
    CmCriticalSectionScope scope(m_handlerLock, true);
    m_diagnosticsHandler.reset();
    m_renderingHandler.reset();
}

void CmCompositeRenderer::PostTask(std::function<void()> task)
{
    CmCriticalSectionScope scope(m_taskLock, true);
    m_tasks.push_back(std::move(task));
    // Set under the same lock as the push, so RunTasks cannot clear the flag and leave this task
    // waiting unseen.
    m_tasksPending.store(true, std::memory_order_release);
}

void CmCompositeRenderer::AddSourceRenderers(const source_renderers_t& renderers)
{
    // The map is copied into the task, as the caller's may be gone when it runs. A refusal happens
    // on the renderer's thread and does not reach the caller.
    PostTask([this, renderers] { AddTask(renderers); });
}

void CmCompositeRenderer::RemoveSourceRenderer(int32_t id)
{
    PostTask([this, id] { RemoveTask(id); });
    // Set after the task is queued, so when CollectImages sees the flag the removal is ready for
    // the next RunTasks.
    m_windowRemoved.store(true, std::memory_order_release);
}

void CmCompositeRenderer::UpdateRenderingWindows(const window_extents_t& extents)
{
    PostTask([this, extents] { UpdateTask(extents); });
}

void CmCompositeRenderer::SetRenderingHandler(ImRenderingHandler* handler)
{
    if (handler == nullptr)
        ThrowIntegrity(QM_LOCATION, "pRenderingHandler may not be null.");
    CmCriticalSectionScope scope(m_handlerLock, true);
    m_renderingHandler.reset(handler);
}

void CmCompositeRenderer::SetDiagnosticsHandler(ImDiagnosticsHandler* handler)
{
    if (handler == nullptr)
        ThrowIntegrity(QM_LOCATION, "diagnosticsHandler may not be null.");
    CmCriticalSectionScope scope(m_handlerLock, true);
    m_diagnosticsHandler.reset(handler);
}

void CmCompositeRenderer::Stop()
{
    // Only the first call joins; a later one, such as the destructor's after an explicit Stop,
    // returns at once.
    if (!m_stop.exchange(true))
        Join();
}

int64_t CmCompositeRenderer::NowMilliseconds()
{
    return NmPlatform::CmClock::MonotonicNanoseconds() / 1'000'000;
}

bool CmCompositeRenderer::ThreadFunction(uint64_t)
{
    m_lastFrameTime = NowMilliseconds();
    NmHardwareInformation::CmDX9Information* session = NmHardwareInformation::CmDX9Information::Instance();
    while (!m_stop.load(std::memory_order_acquire))
    {
        RunTasks();
        PublishDiagnostics();
        if (session->IsDeviceRecreationRequired())
            ResetGraphics();
        images_t images;
        infos_t infos;
        if (CollectImages(images, infos))
            m_packer.Repack(*m_context, m_windows);

        // The lock is given up before drawing, so setting a handler does not wait for a whole
        // frame. The pointer is tested again before the call.
        bool hasHandler = false;
        {
            CmCriticalSectionScope scope(m_handlerLock, true);
            hasHandler = m_renderingHandler != nullptr;
        }
        if (hasHandler && session->IsSessionUnlocked())
        {
            rendering_information_t rendered;
            Render(images, infos, rendered);
            if (m_stop.load(std::memory_order_acquire))
                return true;
            // Empty after a failed frame or when no image had a place. The handler is not called
            // then, and m_lastFrameTime keeps its old value.
            if (!rendered.empty())
            {
                CmCriticalSectionScope scope(m_handlerLock, true);
                m_lastFrameTime = NowMilliseconds();
                if (m_renderingHandler)
                    m_renderingHandler->HandleRendering(rendered);
            }
            // No idle sleep here, as Render has already waited for the next frame or for its
            // back-off.
            continue;
        }
        // Without a handler or with the session locked nothing is drawn, but tasks still run and
        // images are still collected, at most about 30 times a second.
        NmPlatform::CmClock::Sleep(IdleMilliseconds);
    }
    return true;
}

void CmCompositeRenderer::RunTasks()
{
    if (!m_tasksPending.load(std::memory_order_acquire))
        return;
    std::deque<std::function<void()>> tasks;
    {
        CmCriticalSectionScope scope(m_taskLock, true);
        // Swapping empties the queue in one step and lets the tasks run without the lock. What
        // callers post meanwhile runs on the next pass.
        tasks.swap(m_tasks);
        m_tasksPending.store(false, std::memory_order_release);
    }
    try
    {
        for (const std::function<void()>& task : tasks)
            task();
    }
    catch (const NmError::CmError&)
    {
        // A refused change drops the rest of its batch; the frames go on.
    }
}

void CmCompositeRenderer::AddTask(const source_renderers_t& renderers)
{
    // Entries go in one by one, in rising id order, so those before a refused one stay added.
    for (const auto& [id, entry] : renderers)
    {
        if (m_windows.contains(id))
            ThrowIntegrity(QM_LOCATION, "Source ID is already used.");
        for (const auto& [otherId, window] : m_windows)
            if (window.renderer == entry.first)
                ThrowIntegrity(QM_LOCATION, "Renderer is already added.");
        SmSourceWindow window;
        window.renderer = entry.first;
        window.requestedExtent = entry.second;
        window.imageExtent = entry.second;
        m_windows.emplace(id, std::move(window));
    }
}

void CmCompositeRenderer::RemoveTask(int32_t id)
{
    if (!m_windows.contains(id))
        ThrowIntegrity(QM_LOCATION, "Unrecognized source id.");
    // Comes before the erase, because the packer is given the table with the window still in it.
    m_packer.OnRemoveWindow(*m_context, m_windows, id);
    m_windows.erase(id);
}

void CmCompositeRenderer::UpdateTask(const window_extents_t& extents)
{
    for (const auto& [id, extent] : extents)
    {
        const auto found = m_windows.find(id);
        if (found == m_windows.end())
            ThrowIntegrity(QM_LOCATION, "Unrecognized source id.");
        // Changes only the size DrawImages trims to; nothing is repacked here.
        found->second.requestedExtent = extent;
    }
}

bool CmCompositeRenderer::CollectImages(images_t& images, infos_t& infos)
{
    bool layoutChanged = false;
    for (auto& [id, window] : m_windows)
    {
        CmImageDetails image;
        if (!window.renderer->GetImage(image) || !image.m_surface)
            continue;
        // A frame of the other mode is not shown.
        if (window.renderer->IsLive() != image.m_live)
            continue;
        infos[id] = InformationOf(image);
        const NmMediaProcessing::SmDxSurfaceSize size = image.m_surface->Size();
        const NmCommon::CmExtent<int32_t> extent{static_cast<int32_t>(size.m_width),
                                                 static_cast<int32_t>(size.m_height)};
        // A window whose first picture has its requested size has no place yet either.
        const bool unplaced = window.backBuffer == kNoBackBuffer && extent.width <= CmBackBufferPacker::MaximumSide &&
                              extent.height <= CmBackBufferPacker::MaximumSide;
        // The side limit keeps a window with an oversized image from being tried again on every
        // frame; it is tried only when the image's size changes.
        if (extent != window.imageExtent || unplaced)
        {
            window.imageExtent = extent;
            // A 640 x 480 image asks for an area of 642 x 482. If none is free, the caller repacks
            // all windows once, after the pass.
            if (!m_packer.PlaceInFreeArea(window, extent.width + 2, extent.height + 2))
                layoutChanged = true;
        }
        images[id] = std::move(image);
        // A removal posted meanwhile runs before the rest is collected.
        if (m_windowRemoved.exchange(false))
            break;
    }
    return layoutChanged;
}

void CmCompositeRenderer::Render(const images_t& images, const infos_t& infos, rendering_information_t& out)
{
    std::set<uint32_t> drawn;
    try
    {
        drawn = DrawImages(images, infos);
        // Done after all images are drawn, so a back buffer shared by several windows is flushed
        // once.
        for (uint32_t backBuffer : drawn)
            m_context->FlushBackBuffer(backBuffer);
        WaitForNextFrame(m_lastFrameTime);
    }
    catch (const NmError::CmError&)
    {
        // The pause grows by 1000 ms with each failure in a row: 1000, 2000 and so on to 30000.
        // The next failure finds 31000, sets the pause back and lets the error leave the loop.
        if (m_backOff > LongestBackOffMilliseconds)
        {
            m_backOff = ResetPauseMilliseconds;
            throw;
        }
        NmPlatform::CmClock::Sleep(m_backOff);
        // Sleeps another 1000 ms itself, so the first failure costs at least two seconds.
        ResetGraphics();
        m_backOff += ResetPauseMilliseconds;
        return;
    }
    m_backOff = ResetPauseMilliseconds;
    for (const auto& [id, image] : images)
    {
        // A window the packing left out has no place and no information.
        const auto window = m_windows.find(id);
        if (window != m_windows.end() && window->second.backBuffer != kNoBackBuffer)
            out[id] = infos.at(id);
    }
}

std::set<uint32_t> CmCompositeRenderer::DrawImages(const images_t& images, const infos_t& infos)
{
    std::set<uint32_t> used;
    for (const auto& [id, image] : images)
    {
        const auto found = m_windows.find(id);
        if (found == m_windows.end() || found->second.backBuffer == kNoBackBuffer)
            continue;
        const SmSourceWindow& window = found->second;
        SmRenderRect place{window.x, window.y, window.x + window.imageExtent.width,
                           window.y + window.imageExtent.height};
        if (place.right < place.left)
            std::swap(place.left, place.right);
        if (place.bottom < place.top)
            std::swap(place.top, place.bottom);
        // The map is const but the objects it points to are not; what is written here reaches the
        // handler through Render.
        CmDirectXSurfaceRenderingInformation::SmFields& fields = infos.at(id)->Fields();
        SmRenderRect drawn = m_context->DrawSurface(image.m_surface, place, window.backBuffer);
        // One pixel more than asked for, from rounding the image's size, is not shown.
        const int32_t width = drawn.Width();
        const int32_t height = drawn.Height();
        const NmCommon::CmExtent<int32_t>& requested = window.requestedExtent;
        // With 640 x 360 requested, a drawn 641 x 360 is cut to 640 x 360. A drawn 642 x 360 is
        // more than one pixel over and stays as it is.
        if ((width == requested.width + 1 || height == requested.height + 1) && width <= requested.width + 1 &&
            height <= requested.height + 1)
        {
            drawn.right = drawn.left + std::min(requested.width, width);
            drawn.bottom = drawn.top + std::min(requested.height, height);
        }
        fields.drawn = drawn;
        used.insert(window.backBuffer);
        fields.destination = place;
        fields.d3d9Surface = m_context->GetD3D9Surface(window.backBuffer);
        const std::shared_ptr<NmMediaProcessing::CmDxSurface> surface =
            m_context->GetBackBufferSurface(window.backBuffer);
        fields.backBufferTexture = surface ? surface->Texture().get() : nullptr;
    }
    return used;
}

void CmCompositeRenderer::WaitForNextFrame(int64_t lastFrameTime)
{
    // Measured from the last call of the rendering handler: at 200 ms it still waits for the
    // vertical blank, from 201 ms on it sleeps 16 ms instead.
    if (NowMilliseconds() - lastFrameTime > SlowFrameMilliseconds)
        NmPlatform::CmClock::Sleep(FrameSleepMilliseconds);
    else
        m_context->WaitForVBlank();
}

void CmCompositeRenderer::ResetGraphics()
{
    m_context = m_contextFactory(ResetContextExtent);
    // The places belonged to the old context's back buffers, so the windows are packed again
    // before anything is drawn in the new one.
    m_packer.Repack(*m_context, m_windows);
    NmPlatform::CmClock::Sleep(ResetPauseMilliseconds);
    for (auto& [id, window] : m_windows)
        window.renderer->OnGraphicsReset();
}

void CmCompositeRenderer::PublishDiagnostics()
{
    CmCriticalSectionScope scope(m_handlerLock, true);
    const int64_t now = NowMilliseconds();
    if (!m_diagnosticsHandler || now - m_lastPublication < 1000)
        return;
    // Sorted by id, so the handler gets the sources in rising order whatever the order of the
    // window table.
    std::map<int32_t, std::shared_ptr<ImSourceRenderer>> ordered;
    for (const auto& [id, window] : m_windows)
        ordered.emplace(id, window.renderer);
    for (const auto& [id, renderer] : ordered)
    {
        const CmDiagnosticsLogger* logger = renderer->GetDiagnosticsLogger();
        // A renderer without a logger is still reported, with an empty map.
        const std::map<std::string, std::string> values =
            logger != nullptr ? logger->GetValues() : std::map<std::string, std::string>{};
        m_diagnosticsHandler->HandleDiagnostics(id, values);
        // Follows the report directly, so the next one starts afresh.
        renderer->ResetDiagnostics();
    }
    // Stores the time read at the start, so the time spent in the handler counts towards the next
    // interval.
    m_lastPublication = now;
}
} // namespace NmToolkit
