#pragma once

#include "Platform/CodecKit/BaseCodec.h"

#include <cstdint>

namespace UMC
{
// Decoder flags.
enum : uint32_t
{
    // Pictures come out in display order.
    FlagReorder = 0x00000004,
    FlagOption2 = 0x10000000,
    // Nothing is held for reordering; slices rather than frames run in parallel.
    FlagLowLatency = 0x20000000,
    FlagNoBPictures = 0x40000000,
    FlagIntraOnly = 0x80000000,
    // The caller wants luma only; the post-processing stage takes it from the planes.
    FlagGrayscale = 0x08000000,
};

struct SmStreamInfo
{
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    double m_frameRate = 0.0;
    // Width over height of a sample; 0 when unknown.
    double m_aspectRatio = 0.0;
};

class VideoDecoderParams : public BaseCodecParams
{
public:
    // 0: the decoder chooses.
    uint32_t m_threads = 1;
    uint32_t m_flags = 0;
    // Not owned; receives every output picture. Null: GetFrame fails.
    VideoProcessing* m_postProcessing = nullptr;
    SmStreamInfo m_info;
    // Not owned, may be null: Init reads the stream headers from its first frame, so that GetInfo
    // gives the coded size before any GetFrame. Its data pointer does not move.
    MediaData* m_pData = nullptr;
};

// The H.264 decoder's parameters; it needs nothing beyond the common ones.
class H264VideoDecoderParams : public VideoDecoderParams
{
};
} // namespace UMC
