/*
 * Keeps the source renderers by id, forwards calls about a source to its renderer, and tells one
 * composite renderer which sources exist and how large their windows are. StartRendering must come
 * before sources are added or removed, as both need the composite renderer; rendering and
 * diagnostics handlers set earlier are held until then. Removed sources are stopped and put on a
 * list, which a clean-up thread started by the first removal empties as they finish, so the caller
 * need not wait for them. That thread touches only the list, under m_cleanUpLock, and the stop
 * flag and wake event, not the table of sources.
 */
#include "Toolkits/Renderer/VideoRendererToolkit.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Primitives/Xerces/XmlError.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Renderer/DiagnosticsLogger.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace NmToolkit
{
namespace
{
using image_parameters_t = ImRendererToolkit::SmImageRenderingParameters;

// A null pointer and parameters of another type both fail the cast and throw. The reference is
// valid only as long as the caller's shared pointer keeps the object.
const image_parameters_t& ImageParameters(const std::shared_ptr<ImRendererToolkit::ImRenderingParameters>& parameters)
{
    const auto* image = dynamic_cast<const image_parameters_t*>(parameters.get());
    if (image == nullptr)
        throw CmInvalidArgumentError<0>("", "Rendering parameters are not of the expected type.");
    return *image;
}

// Requires well-formed XML with a root element and reads nothing from it. XML errors are turned
// into the toolkit's configuration error.
void CheckConfiguration(const std::string& configuration)
{
    std::shared_ptr<NmXerces::CmXmlDocumentWrapper> document;
    try
    {
        document = NmXerces::CmXmlWrapper().LoadXml(configuration);
    }
    catch (const NmXerces::CmXmlError&)
    {
        throw CmConfigurationError<0>();
    }
    if (!document || document->GetDocument() == nullptr || document->GetDocument()->getDocumentElement() == nullptr)
        throw CmConfigurationError<0>();
}
} // namespace

// Supplies the standard factories. The composite one is a function because each StartRendering
// makes a new renderer.
CmVideoRendererToolkit::CmVideoRendererToolkit(const std::string& configuration)
    : CmVideoRendererToolkit(configuration, std::make_shared<CmSourceRendererFactory>(),
                             [] { return std::make_shared<CmCompositeRenderer>(); })
{
}

CmVideoRendererToolkit::CmVideoRendererToolkit(const std::string& configuration,
                                               std::shared_ptr<ImSourceRendererFactory> sources,
                                               composite_factory_t composites)
    : m_factory(std::move(sources))
    , m_composites(std::move(composites))
{
    // If this throws, the destructor does not run, which is fine only because no thread has been
    // started yet.
    CheckConfiguration(configuration);
}

// The clean-up thread works on this object through a plain pointer, so it is joined before
// anything else is taken down. The composite renderer goes next, before the sources.
CmVideoRendererToolkit::~CmVideoRendererToolkit()
{
    if (m_cleanUpThread)
    {
        // The flag is set before the event: a thread woken without seeing it would go back to
        // waiting, and Join would not return.
        m_stop = true;
        m_wake.Set();
        m_cleanUpThread->Join();
    }
    // Each source renderer's destructor stops and joins its thread, whatever it waits for.
    std::list<std::shared_ptr<ImSourceRenderer>> removed;
    {
        NmThread::CmCriticalSectionScope scope(m_cleanUpLock, true);
        removed.swap(m_cleanUpList);
    }
    removed.clear();
    m_cleanUpThread.reset();
    if (m_composite)
        m_composite->Stop();
    m_composite.reset();
    // All sources are told to stop before the first is destroyed, so their threads can end side by
    // side and not one after another.
    for (auto& [id, source] : m_sources)
        source->Stop();
    m_sources.clear();
}

void CmVideoRendererToolkit::StartRendering()
{
    auto composite = m_composites();
    // The new renderer gets the handlers before it runs; release gives up ownership and leaves the
    // early pointer empty.
    if (m_earlyRenderingHandler)
        composite->SetRenderingHandler(m_earlyRenderingHandler.release());
    if (m_earlyDiagnosticsHandler)
        composite->SetDiagnosticsHandler(m_earlyDiagnosticsHandler.release());
    // On a repeated start the previous renderer is stopped before the new one takes its place.
    if (m_composite)
        m_composite->Stop();
    m_composite = std::move(composite);
    m_composite->Run(0);
}

ImCompositeRenderer& CmVideoRendererToolkit::Composite()
{
    if (!m_composite)
        throw CmToolkitIntegrityError<0>("Rendering has not been started.");
    return *m_composite;
}

ImSourceRenderer& CmVideoRendererToolkit::Source(int32_t id)
{
    // An unknown id gives an invalid argument error that names it, unlike the methods that use
    // m_sources.at and throw std::out_of_range.
    const auto found = m_sources.find(id);
    if (found == m_sources.end())
        throw CmInvalidArgumentError<1>("source id", std::to_string(id));
    return *found->second;
}

std::vector<int32_t> CmVideoRendererToolkit::AddSources(const source_descriptions_t& sources)
{
    // Fetched first, so a call before StartRendering fails without using up an id.
    auto& composite = Composite();
    std::vector<int32_t> ids;
    ImCompositeRenderer::source_renderers_t added;
    for (const auto& [configuration, parameters] : sources)
    {
        // A failing entry still uses its id up.
        m_lastId = NextId(m_lastId);
        const auto id = static_cast<int32_t>(m_lastId);
        const auto& image = ImageParameters(parameters);
        auto renderer = m_factory->Create(id, configuration, &image);
        if (!renderer)
            throw CmToolkitIntegrityError<0>("Failed to create source renderer.");
        // Each source gets a share of the handlers current at this moment, before the composite
        // renderer learns of it.
        renderer->SetSourceStateHandler(m_stateHandler);
        renderer->SetOutOfBandHandler(m_outOfBandHandler);
        m_sources.emplace(id, renderer);
        added[id] = {renderer, NmCommon::CmExtent<int32_t>{image.windowWidth, image.windowHeight}};
        ids.push_back(id);
    }
    // The composite renderer gets the new sources in one call, each with the window size from its
    // parameters.
    composite.AddSourceRenderers(added);
    return ids;
}

void CmVideoRendererToolkit::RemoveSources(const source_ids_t& ids)
{
    auto& composite = Composite();
    try
    {
        for (const int32_t id : ids)
        {
            // Throws for an unknown id, which ends the loop with the earlier ids already removed.
            auto& source = Source(id);
            if (source.IsLive())
                source.DoLive(0);
            source.Stop();
            composite.RemoveSourceRenderer(id);
            {
                // The list takes its share before the table drops its own. Otherwise the last
                // share could go here, and the renderer's destructor would join its thread on the
                // caller's.
                NmThread::CmCriticalSectionScope scope(m_cleanUpLock, true);
                m_cleanUpList.push_back(m_sources.at(id));
            }
            m_sources.erase(id);
        }
    }
    catch (...)
    {
        // What was removed before the failing id still goes.
        WakeCleanUp();
        throw;
    }
    WakeCleanUp();
}

void CmVideoRendererToolkit::WakeCleanUp()
{
    // The thread is made only when there is something to clean up. It gets this object's address
    // as a number, so it must not outlive the object; the destructor's Join sees to that.
    if (!m_cleanUpThread)
    {
        m_cleanUpThread = std::make_unique<NmThread::CmThread>(&CmVideoRendererToolkit::CleanUpThread);
        m_cleanUpThread->Run(reinterpret_cast<uint64_t>(this));
    }
    m_wake.Set();
}

bool CmVideoRendererToolkit::CleanUpThread(uint64_t toolkit)
{
    NmThread::CmThread::SetThreadName("CleanUpSources");
    reinterpret_cast<CmVideoRendererToolkit*>(toolkit)->CleanUp();
    return true;
}

void CmVideoRendererToolkit::CleanUp()
{
    // How many renderers were still running at the last look. At 0 the thread sleeps until it is
    // woken; otherwise the pause grows with the number, up to LongestCleanUpPause milliseconds.
    size_t waiting = 0;
    while (!m_stop)
    {
        // With renderers still running, look again after a pause that a removal or the
        // destructor ends early.
        if (waiting == 0)
            m_wake.Wait();
        else
            m_wake.Wait(NmTimeStamp::CmTimeSpan::FromTicks(
                std::min<int64_t>(CleanUpPausePerSource * static_cast<int64_t>(waiting), LongestCleanUpPause) *
                NmTimeStamp::CmTimeSpan::TicksPerMillisecond));
        // Looked at again after the wait, because the destructor may have ended it. What is left
        // on the list is then the destructor's to release.
        if (m_stop)
            break;
        // Finished renderers are moved out under the lock but destroyed after it is released, so a
        // removal on another thread does not wait for their destructors.
        std::list<std::shared_ptr<ImSourceRenderer>> finished;
        {
            NmThread::CmCriticalSectionScope scope(m_cleanUpLock, true);
            for (auto entry = m_cleanUpList.begin(); entry != m_cleanUpList.end();)
            {
                if ((*entry)->IsRunning(false))
                    ++entry;
                else
                {
                    finished.push_back(std::move(*entry));
                    entry = m_cleanUpList.erase(entry);
                }
            }
            waiting = m_cleanUpList.size();
        }
        finished.clear();
    }
}

void CmVideoRendererToolkit::UpdateSourceConfigurationList(int32_t id, const configuration_list_t& settings)
{
    // An unknown id throws std::out_of_range here and in the next method.
    m_sources.at(id)->UpdateSourceConfigurationList(settings);
}

void CmVideoRendererToolkit::UpdateSourceConfiguration(int32_t id, const std::string& name, const std::string& value)
{
    m_sources.at(id)->UpdateSourceConfiguration(name, value);
}

void CmVideoRendererToolkit::UpdateRenderingParameters(const rendering_parameters_t& parameters)
{
    // Works in separate passes: first the type of every entry is checked, then every id, and only
    // then are windows and sources changed. An entry of the wrong type or with an unknown id
    // therefore changes nothing.
    auto& composite = Composite();
    ImCompositeRenderer::window_extents_t extents;
    for (const auto& [id, entry] : parameters)
    {
        const auto& image = ImageParameters(entry);
        extents.emplace(id, NmCommon::CmExtent<int32_t>{image.windowWidth, image.windowHeight});
    }
    for (const auto& [id, entry] : parameters)
        if (!m_sources.contains(id))
            throw std::out_of_range("no source " + std::to_string(id));
    composite.UpdateRenderingWindows(extents);
    // The source gets a plain pointer; ownership stays with the caller's map.
    for (const auto& [id, entry] : parameters)
        m_sources.at(id)->UpdateSourceRenderingParameters(entry.get());
}

void CmVideoRendererToolkit::SetImageSynchronizationTag(int32_t id, uint32_t tag)
{
    Source(id).SetImageSynchronizationTag(tag);
}

void CmVideoRendererToolkit::ConnectSources(const source_ids_t& ids)
{
    // Sources are connected one by one, so an unknown id throws after those before it have been
    // connected. Disconnecting works the same way.
    for (const int32_t id : ids)
        Source(id).ConnectSource();
}

void CmVideoRendererToolkit::DisconnectSources(const source_ids_t& ids)
{
    for (const int32_t id : ids)
        Source(id).DisconnectSource();
}

std::shared_ptr<CmDigitalZoomController> CmVideoRendererToolkit::CreateDigitalZoomController(
    int32_t id, const std::string& configuration)
{
    return Source(id).EnableDigitalZoom(configuration);
}

// Copies the source's current picture into a new array that the caller has to free with delete[].
// Without a picture the four outputs stay as they were, so the caller should set them beforehand.
void CmVideoRendererToolkit::GetCurrentImage(int32_t id, uint32_t& width, uint32_t& height, uint32_t& stride,
                                             uint8_t*& pixels)
{
    const auto surface = Source(id).GetCurrentSurface();
    if (!surface)
        return;
    // The display size only tells whether there is anything to show; the copy and the reported
    // size use the whole surface.
    const auto extent = surface->DisplaySize();
    if (extent.m_width < 1 || extent.m_height < 1)
        return;
    surface->Map(true);
    const auto planes = surface->MappingData();
    const auto size = surface->Size();
    const uint64_t pitch = planes.empty() ? 0 : planes[0].m_rowPitch;
    // The surface is already mapped here, so this way out has to unmap it too.
    if (planes.empty() || planes[0].m_data == nullptr)
    {
        surface->Unmap(false);
        return;
    }
    // Whole rows are copied, padding included: a pitch of 1,344 and a height of 240 take 322,560
    // bytes. The caller needs stride to step from row to row.
    auto* copy = new uint8_t[pitch * size.m_height];
    std::memcpy(copy, planes[0].m_data, pitch * size.m_height);
    surface->Unmap(false);
    width = size.m_width;
    height = size.m_height;
    stride = static_cast<uint32_t>(pitch);
    pixels = copy;
}

void CmVideoRendererToolkit::ClearCache(int32_t id, int64_t timeA, int64_t timeB)
{
    Source(id).ClearCache(timeA, timeB);
}

void CmVideoRendererToolkit::MoveFirst(int32_t id)
{
    // The moves return nothing, so a caller learns here only of an unknown id, by the exception
    // from Source.
    Source(id).MoveFirst();
}

void CmVideoRendererToolkit::MoveLast(int32_t id)
{
    Source(id).MoveLast();
}

void CmVideoRendererToolkit::MoveNext(int32_t id)
{
    Source(id).MoveNext();
}

void CmVideoRendererToolkit::MovePrevious(int32_t id)
{
    Source(id).MovePrevious();
}

void CmVideoRendererToolkit::MoveNextSequence(int32_t id)
{
    Source(id).MoveNextSequence();
}

void CmVideoRendererToolkit::MovePreviousSequence(int32_t id)
{
    Source(id).MovePreviousSequence();
}

void CmVideoRendererToolkit::MoveTo(int32_t id, int64_t time)
{
    Source(id).MoveTo(time);
}

void CmVideoRendererToolkit::DoPlayback(int32_t id, int64_t startTime, double speed)
{
    Source(id).DoPlayback(startTime, speed);
}

void CmVideoRendererToolkit::DoLive(int32_t id, uint32_t live)
{
    Source(id).DoLive(live);
}

void CmVideoRendererToolkit::SetRenderingHandler(ImRenderingHandler* handler)
{
    // Once rendering has started the handler goes straight to the composite renderer, null
    // included. Before that null is refused, and a second early handler replaces and deletes the
    // first.
    if (m_composite)
        return m_composite->SetRenderingHandler(handler);
    if (handler == nullptr)
        throw NmError::CmIntegrityError(QM_LOCATION, "pRenderingHandler may not be null.", 2);
    m_earlyRenderingHandler.reset(handler);
}

void CmVideoRendererToolkit::SetDiagnosticsHandler(ImDiagnosticsHandler* handler)
{
    // Follows the same two stages as the rendering handler.
    if (m_composite)
        return m_composite->SetDiagnosticsHandler(handler);
    if (handler == nullptr)
        throw NmError::CmIntegrityError(QM_LOCATION, "diagnosticsHandler may not be null.", 2);
    m_earlyDiagnosticsHandler.reset(handler);
}

// The sources keep their share of a replaced handler until they are gone; new sources get the
// new one.
void CmVideoRendererToolkit::SetOutOfBandHandler(ImOutOfBandHandler* handler)
{
    m_outOfBandHandler.reset(handler);
}

void CmVideoRendererToolkit::SetSourceStateHandler(ImSourceStateHandler* handler)
{
    // As with the out-of-band handler, existing sources keep the one they were given. Null is
    // accepted and means that sources added later get none.
    m_stateHandler.reset(handler);
}

const ImRendererToolkit::diagnostics_keys_t* CmVideoRendererToolkit::GetDiagnosticsKeys()
{
    return &CmDiagnosticsLogger::GetKeyInfos();
}

void CmVideoRendererToolkit::RemoveAllSources()
{
    // Without a composite renderer no source can have been added, so there is nothing to remove.
    if (!m_composite)
        return;
    // The ids are copied first because RemoveSources erases from m_sources, which would invalidate
    // a loop running over it.
    source_ids_t ids;
    for (const auto& [id, source] : m_sources)
        ids.insert(id);
    RemoveSources(ids);
    // The composite renderer is stopped but kept, so Composite still returns it.
    m_composite->Stop();
}
} // namespace NmToolkit
