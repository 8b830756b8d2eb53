#pragma once

#include "Platform/Ipp/IppTypes.h"

#include <cstdint>
#include <random>
#include <vector>

// Test pictures for the kernels: random bytes, rows padded by an odd number of bytes, and the
// padding filled with a known byte so that writes outside the region show.
namespace NmPlatform::NmIppTest
{
constexpr Ipp8u kPadding = 0xA5;

struct SmTestImage
{
    int width = 0;
    int height = 0;
    int pixelBytes = 1;
    int step = 0;
    std::vector<Ipp8u> bytes;

    Ipp8u* Data() { return bytes.data(); }
    const Ipp8u* Data() const { return bytes.data(); }
    Ipp8u* At(int x, int y) { return bytes.data() + y * step + x * pixelBytes; }
    const Ipp8u* At(int x, int y) const { return bytes.data() + y * step + x * pixelBytes; }
    IppiSize Size() const { return IppiSize{width, height}; }

    // True when every byte after width * pixelBytes in each row still holds the padding.
    bool PaddingIntact() const
    {
        for (int y = 0; y < height; ++y)
            for (int i = width * pixelBytes; i < step; ++i)
                if (bytes[static_cast<size_t>(y * step + i)] != kPadding)
                    return false;
        return true;
    }
};

inline SmTestImage MakeImage(std::mt19937& random, int width, int height, int pixelBytes, int padding = 3)
{
    SmTestImage image;
    image.width = width;
    image.height = height;
    image.pixelBytes = pixelBytes;
    image.step = width * pixelBytes + padding;
    image.bytes.assign(static_cast<size_t>(image.step * height), kPadding);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < width * pixelBytes; ++i)
            image.bytes[static_cast<size_t>(y * image.step + i)] = static_cast<Ipp8u>(byte(random));
    return image;
}

// Odd and even sizes, down to a single pixel, for loops over every kernel.
struct SmSize
{
    int width;
    int height;
};
inline const std::vector<SmSize> kTestSizes = {{1, 1}, {1, 7}, {9, 1}, {2, 2}, {17, 5}, {33, 34}, {70, 3}};
} // namespace NmPlatform::NmIppTest
