/*
 * Measures histograms through an implementation typed by entry size, chosen anew for each image
 * pair. Update checks the images, records their times, swaps the implementation if the entry size
 * has changed and then hands it the work. A reference from GetImplementation therefore does not
 * outlast a swap and has to be fetched again after Update.
 */
#include "MediaProcessing/Utilities/MotionDetection/MotionHistogramGrid.h"

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Utilities/MotionDetection/CellEncoding.h"
#include "MediaProcessing/Utilities/MotionDetection/DetectorHelpers.h"

#include <algorithm>
#include <limits>

namespace NmMediaProcessing
{
namespace
{
// Bytes per entry select the type; values other than 1 and 2 get the widest one.
std::unique_ptr<ImImplementationMotionHistogramGrid> MakeImplementation(uint32_t encoding)
{
    switch (encoding)
    {
    case 1: return std::make_unique<CmImplementationMotionHistogramGrid<unsigned char>>();
    case 2: return std::make_unique<CmImplementationMotionHistogramGrid<unsigned short>>();
    default: return std::make_unique<CmImplementationMotionHistogramGrid<unsigned int>>();
    }
}
} // namespace

CmMotionHistogramGrid::CmMotionHistogramGrid()
    : m_implementation(MakeImplementation(1))
{
}

CmMotionHistogramGrid::~CmMotionHistogramGrid() = default;

void CmMotionHistogramGrid::Update(const CmImage& previous, const CmImage& current, uint64_t columns, uint64_t rows)
{
    try
    {
        CmDetectorHelpers::ValidateImageCompatibility(previous, current);
    }
    catch (...)
    {
        // A failed update leaves nothing to serialise, as when the cells fail to update.
        m_implementation = MakeImplementation(m_implementation->GetEncoding());
        throw;
    }
    // Reached only by a comparable pair; a refused one leaves the earlier times in place.
    m_begin = previous.GetAttributes().m_timeStamp;
    m_end = current.GetAttributes().m_timeStamp;
    const uint32_t encoding = CellEncoding(current.GetWidth(), current.GetHeight(), columns, rows);
    if (m_implementation->GetEncoding() != encoding)
    {
        // Frees the old cells before the new implementation is made.
        m_implementation.reset();
        m_implementation = MakeImplementation(encoding);
    }
    m_implementation->Update(previous, current, NarrowCellCount(columns), NarrowCellCount(rows));
}
} // namespace NmMediaProcessing
