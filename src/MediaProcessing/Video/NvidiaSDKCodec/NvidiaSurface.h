#pragma once

#include "Platform/Cuda/Cuda.h"

#include <cstdint>

namespace NmMediaProcessing
{
// The NVIDIA numbering of picture formats in device memory.
enum EmNvidiaColorFormat : uint32_t
{
    NvidiaBGRA = 0,
    NvidiaNV12 = 1,
    NvidiaGrayscale = 2,
};

// The YCbCr conventions of NV12 pictures on the GPU.
enum EmNvidiaSubColorFormat : uint32_t
{
    NvidiaJFIF = 1,
    NvidiaBT601 = 2,
    NvidiaFullRange = 3,
};

// A picture already in device memory, described without owning it: its size, its layout (NV12:
// luma rows, then the interleaved chroma rows at pitch x height) and its YCbCr convention.
class CmNvidiaSurface
{
public:
    // A grayscale picture without convention gets JFIF.
    CmNvidiaSurface(uint32_t width, uint32_t height, uint32_t colorFormat, uint32_t subColorFormat)
        : m_width(width)
        , m_height(height)
        , m_colorFormat(colorFormat)
        , m_subColorFormat(colorFormat == NvidiaGrayscale && subColorFormat == 0 ? NvidiaJFIF : subColorFormat)
    {
    }
    virtual ~CmNvidiaSurface() = default;

    virtual uint32_t Width() const { return m_width; }
    virtual uint32_t Height() const { return m_height; }
    virtual uint64_t Pitch() const = 0;
    virtual NmPlatform::CUdeviceptr DevicePointer() const = 0;
    virtual uint32_t ColorFormat() const { return m_colorFormat; }
    virtual uint32_t SubColorFormat() const { return m_subColorFormat; }

private:
    uint32_t m_width;
    uint32_t m_height;
    uint32_t m_colorFormat;
    uint32_t m_subColorFormat;
};

// A picture at a device pointer and pitch that someone else owns, such as a frame NVDEC mapped.
class CmDeviceSurface : public CmNvidiaSurface
{
public:
    CmDeviceSurface(NmPlatform::CUdeviceptr pointer, uint32_t width, uint32_t height, uint64_t pitch,
                    uint32_t colorFormat, uint32_t subColorFormat)
        : CmNvidiaSurface(width, height, colorFormat, subColorFormat)
        , m_pointer(pointer)
        , m_pitch(pitch)
    {
    }

    uint64_t Pitch() const override { return m_pitch; }
    NmPlatform::CUdeviceptr DevicePointer() const override { return m_pointer; }

private:
    NmPlatform::CUdeviceptr m_pointer;
    uint64_t m_pitch;
};
} // namespace NmMediaProcessing
