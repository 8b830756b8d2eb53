#pragma once

#include "MediaProcessing/Video/GenericVideo/VideoFactory.h"
#include "MediaProcessing/Video/VideoCodecH264/VideoParserH264.h"

#include <memory>

namespace NmMediaProcessing
{
// The analysis tools of H.264: the analyzer, the sequence splitter and the parser.
class CmVideoFactoryH264 final : public ImVideoFactory
{
public:
    std::unique_ptr<ImVideoAnalyzer> CreateAnalyzer() override;
    std::unique_ptr<ImVideoSequenceSplitter> CreateSequenceSplitter() override;
    std::unique_ptr<CmVideoParserH264> CreateParser();
};
} // namespace NmMediaProcessing
