/*
 * Converts between 8-bit companded codes and 16-bit linear samples. Expansion computes each sample
 * from the code's sign, segment and step bits. Compression looks the code up in a table, which is
 * built on first use by running the matching expansion over its levels, so the two directions
 * cannot drift apart. The public functions hand their converter to one shared loop, which checks
 * the arguments.
 */
#include "Platform/Ipp/IppsG711.h"

#include <array>
#include <cstdint>
#include <cstdlib>

namespace
{
constexpr int kMuLawBias = 0x84;

// Codes are stored inverted. The step bits times 8 plus the bias are shifted left by the segment,
// and the bias is taken off again: code 0x00 inverts to 0xff, giving (120 + 132) << 7 = 32256 and
// so -32124. Code 0xff gives 0.
int16_t MuLawToLinear(uint8_t code)
{
    const int u = ~code & 0xff;
    int t = ((u & 0x0f) << 3) + kMuLawBias;
    t <<= (u & 0x70) >> 4;
    return static_cast<int16_t>((u & 0x80) != 0 ? kMuLawBias - t : t - kMuLawBias);
}

// The XOR undoes the inversion of alternate bits, and a set top bit means positive here. The 8
// puts the result in the middle of a step of 16. Segments from 1 up also add a leading 256 before
// the shift: 0xaa becomes 0xff, giving (240 + 264) << 6 = 32256.
int16_t ALawToLinear(uint8_t code)
{
    const int a = code ^ 0x55;
    int t = (a & 0x0f) << 4;
    const int segment = (a & 0x70) >> 4;
    if (segment == 0)
        t += 8;
    else
        t = (t + 0x108) << (segment - 1);
    return static_cast<int16_t>((a & 0x80) != 0 ? t : -t);
}

// Compression by a table over the 14-bit grid (sample + 32768) / 4: the 128 levels of one sign
// in order of magnitude, each cell taking the level whose interval holds it, the intervals split
// halfway between neighbouring levels (rounded to the nearest cell). The grid's lowest cell,
// below the most negative level's reach, repeats its neighbour.
class CmCompressionTable
{
public:
    // positiveMask is the code of the smallest positive level, and XOR with a level number gives
    // that level's code. Flipping bit 7 gives the negative counterpart, so one pass fills both
    // halves outwards from the centre.
    CmCompressionTable(int16_t (*expand)(uint8_t), uint8_t positiveMask)
    {
        const uint8_t negativeMask = positiveMask ^ 0x80;
        m_codes[kCentre] = positiveMask;
        int cell = 1;
        for (int level = 0; level < 128; ++level)
        {
            int end = kCentre;
            if (level < 127)
            {
                const int low = std::abs(expand(static_cast<uint8_t>(level ^ positiveMask)));
                const int high = std::abs(expand(static_cast<uint8_t>((level + 1) ^ positiveMask)));
                // The midpoint is (low + high) / 2 and a cell is 4 wide, hence the division by 8,
                // with 4 added for rounding. The first A-law levels, 8 and 24, give 36 >> 3 = 4,
                // so cells 1 to 3 take level 0.
                end = (low + high + 4) >> 3;
            }
            for (; cell < end; ++cell)
            {
                m_codes[kCentre - cell] = static_cast<uint8_t>(level ^ negativeMask);
                m_codes[kCentre + cell] = static_cast<uint8_t>(level ^ positiveMask);
            }
        }
        m_codes[0] = m_codes[1];
    }

    // The sum is computed as int, so it runs from 0 to 65535 and the index from 0 to 16383, within
    // the table for every sample.
    uint8_t operator()(int16_t sample) const { return m_codes[(sample + 32768) >> 2]; }

private:
    static constexpr int kCentre = 8192;
    std::array<uint8_t, 2 * kCentre> m_codes{};
};

uint8_t LinearToMuLaw(int16_t sample)
{
    // A local static is built once, on the first call, and C++ makes that initialisation safe when
    // several threads arrive together.
    static const CmCompressionTable table(MuLawToLinear, 0xff);
    return table(sample);
}

uint8_t LinearToALaw(int16_t sample)
{
    static const CmCompressionTable table(ALawToLinear, 0xd5);
    return table(sample);
}

template <class In, class Out, class Convert> IppStatus Run(const In* src, Out* dst, int length, Convert convert)
{
    if (src == nullptr || dst == nullptr)
        return ippStsNullPtrErr;
    if (length < 1)
        return ippStsSizeErr;
    for (int i = 0; i < length; ++i)
        dst[i] = static_cast<Out>(convert(src[i]));
    return ippStsNoErr;
}
} // namespace

IppStatus ippsMuLawToLin_8u16s(const Ipp8u* src, Ipp16s* dst, int length)
{
    return Run(src, dst, length, MuLawToLinear);
}

IppStatus ippsALawToLin_8u16s(const Ipp8u* src, Ipp16s* dst, int length)
{
    return Run(src, dst, length, ALawToLinear);
}

IppStatus ippsLinToMuLaw_16s8u(const Ipp16s* src, Ipp8u* dst, int length)
{
    return Run(src, dst, length, LinearToMuLaw);
}

IppStatus ippsLinToALaw_16s8u(const Ipp16s* src, Ipp8u* dst, int length)
{
    return Run(src, dst, length, LinearToALaw);
}
