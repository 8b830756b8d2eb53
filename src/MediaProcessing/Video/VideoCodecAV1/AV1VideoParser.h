#pragma once

#include "MediaProcessing/Video/VideoCodecAV1/AV1VideoParserResult.h"
#include "MediaProcessing/Video/VideoCodecCommon/VideoParser.h"
#include "MediaProcessing/Video/VideoCodecCommon/VideoParserDataSource.h"

#include <memory>

namespace NmMediaProcessing
{
// The AV1 parser: one temporal unit per call. It keeps the last sequence header and the
// reference slots from call to call, so it belongs to one stream and one thread at a time.
class ImAV1VideoParser : public ImVideoParser
{
public:
    // Parses the temporal unit (low-overhead OBUs with size fields) that `source` holds. Every
    // failure is the integrity error code 1.
    virtual std::shared_ptr<ImAV1VideoParserResult> ParseVideoUnit(const ImVideoParserDataSource& source) = 0;
};
} // namespace NmMediaProcessing
