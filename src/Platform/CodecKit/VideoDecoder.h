#pragma once

#include "Platform/CodecKit/BaseCodec.h"
#include "Platform/CodecKit/VideoData.h"
#include "Platform/CodecKit/VideoDecoderParams.h"

#include <memory>

namespace UMC
{
// A kit video decoder. Init takes VideoDecoderParams (or a derived class). GetFrame takes an
// input of whole frames, or none to drain, and gives at most one picture per call, handed to
// the parameters' post-processing stage with the output. Each call cuts at most one frame from
// the input and moves its data pointer past the bytes taken; the last frame of an input is
// taken with the input's end. Statuses: StsOk a picture came out; StsNotEnoughData none yet
// (or, while draining, none left); StsSyncNotFound the input holds no start code (it is taken
// whole); StsInvalidStream, StsUnsupported, StsAllocation, StsFailed; StsNotInitialized before
// Init. Otherwise the post-processing stage's status.
//
// Init with input data decodes the input's first frame up to its picture header and forgets the
// picture: StsSyncNotFound when the input holds no start code, StsInvalidStream (or another
// failure) when the frame does not decode. A failed Init leaves the decoder uninitialised.
class VideoDecoder : public BaseCodec
{
public:
    ~VideoDecoder() override;
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    Status Init(BaseCodecParams* params) override;
    Status GetFrame(MediaData* in, MediaData* out) override;
    // Fills VideoDecoderParams with the parameters and the coded size and rate seen so far.
    Status GetInfo(BaseCodecParams* info) override;
    Status Close() override;
    // Forgets the stream: reference pictures, pictures held and a partly cut frame.
    Status Reset() override;
    Status SetParams(BaseCodecParams*) override { return StsNotImplemented; }
    Status SetOption(int32_t, int32_t) override { return StsNotImplemented; }

protected:
    enum class EmCodec
    {
        H264,
        MPEG4,
        H263,
    };
    explicit VideoDecoder(EmCodec codec);

private:
    struct SmState;
    std::unique_ptr<SmState> m_state;
};

class H264VideoDecoder final : public VideoDecoder
{
public:
    H264VideoDecoder()
        : VideoDecoder(EmCodec::H264)
    {
    }
};

// MPEG-4 part 2 elementary streams.
class MPEG4VideoDecoder final : public VideoDecoder
{
public:
    MPEG4VideoDecoder()
        : VideoDecoder(EmCodec::MPEG4)
    {
    }
};

// H.263 and H.263+ streams.
class H263VideoDecoder final : public VideoDecoder
{
public:
    H263VideoDecoder()
        : VideoDecoder(EmCodec::H263)
    {
    }
};
} // namespace UMC
