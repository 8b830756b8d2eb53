#pragma once

#include "MediaProcessing/Video/GenericVideo/VideoAnalyzer.h"
#include "MediaProcessing/Video/VideoCodecCommon/VideoParserDataSourceBufferSpan.h"
#include "MediaProcessing/Video/VideoCodecH264/Parser/H264VUIParameters.h"
#include "MediaProcessing/Video/VideoCodecH264/VideoParserH264.h"

#include <cstdint>
#include <optional>

namespace NmMediaProcessing
{
// Finds the picture size and the pixel aspect ratio of H.264 Annex B buffers. Remembers the size
// last seen with a key frame (an IDR picture, or a picture after a recovery point) and
// answers with it for buffers that give none. Never lets a parser error out: what cannot be read
// gives false or no ratio.
class CmVideoAnalyzerH264 final : public ImVideoAnalyzer
{
public:
    CmVideoAnalyzerH264();

    // The cropped size of the buffer's first slice whose parameter sets it holds (or holds from
    // an earlier buffer), remembered when that slice begins a key frame; else the size
    // remembered. False when no size is known; a size read from another slice may then be in
    // `resolution`.
    bool Analyze(const uint8_t* data, uint64_t size, SmResolution& resolution) override;
    // The width / height of one sample that the buffer's first sequence parameter set gives.
    std::optional<double> GetPixelAspectRatio(const uint8_t* data, uint64_t size);

    // The sample aspect ratio of aspect_ratio_idc 1 to 16 (Table E-1 of ITU-T H.264), or the
    // extended one of 255 when both its parts are non-zero; none for every other value, and when
    // the VUI has no aspect ratio.
    static std::optional<double> PixelAspectRatio(const SmH264VUIParameters& vui);

private:
    // Parses the units of the buffer in order until `stop` answers true for one that parsed; a
    // parser error ends the walk as if the buffer ended there.
    template <class Stop> void Walk(const uint8_t* data, uint64_t size, Stop stop);

    bool m_known = false;
    uint64_t m_width = 0;
    uint64_t m_height = 0;
    CmVideoParserH264 m_parser;
    CmVideoParserDataSourceBufferSpan m_source;
};
} // namespace NmMediaProcessing
