/*
 * Compares the coder with ffmpeg as the reference at all four rates, bit for bit in both
 * directions, and checks which arguments are refused. The helpers turn ffmpeg's packed code words
 * and raw bytes into the one-code-per-byte and 16-bit arrays that the functions under test use.
 */
#include "Platform/Ipp/IppsG726.h"

#include "TestSupport/FfmpegBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;
using NmTestSupport::FfmpegBytes;

// The state is an incomplete type here, so the smart pointer must release it through the library's
// own function.
struct SmStateFree
{
    void operator()(IppsG726State* state) const { ippsG726StateFree(state); }
};
using StatePtr = std::unique_ptr<IppsG726State, SmStateFree>;

// A failed expectation does not stop the test; the caller then holds a null state, which the coder
// functions answer with ippStsNullPtrErr.
StatePtr Create(int bitRate)
{
    IppsG726State* state = nullptr;
    EXPECT_EQ(ippStsNoErr, ippsG726StateCreate(bitRate, &state));
    return StatePtr(state);
}

// The `bits`-bit code words of a most-significant-bit-first stream.
Bytes Unpack(const Bytes& stream, int bits)
{
    Bytes codes;
    // Code words may straddle bytes, and leftover bits too few for a whole one are dropped: 0xB4
    // at 3 bits gives 5, 5 and discards the last two bits.
    for (size_t bit = 0; bit + bits <= 8 * stream.size(); bit += bits)
    {
        int code = 0;
        for (int k = 0; k < bits; ++k)
            code = code << 1 | ((stream[(bit + k) / 8] >> (7 - (bit + k) % 8)) & 1);
        codes.push_back(static_cast<uint8_t>(code));
    }
    return codes;
}

std::vector<int16_t> Samples(const Bytes& bytes)
{
    std::vector<int16_t> samples(bytes.size() / 2);
    // Bytes are little-endian; an odd last byte is ignored.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return samples;
}

TEST(IppsG726, EncodesAndDecodesAsFfmpegAtEveryRate)
{
    // A tone with noise, its two lowest bits clear so that 14-bit samples are exact.
    Bytes input = FfmpegBytes({}, "-f lavfi -i sine=frequency=450:sample_rate=8000 -f lavfi -i anoisesrc=a=0.05:r=8000",
                              "-filter_complex amix=inputs=2 -t 1 -ac 1 -f s16le");
    // One second at 8000 samples of two bytes.
    ASSERT_EQ(16000u, input.size());
    // The even offsets are the low bytes of the little-endian samples.
    for (size_t i = 0; i < input.size(); i += 2)
        input[i] &= 0xfc;
    std::vector<Ipp16s> linear = Samples(input);
    for (Ipp16s& sample : linear)
        sample = static_cast<Ipp16s>(sample >> 2);
    for (int bits = 2; bits <= 5; ++bits)
    {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        const std::string codeSize = " -code_size " + std::to_string(bits);
        const Bytes stream = FfmpegBytes(input, "-f s16le -ar 8000 -ac 1", "-acodec g726" + codeSize + " -f g726");
        const Bytes expectedCodes = Unpack(stream, bits);
        // 8000 code words fill whole bytes at every width, so no padding adds an extra one.
        ASSERT_EQ(linear.size(), expectedCodes.size());
        Bytes codes(linear.size());
        // The temporary state lives until the whole statement ends, so it outlasts the call. A new
        // one for each direction starts from reset.
        ASSERT_EQ(ippStsNoErr, ippsG726Encode_16s8u(Create(8000 * bits).get(), linear.data(), codes.data(),
                                                    static_cast<int>(linear.size())));
        EXPECT_EQ(expectedCodes, codes);

        const std::vector<int16_t> expected =
            Samples(FfmpegBytes(stream, "-f g726 -sample_rate 8000" + codeSize, "-f s16le"));
        std::vector<Ipp16s> decoded(codes.size());
        // Decodes ffmpeg's code words rather than our own, so an encoder mismatch cannot disturb
        // this check.
        ASSERT_EQ(ippStsNoErr, ippsG726Decode_8u16s(Create(8000 * bits).get(), expectedCodes.data(), decoded.data(),
                                                    static_cast<int>(codes.size())));
        // Back to the 16-bit scale of ffmpeg's output.
        for (Ipp16s& sample : decoded)
            sample = static_cast<Ipp16s>(sample * 4);
        EXPECT_EQ(expected, decoded);
    }
}

TEST(IppsG726, RefusesOtherRatesNullPointersAndEmptyLengths)
{
    // 8000 and 48000 are multiples of 8000 outside the range; 20000 lies inside it but is no
    // multiple.
    for (const int rate : {0, 8000, 20000, 48000})
    {
        IppsG726State* state = nullptr;
        EXPECT_EQ(ippStsBadArgErr, ippsG726StateCreate(rate, &state)) << rate;
        EXPECT_EQ(nullptr, state);
    }
    EXPECT_EQ(ippStsNullPtrErr, ippsG726StateCreate(32000, nullptr));
    const StatePtr state = Create(32000);
    Ipp8u code = 0;
    Ipp16s sample = 0;
    // In the calls below one argument is wrong at a time, so the expected status comes from that
    // check alone.
    EXPECT_EQ(ippStsNullPtrErr, ippsG726Decode_8u16s(nullptr, &code, &sample, 1));
    EXPECT_EQ(ippStsNullPtrErr, ippsG726Encode_16s8u(state.get(), nullptr, &code, 1));
    EXPECT_EQ(ippStsSizeErr, ippsG726Decode_8u16s(state.get(), &code, &sample, 0));
    EXPECT_EQ(ippStsSizeErr, ippsG726Encode_16s8u(state.get(), &sample, &code, 0));
}
} // namespace
