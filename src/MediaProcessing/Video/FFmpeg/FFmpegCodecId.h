#pragma once

#include <cstdint>

extern "C"
{
#include <libavcodec/codec_id.h>
}

namespace NmMediaProcessing
{
// The FFmpeg codec that decodes streams of a system codec number (EmVideoCodec). JPEG decodes with
// FFmpeg's Motion JPEG decoder. Numbers that name no codec FFmpeg decodes throw NmError::CmError.
AVCodecID GetAVCodecID(uint32_t codec);
} // namespace NmMediaProcessing
