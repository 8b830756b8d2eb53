#pragma once

#include "Platform/Luid/Luid.h"

#include <cstdint>

// Adapter identifiers: decoders, adapters and device information name an adapter by its LUID.
// The order of adapters (the key order of their maps) is that of the signed 64-bit number
// high part x 2^32 + low part.
namespace NmMediaProcessing
{
using NmPlatform::LUID;

inline void LuidAssign(LUID& target, const LUID& source)
{
    target = source;
}

inline bool LuidEquals(const LUID& a, const LUID& b)
{
    return a.LowPart == b.LowPart && a.HighPart == b.HighPart;
}

inline bool LuidNotEquals(const LUID& a, const LUID& b)
{
    return !LuidEquals(a, b);
}

inline int64_t LuidToInt64(const LUID& luid)
{
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(luid.HighPart)) << 32 | luid.LowPart);
}

inline bool LuidLess(const LUID& a, const LUID& b)
{
    return LuidToInt64(a) < LuidToInt64(b);
}

// Copies `source` into `target` and returns `target`.
inline LUID& LuidCopyTo(const LUID& source, LUID& target)
{
    target = source;
    return target;
}
} // namespace NmMediaProcessing
