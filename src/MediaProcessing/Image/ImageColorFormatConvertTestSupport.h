#pragma once

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Image/ImageTestSupport.h"
#include "Primitives/Common/GenericError.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// What the conversion and crop tests share: random pictures with attributes, destinations whose
// memory holds a known byte, sample access and errors checked with their location.
namespace NmMediaProcessing::NmConvertTest
{
inline CmImage MakePicture(color_format_t format, uint64_t width, uint64_t height, uint32_t subColorFormat,
                           unsigned seed, interlacing_t interlacing = Progressive, uint64_t alignment = 0)
{
    std::mt19937 random(seed);
    CmImage image;
    image.Allocate(width, height, format, alignment);
    NmImageTest::FillRandom(image.Allocator(), random);
    image.GetAttributes().m_subColorFormat = static_cast<color_subformat_t>(subColorFormat);
    image.GetAttributes().m_interlacing = interlacing;
    return image;
}

// Memory of the layout a conversion allocates (row alignment 0), every byte `fill`: a
// conversion into it keeps the memory, so samples it leaves out still hold `fill`.
inline CmImage Prefilled(color_format_t format, uint64_t width, uint64_t height, uint8_t fill)
{
    CmImage image;
    image.Allocate(width, height, format, 0);
    for (uint64_t i = 0; i < image.Allocator().GetNumberOfPlanes(); ++i)
    {
        const auto& plane = image.Allocator().GetWriteablePlane(i);
        for (uint64_t y = 0; y < plane.GetHeight(); ++y)
            std::fill_n(plane.GetData() + y * plane.GetRowStride(), plane.GetWidth() * plane.GetPixelStride(), fill);
    }
    return image;
}

inline uint8_t Sample(const CmImage& image, uint64_t plane, uint64_t x, uint64_t y, uint64_t channel = 0)
{
    return image.Allocator().GetPlane(plane).GetPixelAddress(x, y)[channel];
}

// Equal bytes of two planes over the first `width` x `height` pixels (the meaningless fourth
// byte of RGB32 and BGR32 included only when `fourth`).
inline ::testing::AssertionResult SameRegion(const ImImageMemoryAllocation::CmPlane& p,
                                             const ImImageMemoryAllocation::CmPlane& q, uint64_t width, uint64_t height,
                                             bool fourth = true)
{
    const uint64_t stride = p.GetPixelStride();
    const uint64_t bytes = fourth ? stride : p.GetBytesPerPixel();
    for (uint64_t y = 0; y < height; ++y)
    {
        const uint8_t* a = p.GetData() + y * p.GetRowStride();
        const uint8_t* b = q.GetData() + y * q.GetRowStride();
        if (bytes == stride && std::memcmp(a, b, width * stride) == 0)
            continue;
        for (uint64_t i = 0; i < width * stride; ++i)
            if (i % stride < bytes && a[i] != b[i])
                return ::testing::AssertionFailure() << "differs at " << i / stride << "," << y << " byte "
                                                     << i % stride << ": " << int(a[i]) << " and " << int(b[i]);
    }
    return ::testing::AssertionSuccess();
}

// Equal formats, sizes and data bytes of every plane.
inline ::testing::AssertionResult SamePictures(const CmImage& a, const CmImage& b, bool fourth = true)
{
    if (a.GetColorFormat() != b.GetColorFormat() || a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        return ::testing::AssertionFailure() << "different formats or sizes";
    for (uint64_t i = 0; i < a.Allocator().GetNumberOfPlanes(); ++i)
    {
        const auto& p = a.Allocator().GetPlane(i);
        if (auto result = SameRegion(p, b.Allocator().GetPlane(i), p.GetWidth(), p.GetHeight(), fourth); !result)
            return result << " in plane " << i;
    }
    return ::testing::AssertionSuccess();
}

// The planes' samples one after the other, rows without padding: ffmpeg's raw layout.
inline std::vector<uint8_t> Raw(const CmImage& image)
{
    std::vector<uint8_t> bytes;
    for (uint64_t i = 0; i < image.Allocator().GetNumberOfPlanes(); ++i)
    {
        const auto& plane = image.Allocator().GetPlane(i);
        for (uint64_t y = 0; y < plane.GetHeight(); ++y)
            bytes.insert(bytes.end(), plane.GetData() + y * plane.GetRowStride(),
                         plane.GetData() + y * plane.GetRowStride() + plane.GetWidth() * plane.GetPixelStride());
    }
    return bytes;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The action throws the integrity error with this message and code, located in `function`.
inline void ExpectError(const std::function<void()>& action, const std::string& message, int32_t code,
                        const std::string& function)
{
    try
    {
        action();
        ADD_FAILURE() << "no error, expected \"" << message << "\"";
    }
    catch (const NmError::CmIntegrityError& e)
    {
        EXPECT_EQ(message, e.GetMessage());
        EXPECT_EQ(code, e.GetErrorCode()) << message;
        EXPECT_EQ(0u, e.GetLocation().rfind(function + " (", 0)) << e.GetLocation();
    }
}
} // namespace NmMediaProcessing::NmConvertTest
