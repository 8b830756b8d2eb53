#pragma once

#include "MediaProcessing/Video/VideoCodecCommon/VideoParser.h"
#include "MediaProcessing/Video/VideoCodecCommon/VideoParserDataSource.h"
#include "MediaProcessing/Video/VideoCodecH264/Parser/H264VideoParserResult.h"
#include "MediaProcessing/Video/VideoCodecH264/Parser/H264VideoParserSettings.h"

namespace NmMediaProcessing
{
// The H.264 parser as the rest of the system uses it: one NAL unit per call, with the parameter
// sets and the access unit under way kept from call to call.
class ImH264VideoParser : public ImVideoParser
{
public:
    using Result = SmH264VideoParserResult;
    using Settings = SmH264VideoParserSettings;

    // Forgets the access unit under way and the active parameter sets.
    virtual void Reset() = 0;
    // Parses the one NAL unit, Annex B start code included, that `source` holds. False when the
    // unit fails quietly (the result's validity flag clear); the parser's errors are thrown as
    // CmVideoParserError.
    virtual bool ParseVideoUnit(const ImVideoParserDataSource& source, SmH264VideoParserResult& result) = 0;
    virtual void SetSettings(SmH264VideoParserSettings settings) = 0;
};
} // namespace NmMediaProcessing
