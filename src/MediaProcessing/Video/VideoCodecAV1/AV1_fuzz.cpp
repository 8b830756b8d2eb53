// Parse any bytes as AV1 temporal units, several in a row through one parser so that the
// sequence header and the reference slots carry over: only the integrity error leaves a parse,
// and the analyzer throws nothing.
#include "MediaProcessing/Video/VideoCodecAV1/VideoAnalyzerAV1.h"
#include "MediaProcessing/Video/VideoCodecAV1/VideoParserAV1.h"
#include "MediaProcessing/Video/VideoCodecCommon/VideoParserDataSourceBufferSpan.h"
#include "Primitives/Common/GenericError.h"

#include <algorithm>
#include <memory>

using namespace NmMediaProcessing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CmVideoParserAV1 parser;
    CmVideoAnalyzerAV1 analyzer(std::make_unique<CmVideoParserAV1>());
    // The first byte of each piece says how long the temporal unit after it is.
    size_t at = 0;
    while (at < size)
    {
        const size_t length = std::min<size_t>(size - at - 1, data[at] == 0 ? size : data[at] * 16u);
        const uint8_t* unit = data + at + 1;
        CmVideoParserDataSourceBufferSpan source;
        source.Append(unit, length);
        try
        {
            parser.ParseVideoUnit(source);
        }
        catch (const NmError::CmIntegrityError&)
        {
        }
        SmResolution resolution;
        analyzer.Analyze(unit, length, resolution);
        at += 1 + length;
    }
    return 0;
}
