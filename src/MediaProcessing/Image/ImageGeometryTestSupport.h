#pragma once

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Image/ImageColorFormatConvert.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

// What the geometry tests share: the samples of one plane as a small picture, the four ways of
// turning it over, and the picture an orientation says is to be shown.
namespace NmMediaProcessing::NmGeometryTest
{
struct SmSamples
{
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t bytes = 1; // meaningful bytes of a pixel
    std::vector<uint8_t> data;

    const uint8_t* At(uint64_t x, uint64_t y) const { return data.data() + (y * width + x) * bytes; }
    uint8_t* At(uint64_t x, uint64_t y) { return data.data() + (y * width + x) * bytes; }
    bool operator==(const SmSamples& other) const = default;
};

inline SmSamples Samples(const ImImageMemoryAllocation::CmPlane& plane)
{
    SmSamples s{plane.GetWidth(), plane.GetHeight(), plane.GetBytesPerPixel(), {}};
    s.data.resize(s.width * s.height * s.bytes);
    for (uint64_t y = 0; y < s.height; ++y)
        for (uint64_t x = 0; x < s.width; ++x)
            std::memcpy(s.At(x, y), plane.GetPixelAddress(x, y), s.bytes);
    return s;
}

inline SmSamples Samples(const CmImage& image, uint64_t plane)
{
    return Samples(image.Allocator().GetPlane(plane));
}

// The picture with pixel (x, y) taken from `from(x, y)` of the source.
template <class From> SmSamples Remap(const SmSamples& s, uint64_t width, uint64_t height, From from)
{
    SmSamples r{width, height, s.bytes, std::vector<uint8_t>(width * height * s.bytes)};
    for (uint64_t y = 0; y < height; ++y)
        for (uint64_t x = 0; x < width; ++x)
        {
            const auto [sx, sy] = from(x, y);
            std::memcpy(r.At(x, y), s.At(sx, sy), s.bytes);
        }
    return r;
}

// Upside down.
inline SmSamples VFlip(const SmSamples& s)
{
    return Remap(s, s.width, s.height, [&](uint64_t x, uint64_t y) { return std::pair{x, s.height - 1 - y}; });
}

// Left to right.
inline SmSamples HFlip(const SmSamples& s)
{
    return Remap(s, s.width, s.height, [&](uint64_t x, uint64_t y) { return std::pair{s.width - 1 - x, y}; });
}

// A quarter turn clockwise: source (x, y) lands at (height - 1 - y, x).
inline SmSamples Clockwise(const SmSamples& s)
{
    return Remap(s, s.height, s.width, [&](uint64_t x, uint64_t y) { return std::pair{y, s.height - 1 - x}; });
}

// A quarter turn counter-clockwise: source (x, y) lands at (y, width - 1 - x).
inline SmSamples CounterClockwise(const SmSamples& s)
{
    return Remap(s, s.height, s.width, [&](uint64_t x, uint64_t y) { return std::pair{s.width - 1 - y, x}; });
}

// The picture to be shown from stored samples. A picture turned right is stored with one quarter
// turn; one flipped upside down, flipped; one mirrored, mirrored. On a picture stored turned, the
// stored rows run along the shown columns, so flips and mirrors of the stored samples change
// places.
inline SmSamples Shown(const SmSamples& stored, SmImageOrientation orientation)
{
    orientation.Normalize();
    SmSamples s = stored;
    const bool rows = orientation.m_quarterTurns == 0 ? orientation.m_flipped : orientation.m_mirrored;
    const bool columns = orientation.m_quarterTurns == 0 ? orientation.m_mirrored : orientation.m_flipped;
    if (rows)
        s = VFlip(s);
    if (columns)
        s = HFlip(s);
    return orientation.m_quarterTurns == 1 ? CounterClockwise(s) : s;
}

// Every orientation once, in normal form.
inline std::vector<SmImageOrientation> AllOrientations()
{
    std::vector<SmImageOrientation> all;
    for (uint32_t q = 0; q < 2; ++q)
        for (bool f : {false, true})
            for (bool m : {false, true})
                all.push_back(SmImageOrientation{q, f, m});
    return all;
}

inline ::testing::AssertionResult SameOrientation(const SmImageOrientation& a, const SmImageOrientation& b)
{
    if (a == b)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.m_quarterTurns << ", " << a.m_flipped << ", " << a.m_mirrored
                                         << ") and (" << b.m_quarterTurns << ", " << b.m_flipped << ", " << b.m_mirrored
                                         << ")";
}

inline CmImage Converted(const CmImage& image, color_format_t format)
{
    if (image.GetColorFormat() == format)
        return image;
    CmImage result;
    CmImageColorFormatConvert(format, image.GetAttributes().m_subColorFormat, 0).Execute(image, result);
    return result;
}

// Both images show the same picture in every plane: the source's planes converted to the
// result's format first, as the geometric transformations convert.
inline ::testing::AssertionResult ShowSamePicture(const CmImage& source, const CmImage& result)
{
    const CmImage expected = Converted(source, result.GetColorFormat());
    for (uint64_t i = 0; i < result.Allocator().GetNumberOfPlanes(); ++i)
        if (Shown(Samples(expected, i), expected.GetAttributes().m_orientation) !=
            Shown(Samples(result, i), result.GetAttributes().m_orientation))
            return ::testing::AssertionFailure() << "plane " << i << " shows another picture";
    return ::testing::AssertionSuccess();
}
} // namespace NmMediaProcessing::NmGeometryTest
