#pragma once

#include "MediaProcessing/Video/GenericVideo/VideoFactory.h"
#include "MediaProcessing/Video/VideoCodecH265/VideoParserH265.h"

#include <memory>

namespace NmMediaProcessing
{
// The analysis tools of H.265: an analyzer and the light parser; H.265 has no sequence splitter.
class CmVideoFactoryH265 final : public ImVideoFactory
{
public:
    std::unique_ptr<ImVideoAnalyzer> CreateAnalyzer() override;
    // Always empty.
    std::unique_ptr<ImVideoSequenceSplitter> CreateSequenceSplitter() override;
    std::unique_ptr<CmVideoParserH265> CreateParser();
};
} // namespace NmMediaProcessing
