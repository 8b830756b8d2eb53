#include "MediaProcessing/Video/ResolutionChecker/ResolutionChecker.h"

#include "MediaProcessing/Video/GenericVideo/OutputSize.h"
#include "MediaProcessing/Video/GenericVideo/VideoCodec.h"
#include "MediaProcessing/Video/VideoFactory/VideoFactoryByCodec.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <utility>

namespace NmMediaProcessing
{
CmResolutionChecker::~CmResolutionChecker() = default;

SmResolution CmResolutionChecker::AnalyseFrame(uint8_t kind, const uint8_t* data, uint64_t size)
{
    SmResolution result;
    if (kind != m_kind || !m_analyzer)
    {
        uint32_t codec = VideoCodecUnknown;
        switch (kind)
        {
        case KindH264: codec = VideoCodecH264; break;
        case KindH265: codec = VideoCodecH265; break;
        case KindJpeg: codec = VideoCodecJpeg; break;
        case KindAv1: codec = VideoCodecAv1; break;
        default: throw NmError::CmIntegrityError(QM_LOCATION, "Unsupported codec type for resolution analysis", 3);
        }
        // Made before anything changes, so a refusal leaves the checker as it was.
        std::unique_ptr<ImVideoAnalyzer> analyzer = CreateAnalyzerForCodec(codec);
        m_kind = kind;
        m_analyzer = std::move(analyzer);
    }
    m_analyzer->Analyze(data, size, result);
    return result;
}

void CmResolutionChecker::GetResolution(uint8_t kind, const uint8_t* data, uint64_t size, uint64_t& width,
                                        uint64_t& height)
{
    const SmResolution result = AnalyseFrame(kind, data, size);
    width = result.m_width;
    height = result.m_height;
}

bool CmResolutionChecker::HasResolutionChanged(uint8_t kind, const uint8_t* data, uint64_t size)
{
    const SmResolution result = AnalyseFrame(kind, data, size);
    if (result.m_height == 0)
        return false;
    const bool changed = m_lastSize.m_height != 0 && !(m_lastSize == result);
    m_lastSize = result;
    return changed;
}

void CmResolutionChecker::ComputeOutputSize(const SmVideoDecoderSettings& settings, uint32_t codedWidth,
                                            uint32_t codedHeight)
{
    m_codedWidth = codedWidth;
    m_codedHeight = codedHeight;
    const SmOutputSize output = NmMediaProcessing::ComputeOutputSize(settings, codedWidth, codedHeight);
    m_boxWidth = output.m_boxWidth;
    m_boxHeight = output.m_boxHeight;
    m_outputWidth = output.m_width;
    m_outputHeight = output.m_height;
}
} // namespace NmMediaProcessing
