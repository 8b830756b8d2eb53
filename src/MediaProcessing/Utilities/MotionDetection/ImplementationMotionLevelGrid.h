#pragma once

#include <cstdint>
#include <memory>

namespace NmMediaProcessing
{
class CmImage;

// The cells of a motion level grid in one cell width, kept in the grid's serialised form.
class ImImplementationMotionLevelGrid
{
public:
    virtual ~ImImplementationMotionLevelGrid() = default;

    // Counts, per cell, the pixels that changed between the images by at least the threshold of
    // `sensitivity`. Throws the integrity error for images that cannot be compared, and for a
    // grid whose serialised form would not fit 32 bits; the grid is not valid after a failure.
    virtual void Update(const CmImage& previous, const CmImage& current, uint32_t columns, uint32_t rows,
                        double sensitivity) = 0;
    // The plain serialised form, in the grid's own buffer: valid until the next update. Throws the
    // integrity error code 1 when the grid is not valid.
    virtual uint64_t Serialize(const uint8_t*& data, uint64_t& length) = 0;
    // Bytes per cell: 1, 2 or 4.
    virtual uint32_t GetEncoding() const = 0;
};

// Cells of type T (unsigned char, unsigned short or unsigned int), row by row. The buffer is the
// serialised form: serialising writes its 28-byte header in front of the cells.
template <class T> class CmImplementationMotionLevelGrid final : public ImImplementationMotionLevelGrid
{
public:
    CmImplementationMotionLevelGrid() = default;
    CmImplementationMotionLevelGrid(const CmImplementationMotionLevelGrid&) = delete;
    CmImplementationMotionLevelGrid& operator=(const CmImplementationMotionLevelGrid&) = delete;
    ~CmImplementationMotionLevelGrid() override;

    void Update(const CmImage& previous, const CmImage& current, uint32_t columns, uint32_t rows,
                double sensitivity) override;
    uint64_t Serialize(const uint8_t*& data, uint64_t& length) override;
    uint32_t GetEncoding() const override { return sizeof(T); }

private:
    uint32_t m_columns = 0;
    uint32_t m_rows = 0;
    uint32_t m_imageWidth = 0;
    uint32_t m_imageHeight = 0;
    double m_sensitivity = 0.0;
    bool m_valid = false;
    std::unique_ptr<uint8_t[]> m_buffer;
};

extern template class CmImplementationMotionLevelGrid<unsigned char>;
extern template class CmImplementationMotionLevelGrid<unsigned short>;
extern template class CmImplementationMotionLevelGrid<unsigned int>;
} // namespace NmMediaProcessing
