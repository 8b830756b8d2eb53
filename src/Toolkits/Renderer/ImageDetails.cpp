/*
 * Fills in an image either from a decoded surface, whose stamp gives both times, or as a
 * placeholder stamped with the current time and marked as waiting or failed.
 */
#include "Toolkits/Renderer/ImageDetails.h"

namespace NmToolkit
{
CmImageDetails::CmImageDetails(std::shared_ptr<NmMediaProcessing::CmDxSurface> image)
    : m_surface(std::move(image))
{
    // A null surface is accepted; both times then keep their defaults.
    if (m_surface)
        m_beginTime = m_endTime = m_surface->TimeStamp();
}

CmImageDetails::CmImageDetails(uint32_t tag, bool decodingFailed)
    : m_imageSyncTag(tag)
    , m_surface(std::make_shared<NmMediaProcessing::CmDxSurface>(1, 1))
    , m_positionStatus(decodingFailed ? DecodingFailed : NoImageYet)
{
    NmTimeStamp::CmTimeStamp now;
    now.SetCurrentTime();
    m_surface->SetTimeStamp(now);
    m_beginTime = now;
}
} // namespace NmToolkit
