#pragma once

#include <cstdint>

namespace NmMediaProcessing
{
// The codec number every compressed frame carries; factories, decoders, analyzers, adapters and
// the load balancer share it. A stream keeps the number that selected its family (a stream of 5
// reports 5, not 4). Numbers 2, 3, 12 and 13 name no codec.
enum EmVideoCodec : uint32_t
{
    VideoCodecUnknown = 0, // never a valid input
    VideoCodecJpeg = 1,    // every frame a key frame
    VideoCodecMpeg4 = 4,   // MPEG-4 part 2, also 5, 6 and 11
    VideoCodecMpeg4Second = 5,
    VideoCodecMpeg4Third = 6,
    VideoCodecH263 = 7, // also 9
    VideoCodecJpeg2000 = 8,
    VideoCodecH263Second = 9,
    VideoCodecH264 = 10,
    VideoCodecMpeg4Fourth = 11,
    VideoCodecH265 = 14,
    VideoCodecAv1 = 15,
    VideoCodecMxPeg = 128,
};
} // namespace NmMediaProcessing
