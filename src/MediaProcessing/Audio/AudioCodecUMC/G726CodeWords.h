#pragma once

#include <cstdint>

namespace NmMediaProcessing
{
// G.726 code words of `bits` bits, 8 to every group of `bits` bytes, between the packed stream and
// one code word per byte. Most significant bit first puts the first code word in the top bits of
// the first byte; least significant bit first (the RTP payload order) in its bottom bits.
void UnpackCodeWords(const uint8_t* packed, uint64_t groups, int bits, bool msbFirst, uint8_t* codes);
void PackCodeWords(const uint8_t* codes, uint64_t groups, int bits, bool msbFirst, uint8_t* packed);

// The bits per code word for a G.721, G.723 or G.726 codec and sub-format (the packing bit
// removed; `wholeSubFormat` as the packet carries it); 0 when the pair is not one of them.
int GetG726CodeWordBits(uint32_t codec, uint32_t subFormat, uint32_t wholeSubFormat);
} // namespace NmMediaProcessing
