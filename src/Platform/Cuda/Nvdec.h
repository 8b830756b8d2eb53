#pragma once

#include "Platform/Cuda/Cuda.h"

#include <cstdint>

// The NVDEC decoder calls the NVIDIA decoders make, over the emulated machine of CmCudaFaults.
// Decoders are made on the device of the calling thread's current context (none current:
// CUDA_ERROR_INVALID_CONTEXT); destroying one needs no context. Safe from any thread.
namespace NmPlatform
{
struct SmNvdecDecoder;
using CUvideodecoder = SmNvdecDecoder*;
struct SmNvdecContextLock;
using CUvideoctxlock = SmNvdecContextLock*;

enum cudaVideoCodec : uint32_t
{
    cudaVideoCodec_JPEG = 5,
    cudaVideoCodec_H264 = 4,
    cudaVideoCodec_HEVC = 8,
    cudaVideoCodec_AV1 = 11,
};

enum cudaVideoChromaFormat : uint32_t
{
    cudaVideoChromaFormat_Monochrome = 0,
    cudaVideoChromaFormat_420 = 1,
};

enum cudaVideoSurfaceFormat : uint32_t
{
    cudaVideoSurfaceFormat_NV12 = 0,
};

enum cudaVideoDeinterlaceMode : uint32_t
{
    cudaVideoDeinterlaceMode_Weave = 0,
};

struct SmNvdecRect
{
    int16_t left = 0;
    int16_t top = 0;
    int16_t right = 0;
    int16_t bottom = 0;

    bool operator==(const SmNvdecRect&) const = default;
};

// The shape of a decoder: what it decodes and what its output surfaces are.
struct CUVIDDECODECREATEINFO
{
    uint32_t ulWidth = 0;
    uint32_t ulHeight = 0;
    uint32_t ulNumDecodeSurfaces = 0;
    cudaVideoCodec CodecType = cudaVideoCodec_H264;
    cudaVideoChromaFormat ChromaFormat = cudaVideoChromaFormat_420;
    uint32_t ulCreationFlags = 0;
    uint32_t bitDepthMinus8 = 0;
    uint32_t ulIntraDecodeOnly = 0;
    uint32_t ulMaxWidth = 0;
    uint32_t ulMaxHeight = 0;
    SmNvdecRect display_area;
    cudaVideoSurfaceFormat OutputFormat = cudaVideoSurfaceFormat_NV12;
    cudaVideoDeinterlaceMode DeinterlaceMode = cudaVideoDeinterlaceMode_Weave;
    uint32_t ulTargetWidth = 0;
    uint32_t ulTargetHeight = 0;
    uint32_t ulNumOutputSurfaces = 0;
    CUvideoctxlock vidLock = nullptr;
    SmNvdecRect target_rect;
};

// The most decode surfaces a decoder may have.
constexpr uint32_t NvdecMostDecodeSurfaces = 32;

CUresult cuvidCreateDecoder(CUvideodecoder* decoder, CUVIDDECODECREATEINFO* info);
CUresult cuvidDestroyDecoder(CUvideodecoder decoder);

// What the decoder can do for a codec, chroma format and bit depth on the current context's GPU.
struct CUVIDDECODECAPS
{
    cudaVideoCodec eCodecType = cudaVideoCodec_H264;
    cudaVideoChromaFormat eChromaFormat = cudaVideoChromaFormat_420;
    uint32_t nBitDepthMinus8 = 0;
    uint8_t bIsSupported = 0;
    uint8_t nNumNVDECs = 0;
    uint32_t nMaxWidth = 0;
    uint32_t nMaxHeight = 0;
    uint32_t nMaxMBCount = 0;
    uint16_t nMinWidth = 0;
    uint16_t nMinHeight = 0;
};

CUresult cuvidGetDecoderCaps(CUVIDDECODECAPS* caps);

// The video parser: it splits the packets it is given into pictures and calls its owner back,
// synchronously from inside cuvidParseVideoData: the sequence callback when the stream's format
// is first known or changes (its result: 0 fails, 1 keeps the decode surface count, more sets
// it), the decode callback for each picture and the display callback for each picture in
// presentation order, with the timestamp of the packet it came from. The emulation decodes with
// libavcodec (H.264, HEVC, AV1, JPEG), so its pictures reach the decode callback in presentation
// order too.
struct SmNvdecParser;
using CUvideoparser = SmNvdecParser*;
using CUvideotimestamp = int64_t;
struct SmNvdecPicture;

enum CUvideopacketflags : uint32_t
{
    CUVID_PKT_ENDOFSTREAM = 1,
    CUVID_PKT_TIMESTAMP = 2,
};

struct CUVIDSOURCEDATAPACKET
{
    uint32_t flags = 0;
    uint32_t payload_size = 0;
    const uint8_t* payload = nullptr;
    CUvideotimestamp timestamp = 0;
};

struct CUVIDEOFORMAT
{
    cudaVideoCodec codec = cudaVideoCodec_H264;
    uint8_t progressive_sequence = 1;
    uint8_t bit_depth_luma_minus8 = 0;
    uint8_t bit_depth_chroma_minus8 = 0;
    uint8_t min_num_decode_surfaces = 0;
    uint32_t coded_width = 0;
    uint32_t coded_height = 0;
    struct
    {
        int32_t left = 0;
        int32_t top = 0;
        int32_t right = 0;
        int32_t bottom = 0;
    } display_area;
    cudaVideoChromaFormat chroma_format = cudaVideoChromaFormat_420;
    struct
    {
        int32_t x = 0;
        int32_t y = 0;
    } display_aspect_ratio;
};

struct CUVIDPICPARAMS
{
    int32_t PicWidthInMbs = 0;
    int32_t FrameHeightInMbs = 0;
    int32_t CurrPicIdx = 0;
    int32_t intra_pic_flag = 0;
    // The stand-in's decoded picture, which cuvidDecodePicture puts into the surface.
    const SmNvdecPicture* picture = nullptr;
};

struct CUVIDPARSERDISPINFO
{
    int32_t picture_index = 0;
    int32_t progressive_frame = 1;
    int32_t top_field_first = 0;
    int32_t repeat_first_field = 0;
    CUvideotimestamp timestamp = 0;
};

using PFNVIDSEQUENCECALLBACK = int32_t (*)(void* user, CUVIDEOFORMAT* format);
using PFNVIDDECODECALLBACK = int32_t (*)(void* user, CUVIDPICPARAMS* picture);
using PFNVIDDISPLAYCALLBACK = int32_t (*)(void* user, CUVIDPARSERDISPINFO* display);

struct CUVIDPARSERPARAMS
{
    cudaVideoCodec CodecType = cudaVideoCodec_H264;
    uint32_t ulMaxNumDecodeSurfaces = 0;
    uint32_t ulClockRate = 0;
    uint32_t ulErrorThreshold = 0;
    uint32_t ulMaxDisplayDelay = 0;
    void* pUserData = nullptr;
    PFNVIDSEQUENCECALLBACK pfnSequenceCallback = nullptr;
    PFNVIDDECODECALLBACK pfnDecodePicture = nullptr;
    PFNVIDDISPLAYCALLBACK pfnDisplayPicture = nullptr;
};

// How a mapped frame is post-processed.
struct CUVIDPROCPARAMS
{
    int32_t progressive_frame = 0;
    int32_t second_field = 0;
    int32_t top_field_first = 0;
    int32_t unpaired_field = 0;
    CUstream output_stream = nullptr;
};

// The most bytes one packet may carry.
constexpr uint32_t NvdecLargestPacket = 64u << 20;

CUresult cuvidCreateVideoParser(CUvideoparser* parser, CUVIDPARSERPARAMS* parameters);
// A callback that returns 0 ends the call with CUDA_ERROR_UNKNOWN.
CUresult cuvidParseVideoData(CUvideoparser parser, CUVIDSOURCEDATAPACKET* packet);
CUresult cuvidDestroyVideoParser(CUvideoparser parser);
// Puts the decoded picture into the decode surface CurrPicIdx.
CUresult cuvidDecodePicture(CUvideodecoder decoder, CUVIDPICPARAMS* picture);
// The surface as NV12 device memory in the current context (luma rows, then chroma rows at
// pitch x height), until it is unmapped.
CUresult cuvidMapVideoFrame64(CUvideodecoder decoder, int32_t pictureIndex, uint64_t* pointer, uint32_t* pitch,
                              CUVIDPROCPARAMS* parameters);
CUresult cuvidUnmapVideoFrame64(CUvideodecoder decoder, uint64_t pointer);
} // namespace NmPlatform
