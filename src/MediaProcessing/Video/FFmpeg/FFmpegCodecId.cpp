/*
 * Maps the codec numbers of the system to FFmpeg's codec ids with one switch, in which several
 * numbers may share an id, and throws for a number it does not list.
 */
#include "MediaProcessing/Video/FFmpeg/FFmpegCodecId.h"

#include "MediaProcessing/Video/GenericVideo/VideoCodec.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
AVCodecID GetAVCodecID(uint32_t codec)
{
    switch (codec)
    {
    case VideoCodecMpeg4:
    case VideoCodecMpeg4Second:
    case VideoCodecMpeg4Third:
    case VideoCodecMpeg4Fourth: return AV_CODEC_ID_MPEG4;
    case VideoCodecH263:
    case VideoCodecH263Second: return AV_CODEC_ID_H263;
    case VideoCodecH264: return AV_CODEC_ID_H264;
    case VideoCodecH265: return AV_CODEC_ID_HEVC;
    case VideoCodecAv1: return AV_CODEC_ID_AV1;
    case VideoCodecMxPeg: return AV_CODEC_ID_MXPEG;
    // Baseline JPEG frames, which the Motion JPEG decoder reads one by one.
    case VideoCodecJpeg: return AV_CODEC_ID_MJPEG;
    default: break;
    }
    // Reached only through the default case, so an unlisted number, 0 for instance, never yields
    // an id.
    throw NmError::CmError(QM_LOCATION, "Cannot match GenericVideoStreamPacket codec with FFmpeg codec");
}
} // namespace NmMediaProcessing
