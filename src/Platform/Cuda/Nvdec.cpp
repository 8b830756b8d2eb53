/*
 * Emulates the NVDEC parser and decoder calls in software: libavcodec does the decoding, while the
 * decoder object only stores finished pictures and lends them out. cuvidParseVideoData feeds a
 * packet to libavcodec, then Deliver converts each ready frame to NV12 and calls the owner's
 * callbacks. From the decode callback the owner passes the parameters on to cuvidDecodePicture,
 * which fills a surface; cuvidMapVideoFrame64 later copies that surface into device memory, which
 * lasts until it is unmapped or the decoder is destroyed. Parser and decoder share no state: only
 * the picture pointer and surface index in CUVIDPICPARAMS link them.
 */
#include "Platform/Cuda/Nvdec.h"

#include "Platform/Cuda/CudaFaults.h"
#include "Platform/Cuda/CudaState.h"

// The FFmpeg headers declare C functions without linkage guards of their own, so without this
// block the linker would look for mangled names.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>
#include <set>
#include <vector>

namespace NmPlatform
{
using namespace NmCudaDetail;

// A decoded picture in NV12, luma rows then interleaved chroma rows, without padding.
struct SmNvdecPicture
{
    uint32_t width = 0;
    uint32_t height = 0;
    // Empty until a picture is decoded into the surface, which is how cuvidMapVideoFrame64
    // recognises one that has nothing to show.
    std::vector<uint8_t> nv12;
};

struct SmNvdecDecoder
{
    CUVIDDECODECREATEINFO info;
    CUdevice device = 0;
    // Guards surfaces and mapped while pictures are decoded, mapped and unmapped.
    std::mutex lock;
    // Indexed by CurrPicIdx; the count is fixed at creation.
    std::vector<SmNvdecPicture> surfaces;
    // Device addresses lent out and not yet unmapped. At most ulNumOutputSurfaces may be out at
    // once, and those left over are freed with the decoder.
    std::set<uint64_t> mapped;
};

// The state of one stream between calls of cuvidParseVideoData: the libavcodec objects it owns,
// the last announced size and the position in the ring of decode surfaces.
struct SmNvdecParser
{
    CUVIDPARSERPARAMS parameters;
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    uint32_t width = 0; // of the format last announced; 0 before the first picture
    uint32_t height = 0;
    // The length of the ring that next runs through; a sequence callback result above 1 replaces
    // it.
    uint32_t surfaces = 0;
    uint32_t next = 0; // the decode surface of the next picture

    // The three free functions accept null members, so a parser whose creation stopped halfway is
    // released here as well.
    ~SmNvdecParser()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
    }
};

namespace
{
// Values outside the enum fall through the switch to AV_CODEC_ID_NONE, which IsKnown relies on to
// refuse them.
AVCodecID CodecId(cudaVideoCodec codec)
{
    switch (codec)
    {
    case cudaVideoCodec_H264: return AV_CODEC_ID_H264;
    case cudaVideoCodec_HEVC: return AV_CODEC_ID_HEVC;
    case cudaVideoCodec_AV1: return AV_CODEC_ID_AV1;
    case cudaVideoCodec_JPEG: return AV_CODEC_ID_MJPEG;
    }
    return AV_CODEC_ID_NONE;
}

bool IsKnown(cudaVideoCodec codec)
{
    return CodecId(codec) != AV_CODEC_ID_NONE;
}

// The frame as NV12; false for a layout NVDEC's 8-bit 4:2:0 output has no counterpart of.
bool ToNv12(const AVFrame& frame, SmNvdecPicture& picture)
{
    const auto format = static_cast<AVPixelFormat>(frame.format);
    // YUVJ420P has the same plane layout as YUV420P and differs only in its sample range, so its
    // samples are copied unchanged.
    if ((format != AV_PIX_FMT_YUV420P && format != AV_PIX_FMT_YUVJ420P) || frame.width <= 0 || frame.height <= 0)
        return false;
    picture.width = static_cast<uint32_t>(frame.width);
    picture.height = static_cast<uint32_t>(frame.height);
    const size_t width = picture.width, height = picture.height;
    // One byte of luma per pixel plus half as many rows of chroma: 1920x1080 takes 2073600 + 1920
    // * 540 = 3110400 bytes.
    picture.nv12.assign(width * height + width * (height / 2), 0);
    // Rows are copied one at a time because linesize may be larger than the width.
    for (size_t y = 0; y < height; ++y)
        std::memcpy(picture.nv12.data() + y * width, frame.data[0] + y * frame.linesize[0], width);
    uint8_t* chroma = picture.nv12.data() + width * height;
    // Interleaves the two chroma planes: for a width of 4, U0 U1 and V0 V1 become the row U0 V0 U1
    // V1.
    for (size_t y = 0; y < height / 2; ++y)
        for (size_t x = 0; x < width / 2; ++x)
        {
            chroma[y * width + 2 * x] = frame.data[1][y * frame.linesize[1] + x];
            chroma[y * width + 2 * x + 1] = frame.data[2][y * frame.linesize[2] + x];
        }
    return true;
}

// Announces a new format when the picture's size differs from the last one.
bool Announce(SmNvdecParser& parser, const AVFrame& frame)
{
    const auto width = static_cast<uint32_t>(frame.width), height = static_cast<uint32_t>(frame.height);
    // The parser starts with a size of 0, which ToNv12 never lets through, so the first picture is
    // announced too.
    if (width == parser.width && height == parser.height)
        return true;
    CUVIDEOFORMAT format;
    format.codec = parser.parameters.CodecType;
    // has_b_frames is the number of pictures libavcodec may hold back for reordering; a value of 2
    // asks for 4 surfaces.
    format.min_num_decode_surfaces = static_cast<uint8_t>(parser.context->has_b_frames + 2);
    // The coded size is rounded up to whole 16-pixel blocks, so 1080 rows become 1088, while
    // display_area keeps the real size.
    format.coded_width = (width + 15) / 16 * 16;
    format.coded_height = (height + 15) / 16 * 16;
    format.display_area = {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    // A numerator of 0 means the stream gives no pixel shape; the pixels are then taken as square.
    const AVRational sar = frame.sample_aspect_ratio.num > 0 ? frame.sample_aspect_ratio : AVRational{1, 1};
    const int64_t x = int64_t{width} * sar.num, y = int64_t{height} * sar.den;
    // Reduces the display shape to lowest terms: 720x576 with 16:15 pixels gives 11520:8640, and
    // the divisor 2880 makes it 4:3.
    const int64_t divisor = std::gcd(x, y);
    format.display_aspect_ratio = {static_cast<int32_t>(x / divisor), static_cast<int32_t>(y / divisor)};
    const int32_t result = parser.parameters.pfnSequenceCallback(parser.parameters.pUserData, &format);
    // Returning before the size is stored means a refused format is announced again with the next
    // picture.
    if (result == 0)
        return false;
    if (result > 1)
        parser.surfaces = static_cast<uint32_t>(result);
    parser.width = width;
    parser.height = height;
    return true;
}

// Hands every picture libavcodec has ready to the owner: decode, then display.
CUresult Deliver(SmNvdecParser& parser)
{
    // Any result other than 0 ends the loop, be it a need for more input or the end of the stream.
    while (avcodec_receive_frame(parser.context, parser.frame) == 0)
    {
        SmNvdecPicture picture;
        const bool converted = ToNv12(*parser.frame, picture);
        // Must come before the surface is chosen below, since the sequence callback can change the
        // ring's length.
        const bool announced = converted && Announce(parser, *parser.frame);
        // The timestamp and field flags are read out now because av_frame_unref resets the frame.
        // A picture without a timestamp reports 0.
        const CUvideotimestamp timestamp = parser.frame->pts == AV_NOPTS_VALUE ? 0 : parser.frame->pts;
        const int32_t progressive = parser.frame->interlaced_frame ? 0 : 1;
        const int32_t topFirst = parser.frame->top_field_first;
        av_frame_unref(parser.frame);
        if (!announced)
            return CUDA_ERROR_UNKNOWN;
        CUVIDPICPARAMS parameters;
        parameters.PicWidthInMbs = static_cast<int32_t>((picture.width + 15) / 16);
        parameters.FrameHeightInMbs = static_cast<int32_t>((picture.height + 15) / 16);
        parameters.CurrPicIdx = static_cast<int32_t>(parser.next);
        // Points to a local that ends with this loop pass, so the owner must have it copied before
        // the decode callback returns, as cuvidDecodePicture does.
        parameters.picture = &picture;
        // With 4 surfaces the indices run 0, 1, 2, 3, 0. A surface is overwritten when its turn
        // comes again, so the owner has to map it before that.
        parser.next = (parser.next + 1) % std::max(parser.surfaces, 1u);
        // Decode comes before display so that the surface is filled by the time the owner hears it
        // can be shown.
        if (parser.parameters.pfnDecodePicture(parser.parameters.pUserData, &parameters) == 0)
            return CUDA_ERROR_UNKNOWN;
        CUVIDPARSERDISPINFO display;
        display.picture_index = parameters.CurrPicIdx;
        display.progressive_frame = progressive;
        display.top_field_first = topFirst;
        display.timestamp = timestamp;
        if (parser.parameters.pfnDisplayPicture(parser.parameters.pUserData, &display) == 0)
            return CUDA_ERROR_UNKNOWN;
    }
    return CUDA_SUCCESS;
}
} // namespace

// Binds the decoder to the current context's device and checks the request against that device's
// limits. The handle is written only on success.
CUresult cuvidCreateDecoder(CUvideodecoder* decoder, CUVIDDECODECREATEINFO* info)
{
    const CUcontext context = CurrentContext();
    if (context == nullptr)
        return CUDA_ERROR_INVALID_CONTEXT;
    if (const CUresult fault = CmCudaFaults::Take(EmCudaCall::CuvidCreateDecoder))
        return fault;
    if (decoder == nullptr || info == nullptr || !IsKnown(info->CodecType) || info->ulWidth == 0 ||
        info->ulHeight == 0 || info->ulNumDecodeSurfaces == 0 || info->ulNumDecodeSurfaces > NvdecMostDecodeSurfaces ||
        info->ulNumOutputSurfaces == 0)
        return CUDA_ERROR_INVALID_VALUE;
    // A copy of the list, so the index check and the limits read below use the same devices.
    const auto devices = CmCudaFaults::Machine().m_devices;
    if (static_cast<size_t>(context->device) >= devices.size() ||
        info->ulWidth > devices[context->device].m_maxDecodeWidth ||
        info->ulHeight > devices[context->device].m_maxDecodeHeight)
        return CUDA_ERROR_INVALID_VALUE;
    auto made = std::make_unique<SmNvdecDecoder>();
    made->info = *info;
    made->device = context->device;
    // Surfaces start without a picture; the decode call fills them.
    made->surfaces.resize(info->ulNumDecodeSurfaces);
    *decoder = made.release();
    // Paired with the -1 in cuvidDestroyDecoder, so failed creations must return before this
    // point.
    CountDecoder(1);
    return CUDA_SUCCESS;
}

CUresult cuvidDestroyDecoder(CUvideodecoder decoder)
{
    if (decoder == nullptr)
        return CUDA_ERROR_INVALID_HANDLE;
    // A failing destruction still ends the decoder: nobody can use its handle again.
    const CUresult fault = CmCudaFaults::Take(EmCudaCall::CuvidDestroyDecoder);
    // Frames still mapped are released too, so their device addresses end with the decoder.
    for (const uint64_t pointer : decoder->mapped)
        Free(pointer);
    delete decoder;
    CountDecoder(-1);
    return fault;
}

// The caller fills in codec, chroma format and bit depth first. An unsupported combination is no
// error: the call succeeds with bIsSupported and the limits at 0.
CUresult cuvidGetDecoderCaps(CUVIDDECODECAPS* caps)
{
    const CUcontext context = CurrentContext();
    if (context == nullptr)
        return CUDA_ERROR_INVALID_CONTEXT;
    if (caps == nullptr)
        return CUDA_ERROR_INVALID_VALUE;
    const auto devices = CmCudaFaults::Machine().m_devices;
    if (static_cast<size_t>(context->device) >= devices.size())
        return CUDA_ERROR_INVALID_DEVICE;
    const SmCudaDevice& device = devices[context->device];
    caps->bIsSupported =
        IsKnown(caps->eCodecType) && caps->eChromaFormat == cudaVideoChromaFormat_420 && caps->nBitDepthMinus8 == 0;
    caps->nNumNVDECs = caps->bIsSupported ? 1 : 0;
    caps->nMaxWidth = caps->bIsSupported ? device.m_maxDecodeWidth : 0;
    caps->nMaxHeight = caps->bIsSupported ? device.m_maxDecodeHeight : 0;
    // Counts 16x16 blocks: a limit of 4096x4096 gives 256 * 256 = 65536. It is derived from the
    // two lines above and must follow them.
    caps->nMaxMBCount = caps->nMaxWidth / 16 * (caps->nMaxHeight / 16);
    caps->nMinWidth = caps->bIsSupported ? 48 : 0;
    caps->nMinHeight = caps->bIsSupported ? 16 : 0;
    return CUDA_SUCCESS;
}

CUresult cuvidCreateVideoParser(CUvideoparser* parser, CUVIDPARSERPARAMS* parameters)
{
    if (const CUresult fault = CmCudaFaults::Take(EmCudaCall::CuvidCreateVideoParser))
        return fault;
    if (parser == nullptr || parameters == nullptr || !IsKnown(parameters->CodecType) ||
        parameters->pfnSequenceCallback == nullptr || parameters->pfnDecodePicture == nullptr ||
        parameters->pfnDisplayPicture == nullptr)
        return CUDA_ERROR_INVALID_VALUE;
    const AVCodec* codec = avcodec_find_decoder(CodecId(parameters->CodecType));
    if (codec == nullptr)
        return CUDA_ERROR_UNKNOWN;
    auto made = std::make_unique<SmNvdecParser>();
    made->parameters = *parameters;
    // Keeps the ring between 1 and NvdecMostDecodeSurfaces: a request for 0 becomes 1, and 40
    // becomes 32.
    made->surfaces = std::min(std::max(parameters->ulMaxNumDecodeSurfaces, 1u), NvdecMostDecodeSurfaces);
    made->context = avcodec_alloc_context3(codec);
    made->packet = av_packet_alloc();
    made->frame = av_frame_alloc();
    // Leaving early destroys the half-made parser, which frees whichever of the three was
    // allocated.
    if (made->context == nullptr || made->packet == nullptr || made->frame == nullptr)
        return CUDA_ERROR_OUT_OF_MEMORY;
    // Frame threading would make libavcodec hold pictures back for longer; one thread avoids that
    // added delay.
    made->context->thread_count = 1;
    if (avcodec_open2(made->context, codec, nullptr) < 0)
        return CUDA_ERROR_UNKNOWN;
    *parser = made.release();
    return CUDA_SUCCESS;
}

CUresult cuvidParseVideoData(CUvideoparser parser, CUVIDSOURCEDATAPACKET* packet)
{
    if (const CUresult fault = CmCudaFaults::Take(EmCudaCall::CuvidParseVideoData))
        return fault;
    if (parser == nullptr || packet == nullptr || packet->payload_size > NvdecLargestPacket ||
        (packet->payload_size > 0 && packet->payload == nullptr))
        return CUDA_ERROR_INVALID_VALUE;
    // A packet may be empty and carry only the end-of-stream flag.
    if (packet->payload_size > 0)
    {
        AVPacket* data = parser->packet;
        // Allocates a buffer with the zeroed padding libavcodec needs behind the data, which the
        // caller's payload need not have.
        if (av_new_packet(data, static_cast<int>(packet->payload_size)) < 0)
            return CUDA_ERROR_OUT_OF_MEMORY;
        std::memcpy(data->data, packet->payload, packet->payload_size);
        data->pts = (packet->flags & CUVID_PKT_TIMESTAMP) != 0 ? packet->timestamp : AV_NOPTS_VALUE;
        const int sent = avcodec_send_packet(parser->context, data);
        av_packet_unref(data);
        // A damaged unit is dropped, as the hardware parser skips what it cannot read.
        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA)
            return CUDA_ERROR_UNKNOWN;
        if (const CUresult status = Deliver(*parser))
            return status;
    }
    if ((packet->flags & CUVID_PKT_ENDOFSTREAM) != 0)
    {
        // A null packet starts draining, so Deliver also gets the pictures held back for
        // reordering.
        avcodec_send_packet(parser->context, nullptr);
        const CUresult status = Deliver(*parser);
        // After the end of a stream the parser takes a new one.
        avcodec_flush_buffers(parser->context);
        return status;
    }
    return CUDA_SUCCESS;
}

// Pictures libavcodec still holds are dropped without callbacks; to receive them, send a packet
// with CUVID_PKT_ENDOFSTREAM first.
CUresult cuvidDestroyVideoParser(CUvideoparser parser)
{
    if (parser == nullptr)
        return CUDA_ERROR_INVALID_HANDLE;
    delete parser;
    return CUDA_SUCCESS;
}

CUresult cuvidDecodePicture(CUvideodecoder decoder, CUVIDPICPARAMS* picture)
{
    if (const CUresult fault = CmCudaFaults::Take(EmCudaCall::CuvidDecodePicture))
        return fault;
    if (decoder == nullptr)
        return CUDA_ERROR_INVALID_HANDLE;
    std::lock_guard<std::mutex> guard(decoder->lock);
    // The size must match exactly, and pictures carry the display size: a decoder created with the
    // coded height 1088 refuses a 1080-row picture.
    if (picture == nullptr || picture->picture == nullptr || picture->CurrPicIdx < 0 ||
        static_cast<size_t>(picture->CurrPicIdx) >= decoder->surfaces.size() ||
        picture->picture->width != decoder->info.ulWidth || picture->picture->height != decoder->info.ulHeight)
        return CUDA_ERROR_INVALID_VALUE;
    // Copies the whole picture, because the parser's own ends after the callback.
    decoder->surfaces[static_cast<size_t>(picture->CurrPicIdx)] = *picture->picture;
    return CUDA_SUCCESS;
}

// Makes a fresh copy of the surface for each mapping, so decoding into that surface later leaves
// frames already mapped unchanged.
CUresult cuvidMapVideoFrame64(CUvideodecoder decoder, int32_t pictureIndex, uint64_t* pointer, uint32_t* pitch,
                              CUVIDPROCPARAMS* parameters)
{
    const CUcontext context = CurrentContext();
    if (context == nullptr)
        return CUDA_ERROR_INVALID_CONTEXT;
    if (const CUresult fault = CmCudaFaults::Take(EmCudaCall::CuvidMapVideoFrame))
        return fault;
    if (decoder == nullptr)
        return CUDA_ERROR_INVALID_HANDLE;
    std::lock_guard<std::mutex> guard(decoder->lock);
    if (pointer == nullptr || pitch == nullptr || parameters == nullptr || pictureIndex < 0 ||
        static_cast<size_t>(pictureIndex) >= decoder->surfaces.size() ||
        decoder->mapped.size() >= decoder->info.ulNumOutputSurfaces)
        return CUDA_ERROR_INVALID_VALUE;
    const SmNvdecPicture& picture = decoder->surfaces[static_cast<size_t>(pictureIndex)];
    if (picture.nv12.empty())
        return CUDA_ERROR_INVALID_VALUE;
    // Rows are padded to a multiple of 256 bytes: a width of 1920 gives a pitch of 2048, while
    // 1280 stays as it is.
    const size_t rowPitch = (size_t{picture.width} + 255) / 256 * 256;
    // 1080 luma rows and 540 chroma rows make 1620; both kinds are width bytes long, so one loop
    // copies them all.
    const size_t rows = picture.height + picture.height / 2;
    const auto block = Allocate(context->device, rowPitch * rows);
    if (!block)
        return CUDA_ERROR_OUT_OF_MEMORY;
    // An emulated device address is an ordinary host address, which is why memcpy can write to it.
    for (size_t row = 0; row < rows; ++row)
        std::memcpy(reinterpret_cast<uint8_t*>(*block) + row * rowPitch, picture.nv12.data() + row * picture.width,
                    picture.width);
    decoder->mapped.insert(*block);
    *pointer = *block;
    *pitch = static_cast<uint32_t>(rowPitch);
    return CUDA_SUCCESS;
}

CUresult cuvidUnmapVideoFrame64(CUvideodecoder decoder, uint64_t pointer)
{
    if (const CUresult fault = CmCudaFaults::Take(EmCudaCall::CuvidUnmapVideoFrame))
        return fault;
    if (decoder == nullptr)
        return CUDA_ERROR_INVALID_HANDLE;
    std::lock_guard<std::mutex> guard(decoder->lock);
    // Erasing first refuses an address this decoder did not map or has already unmapped, so Free
    // sees each mapping once.
    if (decoder->mapped.erase(pointer) == 0)
        return CUDA_ERROR_INVALID_VALUE;
    Free(pointer);
    return CUDA_SUCCESS;
}
} // namespace NmPlatform
