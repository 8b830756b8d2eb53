#pragma once

#include "Platform/Cuda/CudaRuntime.h"

#include <cstdint>

// The NPP image resizes the NVIDIA transformer makes, computed on the emulated device at once.
namespace NmPlatform
{
using NppStatus = int32_t;

constexpr NppStatus NPP_SUCCESS = 0;
constexpr NppStatus NPP_BAD_ARGUMENT_ERROR = -5;
constexpr NppStatus NPP_SIZE_ERROR = -6;
constexpr NppStatus NPP_NULL_POINTER_ERROR = -8;
constexpr NppStatus NPP_INTERPOLATION_ERROR = -22;

enum NppiInterpolationMode : int32_t
{
    NPPI_INTER_NN = 1,
    NPPI_INTER_SUPER = 8,
};

struct NppiSize
{
    int32_t width = 0;
    int32_t height = 0;
};

struct NppiRect
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The device and stream an NPP call runs on.
struct NppStreamContext
{
    cudaStream_t hStream = nullptr;
    int32_t nCudaDeviceId = 0;
    int32_t nMultiProcessorCount = 0;
    int32_t nMaxThreadsPerMultiProcessor = 0;
    int32_t nMaxThreadsPerBlock = 0;
    size_t nSharedMemPerBlock = 0;
    int32_t nCudaDevAttrComputeCapabilityMajor = 0;
    int32_t nCudaDevAttrComputeCapabilityMinor = 0;
    uint32_t nStreamFlags = 0;
};

// Resizes the source region into the destination region: super-sampling averages the source
// area each destination pixel covers (reductions only), nearest neighbour takes the source pixel
// under the destination pixel's centre. Steps are bytes per row.
NppStatus nppiResize_8u_C1R_Ctx(const uint8_t* source, int32_t sourceStep, NppiSize sourceSize, NppiRect sourceRegion,
                                uint8_t* destination, int32_t destinationStep, NppiSize destinationSize,
                                NppiRect destinationRegion, int32_t interpolation, NppStreamContext context);
NppStatus nppiResize_16u_C1R_Ctx(const uint16_t* source, int32_t sourceStep, NppiSize sourceSize, NppiRect sourceRegion,
                                 uint16_t* destination, int32_t destinationStep, NppiSize destinationSize,
                                 NppiRect destinationRegion, int32_t interpolation, NppStreamContext context);
} // namespace NmPlatform
