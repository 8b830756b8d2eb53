#pragma once

#include <cstdint>

namespace NmMediaProcessing
{
// Finds the first start code (00 00 00 01 or 00 00 01) of the `size` bytes of a byte-stream
// video buffer at `data`: true with `position` at its first zero byte, or false with `position`
// null. The four-byte form is taken where both begin at one zero byte; no state is kept.
bool FindStartCode(const uint8_t* data, uint64_t size, const uint8_t*& position);
} // namespace NmMediaProcessing
