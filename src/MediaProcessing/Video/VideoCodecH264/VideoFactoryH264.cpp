/*
 * Creates the H.264 analysis tools, each call returning a new object that the caller owns. The
 * analyzer and the sequence splitter come back as generic interfaces, the parser as its concrete
 * type.
 */
#include "MediaProcessing/Video/VideoCodecH264/VideoFactoryH264.h"

#include "MediaProcessing/Video/VideoCodecH264/VideoAnalyzerH264.h"
#include "MediaProcessing/Video/VideoCodecH264/VideoSequenceSplitterH264.h"

namespace NmMediaProcessing
{
std::unique_ptr<ImVideoAnalyzer> CmVideoFactoryH264::CreateAnalyzer()
{
    return std::make_unique<CmVideoAnalyzerH264>();
}

std::unique_ptr<ImVideoSequenceSplitter> CmVideoFactoryH264::CreateSequenceSplitter()
{
    return std::make_unique<CmVideoSequenceSplitterH264>();
}

std::unique_ptr<CmVideoParserH264> CmVideoFactoryH264::CreateParser()
{
    return std::make_unique<CmVideoParserH264>();
}
} // namespace NmMediaProcessing
