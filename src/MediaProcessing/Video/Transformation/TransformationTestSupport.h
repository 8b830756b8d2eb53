/*
 * Copies pictures between a flat byte vector and a mapped surface, and makes pictures to put in.
 * RowBytes and Rows define the flat layout, and WriteRaw and ReadRaw both follow it, so bytes
 * written by one come back from the other in the same order. Both reach a plane's rows through its
 * own pitch, between Map and Unmap.
 */
#pragma once

#include "MediaProcessing/Video/DxSurface/DxSurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

// Raw pictures in and out of surfaces for the tests of the shader passes: rows without padding,
// NV12 chroma after the luma.
namespace NmMediaProcessing::NmTransformationTest
{
// An NV12 chroma row holds width / 2 pairs of bytes, as many bytes as a luma row. Formats other
// than the two named count as four bytes per pixel.
inline size_t RowBytes(const CmDxSurface& surface)
{
    const uint32_t format = surface.DXGIFormat();
    const uint32_t width = surface.Size().m_width;
    return format == DXGI_FORMAT_NV12 || format == DXGI_FORMAT_R8_UNORM ? width : size_t{width} * 4;
}

inline size_t Rows(const CmDxSurface& surface)
{
    const uint32_t height = surface.Size().m_height;
    return surface.DXGIFormat() == DXGI_FORMAT_NV12 ? height * 3 / 2 : height;
}

inline void WriteRaw(CmDxSurface& surface, const std::vector<uint8_t>& raw)
{
    // Returns before mapping when the size is wrong, as the copy below could read past the end of
    // raw.
    ASSERT_EQ(RowBytes(surface) * Rows(surface), raw.size());
    surface.Map(false);
    const std::vector<SmDxSurfaceMappingPlane>& planes = surface.MappingData();
    const size_t lumaRows = surface.Size().m_height;
    for (size_t row = 0; row < Rows(surface); ++row)
    {
        // A surface mapped as two planes starts its chroma at row 0 of the second; with one plane
        // the chroma goes on below the luma. At height 4, row 5 is row 1 of plane 1 or row 5 of
        // plane 0.
        const bool chroma = row >= lumaRows && planes.size() > 1;
        const SmDxSurfaceMappingPlane& plane = planes[chroma ? 1 : 0];
        std::memcpy(plane.m_data + (chroma ? row - lumaRows : row) * plane.m_rowPitch,
                    raw.data() + row * RowBytes(surface), RowBytes(surface));
    }
    surface.Unmap(true);
}

inline std::vector<uint8_t> ReadRaw(CmDxSurface& surface)
{
    std::vector<uint8_t> raw(RowBytes(surface) * Rows(surface));
    surface.Map(true);
    const std::vector<SmDxSurfaceMappingPlane>& planes = surface.MappingData();
    const size_t lumaRows = surface.Size().m_height;
    for (size_t row = 0; row < Rows(surface); ++row)
    {
        const bool chroma = row >= lumaRows && planes.size() > 1;
        const SmDxSurfaceMappingPlane& plane = planes[chroma ? 1 : 0];
        std::memcpy(raw.data() + row * RowBytes(surface),
                    plane.m_data + (chroma ? row - lumaRows : row) * plane.m_rowPitch, RowBytes(surface));
    }
    surface.Unmap(false);
    return raw;
}

// A smooth NV12 picture: a luma ramp across and down, chroma one slow wave each way, so that
// conversions which place chroma samples a little differently still agree closely.
inline std::vector<uint8_t> SmoothNv12(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> bytes(size_t{width} * height * 3 / 2);
    // Luma runs from 16 to at most 16 + 149 + 68 = 233, so the cast can't wrap.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            bytes[size_t{y} * width + x] = static_cast<uint8_t>(16 + (x * 150 / width) + (y * 69 / height));
    const double pi = 3.14159265358979;
    for (uint32_t y = 0; y < height / 2; ++y)
        for (uint32_t x = 0; x < width / 2; ++x)
        {
            // The first byte of a pair varies across and the second down, each between 68 and 188.
            uint8_t* chroma = &bytes[size_t{width} * height + size_t{y} * width + 2 * x];
            chroma[0] = static_cast<uint8_t>(std::lround(128 + 60 * std::sin(2 * pi * x / (width / 2))));
            chroma[1] = static_cast<uint8_t>(std::lround(128 + 60 * std::cos(2 * pi * y / (height / 2))));
        }
    return bytes;
}

inline std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed)
{
    // The same size and seed give the same bytes everywhere, since the C++ standard fixes the
    // output of mt19937.
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}
} // namespace NmMediaProcessing::NmTransformationTest
