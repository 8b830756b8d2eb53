#pragma once

#include "MediaProcessing/Image/ColorFormat.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <cstdint>

// The absolute luma difference (0 to 255) of pixel x of two rows, per pixel layout, for the
// grids' kernels: one type per layout, so that a kernel is instantiated per layout and no pixel
// pays for a dispatch.
namespace NmMediaProcessing::NmLumaDifference
{
// The same stretch of plane 0 of two images: where it starts in each, their row strides, and its
// size in pixels.
struct SmPlanes
{
    const uint8_t* previous;
    uint64_t previousStride;
    const uint8_t* current;
    uint64_t currentStride;
    uint64_t width;
    uint64_t height;
};

// One 8-bit sample: grey, or the luma plane of planar YCbCr.
struct SmSingleChannel
{
    static uint32_t At(const uint8_t* previous, const uint8_t* current, uint64_t x)
    {
        return previous[x] > current[x] ? uint32_t{previous[x]} - current[x] : uint32_t{current[x]} - previous[x];
    }

    // How many of the pixels from..to-1 differ by at least `threshold`: byte arithmetic only, so
    // that the loop runs on vectors.
    static uint64_t CountAtLeast(const uint8_t* previous, const uint8_t* current, uint64_t from, uint64_t to,
                                 uint32_t threshold)
    {
        if (threshold > 255)
            return 0;
        const auto least = static_cast<uint8_t>(threshold);
        uint32_t count = 0;
        for (uint64_t x = from; x < to; ++x)
        {
            const auto d =
                static_cast<uint8_t>(previous[x] > current[x] ? previous[x] - current[x] : current[x] - previous[x]);
            count += d >= least;
        }
        return count;
    }
};

// `Bytes` bytes per pixel, red at byte `Red`, green at 1, blue at 2 - `Red`, a fourth byte
// ignored: the BT.601 weights scaled by 1000000, the result truncated to whole levels.
template <uint32_t Bytes, uint32_t Red> struct SmWeighted
{
    static uint32_t At(const uint8_t* previous, const uint8_t* current, uint64_t x)
    {
        constexpr uint32_t Blue = 2 - Red;
        const uint8_t* p = previous + x * Bytes;
        const uint8_t* c = current + x * Bytes;
        const int32_t d = 299000 * (int32_t{p[Red]} - int32_t{c[Red]}) + 587000 * (int32_t{p[1]} - int32_t{c[1]}) +
                          114000 * (int32_t{p[Blue]} - int32_t{c[Blue]});
        return static_cast<uint32_t>(d < 0 ? -d : d) / 1000000u;
    }

    static uint64_t CountAtLeast(const uint8_t* previous, const uint8_t* current, uint64_t from, uint64_t to,
                                 uint32_t threshold)
    {
        uint32_t count = 0;
        for (uint64_t x = from; x < to; ++x)
            count += At(previous, current, x) >= threshold;
        return count;
    }
};

// Calls `kernel.template operator()<Layout>()` with the layout of `format`; any format the motion
// detectors do not compare throws the integrity error code 1.
template <class Kernel> void WithLayout(color_format_t format, Kernel&& kernel)
{
    switch (format)
    {
    case Gray:
    case YCbCr420_Planar:
    case YCbCr422_Planar:
    case YCbCr444_Planar: return kernel.template operator()<SmSingleChannel>();
    case RGB24: return kernel.template operator()<SmWeighted<3, 0>>();
    case BGR24: return kernel.template operator()<SmWeighted<3, 2>>();
    case RGB32:
    case RGBA: return kernel.template operator()<SmWeighted<4, 0>>();
    case BGR32:
    case BGRA: return kernel.template operator()<SmWeighted<4, 2>>();
    default: throw NmError::CmIntegrityError(QM_LOCATION, "Unsupported color format for motion detection", 1);
    }
}

// Where cell `index` of `count` begins along `size` pixels: cells are as even as the division
// allows. In 64 bits, so that no size and count wrap into ranges outside the plane.
inline uint64_t CellStart(uint64_t index, uint64_t size, uint64_t count)
{
    return (index * size + count / 2) / count;
}

inline void StoreLittleEndian(uint8_t* at, uint64_t value, uint32_t bytes)
{
    for (uint32_t i = 0; i < bytes; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint64_t LoadLittleEndian(const uint8_t* at, uint32_t bytes)
{
    uint64_t value = 0;
    for (uint32_t i = 0; i < bytes; ++i)
        value |= uint64_t{at[i]} << (8 * i);
    return value;
}
} // namespace NmMediaProcessing::NmLumaDifference
