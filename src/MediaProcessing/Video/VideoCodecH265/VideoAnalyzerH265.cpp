#include "MediaProcessing/Video/VideoCodecH265/VideoAnalyzerH265.h"

#include "MediaProcessing/Video/VideoCodecCommon/VideoParserDataSourceBufferSpan.h"
#include "MediaProcessing/Video/VideoCodecCommon/VideoParserError.h"
#include "MediaProcessing/Video/VideoCodecH265/H265NalUnitSearch.h"
#include "MediaProcessing/Video/VideoCodecH265/VideoParserH265.h"

namespace NmMediaProcessing
{
namespace
{
constexpr uint8_t SequenceParameterSet = 33;
// BLA (16 to 18), IDR (19, 20) and CRA (21) pictures: decoding may begin at each, so a block
// begins there. Open GOPs begin every group after the first with a CRA picture.
constexpr uint8_t FirstRandomAccessPoint = 16;
constexpr uint8_t LastRandomAccessPoint = 21;
} // namespace

bool CmVideoAnalyzerH265::Analyze(const uint8_t* data, uint64_t size, SmResolution& resolution)
{
    const CmVideoParserH265 parser;
    CmVideoParserDataSourceBufferSpan source;
    bool key = false;
    bool sizeRead = false;
    for (const SmH265NalUnitInfo& unit : FindNalUnitsH265(data, size))
    {
        source.Clear();
        source.Append(data + unit.offset, unit.length);
        std::shared_ptr<ImH265VideoParserResult> parsed;
        try
        {
            parsed = parser.ParseVideoUnit(source);
        }
        catch (const CmVideoParserError&)
        {
            continue;
        }
        const uint8_t type = parsed->GetNalUnitType();
        key = key || (type >= FirstRandomAccessPoint && type <= LastRandomAccessPoint);
        if (unit.nalUnitType == SequenceParameterSet)
        {
            resolution.m_width = parsed->GetWidth();
            resolution.m_height = parsed->GetHeight();
            sizeRead = true;
        }
    }
    // A key frame without its SPS says nothing of the size: the size known stays.
    if (key && sizeRead)
    {
        m_known = true;
        m_width = resolution.m_width;
        m_height = resolution.m_height;
        return true;
    }
    if (!m_known)
        return false;
    resolution.m_width = m_width;
    resolution.m_height = m_height;
    return true;
}
} // namespace NmMediaProcessing
