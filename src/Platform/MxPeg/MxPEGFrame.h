#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace mx
{
// Colour layouts of MxPEG pictures as the tile receiver is told them.
enum MxPEGColorFormat : int32_t
{
    MxPEGGray = 0,
    MxPEGYUV422 = 1,
    MxPEGYUV420 = 2,
    MxPEGOtherFormat = 3,
};

// The description of the frame being decoded.
struct mxmFrameInfo
{
    int32_t width = 0;
    int32_t height = 0;
    // The picture in 16 x 16 tiles.
    uint32_t tileColumns = 0;
    uint32_t tileRows = 0;
    // Tiles this frame carries.
    uint32_t tileCount = 0;
    bool keyFrame = false;
};

struct SmMxPEGComponent
{
    uint8_t id = 0;
    uint8_t h = 0;
    uint8_t v = 0;
    uint8_t quantTable = 0;
};

// One frame as parsed, before decoding: the tables in force, the frame header, the scan and the
// tile bitmap of a delta frame. The scan bytes are those of the parser's source.
struct SmUndecodedMxPEGFrame
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<SmMxPEGComponent> components;
    // Whole DQT and DHT segments (marker and length included) in force for the scan.
    std::vector<uint8_t> tables;
    uint16_t restartInterval = 0;
    // The SOS segment, marker and length included.
    std::vector<uint8_t> scanHeader;
    const uint8_t* scan = nullptr;
    uint64_t scanLength = 0;
    // A delta frame's tiles: bit (x, y) of a columns x rows raster, most significant bit first.
    bool hasBitmap = false;
    uint32_t bitmapColumns = 0;
    uint32_t bitmapRows = 0;
    std::vector<uint8_t> bitmap;

    // Without a bitmap, or with every bit of it set.
    bool IsKeyFrame() const;
    bool HasTile(uint32_t x, uint32_t y) const
    {
        const uint64_t bit = static_cast<uint64_t>(y) * bitmapColumns + x;
        return (bitmap[bit / 8] >> (7 - bit % 8) & 1) != 0;
    }
};
} // namespace mx
