/*
 * Codes and decodes G.726 by predicting each sample and quantising the prediction error on a
 * logarithmic scale. Encode quantises the sample minus the estimate m_se, then runs Decode on its
 * own code word, so both directions adapt from code words alone and stay in step. Decode ends by
 * computing the step size m_y and the estimates that the next call starts from. Code words must
 * therefore pass through one state in stream order. The public functions check their arguments,
 * then loop over one sample at a time.
 */
#include "Platform/Ipp/IppsG726.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <new>

namespace
{
// The quantiser of one rate: decision levels of the log magnitude (ascending, the last open),
// and by code word the reconstruction level, the scale factor multiplier and the transition
// weight.
struct SmG726Tables
{
    int bits;
    // Holds 1 << (bits - 1) levels for the magnitude alone. The three arrays below hold 1 << bits
    // entries and read the same from both ends, because a negative code word is the complement of
    // the positive one.
    const int* decision;
    const int16_t* reconstruction;
    const int16_t* scale;
    const uint8_t* transition;
};

// Ends the search in Quantise, which has no other bound on its index.
constexpr int kOpen = INT_MAX;
// Adding m_y >> 2, about 1280 at most, leaves this negative, so InverseQuantise returns 0 for such
// a code word.
constexpr int16_t kMinusInfinity = INT16_MIN;

constexpr int kDecision16[] = {260, kOpen};
constexpr int16_t kReconstruction16[] = {116, 365, 365, 116};
constexpr int16_t kScale16[] = {-22, 439, 439, -22};
constexpr uint8_t kTransition16[] = {0, 7, 7, 0};

constexpr int kDecision24[] = {7, 217, 330, kOpen};
constexpr int16_t kReconstruction24[] = {kMinusInfinity, 135, 273, 373, 373, 273, 135, kMinusInfinity};
constexpr int16_t kScale24[] = {-4, 30, 137, 582, 582, 137, 30, -4};
constexpr uint8_t kTransition24[] = {0, 1, 2, 7, 7, 2, 1, 0};

constexpr int kDecision32[] = {-125, 79, 177, 245, 299, 348, 399, kOpen};
constexpr int16_t kReconstruction32[] = {
    kMinusInfinity, 4, 135, 213, 273, 323, 373, 425, 425, 373, 323, 273, 213, 135, 4, kMinusInfinity};
constexpr int16_t kScale32[] = {-12, 18, 41, 64, 112, 198, 355, 1122, 1122, 355, 198, 112, 64, 41, 18, -12};
constexpr uint8_t kTransition32[] = {0, 0, 0, 1, 1, 1, 3, 7, 7, 3, 1, 1, 1, 0, 0, 0};

constexpr int kDecision40[] = {-122, -16, 67, 138, 197, 249, 297, 338, 377, 412, 444, 474, 501, 527, 552, kOpen};
constexpr int16_t kReconstruction40[] = {kMinusInfinity,
                                         -66,
                                         28,
                                         104,
                                         169,
                                         224,
                                         274,
                                         318,
                                         358,
                                         395,
                                         429,
                                         459,
                                         488,
                                         514,
                                         539,
                                         566,
                                         566,
                                         539,
                                         514,
                                         488,
                                         459,
                                         429,
                                         395,
                                         358,
                                         318,
                                         274,
                                         224,
                                         169,
                                         104,
                                         28,
                                         -66,
                                         kMinusInfinity};
constexpr int16_t kScale40[] = {14,  14,  24,  39,  40,  41,  58,  100, 141, 179, 219, 280, 358, 440, 529, 696,
                                696, 529, 440, 358, 280, 219, 179, 141, 100, 58,  41,  40,  39,  24,  14,  14};
constexpr uint8_t kTransition40[] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 3, 4, 5, 6, 6,
                                     6, 6, 5, 4, 3, 2, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};

// Indexed by bitRate / 8000 - 2, so the rows must stay in order of bits without gaps.
constexpr SmG726Tables kTables[] = {
    {2, kDecision16, kReconstruction16, kScale16, kTransition16},
    {3, kDecision24, kReconstruction24, kScale24, kTransition24},
    {4, kDecision32, kReconstruction32, kScale32, kTransition32},
    {5, kDecision40, kReconstruction40, kScale40, kTransition40},
};

// The standard's floating-point form of signals and differences: sign, exponent and a 6-bit
// mantissa with its leading one.
struct SmFloat
{
    bool negative = false;
    int exponent = 0;
    int mantissa = 32;
};

int FloorLog2(int value)
{
    return value > 0 ? std::bit_width(static_cast<unsigned>(value)) - 1 : 0;
}

// A nonzero magnitude is about mantissa * 2^(exponent - 6) with the mantissa in 32..63: 100 gives
// exponent 7 and mantissa 6400 >> 7 = 50. Zero keeps mantissa 32 with exponent 0, so it still has
// a sign and can yield a small nonzero product.
SmFloat ToFloat(int value)
{
    SmFloat f;
    f.negative = value < 0;
    const int magnitude = std::abs(value);
    f.exponent = magnitude != 0 ? FloorLog2(magnitude) + 1 : 0;
    f.mantissa = magnitude != 0 ? (magnitude << 6) >> f.exponent : 32;
    return f;
}

// Gives roughly a * b / 2048: 100 times 100 has exponent 14 and (2500 + 48) >> 4 = 159, then 159
// >> 5 = 4. Zero times 8192 gives 67 >> 5 = 2, which is why the sign of a zero matters.
int Multiply(const SmFloat& a, const SmFloat& b)
{
    const int exponent = a.exponent + b.exponent;
    int product = (a.mantissa * b.mantissa + 0x30) >> 4;
    product = exponent > 19 ? product << (exponent - 19) : product >> (19 - exponent);
    return a.negative != b.negative ? -product : product;
}

// Zero counts as positive; Decode tests for zero first where it needs a third case.
int Sign(int value)
{
    return value < 0 ? -1 : 1;
}
} // namespace

struct IppsG726State
{
    explicit IppsG726State(const SmG726Tables& tables)
        : m_tables(tables)
    {
    }

    // One code word: updates the state and gives the reconstructed 14-bit signal.
    int Decode(int code)
    {
        const bool negative = (code >> (m_tables.bits - 1)) != 0;
        // Still a magnitude here: the transition test below compares it unsigned, before the sign
        // is applied.
        int dq = InverseQuantise(code);

        // A tone's end (the predictor's transition) resets the predictor.
        const int ylInteger = m_yl >> 15;
        const int ylFraction = (m_yl >> 10) & 0x1f;
        // Turns the slow logarithmic step size back into a linear one. In the reset state m_yl is
        // 34816, so the integer part is 1, the fraction 2 and the threshold 34 << 1 = 68; a
        // difference above 51 then counts as a transition if m_td is set.
        const int threshold = ylInteger > 9 ? 0x1f << 10 : (0x20 + ylFraction) << ylInteger;
        const bool transition = m_td && dq > ((3 * threshold) >> 2);

        if (negative)
            dq = -dq;
        const int reconstructed = static_cast<int16_t>(m_se + dq);

        const int pk0 = m_sez + dq != 0 ? Sign(m_sez + dq) : 0;
        const int dqSign = dq != 0 ? Sign(dq) : 0;
        if (transition)
        {
            m_a[0] = m_a[1] = 0;
            std::fill(std::begin(m_b), std::end(m_b), 0);
        }
        else
        {
            // Uses m_a[0] from before this update, so m_a[1] has to be adapted first.
            const int fa1 = std::clamp((-m_a[0] * m_pk[0] * pk0) >> 5, -256, 255);
            m_a[1] += 128 * pk0 * m_pk[1] + fa1 - (m_a[1] >> 7);
            m_a[1] = std::clamp(m_a[1], -12288, 12288);
            m_a[0] += 192 * pk0 * m_pk[0] - (m_a[0] >> 8);
            // The bound depends on the new m_a[1], which keeps the two-pole predictor stable: with
            // m_a[1] at 12288, m_a[0] is held within 3072 either way.
            m_a[0] = std::clamp(m_a[0], -(15360 - m_a[1]), 15360 - m_a[1]);
            // The signs are those of the six earlier differences, so the history may move only
            // after this loop. A zero difference leaves just the decay by 1/256.
            for (int i = 0; i < 6; ++i)
                m_b[i] += 128 * dqSign * (m_dq[i].negative ? -1 : 1) - (m_b[i] >> 8);
        }

        m_pk[1] = m_pk[0];
        m_pk[0] = pk0 != 0 ? pk0 : 1;
        m_sr[1] = m_sr[0];
        m_sr[0] = ToFloat(reconstructed);
        for (int i = 5; i > 0; --i)
            m_dq[i] = m_dq[i - 1];
        m_dq[0] = ToFloat(dq);
        // A zero difference keeps the code word's sign.
        m_dq[0].negative = negative;

        // Read by the speed control below and by the next call's transition test. After a
        // transition m_a[1] is 0, which clears it.
        m_td = m_a[1] < -11776;

        const int weight = m_tables.transition[code] << 4;
        // For a steady weight these averages settle near 32 and 128 times that weight, so m_dms <<
        // 2 and m_dml are comparable below.
        m_dms += weight + ((-m_dms) >> 5);
        m_dml += weight + ((-m_dml) >> 7);
        if (transition)
            m_ap = 256;
        else
        {
            m_ap += (-m_ap) >> 4;
            // While this holds, m_ap climbs towards 512 and adaptation is fast; otherwise it
            // decays towards 0.
            if (m_y <= 1535 || m_td || std::abs((m_dms << 2) - m_dml) >= (m_dml >> 3))
                m_ap += 0x20;
        }

        // The reset state with code word 7 at 32 kbit/s gives 544 + 1122 - 17 = 1649.
        m_yu = std::clamp(m_y + m_tables.scale[code] + ((-m_y) >> 5), 544, 5120);
        m_yl += m_yu + ((-m_yl) >> 6);
        const int al = m_ap >= 256 ? 64 : m_ap >> 2;
        // Blends the two step sizes: al = 64 gives exactly m_yu, al = 0 gives m_yl >> 6.
        m_y = (m_yl + (m_yu - (m_yl >> 6)) * al) >> 6;

        // Prepares the next call's estimate, so it needs the updated coefficients and histories.
        // Multiply returns twice the scaled product, hence the halving of both sums; m_sez covers
        // the six difference terms alone.
        m_se = 0;
        for (int i = 0; i < 6; ++i)
            m_se += Multiply(ToFloat(m_b[i] >> 2), m_dq[i]);
        m_sez = m_se >> 1;
        for (int i = 0; i < 2; ++i)
            m_se += Multiply(ToFloat(m_a[i] >> 2), m_sr[i]);
        m_se >>= 1;
        return reconstructed;
    }

    int Bits() const { return m_tables.bits; }

    int Encode(int sample)
    {
        const int code = Quantise(sample - m_se) & ((1 << m_tables.bits) - 1);
        // The result is dropped; the call is needed to adapt the state as the receiver's will.
        Decode(code);
        return code;
    }

private:
    int Quantise(int difference) const
    {
        const bool negative = difference < 0;
        const int magnitude = std::abs(difference);
        const int exponent = FloorLog2(magnitude);
        // A base-2 logarithm with 7 fraction bits, less the step size. In the reset state a
        // difference of 100 gives 768 + 72 - 136 = 704, above every 32 kbit/s level, so the code
        // word is 7.
        const int logMagnitude = (exponent << 7) + (((magnitude << 7) >> exponent) & 0x7f) - (m_y >> 2);
        int level = 0;
        while (m_tables.decision[level] != kOpen && m_tables.decision[level] < logMagnitude)
            ++level;
        // Encode masks off the high bits: level 3 at 4 bits becomes 12.
        if (negative)
            level = ~level;
        // Above 16 kbit/s the all-zero code word is not sent; the smallest level goes out as all
        // ones.
        if (m_tables.bits != 2 && level == 0)
            level = 0xff;
        return level;
    }

    int InverseQuantise(int code) const
    {
        // Undoes the logarithm for the magnitude. Code word 7 in the reset state at 32 kbit/s
        // gives 425 + 136 = 561, so exponent 4, mantissa 177 and a result of 22.
        const int dql = m_tables.reconstruction[code] + (m_y >> 2);
        if (dql < 0)
            return 0;
        const int exponent = (dql >> 7) & 0xf;
        const int mantissa = (1 << 7) + (dql & 0x7f);
        return (mantissa << exponent) >> 7;
    }

    const SmG726Tables& m_tables;
    // Both histories hold the newest value first.
    SmFloat m_sr[2];
    SmFloat m_dq[6];
    // In these coefficients and those below, 16384 stands for 1.0.
    int m_a[2] = {0, 0};
    int m_b[6] = {0, 0, 0, 0, 0, 0};
    int m_pk[2] = {1, 1};
    int m_ap = 0;
    int m_yu = 544;
    // Kept at 64 times the scale of m_yu: 34816 is 64 * 544.
    int m_yl = 34816;
    int m_dms = 0;
    int m_dml = 0;
    bool m_td = false;
    int m_se = 0;
    int m_sez = 0;
    int m_y = 544;
};

IppStatus ippsG726StateCreate(int bitRate, IppsG726State** state)
{
    if (state == nullptr)
        return ippStsNullPtrErr;
    *state = nullptr;
    // Also keeps the table index within 0 to 3. The caller's pointer is already null when a rate
    // is refused.
    if (bitRate % 8000 != 0 || bitRate < 16000 || bitRate > 40000)
        return ippStsBadArgErr;
    *state = new (std::nothrow) IppsG726State(kTables[bitRate / 8000 - 2]);
    return *state != nullptr ? ippStsNoErr : ippStsMemAllocErr;
}

void ippsG726StateFree(IppsG726State* state)
{
    delete state;
}

IppStatus ippsG726Decode_8u16s(IppsG726State* state, const Ipp8u* codes, Ipp16s* samples, int length)
{
    if (state == nullptr || codes == nullptr || samples == nullptr)
        return ippStsNullPtrErr;
    if (length < 1)
        return ippStsSizeErr;
    // Bits above the code word are ignored, which also keeps the table lookups in range.
    const int mask = (1 << state->Bits()) - 1;
    for (int i = 0; i < length; ++i)
        samples[i] = static_cast<Ipp16s>(state->Decode(codes[i] & mask));
    return ippStsNoErr;
}

IppStatus ippsG726Encode_16s8u(IppsG726State* state, const Ipp16s* samples, Ipp8u* codes, int length)
{
    if (state == nullptr || codes == nullptr || samples == nullptr)
        return ippStsNullPtrErr;
    if (length < 1)
        return ippStsSizeErr;
    // The state carries over between calls, so a stream may be split at any sample.
    for (int i = 0; i < length; ++i)
        codes[i] = static_cast<Ipp8u>(state->Encode(samples[i]));
    return ippStsNoErr;
}
