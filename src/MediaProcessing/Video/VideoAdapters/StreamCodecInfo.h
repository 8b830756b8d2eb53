#pragma once

#include "MediaProcessing/Video/GenericVideo/Resolution.h"

#include <cstdint>

namespace NmMediaProcessing
{
// What an adapter is asked to decode: the codec number (1 JPEG, 4/5/6/11 MPEG-4 part 2, 7/9
// H.263, 10 H.264, 14 H.265, 15 AV1, 128 MxPEG) and the frame size, zero while unknown.
struct SmStreamCodecInfo
{
    uint32_t m_codec = 0;
    SmResolution m_resolution;
};
} // namespace NmMediaProcessing
