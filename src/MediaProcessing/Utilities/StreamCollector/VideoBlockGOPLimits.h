#pragma once

#include "Primitives/TimeStamp/TimeSpan.h"

#include <cstdint>

namespace NmMediaProcessing
{
// The limits the video block format sets on one GOP block: its frame count is a 16-bit header
// word, its payload length a 32-bit field, and its span is held to 1001 days.
class CmVideoBlockGOPLimits
{
public:
    static constexpr uint64_t MaximumFrameCount = 65'535;
    // Exclusive: a GOP's payload stays below it.
    static constexpr uint64_t ByteLimit = uint64_t{1} << 32;
    static constexpr NmTimeStamp::CmTimeSpan MaximumTimeSpan{1001, 0, 0, 0, 0};
};
} // namespace NmMediaProcessing
