/*
 * Decodes H.264, MPEG-4 and H.263 with libavcodec and hands each picture to the post-processing
 * object from the parameters. GetFrame first delivers a picture that is already waiting; otherwise
 * the parser cuts a frame from the input, the decoder takes it, and a finished picture is wrapped
 * as a VideoData without copying. Frame tag and times cannot go through the decoder, so they wait
 * in a map under a running number that travels as the packet's timestamp. All methods share one
 * state object, and Init has to succeed before frames can be decoded.
 */
#include "Platform/CodecKit/VideoDecoder.h"

#include "Platform/AvLog/AvLog.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <cerrno>
#include <climits>
#include <map>

namespace UMC
{
namespace
{
// What an input says about its frame, kept until the picture comes out. The defaults serve a
// picture whose entry is missing: no tag and both times 0.
struct SmTag
{
    uint32_t m_frameTag = MediaData::NoFrameTag;
    double m_start = 0.0;
    double m_end = 0.0;
};

// Tags of frames the decoder dropped without a picture would pile up otherwise.
constexpr size_t MaxTags = 64;

// Folds libav's negative error codes into the kit's statuses; a code without a match becomes
// StsFailed.
Status FromAvError(int error)
{
    if (error == AVERROR_INVALIDDATA)
        return StsInvalidStream;
    if (error == AVERROR(ENOMEM))
        return StsAllocation;
    if (error == AVERROR_PATCHWELCOME || error == AVERROR(ENOSYS) || error == AVERROR_DECODER_NOT_FOUND)
        return StsUnsupported;
    return StsFailed;
}

// The YUVJ formats differ from the plain ones in sample range, not layout, so both map to the same
// format and the range is not passed on. Other layouts, such as 10-bit ones, give NoColorFormat,
// which Deliver refuses.
ColorFormat FromPixelFormat(int format)
{
    switch (format)
    {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P: return YUV420;
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUVJ422P: return YUV422;
    case AV_PIX_FMT_YUV444P:
    case AV_PIX_FMT_YUVJ444P: return YUV444;
    case AV_PIX_FMT_GRAY8: return GRAY;
    default: return NoColorFormat;
    }
}

FrameType FromPictureType(AVPictureType type)
{
    switch (type)
    {
    case AV_PICTURE_TYPE_I:
    case AV_PICTURE_TYPE_SI: return IPicture;
    case AV_PICTURE_TYPE_P:
    case AV_PICTURE_TYPE_SP:
    case AV_PICTURE_TYPE_S: return PPicture;
    case AV_PICTURE_TYPE_B:
    case AV_PICTURE_TYPE_BI: return BPicture;
    default: return NonePicture;
    }
}
} // namespace

// Owns the libav objects. A null m_context means not initialised, and the public methods test for
// that.
struct VideoDecoder::SmState
{
    EmCodec m_codec;
    AVCodecContext* m_context = nullptr;
    AVCodecParserContext* m_parser = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    VideoDecoderParams m_params;
    // No byte of the current input has gone into the parser yet.
    bool m_parserFresh = true;
    bool m_parserFlushed = false; // flushed at the end of the last input and not used since
    // Set once the decoder has been sent its end-of-stream packet; it then takes no more packets
    // until it is flushed.
    bool m_draining = false;
    // Neither Free nor a flush sets this back, so a number is not used twice within one object.
    int64_t m_nextPts = 0;
    // Ordered by number, so the first entry is the oldest.
    std::map<int64_t, SmTag> m_tags;

    AVCodecID CodecId() const
    {
        switch (m_codec)
        {
        case EmCodec::H264: return AV_CODEC_ID_H264;
        case EmCodec::MPEG4: return AV_CODEC_ID_MPEG4;
        case EmCodec::H263: return AV_CODEC_ID_H263;
        }
        return AV_CODEC_ID_NONE;
    }

    // Can run at any time, even twice or after a half-finished Init: the libav calls accept null,
    // and each pointer is null afterwards.
    void Free()
    {
        av_parser_close(m_parser);
        m_parser = nullptr;
        avcodec_free_context(&m_context);
        av_packet_free(&m_packet);
        av_frame_free(&m_frame);
        m_tags.clear();
        m_draining = false;
        m_parserFresh = true;
    }

    // Inputs hold whole frames, so each one starts a fresh cut.
    bool ResetParser()
    {
        av_parser_close(m_parser);
        m_parser = av_parser_init(CodecId());
        m_parserFresh = true;
        m_parserFlushed = false;
        return m_parser != nullptr;
    }

    // Looks for the bytes 00 00 01, or for H.263 the 22-bit picture start code at a byte boundary.
    // The mask ignores the two bits that already belong to the next field: 00 00 82 matches, 00 00
    // 84 does not.
    bool HasStartCode(const uint8_t* data, size_t size) const
    {
        // Written as a sum because size - 2 would wrap for inputs shorter than two bytes.
        for (size_t i = 0; i + 2 < size; ++i)
        {
            if (data[i] != 0 || data[i + 1] != 0)
                continue;
            if (m_codec == EmCodec::H263 ? (data[i + 2] & 0xFC) == 0x80 : data[i + 2] == 1)
                return true;
        }
        return false;
    }

    // The intra-only flag is tested first and decides alone when both flags are set.
    bool Wanted(const AVFrame& frame) const
    {
        if ((m_params.m_flags & FlagIntraOnly) != 0)
            return frame.pict_type == AV_PICTURE_TYPE_I;
        if ((m_params.m_flags & FlagNoBPictures) != 0)
            return frame.pict_type != AV_PICTURE_TYPE_B;
        return true;
    }

    // Files the input's tag under a new number and sends the frame with that number as its
    // timestamp. Decoders output in display order, not in sending order, so the number is what
    // finds the right tag again.
    Status Send(uint8_t* data, int size, const MediaData& input)
    {
        const int64_t pts = m_nextPts++;
        m_tags[pts] = SmTag{input.GetFrameTag(), input.GetStartTime(), input.GetEndTime()};
        // A 65th entry pushes out the lowest number; should that picture still appear, it carries
        // no tag.
        while (m_tags.size() > MaxTags)
            m_tags.erase(m_tags.begin());
        m_packet->data = data;
        m_packet->size = size;
        m_packet->pts = pts;
        // A packet without a buffer of its own is copied (with padding) by the decoder.
        const int result = avcodec_send_packet(m_context, m_packet);
        // The packet is reused and must not keep pointing into memory that belongs to the caller
        // or the parser.
        m_packet->data = nullptr;
        m_packet->size = 0;
        if (result < 0)
        {
            // No picture will come for a refused packet, so nothing else would collect its tag.
            m_tags.erase(pts);
            return FromAvError(result);
        }
        return StsOk;
    }

    // Lets the post-processing keep the picture without a copy: a new reference to the frame's
    // buffers holds them, so the decoder's pool does not hand them out again while it lives.
    void LendPlanes(VideoData& picture) const
    {
        std::array<size_t, VideoData::MaxPlanes> readable{};
        for (int i = 0; i < picture.GetNumPlanes(); ++i)
        {
            const AVBufferRef* buffer = av_frame_get_plane_buffer(m_frame, i);
            // Leaving here sets no owner. The picture is still delivered, but its planes then
            // count as valid only during the call.
            if (buffer == nullptr || m_frame->data[i] < buffer->data || m_frame->data[i] >= buffer->data + buffer->size)
                return;
            // Counts to the end of the buffer, not of the plane: a plane starting at byte 64 of a
            // 10000-byte buffer gives 9936. Planes that share a buffer therefore include those
            // behind them.
            readable[static_cast<size_t>(i)] = static_cast<size_t>(buffer->data + buffer->size - m_frame->data[i]);
        }
        AVFrame* reference = av_frame_clone(m_frame);
        if (reference == nullptr)
            return;
        std::shared_ptr<const AVFrame> owner(reference,
                                             [](const AVFrame* frame)
                                             {
                                                 // av_frame_free wants a non-const pointer that it
                                                 // can set to null, so it gets a local copy.
                                                 AVFrame* mutableFrame = const_cast<AVFrame*>(frame);
                                                 av_frame_free(&mutableFrame);
                                             });
        picture.SetPlaneOwner(std::move(owner), readable);
    }

    // Describes the decoded frame as a picture that points at the decoder's own memory and passes
    // it on. The result is the post-processing's status, or an error if the frame cannot be
    // described.
    Status Deliver(MediaData* out)
    {
        const ColorFormat format = FromPixelFormat(m_frame->format);
        if (format == NoColorFormat)
            return StsUnsupported;
        VideoData picture;
        if (const Status status =
                picture.Init(static_cast<uint32_t>(m_frame->width), static_cast<uint32_t>(m_frame->height), format, 8);
            status != StsOk)
            return status;
        for (int i = 0; i < picture.GetNumPlanes(); ++i)
        {
            // libav uses a negative line size for pictures stored bottom-up; the unsigned pitch
            // cannot express that.
            if (m_frame->data[i] == nullptr || m_frame->linesize[i] <= 0)
                return StsFailed;
            picture.SetPlanePointer(i, m_frame->data[i]);
            picture.SetPlanePitch(i, static_cast<size_t>(m_frame->linesize[i]));
        }
        LendPlanes(picture);
        picture.SetFrameType(FromPictureType(m_frame->pict_type));
        picture.SetCorrupted((m_frame->decode_error_flags != 0 || (m_frame->flags & AV_FRAME_FLAG_CORRUPT) != 0) ? 1
                                                                                                                 : 0);
        picture.SetPictureStructure(m_frame->interlaced_frame == 0  ? PictureFrame
                                    : m_frame->top_field_first != 0 ? PictureTopFieldFirst
                                                                    : PictureBottomFieldFirst);
        const AVRational aspect = m_frame->sample_aspect_ratio;
        // libav gives 0 as numerator for an unknown ratio; the picture then keeps its default of
        // 1:1.
        if (aspect.num > 0 && aspect.den > 0)
            picture.SetAspectRatio(static_cast<uint32_t>(aspect.num), static_cast<uint32_t>(aspect.den));
        SmTag tag;
        if (const auto found = m_tags.find(m_frame->pts); found != m_tags.end())
        {
            tag = found->second;
            // Taken out on first use, so a second picture with the same number would go out
            // untagged.
            m_tags.erase(found);
        }
        picture.SetFrameTag(tag.m_frameTag);
        picture.SetTime(tag.m_start, tag.m_end);
        return m_params.m_postProcessing->GetFrame(&picture, out);
    }

    // True when this call ends: a picture went to the post-processing (its status in `status`)
    // or the decoder failed.
    bool Receive(MediaData* out, Status& status)
    {
        while (true)
        {
            const int result = avcodec_receive_frame(m_context, m_frame);
            // The decoder wants more input or has been drained. Neither is an error, so `status`
            // stays as it was and the caller decides what follows.
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return false;
            if (result < 0)
            {
                status = FromAvError(result);
                return true;
            }
            if (!Wanted(*m_frame))
            {
                // A skipped picture gives up its tag here, and the loop goes on to the next one.
                m_tags.erase(m_frame->pts);
                av_frame_unref(m_frame);
                continue;
            }
            status = Deliver(out);
            // Releases only the decoder's frame; an owner set by LendPlanes holds its own
            // reference.
            av_frame_unref(m_frame);
            return true;
        }
    }

    // Decodes the first frame of `input` (a copy: the caller's data pointer stays) so that the
    // context learns the coded size, then forgets the picture and the frame.
    Status ReadHeaders(const MediaData& input)
    {
        if (!HasStartCode(input.GetDataPointer(), input.GetDataSize()))
            return StsSyncNotFound;
        MediaData copy(input);
        Status status = CutAndSend(copy);
        if (status == StsOk)
        {
            // Having no picture yet is fine, since a decoder may hold its first one back; only
            // real decoding errors count.
            const int result = avcodec_receive_frame(m_context, m_frame);
            av_frame_unref(m_frame);
            if (result < 0 && result != AVERROR(EAGAIN) && result != AVERROR_EOF)
                status = FromAvError(result);
        }
        // Without this the trial picture could come out again as the first result of GetFrame.
        avcodec_flush_buffers(m_context);
        m_tags.clear();
        if (!ResetParser())
            return StsAllocation;
        // A frame that does not decode (no sequence headers before it, a picture size of 0)
        // says the stream cannot be read from here.
        return status == StsOk || status == StsAllocation ? status : StsInvalidStream;
    }

    // Cuts the next frame of the input, the input's last one with the parser's flush.
    Status CutAndSend(MediaData& in)
    {
        uint8_t* frame = nullptr;
        int frameSize = 0;
        Status status = StsOk;
        // Runs until a frame is complete or the input is used up. Bytes of an unfinished frame are
        // gathered inside the parser, so the data pointer can move on.
        while (frameSize == 0 && in.GetDataSize() > 0)
        {
            // The parser counts in int, so a larger input goes in by several pieces.
            const int chunk = static_cast<int>(std::min<size_t>(in.GetDataSize(), INT_MAX / 2));
            const int used = av_parser_parse2(m_parser, m_context, &frame, &frameSize, in.GetDataPointer(), chunk,
                                              AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            m_parserFresh = false;
            // A flushed parser first closes the frame it had ended with an empty one.
            if (used == 0 && frameSize == 0 && std::exchange(m_parserFlushed, false))
                continue;
            m_parserFlushed = false;
            // No bytes taken and no frame found would repeat forever, so the rest of the input is
            // dropped and a new parser takes over.
            if (used <= 0 && frameSize == 0)
            {
                in.MoveDataPointer(in.GetDataSize());
                ResetParser();
                return StsInvalidStream;
            }
            in.MoveDataPointer(static_cast<size_t>(std::max(used, 0)));
        }
        // The data pointer has already moved, but the tag and times read from `in` do not depend
        // on it.
        if (frameSize > 0)
            status = Send(frame, frameSize, in);
        if (in.GetDataSize() == 0)
        {
            frame = nullptr;
            frameSize = 0;
            // An empty call tells the parser that the data has ended. It often recognises a
            // frame's end only by the start of the next, so an input with a single picture may
            // yield its frame only here.
            av_parser_parse2(m_parser, m_context, &frame, &frameSize, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            // If the earlier frame was refused, its error is kept and this one is not sent.
            if (frameSize > 0 && status == StsOk)
                status = Send(frame, frameSize, in);
            // The flushed parser starts the next input afresh and keeps the parameter sets it
            // has seen: a new parser would not know them for the pictures that follow.
            m_parserFresh = true;
            m_parserFlushed = true;
        }
        return status;
    }
};

VideoDecoder::VideoDecoder(EmCodec codec)
    : m_state(std::make_unique<SmState>())
{
    m_state->m_codec = codec;
}

VideoDecoder::~VideoDecoder()
{
    m_state->Free();
}

Status VideoDecoder::Init(BaseCodecParams* params)
{
    // The cast gives null for a null pointer and for another parameter type alike, so both end in
    // StsNullPointer.
    auto* decoderParams = dynamic_cast<VideoDecoderParams*>(params);
    if (decoderParams == nullptr)
        return StsNullPointer;
    SmState& state = *m_state;
    // Makes a repeated Init start from nothing.
    state.Free();
    const AVCodec* codec = avcodec_find_decoder(state.CodecId());
    if (codec == nullptr)
        return StsUnsupported;
    state.m_context = avcodec_alloc_context3(codec);
    state.m_packet = av_packet_alloc();
    state.m_frame = av_frame_alloc();
    if (state.m_context == nullptr || state.m_packet == nullptr || state.m_frame == nullptr || !state.ResetParser())
    {
        state.Free();
        return StsAllocation;
    }
    state.m_params = *decoderParams;
    // Capped before the cast so that it stays a small positive int; 0 lets libav choose the number
    // of threads.
    state.m_context->thread_count = static_cast<int>(std::min<uint32_t>(decoderParams->m_threads, 64));
    if ((decoderParams->m_flags & FlagLowLatency) != 0)
    {
        state.m_context->flags |= AV_CODEC_FLAG_LOW_DELAY;
        // Frame threading would delay the output by about a frame for each extra thread; slice
        // threading does not.
        state.m_context->thread_type = FF_THREAD_SLICE;
    }
    // Pictures that are not output need not be decoded: no intra picture refers to another.
    if ((decoderParams->m_flags & FlagIntraOnly) != 0)
        state.m_context->skip_frame = AVDISCARD_NONINTRA;
    NmPlatform::RouteAvLogToDebugOutput();
    if (avcodec_open2(state.m_context, codec, nullptr) < 0)
    {
        state.Free();
        return StsInitFailed;
    }
    // The stored copy lets go of the caller's header data, which is only read below through the
    // caller's own parameters. GetInfo therefore hands out null here.
    state.m_params.m_pData = nullptr;
    if (decoderParams->m_pData != nullptr && decoderParams->m_pData->GetDataSize() > 0)
    {
        const Status status = state.ReadHeaders(*decoderParams->m_pData);
        if (status != StsOk)
        {
            // A failed header read leaves the object uninitialised, so GetFrame refuses until
            // another Init succeeds.
            state.Free();
            return status;
        }
    }
    return StsOk;
}

// Delivers at most one picture per call. StsNotEnoughData means none was ready, which can happen
// while `in` still holds data for the next call.
Status VideoDecoder::GetFrame(MediaData* in, MediaData* out)
{
    SmState& state = *m_state;
    if (state.m_context == nullptr)
        return StsNotInitialized;
    if (out == nullptr || state.m_params.m_postProcessing == nullptr)
        return StsNullPointer;
    Status status = StsOk;
    // When a picture was waiting, the call ends here and `in` is left untouched, so the caller has
    // to offer it again.
    if (state.Receive(out, status))
        return status;
    // Null or empty input marks the end of the stream: the pictures held back come out one per
    // call, then StsNotEnoughData.
    if (in == nullptr || in->GetDataSize() == 0)
    {
        if (!state.m_draining)
        {
            state.ResetParser();
            // The null packet starts the draining and is sent once; later calls only collect.
            avcodec_send_packet(state.m_context, nullptr);
            state.m_draining = true;
        }
        if (state.Receive(out, status))
            return status;
        // Drained: ready for the next stream.
        avcodec_flush_buffers(state.m_context);
        state.m_draining = false;
        state.m_tags.clear();
        return StsNotEnoughData;
    }
    // New data before the draining has finished: the decoder takes packets again only after a
    // flush, which discards the pictures still inside.
    if (state.m_draining)
    {
        avcodec_flush_buffers(state.m_context);
        state.m_draining = false;
    }
    // Checked only at the start of an input; once the parser has taken some of it, the rest may
    // begin in the middle of a frame.
    if (state.m_parserFresh && !state.HasStartCode(in->GetDataPointer(), in->GetDataSize()))
    {
        in->MoveDataPointer(in->GetDataSize());
        return StsSyncNotFound;
    }
    status = state.CutAndSend(*in);
    if (status != StsOk)
        return status;
    if (state.Receive(out, status))
        return status;
    return StsNotEnoughData;
}

Status VideoDecoder::GetInfo(BaseCodecParams* info)
{
    auto* decoderParams = dynamic_cast<VideoDecoderParams*>(info);
    if (decoderParams == nullptr)
        return StsNullPointer;
    const SmState& state = *m_state;
    if (state.m_context == nullptr)
        return StsNotInitialized;
    *decoderParams = state.m_params;
    // Stays 0 until the decoder has learned the size, from the header data given to Init or from a
    // first frame.
    decoderParams->m_info.m_width = static_cast<uint32_t>(std::max(state.m_context->width, 0));
    decoderParams->m_info.m_height = static_cast<uint32_t>(std::max(state.m_context->height, 0));
    const AVRational rate = state.m_context->framerate;
    // An unknown rate is reported as 0 instead of dividing by zero; 30000/1001 gives about 29.97.
    decoderParams->m_info.m_frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
    return StsOk;
}

Status VideoDecoder::Close()
{
    // This clears m_context, so GetFrame, GetInfo and Reset answer StsNotInitialized until the
    // next Init.
    m_state->Free();
    return StsOk;
}

// For a jump in the stream: the open decoder and its parameters stay, while held-back pictures,
// their tags and the parser's partial frame are dropped.
Status VideoDecoder::Reset()
{
    SmState& state = *m_state;
    if (state.m_context == nullptr)
        return StsNotInitialized;
    avcodec_flush_buffers(state.m_context);
    state.m_draining = false;
    state.m_tags.clear();
    return state.ResetParser() ? StsOk : StsAllocation;
}
} // namespace UMC
