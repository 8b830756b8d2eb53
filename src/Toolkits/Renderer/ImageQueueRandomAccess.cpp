/*
 * Connects a queue of images to recorded video that is found by time through an
 * ImVideoDataProvider. New parameters go to the base first and then, where they matter, to the
 * provider. Clearing a range reaches the provider first, then the queued images, and ends in the
 * derived queue's Refresh. A snapshot goes its own way, from packet data through a GOP buffer and
 * a decoder to the snapshot transformation.
 */
#include "Toolkits/Renderer/ImageQueueRandomAccess.h"

#include "MediaProcessing/Video/DecoderFrontEnd/SequentialVideoDecoder.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "Toolkits/Framework/Core/StreamSelection.h"
#include "Toolkits/Renderer/GOPBuffer.h"

#include <algorithm>

namespace NmToolkit
{
using NmMediaProcessing::CmDxSurface;
using NmThread::CmCriticalSectionScope;
using NmTimeStamp::CmTimeStamp;

CmImageQueueRandomAccess::CmImageQueueRandomAccess(std::shared_ptr<ImVideoDataProvider> provider,
                                                   const parameters_t& parameters, uint32_t tag,
                                                   std::shared_ptr<CmDigitalZoomController> zoom)
    : CmImageQueue(parameters, tag, std::move(zoom))
    , m_provider(std::move(provider))
{
}

bool CmImageQueueRandomAccess::UpdateRenderingParameters(const parameters_t& parameters, bool forced)
{
    // The comparisons come before the base call, which takes the new values into m_parameters;
    // after it nothing would differ.
    const bool resized =
        parameters.windowWidth != m_parameters.windowWidth || parameters.windowHeight != m_parameters.windowHeight;
    const bool settingsChanged = parameters.decodingMode != m_parameters.decodingMode ||
                                 parameters.decoderOption != m_parameters.decoderOption ||
                                 (AllowsDecoderScaling() && !m_zoom && resized);
    // On before or after is enough, so turning adaptive streaming off still sends a selection.
    const bool adaptive = m_parameters.recordedAdaptiveStreaming || parameters.recordedAdaptiveStreaming;
    const bool selectionChanged =
        adaptive &&
        (forced || resized || parameters.recordedAdaptiveStreaming != m_parameters.recordedAdaptiveStreaming);
    const bool changed = CmImageQueue::UpdateRenderingParameters(parameters);
    // Reads m_parameters, so it must follow the base call.
    if (settingsChanged)
        m_provider->SetDecoderSettings(BuildDecoderSettings());
    if (selectionChanged)
        m_provider->UpdateStreamSelection(CreateStreamSelection(parameters.recordedAdaptiveStreaming,
                                                                parameters.windowWidth, parameters.windowHeight));
    return changed;
}

void CmImageQueueRandomAccess::ClearCache(int64_t begin, int64_t end)
{
    m_provider->ClearCache(begin, end);
    const int64_t low = std::min(begin, end);
    const int64_t high = std::max(begin, end);
    CmCriticalSectionScope guard(m_queueLock, true);
    if (!m_images.empty())
    {
        const CmImageDetails& first = m_images.front();
        const CmImageDetails& last = m_images.back();
        // In reverse playback the latest picture is in front.
        const bool ascending = first.m_surface->TimeStamp() <= last.m_surface->TimeStamp();
        const CmImageDetails& earlier = ascending ? first : last;
        const CmImageDetails& later = ascending ? last : first;
        const int64_t from = earlier.m_beginTime.GetMilliseconds();
        const CmTimeStamp latest = CmTimeStamp::FromTicks(UINT64_MAX);
        // An end time of zero leaves the span open, so a range wholly after the last image clears
        // the queue too.
        const int64_t to = (later.m_endTime > CmTimeStamp::FromTicks(0) ? later.m_endTime : latest).GetMilliseconds();
        // Both bounds count: images covering 960 to 1120 go for 500 to 960 but stay for 500 to
        // 959.
        if (low <= to && high >= from)
            m_images.clear();
    }
    // Runs even when no image was dropped, still under the queue lock.
    Refresh(low, high);
}

std::shared_ptr<CmDxSurface> CmImageQueueRandomAccess::GetSurfaceAt(const CmTimeStamp& time)
{
    CmCriticalSectionScope gpu(m_gpuLock, true);
    std::unique_ptr<ImData> data;
    std::shared_ptr<ImPrivacyMaskProperty> mask;
    m_provider->GetDataAt(data, time, mask);
    if (!data)
        return nullptr;
    CmGOPBuffer::CmGOP group(*data);
    // A decoder made for this call carries no state over from another group.
    NmMediaProcessing::CmSequentialVideoDecoder decoder(SnapshotDecoderSettings());
    std::shared_ptr<CmDxSurface> surface;
    group.Decode(surface, time, decoder);
    if (surface)
        TransformSnapshot(surface, mask.get());
    return surface;
}
} // namespace NmToolkit
