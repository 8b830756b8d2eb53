#include "MediaProcessing/Utilities/MotionDetection/ImplementationMotionLevelGrid.h"

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Image/NormalizeImageOrientation.h"
#include "MediaProcessing/Utilities/MotionDetection/DetectorHelpers.h"
#include "MediaProcessing/Utilities/MotionDetection/MotionLevelGridFormat.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <vector>

namespace NmMediaProcessing
{
namespace
{
void StoreLittleEndian(uint8_t* at, uint64_t value, uint32_t bytes)
{
    for (uint32_t i = 0; i < bytes; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// One plane of each image, sizes in pixels.
struct SmPlanes
{
    const uint8_t* previous;
    uint64_t previousStride;
    const uint8_t* current;
    uint64_t currentStride;
    uint64_t width;
    uint64_t height;
};

// Where cell `index` of `count` begins along `size` pixels: cells are as even as the division
// allows. Computed in 64 bits, so that no size and count wrap into ranges outside the plane.
uint64_t CellStart(uint64_t index, uint64_t size, uint64_t count)
{
    return (index * size + count / 2) / count;
}

// The changed pixels of one row of a cell: single-channel samples differing by at least
// `threshold`.
struct SmSingleChannel
{
    static uint64_t Count(const uint8_t* previous, const uint8_t* current, uint64_t from, uint64_t to,
                          uint32_t threshold)
    {
        uint64_t count = 0;
        for (uint64_t x = from; x < to; ++x)
        {
            const int difference = int{previous[x]} - int{current[x]};
            count += static_cast<uint64_t>(difference < 0 ? -difference : difference) >= threshold;
        }
        return count;
    }
};

// The same for pixels of `Bytes` bytes whose luma follows from the weighted colour differences;
// red at byte `Red`, green at 1, blue at 2 - `Red`, a fourth byte ignored.
template <uint32_t Bytes, uint32_t Red> struct SmWeighted
{
    static uint64_t Count(const uint8_t* previous, const uint8_t* current, uint64_t from, uint64_t to,
                          uint32_t threshold)
    {
        constexpr uint32_t Blue = 2 - Red;
        uint64_t count = 0;
        for (uint64_t x = from; x < to; ++x)
        {
            const uint8_t* p = previous + x * Bytes;
            const uint8_t* c = current + x * Bytes;
            const int32_t d = 299000 * (int32_t{p[Red]} - int32_t{c[Red]}) + 587000 * (int32_t{p[1]} - int32_t{c[1]}) +
                              114000 * (int32_t{p[Blue]} - int32_t{c[Blue]});
            count += static_cast<uint32_t>(d < 0 ? -d : d) / 1000000u >= threshold;
        }
        return count;
    }
};

template <class Layout, class T>
void CountCells(const SmPlanes& planes, uint32_t columns, uint32_t rows, uint32_t threshold, uint8_t* cells)
{
    std::vector<uint64_t> columnStarts(uint64_t{columns} + 1);
    for (uint64_t c = 0; c <= columns; ++c)
        columnStarts[c] = CellStart(c, planes.width, columns);
    std::vector<uint64_t> counts(columns);
    uint8_t* cell = cells;
    for (uint64_t r = 0; r < rows; ++r)
    {
        std::fill(counts.begin(), counts.end(), 0);
        const uint64_t y1 = CellStart(r + 1, planes.height, rows);
        for (uint64_t y = CellStart(r, planes.height, rows); y < y1; ++y)
        {
            const uint8_t* previous = planes.previous + y * planes.previousStride;
            const uint8_t* current = planes.current + y * planes.currentStride;
            for (uint64_t c = 0; c < columns; ++c)
                counts[c] += Layout::Count(previous, current, columnStarts[c], columnStarts[c + 1], threshold);
        }
        for (uint64_t c = 0; c < columns; ++c, cell += sizeof(T))
            StoreLittleEndian(cell, static_cast<T>(counts[c]), sizeof(T));
    }
}

template <class T>
void CountCells(color_format_t format, const SmPlanes& planes, uint32_t columns, uint32_t rows, uint32_t threshold,
                uint8_t* cells)
{
    switch (format)
    {
    case Gray:
    case YCbCr420_Planar:
    case YCbCr422_Planar:
    case YCbCr444_Planar: return CountCells<SmSingleChannel, T>(planes, columns, rows, threshold, cells);
    case RGB24: return CountCells<SmWeighted<3, 0>, T>(planes, columns, rows, threshold, cells);
    case BGR24: return CountCells<SmWeighted<3, 2>, T>(planes, columns, rows, threshold, cells);
    case RGB32:
    case RGBA: return CountCells<SmWeighted<4, 0>, T>(planes, columns, rows, threshold, cells);
    case BGR32:
    case BGRA: return CountCells<SmWeighted<4, 2>, T>(planes, columns, rows, threshold, cells);
    default:
        // The compatibility check lets no other format through.
        throw NmError::CmIntegrityError(QM_LOCATION, "Unsupported color format for the motion level grid", 1);
    }
}
} // namespace

template <class T> CmImplementationMotionLevelGrid<T>::~CmImplementationMotionLevelGrid() = default;

template <class T>
void CmImplementationMotionLevelGrid<T>::Update(const CmImage& previous, const CmImage& current, uint32_t columns,
                                                uint32_t rows, double sensitivity)
{
    m_valid = false;
    CmDetectorHelpers::ValidateImageCompatibility(previous, current);
    if (columns == 0 || rows == 0)
        throw NmError::CmIntegrityError(QM_LOCATION, "Motion level grid needs at least one column and one row", 1);
    // The length field of the serialised form has 32 bits; a larger grid would wrap it.
    const uint64_t cellBytes = uint64_t{columns} * rows * sizeof(T);
    if (cellBytes > UINT32_MAX - MotionLevelGridHeaderLength)
        throw NmError::CmIntegrityError(QM_LOCATION, "Motion level grid too large for its serialised form", 1);
    CmNormalizeImageOrientation normalize;
    CmImage normalCurrent;
    CmImage normalPrevious;
    normalize.Execute(current, normalCurrent);
    normalize.Execute(previous, normalPrevious);
    if (m_buffer == nullptr || columns != m_columns || rows != m_rows)
    {
        m_buffer.reset();
        m_columns = columns;
        m_rows = rows;
        m_buffer = std::make_unique<uint8_t[]>(MotionLevelGridHeaderLength + cellBytes);
    }
    m_imageWidth = static_cast<uint32_t>(current.GetWidth());
    m_imageHeight = static_cast<uint32_t>(current.GetHeight());
    m_sensitivity = sensitivity;
    const double range = current.GetAttributes().m_subColorFormat == BT601 ? 219.0 : 255.0;
    const auto threshold = static_cast<uint32_t>(static_cast<int64_t>((1.0 - sensitivity) * range + 1.0));
    const auto& before = normalPrevious.Allocator().GetPlane(0);
    const auto& after = normalCurrent.Allocator().GetPlane(0);
    const SmPlanes planes{before.GetData(),     before.GetRowStride(), after.GetData(),
                          after.GetRowStride(), before.GetWidth(),     before.GetHeight()};
    CountCells<T>(normalCurrent.GetColorFormat(), planes, columns, rows, threshold,
                  m_buffer.get() + MotionLevelGridHeaderLength);
    m_valid = true;
}

template <class T> uint64_t CmImplementationMotionLevelGrid<T>::Serialize(const uint8_t*& data, uint64_t& length)
{
    if (!m_valid)
        throw NmError::CmIntegrityError(QM_LOCATION, "Motion level grid serialised before a successful update", 1);
    const uint32_t fields[] = {MotionLevelGridMagic,
                               m_columns,
                               m_rows,
                               m_imageWidth,
                               m_imageHeight,
                               static_cast<uint32_t>(static_cast<int64_t>(m_sensitivity * 65535.0)),
                               sizeof(T)};
    uint8_t* at = m_buffer.get();
    for (const uint32_t field : fields)
    {
        StoreLittleEndian(at, field, 4);
        at += 4;
    }
    data = m_buffer.get();
    length = MotionLevelGridHeaderLength + uint64_t{m_columns} * m_rows * sizeof(T);
    return length;
}

template class CmImplementationMotionLevelGrid<unsigned char>;
template class CmImplementationMotionLevelGrid<unsigned short>;
template class CmImplementationMotionLevelGrid<unsigned int>;
} // namespace NmMediaProcessing
