/*
 * Measures, for each cell of a grid laid over two images, how many pixels differ by at least each
 * luma level, and keeps the result in a compact form that can be written out and read back. Update
 * and Deserialize are the two ways to fill the grid; both clear the valid flag first and set it
 * last, so an exception in between leaves the grid invalid. They share one buffer, with header
 * room in front and variable-length cell records behind, plus an index of where each record
 * starts. The getters go through that index without testing the flag, so a successful fill must
 * come first.
 */
#include "MediaProcessing/Utilities/MotionDetection/ImplementationMotionHistogramGrid.h"

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Image/NormalizeImageOrientation.h"
#include "MediaProcessing/Utilities/MotionDetection/DetectorHelpers.h"
#include "MediaProcessing/Utilities/MotionDetection/LumaDifference.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <algorithm>
#include <new>

namespace NmMediaProcessing
{
namespace
{
using namespace NmLumaDifference;

// Differences run from 0 to 255, so this is also the largest number of entries one cell record can
// have.
constexpr uint64_t Levels = 256;
constexpr const char* SizeDoesNotMatch = "Cannot deserialize invalid grid data. Parsed size does not match";
constexpr const char* RunningOut = "Cannot deserialize invalid grid data. Running out of data";

// Writes the cell records from `data` on and their first entries into `cells`; returns the
// entries written.
template <class Layout, class T>
uint64_t HistogramCells(const SmPlanes& planes, uint32_t columns, uint32_t rows, uint8_t* data, uint64_t* cells)
{
    // Counts entries of type T, not bytes; the cell index uses the same unit.
    uint64_t written = 0;
    for (uint64_t r = 0; r < rows; ++r)
    {
        // The end of a cell is the start of the next, so cells neither overlap nor leave gaps. A
        // height of 10 in 3 rows gives starts 0, 3, 7 and 10, that is 3, 4 and 3 pixel rows. With
        // more cells than pixels some are empty and yield a single entry of 0.
        const uint64_t y0 = CellStart(r, planes.height, rows);
        const uint64_t y1 = CellStart(r + 1, planes.height, rows);
        for (uint64_t c = 0; c < columns; ++c)
        {
            const uint64_t x0 = CellStart(c, planes.width, columns);
            const uint64_t x1 = CellStart(c + 1, planes.width, columns);
            uint64_t counts[Levels] = {};
            uint32_t most = 0;
            for (uint64_t y = y0; y < y1; ++y)
            {
                const uint8_t* previous = planes.previous + y * planes.previousStride;
                const uint8_t* current = planes.current + y * planes.currentStride;
                for (uint64_t x = x0; x < x1; ++x)
                {
                    const uint32_t d = Layout::At(previous, current, x);
                    ++counts[d];
                    most = std::max(most, d);
                }
            }
            // Counts from above: entry i holds the pixels that differ by i or more.
            for (uint64_t i = Levels - 1; i > 0; --i)
                counts[i - 1] += counts[i];
            // The sum in entry 0 is the cell's pixel total, which PixelsOfCell can derive from the
            // geometry, so the slot carries the highest difference instead. Differences 0, 0, 3
            // and 5 give the record 5, 2, 2, 2, 1, 1.
            counts[0] = most;
            cells[r * columns + c] = written;
            // Levels above the highest difference have a count of zero and are left out; the
            // getters supply those zeros.
            for (uint64_t i = 0; i <= most; ++i)
                StoreLittleEndian(data + (written + i) * sizeof(T), static_cast<T>(counts[i]), sizeof(T));
            written += uint64_t{most} + 1;
        }
    }
    return written;
}
} // namespace

template <class T> CmImplementationMotionHistogramGrid<T>::~CmImplementationMotionHistogramGrid() = default;

template <class T> void CmImplementationMotionHistogramGrid<T>::PrepareStorage(uint32_t columns, uint32_t rows)
{
    if (m_buffer != nullptr && columns == m_columns && rows == m_rows)
        return;
    // The old storage goes first, so the old and new grids never occupy memory together.
    m_buffer.reset();
    m_cells.reset();
    m_columns = columns;
    m_rows = rows;
    m_entriesInUse = 0;
    const uint64_t cells = uint64_t{columns} * rows;
    // Sized for the worst case of 256 entries in every cell, because record lengths are known only
    // once the pixels are counted. A 16 by 16 grid of two-byte entries reserves 256 * 512 = 131072
    // bytes.
    uint64_t room = 0;
    // Room no memory can hold, and that would wrap if computed as it stands, fails as such.
    if (__builtin_mul_overflow(cells, Levels * sizeof(T), &room) || room > UINT64_MAX - MotionHistogramGridHeaderLength)
        throw std::bad_alloc();
    m_buffer = std::make_unique<uint8_t[]>(MotionHistogramGridHeaderLength + room);
    m_cells = std::make_unique<uint64_t[]>(cells);
}

template <class T>
void CmImplementationMotionHistogramGrid<T>::Update(const CmImage& previous, const CmImage& current, uint32_t columns,
                                                    uint32_t rows)
{
    m_valid = false;
    CmDetectorHelpers::ValidateImageCompatibility(previous, current);
    // CellStart divides by these counts, so zero has to be stopped before any cell is laid out.
    if (columns == 0 || rows == 0)
        throw NmError::CmIntegrityError(QM_LOCATION, "Motion histogram grid needs at least one column and one row", 1);
    CmNormalizeImageOrientation normalize;
    CmImage normalCurrent;
    CmImage normalPrevious;
    // Equivalent orientations may still be stored differently; after normalising, the same x and y
    // address the same spot in both planes.
    normalize.Execute(current, normalCurrent);
    normalize.Execute(previous, normalPrevious);
    PrepareStorage(columns, rows);
    m_imageWidth = static_cast<uint32_t>(current.GetWidth());
    m_imageHeight = static_cast<uint32_t>(current.GetHeight());
    // BT.601 luma spans 16 to 235, hence 219 steps. The value is only recorded for the serialised
    // header; the counts are not scaled by it.
    m_lumaRange = current.GetAttributes().m_subColorFormat == BT601 ? 219 : 255;
    const auto& before = normalPrevious.Allocator().GetPlane(0);
    const auto& after = normalCurrent.Allocator().GetPlane(0);
    const SmPlanes planes{before.GetData(),     before.GetRowStride(), after.GetData(),
                          after.GetRowStride(), before.GetWidth(),     before.GetHeight()};
    uint8_t* const data = m_buffer.get() + MotionHistogramGridHeaderLength;
    // The layout is chosen once for the whole grid. An unsupported format throws here, which
    // leaves the grid invalid.
    WithLayout(normalCurrent.GetColorFormat(), [&]<class Layout>()
               { m_entriesInUse = HistogramCells<Layout, T>(planes, columns, rows, data, m_cells.get()); });
    m_valid = true;
}

template <class T>
uint64_t CmImplementationMotionHistogramGrid<T>::Deserialize(const SmMotionHistogramGridHeader& header,
                                                             const uint8_t* bytes, uint64_t length)
{
    m_valid = false;
    // Every cell holds at least one entry, and the records lie within the bytes given: checked
    // before the sizes from outside decide an allocation.
    const uint64_t cells = uint64_t{header.m_columns} * header.m_rows;
    // The size must also not exceed 256 entries per cell, the room PrepareStorage reserves, or the
    // copy below would overrun the buffer. Two cells of one-byte entries may take 2 to 512 bytes.
    if (header.m_totalLength < MotionHistogramGridHeaderLength || header.m_totalLength > length ||
        cells * sizeof(T) > header.m_totalLength - MotionHistogramGridHeaderLength ||
        header.m_totalLength - MotionHistogramGridHeaderLength > cells * Levels * sizeof(T))
        throw NmError::CmIntegrityError(QM_LOCATION, SizeDoesNotMatch, 1);
    PrepareStorage(header.m_columns, header.m_rows);
    m_imageWidth = header.m_imageWidth;
    m_imageHeight = header.m_imageHeight;
    m_lumaRange = header.m_lumaRange;
    const uint64_t n = header.m_totalLength - MotionHistogramGridHeaderLength;
    uint8_t* const data = m_buffer.get() + MotionHistogramGridHeaderLength;
    std::copy(bytes + MotionHistogramGridHeaderLength, bytes + header.m_totalLength, data);
    // Rounds down when the bytes do not divide evenly; the final size check catches the rest.
    // Seven bytes of two-byte entries give 3 available, and at most 6 bytes can be consumed.
    const uint64_t available = n / sizeof(T);
    uint64_t read = 0;
    for (uint64_t cell = 0; cell < cells; ++cell)
    {
        if (read >= available)
            throw NmError::CmIntegrityError(QM_LOCATION, RunningOut, 1);
        // A record's first entry is its highest difference, so its length is that plus one: a
        // first entry of 5 means 6 entries.
        const uint64_t count = LoadLittleEndian(data + read * sizeof(T), sizeof(T)) + 1;
        // A one-byte entry cannot exceed 255, so only wider entries can announce more than 256
        // bins.
        if (sizeof(T) > 1 && count > Levels)
            throw NmError::CmIntegrityError(QM_LOCATION,
                                            "Cannot deserialize invalid grid data. Histogram with too many bins", 1);
        // Comparing with what is left cannot wrap, as read is below available here. It also keeps
        // the getters inside the copied data later.
        if (count > available - read)
            throw NmError::CmIntegrityError(QM_LOCATION, RunningOut, 1);
        m_cells[cell] = read;
        read += count;
    }
    if (read * sizeof(T) != n)
        throw NmError::CmIntegrityError(QM_LOCATION, SizeDoesNotMatch, 1);
    m_entriesInUse = read;
    m_valid = true;
    return n;
}

// The index runs over the entries of all cells, so callers add the level to the cell's first
// entry.
template <class T> uint64_t CmImplementationMotionHistogramGrid<T>::Entry(uint64_t index) const
{
    return LoadLittleEndian(m_buffer.get() + MotionHistogramGridHeaderLength + index * sizeof(T), sizeof(T));
}

// Rebuilds the cell's bounds with the formula used for counting, since the record holds no total.
// With 10 pixels across 3 columns, the middle column spans 3 to 7 and is 4 wide.
template <class T> uint64_t CmImplementationMotionHistogramGrid<T>::PixelsOfCell(uint32_t column, uint32_t row) const
{
    const uint64_t width =
        CellStart(uint64_t{column} + 1, m_imageWidth, m_columns) - CellStart(column, m_imageWidth, m_columns);
    const uint64_t height = CellStart(uint64_t{row} + 1, m_imageHeight, m_rows) - CellStart(row, m_imageHeight, m_rows);
    return width * height;
}

template <class T>
void CmImplementationMotionHistogramGrid<T>::GetHistogram(uint32_t column, uint32_t row,
                                                          uint32_t (&histogram)[256]) const
{
    const uint64_t first = m_cells[uint64_t{row} * m_columns + column];
    const uint64_t most = Entry(first);
    // The loop also puts the highest difference into element 0; the pixel total replaces it
    // afterwards.
    for (uint64_t i = 0; i < Levels; ++i)
        histogram[i] = i <= most ? static_cast<uint32_t>(Entry(first + i)) : 0;
    histogram[0] = static_cast<uint32_t>(PixelsOfCell(column, row));
}

template <class T>
uint32_t CmImplementationMotionHistogramGrid<T>::GetValue(uint32_t column, uint32_t row, uint32_t level) const
{
    if (level == 0)
        return static_cast<uint32_t>(PixelsOfCell(column, row));
    const uint64_t first = m_cells[uint64_t{row} * m_columns + column];
    // Levels beyond the record, including those above 255, answer zero without reading into the
    // next cell's record.
    return level > Entry(first) ? 0 : static_cast<uint32_t>(Entry(first + level));
}

template <class T> uint64_t CmImplementationMotionHistogramGrid<T>::Serialize(const uint8_t*& data, uint64_t& length)
{
    if (!m_valid)
        throw NmError::CmIntegrityError(QM_LOCATION, "Cannot serialize invalid motion histogram grid", 1);
    // Covers only the entries in use, not the worst-case room allocated behind them.
    length = MotionHistogramGridHeaderLength + m_entriesInUse * sizeof(T);
    const uint32_t fields[] = {MotionHistogramGridMagic,
                               static_cast<uint32_t>(length),
                               m_columns,
                               m_rows,
                               m_lumaRange,
                               sizeof(T),
                               m_imageWidth,
                               m_imageHeight};
    // Eight fields of four bytes go into the room kept in front of the records, so the records
    // need not be moved.
    uint8_t* at = m_buffer.get();
    for (const uint32_t field : fields)
    {
        StoreLittleEndian(at, field, 4);
        at += 4;
    }
    data = m_buffer.get();
    return length;
}

// The member definitions live in this file and the header declares these instances extern, so a
// further entry type needs a line in both places.
template class CmImplementationMotionHistogramGrid<unsigned char>;
template class CmImplementationMotionHistogramGrid<unsigned short>;
template class CmImplementationMotionHistogramGrid<unsigned int>;
} // namespace NmMediaProcessing
