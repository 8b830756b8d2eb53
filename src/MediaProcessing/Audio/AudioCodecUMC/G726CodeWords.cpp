/*
 * Converts between packed code words and one code per byte, and finds the word width for a codec
 * and sub-format. Eight words of `bits` bits fill exactly `bits` bytes, so both conversions pass
 * each group through one 64-bit number and carry nothing over to the next.
 */
#include "MediaProcessing/Audio/AudioCodecUMC/G726CodeWords.h"

#include "MediaProcessing/Audio/GenericAudio/AudioCodec.h"

namespace NmMediaProcessing
{
void UnpackCodeWords(const uint8_t* packed, uint64_t groups, int bits, bool msbFirst, uint8_t* codes)
{
    for (uint64_t group = 0; group < groups; ++group, packed += bits, codes += 8)
    {
        // The group's 8 x bits bits as one number, the first code word at its top (MSB first)
        // or at its bottom.
        uint64_t word = 0;
        for (int k = 0; k < bits; ++k)
            word |= static_cast<uint64_t>(packed[k]) << (msbFirst ? 8 * (bits - 1 - k) : 8 * k);
        const uint64_t mask = (1u << bits) - 1;
        // With 2 bits, bytes 0x1B 0x00 give 0, 1, 2, 3, 0, 0, 0, 0 when MSB first, and 3, 2, 1, 0,
        // 0, 0, 0, 0 otherwise.
        for (int k = 0; k < 8; ++k)
            codes[k] = static_cast<uint8_t>((word >> (msbFirst ? bits * (7 - k) : bits * k)) & mask);
    }
}

void PackCodeWords(const uint8_t* codes, uint64_t groups, int bits, bool msbFirst, uint8_t* packed)
{
    for (uint64_t group = 0; group < groups; ++group, packed += bits, codes += 8)
    {
        const uint64_t mask = (1u << bits) - 1;
        uint64_t word = 0;
        // The mask keeps stray high bits of a code out of its neighbours.
        for (int k = 0; k < 8; ++k)
            word |= (codes[k] & mask) << (msbFirst ? bits * (7 - k) : bits * k);
        for (int k = 0; k < bits; ++k)
            packed[k] = static_cast<uint8_t>(word >> (msbFirst ? 8 * (bits - 1 - k) : 8 * k));
    }
}

int GetG726CodeWordBits(uint32_t codec, uint32_t subFormat, uint32_t wholeSubFormat)
{
    switch (codec)
    {
    case AudioCodecG721: return subFormat == AudioSubFormatG721FourBits || wholeSubFormat == 0 ? 4 : 0;
    case AudioCodecG723:
        return subFormat == AudioSubFormatG723ThreeBits ? 3 : subFormat == AudioSubFormatG723FiveBits ? 5 : 0;
    case AudioCodecG726:
        // The width is the enumerator plus one, so the enumerators must run from 1 for two bits to
        // 4 for five.
        return subFormat >= AudioSubFormatG726TwoBits && subFormat <= AudioSubFormatG726FiveBits
                   ? static_cast<int>(subFormat) + 1
                   : 0;
    default: return 0;
    }
}
} // namespace NmMediaProcessing
