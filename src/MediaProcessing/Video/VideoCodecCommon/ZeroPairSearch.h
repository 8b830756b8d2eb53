#pragma once

#include <cstdint>

namespace NmMediaProcessing
{
// The jump of the start-code scans: every start code of H.264, H.263 and MPEG-4 part 2 opens
// with two zero bytes, so a scan that has this many bytes or more ahead of it skips to the next
// 00 00 pair with the vectorised search instead of stepping byte by byte.
constexpr uint64_t ZeroPairSearchThreshold = 32;

// Index of the first 00 00 in the `length` bytes at `from`, or -1. A failing search status is
// thrown as the IPP error.
int64_t FindZeroBytePair(const uint8_t* from, uint64_t length);
} // namespace NmMediaProcessing
