// Cut any bytes into H.265 NAL units, read each with and without its start code, and analyze
// them: records stay inside the buffer, only the parser's own error leaves a parse, and the
// analyzer throws nothing.
#include "MediaProcessing/Video/VideoCodecCommon/VideoParserDataSourceBufferSpan.h"
#include "MediaProcessing/Video/VideoCodecCommon/VideoParserError.h"
#include "MediaProcessing/Video/VideoCodecH265/H265NalUnitSearch.h"
#include "MediaProcessing/Video/VideoCodecH265/VideoAnalyzerH265.h"
#include "MediaProcessing/Video/VideoCodecH265/VideoParserH265.h"

#include <cstdlib>

using namespace NmMediaProcessing;

namespace
{
void Read(const uint8_t* data, const SmH265NalUnitInfo& unit, uint64_t size)
{
    if (unit.offset > size || unit.length > size - unit.offset || unit.length == 0)
        std::abort();
    CmVideoParserDataSourceBufferSpan source;
    source.Append(data + unit.offset, unit.length);
    try
    {
        CmVideoParserH265().ParseVideoUnit(source);
    }
    catch (const CmVideoParserError&)
    {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto units = FindNalUnitsH265(data, size);
    const auto payloads = FindNalUnitPayloadsH265(data, size);
    if (units.size() != payloads.size())
        std::abort();
    for (size_t i = 0; i < units.size(); ++i)
    {
        Read(data, units[i], size);
        Read(data, payloads[i], size);
    }
    CmVideoAnalyzerH265 analyzer;
    SmResolution resolution;
    analyzer.Analyze(data, size, resolution);
    return 0;
}
