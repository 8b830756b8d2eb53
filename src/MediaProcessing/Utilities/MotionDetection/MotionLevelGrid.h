#pragma once

#include "MediaProcessing/Utilities/MotionDetection/CompressedData.h"
#include "MediaProcessing/Utilities/MotionDetection/ImplementationMotionLevelGrid.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <memory>

namespace NmMediaProcessing
{
class CmImage;
class ImDataCompressor;

// How many pixels changed in each of columns x rows cells between two images of a stream; its
// serialised form (MotionLevelGridFormat.h) travels as "Motion_Level_Grid". A grid is used by
// one thread at a time; the compressor may be shared with other grids.
class CmMotionLevelGrid
{
public:
    explicit CmMotionLevelGrid(std::shared_ptr<ImDataCompressor> compressor);
    CmMotionLevelGrid(const CmMotionLevelGrid&) = delete;
    CmMotionLevelGrid& operator=(const CmMotionLevelGrid&) = delete;
    virtual ~CmMotionLevelGrid();

    // Measures the pair: 1 ms after the previous image up to the current one. Cells take the
    // fewest bytes that can hold the most pixels one cell may have. Throws the integrity error
    // for images that cannot be compared and for zero or too many cells; the grid cannot be
    // serialised after a failure.
    void Update(const CmImage& previous, const CmImage& current, uint64_t columns, uint64_t rows, double sensitivity);
    // The plain form, or with `compress` the compressed one, in a new block.
    SmCompressedData Serialize(bool compress);

    const NmTimeStamp::CmTimeStamp& GetBeginTimeStamp() const { return m_begin; }
    const NmTimeStamp::CmTimeStamp& GetEndTimeStamp() const { return m_end; }

private:
    std::shared_ptr<ImDataCompressor> m_compressor;
    std::unique_ptr<ImImplementationMotionLevelGrid> m_implementation;
    NmTimeStamp::CmTimeStamp m_begin;
    NmTimeStamp::CmTimeStamp m_end;
};
} // namespace NmMediaProcessing
