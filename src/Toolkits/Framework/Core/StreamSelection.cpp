/*
 * Writes each selection as its fixed XML text and picks the selection class from the adaptive flag
 * and the signs of the two hints.
 */
#include "Toolkits/Framework/Core/StreamSelection.h"

namespace NmToolkit
{
std::string CmDefaultStream::GetXml() const
{
    return "<adaptivestreaming><disabled/></adaptivestreaming>";
}

std::string CmMaxResolution::GetXml() const
{
    return "<adaptivestreaming><maxresolution/></adaptivestreaming>";
}

std::string CmAdaptiveStreamingByResolution::GetXml() const
{
    return "<adaptivestreaming><resolution><widthhint>" + std::to_string(m_widthHint) + "</widthhint><heighthint>" +
           std::to_string(m_heightHint) + "</heighthint></resolution></adaptivestreaming>";
}

std::shared_ptr<ImStreamSelection> CreateStreamSelection(bool adaptive, int32_t widthHint, int32_t heightHint)
{
    if (!adaptive)
        return std::make_shared<CmDefaultStream>();
    // Zero counts as a hint: 0 x 0 still selects by resolution, while -1 x 480 falls through to
    // the highest resolution.
    if (widthHint >= 0 && heightHint >= 0)
        return std::make_shared<CmAdaptiveStreamingByResolution>(widthHint, heightHint);
    return std::make_shared<CmMaxResolution>();
}
} // namespace NmToolkit
