#pragma once

#include "MediaProcessing/Video/VideoCodecCommon/VideoParser.h"
#include "MediaProcessing/Video/VideoCodecCommon/VideoParserDataSource.h"
#include "MediaProcessing/Video/VideoCodecH265/H265VideoParserResult.h"

#include <memory>

namespace NmMediaProcessing
{
// The light H.265 parser: one NAL unit per call, read by itself. It remembers nothing between
// calls, so one parser may serve several threads.
class ImH265VideoParser : public ImVideoParser
{
public:
    // Parses the one NAL unit `source` holds, with or without its Annex B start code. A unit too
    // short for a header, or one with forbidden_zero_bit set, comes back unparsed. A unit too
    // short for the syntax read throws CmVideoParserError code 3 (code 4 for an Exp-Golomb code
    // too long).
    virtual std::shared_ptr<ImH265VideoParserResult> ParseVideoUnit(const ImVideoParserDataSource& source) const = 0;
};
} // namespace NmMediaProcessing
