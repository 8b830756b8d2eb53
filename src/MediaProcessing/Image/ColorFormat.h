#pragma once

#include <cstdint>

// The attributes every image carries: how its planes are laid out (colour format), how its
// samples map to colour (sub-colour format) and how fields sit in its rows (interlacing). Values
// outside the lists can reach operations from outside and are rejected there.
namespace NmMediaProcessing
{
enum color_format_t : uint32_t
{
    Gray = 0,
    RGB24 = 1,
    BGR24 = 2,
    RGB32 = 3, // three colour bytes and one byte without meaning
    BGR32 = 4,
    YCbCr420_Planar = 5,
    YCbCr422_Planar = 6,
    YCbCr444_Planar = 7,
    RGBA = 8,
    BGRA = 9,
    NV12 = 10, // luma, then Cb and Cr interleaved at half width and height
};

// The colour format an allocator reports before anything is allocated.
constexpr color_format_t NoColorFormat = static_cast<color_format_t>(0xFFFFFFFFu);

enum color_subformat_t : uint32_t
{
    NotApplicable = 0, // the RGB formats
    JFIF = 1,          // full-range YCbCr, JPEG matrix
    BT601 = 2,         // video-range YCbCr; what conversions assume for Gray and YCbCr targets
    FullRange = 3,     // full-range luma with the YUV colour-difference equations
};

// The top field holds the picture's first row; in the two-field layouts it has ceil(h/2) rows.
enum interlacing_t : uint32_t
{
    Progressive = 0,
    TwoFieldsInterleavedTopFirst = 1,
    TwoFieldsInterleavedBottomFirst = 2,
    TwoFieldsSeparateTopFirst = 3,
    TwoFieldsSeparateBottomFirst = 4,
    TopFieldOnly = 5,
    BottomFieldOnly = 6,
};
} // namespace NmMediaProcessing
