/*
 * Checks the sample primitives against expected values worked out by arithmetic: polyphase
 * resampling, channel interleaving, 24- and 32-bit conversion, scaling between 8 and 16 bits, and
 * the 16-bit memory helpers. The resampler tests share a wrapper that sizes, allocates and
 * initialises a filter state, then runs it over a signal. The start time goes in by reference and
 * comes back moved on, so a second run can continue where the first stopped. Signals start at
 * position 129 in most cases, which leaves the filter its history in front of the first output.
 */
#include "Platform/Ipp/IppFaults.h"
#include "Platform/Ipp/IppMemory.h"
#include "Platform/Ipp/IppiScale.h"
#include "Platform/Ipp/IppsResamplePolyphase.h"
#include "Platform/Ipp/IppsSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
// A filter state for the audio resampler's parameters (256 taps, roll-off 0.95, beta 9), freed
// with the primitives' allocator.
class CmResamplerState
{
public:
    // The order is fixed: the size query tells how many bytes to allocate, and the initialisation
    // then builds the filter in that block with the same rates and tap count. The checks are
    // EXPECT because gtest's ASSERT macros return from the function, which a constructor does not
    // allow.
    CmResamplerState(int inRate, int outRate)
    {
        int size = 0;
        EXPECT_EQ(ippStsNoErr, ippsResamplePolyphaseFixedGetSize_16s(inRate, outRate, 256, &size, ippAlgHintAccurate));
        m_state = reinterpret_cast<IppsResamplingPolyphaseFixed_16s*>(ippsMalloc_8u(size));
        EXPECT_EQ(ippStsNoErr,
                  ippsResamplePolyphaseFixedInit_16s(inRate, outRate, 256, 0.95f, 9.0f, m_state, ippAlgHintAccurate));
    }
    ~CmResamplerState() { ippsFree(m_state); }
    const IppsResamplingPolyphaseFixed_16s* Get() const { return m_state; }
    // The destructor frees m_state, so a copy would free the same block a second time.
    CmResamplerState(const CmResamplerState&) = delete;
    CmResamplerState& operator=(const CmResamplerState&) = delete;

    // Resamples `count` positions from `time` over `src` (which holds the history around them).
    std::vector<Ipp16s> Run(const std::vector<Ipp16s>& src, int count, double& time, float norm = 1.0f) const
    {
        // Eight outputs per input position is ample: the steepest upsampling in these tests, 8000
        // to 16000, gives two. The extra 8 keep the buffer from being empty when count is 0.
        std::vector<Ipp16s> out(static_cast<size_t>(count) * 8 + 8);
        int produced = -1;
        // The call moves `time` on to the first position it did not compute and reports the number
        // of samples written, to which the buffer is then cut.
        EXPECT_EQ(ippStsNoErr,
                  ippsResamplePolyphaseFixed_16s(src.data(), count, out.data(), norm, &time, &produced, m_state));
        out.resize(static_cast<size_t>(produced));
        return out;
    }

private:
    IppsResamplingPolyphaseFixed_16s* m_state = nullptr;
};

// One conversion to test. nearestPhase marks a ratio whose positions are rounded to a stored
// filter phase, which earns it a wider error limit in the tone test.
struct SmRates
{
    int in;
    int out;
    bool nearestPhase = false;
};

// Reduced ratios of 1, 2, 160 and 147 phases, and one of 8001 that takes the nearest of 1024.
const SmRates kRates[] = {{16000, 8000},  {8000, 16000}, {44100, 48000},
                          {48000, 44100}, {48000, 8000}, {8000, 8001, true}};

// Sample i is the sine at i / rate seconds, rounded to the nearest integer. The phase is zero at
// index 0, so the same formula with a fractional index gives the ideal value between samples. The
// amplitude has to stay within 16 bits; the callers use 10000.
std::vector<Ipp16s> Sine(int rate, double frequency, double amplitude, int count)
{
    std::vector<Ipp16s> samples(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        samples[static_cast<size_t>(i)] =
            static_cast<Ipp16s>(std::lround(amplitude * std::sin(2.0 * M_PI * frequency * i / rate)));
    return samples;
}
} // namespace

TEST(IppsResamplePolyphase, KeepsAConstantSignalExactlyAndScalesItByTheNormalisation)
{
    for (const SmRates& rates : kRates)
    {
        SCOPED_TRACE(std::to_string(rates.in) + " -> " + std::to_string(rates.out));
        CmResamplerState state(rates.in, rates.out);
        const std::vector<Ipp16s> src(2000, 12345);
        // The first run covers positions 129 up to 1129 and the second goes on from there to about
        // 1629, so 2000 input samples leave more than the 128 that half of the 256 taps reach
        // beyond the last position.
        double time = 129.0;
        for (Ipp16s value : state.Run(src, 1000, time))
            ASSERT_EQ(12345, value);
        for (Ipp16s value : state.Run(src, 500, time, 0.98f))
            ASSERT_EQ(12098, value); // 12098.1
        // The most negative sample shows that the sum of the taps neither wraps nor falls short at
        // the end of the 16-bit range.
        const std::vector<Ipp16s> lowest(2000, -32768);
        time = 129.0;
        for (Ipp16s value : state.Run(lowest, 1000, time))
            ASSERT_EQ(-32768, value);
    }
}

TEST(IppsResamplePolyphase, PassesTheBandBelowTheCutOffAndStopsTheBandAboveIt)
{
    for (const SmRates& rates : kRates)
    {
        SCOPED_TRACE(std::to_string(rates.in) + " -> " + std::to_string(rates.out));
        CmResamplerState state(rates.in, rates.out);
        // The lower of the two rates sets the usable band. For 48000 -> 8000 the tone is 800 Hz,
        // well below the output's Nyquist frequency of 4000 Hz.
        const int lower = std::min(rates.in, rates.out);
        // A tone at a tenth of the lower rate keeps its amplitude and phase at the output's
        // positions, and a tone between the lower and the higher Nyquist frequency vanishes, both
        // to what taps of 16 bits allow (about -64 dB of the tone's amplitude at worst; the
        // nearest of 1024 phases may also place a sample up to 1/2048 input samples off).
        const double frequency = lower / 10.0;
        const std::vector<Ipp16s> tone = Sine(rates.in, frequency, 10000.0, 3000);
        double time = 129.0;
        const std::vector<Ipp16s> out = state.Run(tone, 2000, time);
        ASSERT_FALSE(out.empty());
        const double step = static_cast<double>(rates.in) / rates.out;
        double largestError = 0.0;
        for (size_t k = 0; k < out.size(); ++k)
        {
            // Output k belongs at input position 129 + k * step; for 48000 -> 8000 the step is 6,
            // giving 129, 135, 141 and so on. Computing it from k avoids adding up rounding
            // errors.
            const double position = 129.0 + static_cast<double>(k) * step;
            const double expected = 10000.0 * std::sin(2.0 * M_PI * frequency * position / rates.in);
            largestError = std::max(largestError, std::abs(out[k] - expected));
        }
        // The tone's steepest slope is 10000 * 2 * pi / 10, about 6283 per input sample at 8000 ->
        // 8001. A position 1/2048 sample off therefore adds up to about 3.1, which the limit of 12
        // allows on top of the 8 for the exact phases.
        EXPECT_LE(largestError, rates.nearestPhase ? 12.0 : 8.0);

        // When the output rate is the higher one, there is no band between the two Nyquist
        // frequencies that the filter would have to remove.
        if (rates.in > rates.out)
        {
            // This frequency is halfway between the two Nyquist frequencies: for 48000 -> 8000 it
            // is (8000 + 48000) / 4 = 14000 Hz, between 4000 and 24000.
            const std::vector<Ipp16s> high = Sine(rates.in, (lower + rates.in) / 4.0, 10000.0, 3000);
            time = 129.0;
            for (Ipp16s value : state.Run(high, 2000, time))
                ASSERT_LE(std::abs(value), 6);
        }
    }
}

TEST(IppsResamplePolyphase, ComputesThePositionsOverTheCountOfWholeSamplesAndCarriesTheFraction)
{
    struct SmCase
    {
        SmRates rates;
        double time;
        int count;
        int produced;
        double next;
    };
    // Positions run from `time` up to, but not including, its whole part plus `count`. In the
    // first row the end is 129 + 871 = 1000, so steps of 2 give (999 - 129) / 2 + 1 = 436 outputs,
    // and the next position, 1001, already lies past the end. A count of 0 produces nothing and
    // leaves the time alone.
    const SmCase cases[] = {
        {{16000, 8000}, 129.0, 871, 436, 1001.0}, // 129, 131, ..., 999
        {{8000, 16000}, 129.0, 10, 20, 139.0},
        {{8000, 16000}, 129.5, 1, 1, 130.0}, // 129.5 only: 130 is the next input sample's
        {{44100, 48000}, 129.0, 147, 160, 276.0},
        {{48000, 44100}, 129.0 + 140.0 / 147.0, 1, 1, 131.0 + 6.0 / 147.0}, // one step is 160/147
        {{16000, 8000}, 129.0, 0, 0, 129.0},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.rates.in) + " -> " + std::to_string(c.rates.out) + " from " +
                     std::to_string(c.time));
        CmResamplerState state(c.rates.in, c.rates.out);
        const std::vector<Ipp16s> src(1400, 1);
        double time = c.time;
        EXPECT_EQ(static_cast<size_t>(c.produced), state.Run(src, c.count, time).size());
        // Run has changed `time` through its reference by now, so this check must follow the call.
        // The tolerance absorbs the rounding of fractional steps such as 160/147.
        EXPECT_NEAR(c.next, time, 1e-9);
    }
}

TEST(IppsResamplePolyphase, RefusesArgumentsItCannotServe)
{
    int size = 0;
    // Refused in turn are a rate of zero, two tap counts, a null size pointer and a ratio that is
    // too steep. The accepted call at the end comes last because its size is used for the block
    // below.
    EXPECT_EQ(ippStsSizeErr, ippsResamplePolyphaseFixedGetSize_16s(0, 8000, 256, &size, ippAlgHintAccurate));
    EXPECT_EQ(ippStsSizeErr, ippsResamplePolyphaseFixedGetSize_16s(8000, 8000, 255, &size, ippAlgHintAccurate));
    EXPECT_EQ(ippStsSizeErr, ippsResamplePolyphaseFixedGetSize_16s(8000, 8000, 2048, &size, ippAlgHintAccurate));
    EXPECT_EQ(ippStsNullPtrErr, ippsResamplePolyphaseFixedGetSize_16s(8000, 8000, 256, nullptr, ippAlgHintAccurate));
    // More than 128 input samples per output sample would outrun a history of 129.
    EXPECT_EQ(ippStsBadArgErr, ippsResamplePolyphaseFixedGetSize_16s(12900, 100, 256, &size, ippAlgHintAccurate));
    EXPECT_EQ(ippStsNoErr, ippsResamplePolyphaseFixedGetSize_16s(12800, 100, 256, &size, ippAlgHintAccurate));

    // The vector fills the block with zeros, and the three refused initialisations must not leave
    // it looking like a finished state, as the run below depends on that.
    std::vector<Ipp8u> block(static_cast<size_t>(size));
    auto* state = reinterpret_cast<IppsResamplingPolyphaseFixed_16s*>(block.data());
    // The roll-off is refused at 0 and at 1.5, and the beta when negative; the other arguments
    // stay valid so that the status can be put down to one value.
    EXPECT_EQ(ippStsBadArgErr, ippsResamplePolyphaseFixedInit_16s(12800, 100, 256, 0.0f, 9.0f, state, ippAlgHintNone));
    EXPECT_EQ(ippStsBadArgErr, ippsResamplePolyphaseFixedInit_16s(12800, 100, 256, 1.5f, 9.0f, state, ippAlgHintNone));
    EXPECT_EQ(ippStsBadArgErr,
              ippsResamplePolyphaseFixedInit_16s(12800, 100, 256, 0.95f, -1.0f, state, ippAlgHintNone));
    // A block that was never built is refused.
    std::vector<Ipp16s> samples(8);
    double start = 0.0;
    EXPECT_EQ(ippStsBadArgErr,
              ippsResamplePolyphaseFixed_16s(samples.data(), 1, samples.data(), 1.0f, &start, &size, state));

    CmResamplerState built(16000, 8000);
    std::vector<Ipp16s> src(600), dst(600);
    int produced = 0;
    // A position before the buffer, one that is not a number, and one above the largest 32-bit
    // integer, 2147483647. The state is a valid one here, so the refusal comes from the time.
    for (double time : {-1.0, std::numeric_limits<double>::quiet_NaN(), 3e9})
        EXPECT_EQ(ippStsBadArgErr,
                  ippsResamplePolyphaseFixed_16s(src.data(), 1, dst.data(), 1.0f, &time, &produced, built.Get()));
    double time = 129.0;
    EXPECT_EQ(ippStsSizeErr,
              ippsResamplePolyphaseFixed_16s(src.data(), -1, dst.data(), 1.0f, &time, &produced, built.Get()));
}

TEST(IppsSamples, SplitsAndJoinsInterleavedChannels)
{
    // Three channels of four samples: sample i of channel c sits at index 3 * i + c, so 200 is at
    // 3 * 1 + 2 = 5.
    const std::vector<Ipp16s> interleaved = {1, -1, 100, 2, -2, 200, 3, -3, 300, 4, -4, 400};
    std::vector<std::vector<Ipp16s>> channels(3, std::vector<Ipp16s>(4));
    Ipp16s* outs[] = {channels[0].data(), channels[1].data(), channels[2].data()};
    ASSERT_EQ(ippStsNoErr, ippsDeinterleave_16s(interleaved.data(), 3, 4, outs));
    EXPECT_EQ((std::vector<Ipp16s>{1, 2, 3, 4}), channels[0]);
    EXPECT_EQ((std::vector<Ipp16s>{-1, -2, -3, -4}), channels[1]);
    EXPECT_EQ((std::vector<Ipp16s>{100, 200, 300, 400}), channels[2]);

    std::vector<Ipp16s> joined(12);
    const Ipp16s* ins[] = {channels[0].data(), channels[1].data(), channels[2].data()};
    ASSERT_EQ(ippStsNoErr, ippsInterleave_16s(ins, 3, 4, joined.data()));
    EXPECT_EQ(interleaved, joined);

    // A null entry inside the channel array is refused just like a null array would be, even
    // though the first channel is usable.
    Ipp16s* withNull[] = {channels[0].data(), nullptr};
    EXPECT_EQ(ippStsNullPtrErr, ippsDeinterleave_16s(interleaved.data(), 2, 4, withNull));
    EXPECT_EQ(ippStsSizeErr, ippsInterleave_16s(ins, 0, 4, joined.data()));
    EXPECT_EQ(ippStsSizeErr, ippsInterleave_16s(ins, 3, 0, joined.data()));
}

TEST(IppsSamples, WidensPackedSamplesAndNarrowsThemRoundedAndSaturated)
{
    // Each sample is three bytes, lowest first, with the sign in the top bit of the third: ff ff
    // 7f is 0x7fffff, and 00 00 80 extends to -8388608.
    const Ipp8u packed[] = {0xff, 0xff, 0x7f, 0x00, 0x00, 0x80, 0xff, 0xff, 0xff, 0x34, 0x12, 0x00};
    Ipp32s wide[4] = {};
    ASSERT_EQ(ippStsNoErr, ippsConvert_24s32s(packed, wide, 4));
    EXPECT_EQ(8388607, wide[0]);
    EXPECT_EQ(-8388608, wide[1]);
    EXPECT_EQ(-1, wide[2]);
    EXPECT_EQ(0x1234, wide[3]);

    struct SmCase
    {
        Ipp32s in;
        int scaleFactor;
        Ipp16s out;
    };
    // A positive factor divides by a power of two, with halves going towards positive infinity:
    // 384 / 256 = 1.5 gives 2, while -384 / 256 = -1.5 gives -1. A negative factor multiplies, so
    // -3 with -2 gives -12, and 20000 with -1 gives 40000, which saturates. Factors beyond the
    // width of the input must give 0.
    const SmCase cases[] = {
        {8388607, 8, 32767},   {-8388608, 8, -32768},
        {128, 8, 1},           {-128, 8, 0},
        {383, 8, 1},           {384, 8, 2},
        {-384, 8, -1},         {-385, 8, -2},
        {INT32_MAX, 0, 32767}, {INT32_MIN, 0, -32768},
        {-3, -2, -12},         {20000, -1, 32767},
        {INT32_MIN, 40, 0},    {5, 60, 0},
    };
    for (const SmCase& c : cases)
    {
        Ipp16s out = 0;
        ASSERT_EQ(ippStsNoErr, ippsConvert_32s16s_Sfs(&c.in, &out, 1, c.scaleFactor));
        EXPECT_EQ(c.out, out) << c.in << " >> " << c.scaleFactor;
    }
    EXPECT_EQ(ippStsNullPtrErr, ippsConvert_24s32s(nullptr, wide, 1));
    Ipp16s narrow = 0;
    EXPECT_EQ(ippStsSizeErr, ippsConvert_32s16s_Sfs(wide, &narrow, 0, 8));
}

TEST(IppiScale, MapsTheWholeRangesOntoEachOther)
{
    // Every 8-bit value survives the way to 16 bits and back.
    std::vector<Ipp8u> bytes(256);
    for (int v = 0; v < 256; ++v)
        bytes[static_cast<size_t>(v)] = static_cast<Ipp8u>(v);
    std::vector<Ipp16s> wide(256);
    // Steps are counted in bytes, hence 512 for 256 samples of 16 bits. The mapping is v * 257 -
    // 32768, so 128 becomes 32896 - 32768 = 128 and 255 becomes exactly 32767.
    ASSERT_EQ(ippStsNoErr, ippiScale_8u16s_C1R(bytes.data(), 256, wide.data(), 512, {256, 1}));
    EXPECT_EQ(-32768, wide[0]);
    EXPECT_EQ(128, wide[128]);
    EXPECT_EQ(32767, wide[255]);
    std::vector<Ipp8u> back(256);
    ASSERT_EQ(ippStsNoErr, ippiScale_16s8u_C1R(wide.data(), 512, back.data(), 256, {256, 1}, ippAlgHintAccurate));
    EXPECT_EQ(bytes, back);

    // Nearest value: 0 is 128.0, -129 is 127.0, 32767 is 255.
    const Ipp16s samples[] = {-32768, -129, 0, 128, 32767, -32640, -32639};
    // The way back is (sample + 32768) / 257 to the nearest integer: 0 gives 32768 / 257, about
    // 127.502, and so 128.
    const Ipp8u expected[] = {0, 127, 128, 128, 255, 0, 1}; // the last two are 128/257 and 129/257 above 0
    Ipp8u out[7] = {};
    ASSERT_EQ(ippStsNoErr, ippiScale_16s8u_C1R(samples, 14, out, 7, {7, 1}, ippAlgHintAccurate));
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(expected[i], out[i]) << samples[i];

    // Rows follow their steps; the padding is not touched.
    const Ipp8u rows[] = {0, 255, 9, 255, 0, 9};
    Ipp16s wideRows[6] = {7, 7, 7, 7, 7, 7};
    ASSERT_EQ(ippStsNoErr, ippiScale_8u16s_C1R(rows, 3, wideRows, 6, {2, 2}));
    EXPECT_EQ((std::vector<Ipp16s>{-32768, 32767, 7, 32767, -32768, 7}), std::vector<Ipp16s>(wideRows, wideRows + 6));
    // Two 16-bit samples take 4 bytes, so a destination step of 3 cannot hold a row.
    EXPECT_EQ(ippStsStepErr, ippiScale_8u16s_C1R(rows, 3, wideRows, 3, {2, 2}));
}

TEST(IppsMemory16s, AllocatesAlignedArraysThatFailWithTheSeam)
{
    NmPlatform::CmIppFaultScope faults;
    Ipp16s* block = ippsMalloc_16s(100);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 64);
    // Clearing the block first gives the element after the copied range a known value; the
    // comparison below ends with that 0.
    EXPECT_EQ(ippStsNoErr, ippsZero_16s(block, 100));
    for (int i = 0; i < 10; ++i)
        block[i] = static_cast<Ipp16s>(i + 1);
    // Overlapping copy forwards.
    EXPECT_EQ(ippStsNoErr, ippsCopy_16s(block, block + 2, 10));
    // A plain ascending copy would read elements it had already overwritten and repeat 1, 2 all
    // the way; the expected result keeps the source values as they were before the call.
    EXPECT_EQ((std::vector<Ipp16s>{1, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}), std::vector<Ipp16s>(block, block + 13));
    ippsFree(block);

    // One failure is armed, and the next allocation takes it. The requests for 0 and for the
    // largest int are refused on their own account, and the final request for one sample must
    // succeed again.
    NmPlatform::CmIppFaults::InjectAllocationFailures(1);
    EXPECT_EQ(nullptr, ippsMalloc_16s(100));
    EXPECT_EQ(nullptr, ippsMalloc_16s(0));
    EXPECT_EQ(nullptr, ippsMalloc_16s(std::numeric_limits<int>::max()));
    Ipp16s* again = ippsMalloc_16s(1);
    EXPECT_NE(nullptr, again);
    ippsFree(again);
    EXPECT_EQ(ippStsSizeErr, ippsZero_16s(block, 0));
}
