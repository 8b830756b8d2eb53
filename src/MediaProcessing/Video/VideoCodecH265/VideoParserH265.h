#pragma once

#include "MediaProcessing/Video/VideoCodecH265/H265VideoParser.h"

namespace NmMediaProcessing
{
class CmReaderUtility;

// Reads of an H.265 NAL unit what the rest of the system needs without decoding: the header,
// parameter-set and slice identifiers, and the profile, level, picture size and buffering of
// VPS and SPS units (ITU-T H.265 clause 7.3). No state.
class CmVideoParserH265 final : public ImH265VideoParser
{
public:
    std::shared_ptr<ImH265VideoParserResult> ParseVideoUnit(const ImVideoParserDataSource& source) const override;

private:
    static void ParseSlice(CmReaderUtility& reader, CmH265VideoParserResult& result);
    static void ParseVideoParameterSet(CmReaderUtility& reader, CmH265VideoParserResult& result);
    static void ParseSequenceParameterSet(CmReaderUtility& reader, CmH265VideoParserResult& result);
    static void ParseProfileTierLevel(CmReaderUtility& reader, CmH265VideoParserResult& result,
                                      uint32_t maxNumSubLayersMinus1);
};
} // namespace NmMediaProcessing
