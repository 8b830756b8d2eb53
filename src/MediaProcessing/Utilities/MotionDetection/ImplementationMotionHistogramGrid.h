#pragma once

#include "MediaProcessing/Utilities/MotionDetection/MotionHistogramGridFormat.h"

#include <cstdint>
#include <memory>

namespace NmMediaProcessing
{
class CmImage;

// The cells of a motion histogram grid in one entry width (MotionHistogramGridFormat.h). Calls
// naming a cell expect a column and row within a valid grid.
class ImImplementationMotionHistogramGrid
{
public:
    virtual ~ImImplementationMotionHistogramGrid() = default;

    // Throws the integrity error for images that cannot be compared and for zero cells; the grid
    // is not valid after a failure.
    virtual void Update(const CmImage& previous, const CmImage& current, uint32_t columns, uint32_t rows) = 0;
    // Fills the grid from the `length` bytes of a serialised form whose header the caller has
    // read and whose entry width matches this grid's. Returns the bytes of cell records read.
    // Malformed bytes throw the integrity error code 1, before anything is allocated when their
    // sizes disagree, and leave the grid not valid.
    virtual uint64_t Deserialize(const SmMotionHistogramGridHeader& header, const uint8_t* bytes, uint64_t length) = 0;
    // How many of the cell's pixels differ by at least 0, 1, ..., 255.
    virtual void GetHistogram(uint32_t column, uint32_t row, uint32_t (&histogram)[256]) const = 0;
    // How many of the cell's pixels differ by at least `level`.
    virtual uint32_t GetValue(uint32_t column, uint32_t row, uint32_t level) const = 0;
    // The serialised form in the grid's own buffer, valid until the next update or
    // deserialisation. Throws the integrity error code 1 when the grid is not valid.
    virtual uint64_t Serialize(const uint8_t*& data, uint64_t& length) = 0;
    // Bytes per entry: 1, 2 or 4.
    virtual uint32_t GetEncoding() const = 0;
};

// Entries of type T (unsigned char, unsigned short or unsigned int). One buffer holds the header
// and the cell records, so serialising writes the header in front of them.
template <class T> class CmImplementationMotionHistogramGrid final : public ImImplementationMotionHistogramGrid
{
public:
    CmImplementationMotionHistogramGrid() = default;
    CmImplementationMotionHistogramGrid(const CmImplementationMotionHistogramGrid&) = delete;
    CmImplementationMotionHistogramGrid& operator=(const CmImplementationMotionHistogramGrid&) = delete;
    ~CmImplementationMotionHistogramGrid() override;

    void Update(const CmImage& previous, const CmImage& current, uint32_t columns, uint32_t rows) override;
    uint64_t Deserialize(const SmMotionHistogramGridHeader& header, const uint8_t* bytes, uint64_t length) override;
    void GetHistogram(uint32_t column, uint32_t row, uint32_t (&histogram)[256]) const override;
    uint32_t GetValue(uint32_t column, uint32_t row, uint32_t level) const override;
    uint64_t Serialize(const uint8_t*& data, uint64_t& length) override;
    uint32_t GetEncoding() const override { return sizeof(T); }

private:
    void PrepareStorage(uint32_t columns, uint32_t rows);
    uint64_t Entry(uint64_t index) const;
    uint64_t PixelsOfCell(uint32_t column, uint32_t row) const;

    uint32_t m_columns = 0;
    uint32_t m_rows = 0;
    uint32_t m_imageWidth = 0;
    uint32_t m_imageHeight = 0;
    uint32_t m_lumaRange = 0;
    bool m_valid = false;
    std::unique_ptr<uint8_t[]> m_buffer;
    uint64_t m_entriesInUse = 0;
    // Per cell, row by row, the index of its first entry in the data area.
    std::unique_ptr<uint64_t[]> m_cells;
};

extern template class CmImplementationMotionHistogramGrid<unsigned char>;
extern template class CmImplementationMotionHistogramGrid<unsigned short>;
extern template class CmImplementationMotionHistogramGrid<unsigned int>;
} // namespace NmMediaProcessing
