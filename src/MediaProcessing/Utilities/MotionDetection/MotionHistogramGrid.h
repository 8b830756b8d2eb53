#pragma once

#include "MediaProcessing/Utilities/MotionDetection/ImplementationMotionHistogramGrid.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <memory>

namespace NmMediaProcessing
{
class CmImage;

// Per cell of columns x rows, how many pixels changed by at least each level between two images
// of a stream, so that any threshold can be asked afterwards. Used by one thread at a time.
class CmMotionHistogramGrid
{
public:
    CmMotionHistogramGrid();
    CmMotionHistogramGrid(const CmMotionHistogramGrid&) = delete;
    CmMotionHistogramGrid& operator=(const CmMotionHistogramGrid&) = delete;
    virtual ~CmMotionHistogramGrid();

    // Measures the pair, from the previous image's time to the current one's. Entries take the
    // fewest bytes that hold the most pixels one cell may have. Throws the integrity error for
    // images that cannot be compared and for zero cells; the grid is not valid after a failure.
    void Update(const CmImage& previous, const CmImage& current, uint64_t columns, uint64_t rows);

    ImImplementationMotionHistogramGrid& GetImplementation() { return *m_implementation; }
    const NmTimeStamp::CmTimeStamp& GetBeginTimeStamp() const { return m_begin; }
    const NmTimeStamp::CmTimeStamp& GetEndTimeStamp() const { return m_end; }

private:
    std::unique_ptr<ImImplementationMotionHistogramGrid> m_implementation;
    NmTimeStamp::CmTimeStamp m_begin;
    NmTimeStamp::CmTimeStamp m_end;
};
} // namespace NmMediaProcessing
