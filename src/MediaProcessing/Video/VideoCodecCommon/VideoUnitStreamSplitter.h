#pragma once

#include "MediaProcessing/Video/VideoCodecCommon/VideoUnitSplitResult.h"

#include <cstdint>

namespace NmMediaProcessing
{
// Cuts a buffer of a codec's byte stream into its units, one search per call, without copying.
class ImVideoUnitStreamSplitter
{
public:
    virtual ~ImVideoUnitStreamSplitter() = default;

    // Finds the first unit of the `size` bytes at `buffer`; see SmVideoUnitSplitResult.
    virtual bool FindVideoUnit(const uint8_t* buffer, uint64_t size, SmVideoUnitSplitResult& result) = 0;
    virtual void Reset() = 0;
};
} // namespace NmMediaProcessing
