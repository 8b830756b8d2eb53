#pragma once

#include "MediaProcessing/Video/GenericVideo/VideoFactory.h"
#include "MediaProcessing/Video/VideoCodecAV1/VideoParserAV1.h"

#include <memory>

namespace NmMediaProcessing
{
// The analysis tools of AV1: an analyzer with its own parser, and parsers. AV1 has no sequence
// splitter yet.
class CmVideoFactoryAV1 final : public ImVideoFactory
{
public:
    std::unique_ptr<ImVideoAnalyzer> CreateAnalyzer() override;
    // Throws the integrity error code 1.
    std::unique_ptr<ImVideoSequenceSplitter> CreateSequenceSplitter() override;
    std::unique_ptr<CmVideoParserAV1> CreateParser();
};
} // namespace NmMediaProcessing
