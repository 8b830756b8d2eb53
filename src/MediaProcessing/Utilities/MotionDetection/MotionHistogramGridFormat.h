#pragma once

#include <cstdint>

// The serialised motion histogram grid: a 32-byte header of little-endian u32 fields (magic
// "0uhm", total length, columns, rows, luma range 219 or 255, bytes per entry 1, 2 or 4, image
// width, image height), then one record per cell, row by row: the cell's largest luma difference
// M and, for each level 1 to M, how many of its pixels differ by at least that much.
namespace NmMediaProcessing
{
constexpr uint64_t MotionHistogramGridHeaderLength = 32;
// The magic bytes read as little-endian u32.
constexpr uint32_t MotionHistogramGridMagic = 0x6D687530; // "0uhm"

struct SmMotionHistogramGridHeader
{
    uint32_t m_magic = 0;
    uint32_t m_totalLength = 0;
    uint32_t m_columns = 0;
    uint32_t m_rows = 0;
    uint32_t m_lumaRange = 0;
    uint32_t m_encoding = 0;
    uint32_t m_imageWidth = 0;
    uint32_t m_imageHeight = 0;
};

// The header fields of the first 32 bytes at `data`, unchecked.
SmMotionHistogramGridHeader ReadMotionHistogramGridHeader(const uint8_t* data);
} // namespace NmMediaProcessing
