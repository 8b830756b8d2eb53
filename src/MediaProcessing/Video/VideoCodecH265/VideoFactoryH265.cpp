/*
 * Hands out H.265 tools as separately owned objects that keep no reference to the factory and may
 * outlive it.
 */
#include "MediaProcessing/Video/VideoCodecH265/VideoFactoryH265.h"

#include "MediaProcessing/Video/VideoCodecH265/VideoAnalyzerH265.h"

namespace NmMediaProcessing
{
std::unique_ptr<ImVideoAnalyzer> CmVideoFactoryH265::CreateAnalyzer()
{
    // A new analyzer knows no picture size yet.
    return std::make_unique<CmVideoAnalyzerH265>();
}

std::unique_ptr<ImVideoSequenceSplitter> CmVideoFactoryH265::CreateSequenceSplitter()
{
    return nullptr;
}

std::unique_ptr<CmVideoParserH265> CmVideoFactoryH265::CreateParser()
{
    return std::make_unique<CmVideoParserH265>();
}
} // namespace NmMediaProcessing
