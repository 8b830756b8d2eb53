#include "MediaProcessing/Video/VideoCodecAV1/VideoAnalyzerAV1.h"

#include "MediaProcessing/Video/VideoCodecCommon/VideoParserDataSourceBufferSpan.h"
#include "Primitives/Common/GenericError.h"

namespace NmMediaProcessing
{
CmVideoAnalyzerAV1::CmVideoAnalyzerAV1(std::unique_ptr<CmVideoParserAV1> parser)
    : m_parser(std::move(parser))
{
}

bool CmVideoAnalyzerAV1::Analyze(const uint8_t* data, uint64_t size, SmResolution& resolution)
{
    bool keyFrame = false;
    uint64_t width = 0;
    uint64_t height = 0;
    try
    {
        CmVideoParserDataSourceBufferSpan source;
        source.Append(data, data == nullptr ? 0 : size);
        const std::shared_ptr<ImAV1VideoParserResult> result = m_parser->ParseVideoUnit(source);
        if (result == nullptr)
            return false;
        keyFrame = result->IsKeyFrame();
        width = result->GetRenderWidth();
        height = result->GetRenderHeight();
    }
    catch (const NmError::CmIntegrityError&)
    {
    }
    if (keyFrame)
    {
        m_known = true;
        m_width = width;
        m_height = height;
    }
    else if (!m_known && (width == 0 && height == 0))
    {
        return false;
    }
    resolution.m_width = m_known ? m_width : width;
    resolution.m_height = m_known ? m_height : height;
    return true;
}
} // namespace NmMediaProcessing
