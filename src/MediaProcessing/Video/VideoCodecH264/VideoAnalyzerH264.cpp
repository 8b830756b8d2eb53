/*
 * Reads picture sizes and pixel aspect ratios out of H.264 buffers by passing them to a parser
 * unit by unit. Both queries reset the parser, apply settings of their own and run Walk with a
 * callback that picks out what it needs and says when to stop. The remembered size is kept beside
 * the parser and so outlives those resets. Parser and source are shared members, so calls on one
 * analyzer must not overlap.
 */
#include "MediaProcessing/Video/VideoCodecH264/VideoAnalyzerH264.h"

#include "MediaProcessing/Video/VideoCodecCommon/VideoParserError.h"
#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedVideoStreamUnitH264SequenceParameterSet.h"
#include "MediaProcessing/Video/VideoCodecH264/Parser/VideoUnitStreamSplitterH264.h"

#include <array>

namespace NmMediaProcessing
{
namespace
{
constexpr uint32_t ExtendedSAR = 255;
constexpr uint32_t SequenceParameterSet = 1;

// Sample aspect ratios by aspect_ratio_idc; index 0 is unspecified.
const std::array<double, 17>& SampleAspectRatios()
{
    static const std::array<double, 17> ratios = []
    {
        // The 0:1 entry keeps the idc usable as the index without a shift: idc 2 reads 12/11. Its
        // ratio of 0 is never handed out, since PixelAspectRatio asks for an idc of at least 1.
        constexpr std::array<std::array<double, 2>, 17> parts = {{{0, 1},
                                                                  {1, 1},
                                                                  {12, 11},
                                                                  {10, 11},
                                                                  {16, 11},
                                                                  {40, 33},
                                                                  {24, 11},
                                                                  {20, 11},
                                                                  {32, 11},
                                                                  {80, 33},
                                                                  {18, 11},
                                                                  {15, 11},
                                                                  {64, 33},
                                                                  {160, 99},
                                                                  {4, 3},
                                                                  {3, 2},
                                                                  {2, 1}}};
        std::array<double, 17> table{};
        for (size_t i = 0; i < parts.size(); ++i)
            table[i] = parts[i][0] / parts[i][1];
        return table;
    }();
    return ratios;
}
} // namespace

CmVideoAnalyzerH264::CmVideoAnalyzerH264() = default;

template <class Stop> void CmVideoAnalyzerH264::Walk(const uint8_t* data, uint64_t size, Stop stop)
{
    uint64_t position = 0;
    while (position < size)
    {
        SmVideoUnitSplitResult found;
        CmVideoUnitStreamSplitterH264::FindNALUnit(data + position, size - position, found);
        // No start code is left. Going on would not move the position, and the loop would not end.
        if (found.length == 0)
            return;
        // The source is reused, so the previous unit has to go before the next one is appended.
        m_source.Clear();
        m_source.Append(data + position + found.offset, found.length);
        // A new result for each unit, so `stop` sees no fields left from an earlier one.
        SmH264VideoParserResult parsed;
        try
        {
            if (m_parser.ParseVideoUnit(m_source, parsed) && stop(parsed))
                return;
        }
        catch (const CmVideoParserError&)
        {
            return;
        }
        // The offset counts from the current position: at 10, an offset of 2 and a length of 5
        // lead to 17.
        position += found.offset + found.length;
    }
}

bool CmVideoAnalyzerH264::Analyze(const uint8_t* data, uint64_t size, SmResolution& resolution)
{
    SmH264VideoParserSettings settings;
    settings.attachPictureSize = true;
    m_parser.Reset();
    m_parser.SetSettings(settings);
    bool key = false;
    bool recoveryPoint = false;
    Walk(data, size,
         [&](const SmH264VideoParserResult& parsed)
         {
             // Noted before the size is looked at, because a recovery point may come with a unit
             // that has no picture size and must still count for the picture after it.
             recoveryPoint = recoveryPoint || parsed.hasRecoveryPoint;
             if (parsed.pictureSize == nullptr)
                 return false;
             resolution.m_width = parsed.pictureSize->width;
             resolution.m_height = parsed.pictureSize->height;
             // Open GOPs begin at an intra picture after a recovery point instead of an IDR one,
             // intra refresh at a predicted picture after one.
             key = parsed.isIdr || recoveryPoint;
             // The first picture size ends the walk, so later pictures in the buffer have no say
             // in `key`.
             return true;
         });
    if (key)
    {
        m_known = true;
        m_width = resolution.m_width;
        m_height = resolution.m_height;
        return true;
    }
    if (!m_known)
        return false;
    // Replaces a size that the callback may have taken from a picture that begins no key frame.
    resolution.m_width = m_width;
    resolution.m_height = m_height;
    return true;
}

std::optional<double> CmVideoAnalyzerH264::GetPixelAspectRatio(const uint8_t* data, uint64_t size)
{
    SmH264VideoParserSettings settings;
    // The callback reads the sequence parameter set itself, so the parsed unit has to be kept in
    // the result.
    settings.keepParsedUnit = true;
    m_parser.Reset();
    m_parser.SetSettings(settings);
    std::optional<double> ratio;
    Walk(data, size,
         [&](const SmH264VideoParserResult& parsed)
         {
             if (!parsed.isParameterSet || parsed.parameterSetKind != SequenceParameterSet)
                 return false;
             const auto* sps =
                 dynamic_cast<const CmParsedVideoStreamUnitH264SequenceParameterSet*>(parsed.parsedUnit.get());
             if (sps != nullptr && sps->GetVuiParametersPresentFlag())
                 ratio = PixelAspectRatio(sps->GetVUI());
             // Stops even if this set gives no ratio; later sets in the buffer are not consulted.
             return true;
         });
    return ratio;
}

std::optional<double> CmVideoAnalyzerH264::PixelAspectRatio(const SmH264VUIParameters& vui)
{
    if (!vui.aspect_ratio_info_present_flag)
        return std::nullopt;
    const uint32_t idc = vui.aspect_ratio_idc;
    // The table has 17 entries, so this admits 1 to 16.
    if (idc >= 1 && idc < SampleAspectRatios().size())
        return SampleAspectRatios()[idc];
    // A zero height would divide by zero, and a zero width would give a ratio of 0. Parts of 4 and
    // 3 give 1.333.
    if (idc == ExtendedSAR && vui.sar_width > 0 && vui.sar_height > 0)
        return static_cast<double>(vui.sar_width) / vui.sar_height;
    return std::nullopt;
}
} // namespace NmMediaProcessing
