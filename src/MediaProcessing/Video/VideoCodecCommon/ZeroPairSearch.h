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

// The first position at or after `from` where a start code of `length` bytes (at least 3) that
// opens with 00 00 begins and `isStartCode` accepts it (given a pointer to its first byte), or
// `size` when there is none. A start code must lie wholly within the `size` bytes at `data`.
template <class IsStartCode>
uint64_t FindZeroPairStartCode(const uint8_t* data, uint64_t from, uint64_t size, uint64_t length,
                               IsStartCode isStartCode)
{
    uint64_t i = from;
    while (i < size && size - i >= length)
    {
        if (data[i] == 0 && data[i + 1] == 0 && isStartCode(data + i))
            return i;
        if (size - i < ZeroPairSearchThreshold)
        {
            ++i;
            continue;
        }
        // No start code begins before the next zero pair.
        const int64_t index = FindZeroBytePair(data + i + 1, size - i - 1);
        if (index < 0)
            return size;
        i += 1 + static_cast<uint64_t>(index);
    }
    return size;
}
} // namespace NmMediaProcessing
