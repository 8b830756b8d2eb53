/*
 * Counts, for each cell of a grid laid over two images, the pixels whose luma changed by at least
 * a threshold derived from a sensitivity. Update validates and normalises the images, turns the
 * sensitivity into a level and runs a counting kernel picked by pixel layout, cell width and
 * processor. The kernel writes little-endian counts directly behind the header room of the buffer,
 * so Serialize has only the header to fill in. Serialize depends on a successful Update, tracked
 * by a flag that is cleared on entry and set at the end.
 */
#include "MediaProcessing/Utilities/MotionDetection/ImplementationMotionLevelGrid.h"

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Image/NormalizeImageOrientation.h"
#include "MediaProcessing/Utilities/MotionDetection/DetectorHelpers.h"
#include "MediaProcessing/Utilities/MotionDetection/LumaDifference.h"
#include "MediaProcessing/Utilities/MotionDetection/MotionLevelGridFormat.h"
#include "Platform/Ipp/IppCpuFeatures.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <algorithm>
#include <vector>

namespace NmMediaProcessing
{
namespace
{
using namespace NmLumaDifference;

template <class Layout, class T>
inline void CountCells(const SmPlanes& planes, uint32_t columns, uint32_t rows, uint32_t threshold, uint8_t* cells)
{
    // Column bounds are the same for all pixel rows, so they are worked out once. The extra
    // element is the end of the last column; widening before adding one keeps the largest column
    // count from wrapping to zero.
    std::vector<uint64_t> columnStarts(uint64_t{columns} + 1);
    for (uint64_t c = 0; c <= columns; ++c)
        columnStarts[c] = CellStart(c, planes.width, columns);
    std::vector<uint64_t> counts(columns);
    uint8_t* cell = cells;
    for (uint64_t r = 0; r < rows; ++r)
    {
        // One running count per column serves a whole row of cells, so it restarts with each grid
        // row. Pixel rows are thus read once, from left to right, instead of cell by cell.
        std::fill(counts.begin(), counts.end(), 0);
        const uint64_t y1 = CellStart(r + 1, planes.height, rows);
        for (uint64_t y = CellStart(r, planes.height, rows); y < y1; ++y)
        {
            const uint8_t* previous = planes.previous + y * planes.previousStride;
            const uint8_t* current = planes.current + y * planes.currentStride;
            for (uint64_t c = 0; c < columns; ++c)
                counts[c] += Layout::CountAtLeast(previous, current, columnStarts[c], columnStarts[c + 1], threshold);
        }
        for (uint64_t c = 0; c < columns; ++c, cell += sizeof(T))
            StoreLittleEndian(cell, static_cast<T>(counts[c]), sizeof(T));
    }
}
// The same kernels compiled for AVX2, chosen at run time.
template <class Layout, class T>
__attribute__((target("avx2"))) void CountCellsAvx2(const SmPlanes& planes, uint32_t columns, uint32_t rows,
                                                    uint32_t threshold, uint8_t* cells)
{
    // The kernel has to be inlined here to be built with AVX2 instructions, because a separate
    // call would run the ordinary build. Calling this on a processor without AVX2 would hit an
    // illegal instruction.
    CountCells<Layout, T>(planes, columns, rows, threshold, cells);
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
    // A grid of 65536 by 65536 one-byte cells already needs 4294967296 bytes and is refused.
    if (cellBytes > UINT32_MAX - MotionLevelGridHeaderLength)
        throw NmError::CmIntegrityError(QM_LOCATION, "Motion level grid too large for its serialised form", 1);
    CmNormalizeImageOrientation normalize;
    CmImage normalCurrent;
    CmImage normalPrevious;
    normalize.Execute(current, normalCurrent);
    normalize.Execute(previous, normalPrevious);
    // A grid of unchanged shape reuses its buffer, as the kernel overwrites all its cells. If the
    // allocation throws, the buffer stays null and the next update allocates again.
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
    // Full sensitivity gives threshold 1, so any whole-level change counts. Sensitivity 0.5 gives
    // 110 for a range of 219 and 128 for 255, after truncation. Sensitivity 0 gives 256 for the
    // full range, which no difference reaches.
    const auto threshold = static_cast<uint32_t>(static_cast<int64_t>((1.0 - sensitivity) * range + 1.0));
    const auto& before = normalPrevious.Allocator().GetPlane(0);
    const auto& after = normalCurrent.Allocator().GetPlane(0);
    const SmPlanes planes{before.GetData(),     before.GetRowStride(), after.GetData(),
                          after.GetRowStride(), before.GetWidth(),     before.GetHeight()};
    uint8_t* const cells = m_buffer.get() + MotionLevelGridHeaderLength;
    const bool avx2 = NmPlatform::NmIppDetail::HasAvx2();
    WithLayout(normalCurrent.GetColorFormat(),
               [&]<class Layout>()
               {
                   // Both branches run the same counting code and give the same counts; only the
                   // instructions differ.
                   if (avx2)
                       CountCellsAvx2<Layout, T>(planes, columns, rows, threshold, cells);
                   else
                       CountCells<Layout, T>(planes, columns, rows, threshold, cells);
               });
    m_valid = true;
}

template <class T> uint64_t CmImplementationMotionLevelGrid<T>::Serialize(const uint8_t*& data, uint64_t& length)
{
    if (!m_valid)
        throw NmError::CmIntegrityError(QM_LOCATION, "Motion level grid serialised before a successful update", 1);
    // Sensitivity is stored as an integer scaled by 65535 and truncated: 1.0 becomes 65535 and 0.5
    // becomes 32767, so a reader recovers it only approximately.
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
    // Widening the column count first makes the whole product 64 bits wide.
    length = MotionLevelGridHeaderLength + uint64_t{m_columns} * m_rows * sizeof(T);
    return length;
}

// Only these three cell widths are built, matching the extern declarations in the header.
template class CmImplementationMotionLevelGrid<unsigned char>;
template class CmImplementationMotionLevelGrid<unsigned short>;
template class CmImplementationMotionLevelGrid<unsigned int>;
} // namespace NmMediaProcessing
