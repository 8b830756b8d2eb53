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
} // namespace NmPlatform
