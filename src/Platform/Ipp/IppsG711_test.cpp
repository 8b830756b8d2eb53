/*
 * Compares both companding laws with FFmpeg over their whole input ranges: all 256 codes for
 * expansion and all 65536 sample values for compression. A table of function pointers lets each
 * test run the same checks for either law, and a last test covers refused arguments.
 */
#include "Platform/Ipp/IppsG711.h"

#include "TestSupport/FfmpegBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;
using NmTestSupport::FfmpegBytes;

// The name is used in the FFmpeg arguments, both as a format and after "pcm_" as an encoder, so it
// must keep FFmpeg's spelling.
struct SmLaw
{
    const char* name;
    IppStatus (*expand)(const Ipp8u*, Ipp16s*, int);
    IppStatus (*compress)(const Ipp16s*, Ipp8u*, int);
};

const SmLaw kLaws[] = {{"mulaw", ippsMuLawToLin_8u16s, ippsLinToMuLaw_16s8u},
                       {"alaw", ippsALawToLin_8u16s, ippsLinToALaw_16s8u}};

TEST(IppsG711, EveryCodeExpandsAsFfmpegDecodesIt)
{
    Bytes codes(256);
    for (int i = 0; i < 256; ++i)
        codes[i] = static_cast<uint8_t>(i);
    for (const SmLaw& law : kLaws)
    {
        SCOPED_TRACE(law.name);
        const Bytes expected = FfmpegBytes(codes, std::string("-f ") + law.name + " -ar 8000 -ac 1", "-f s16le");
        // Two bytes per code. This has to be an ASSERT, since the loop below indexes up to byte
        // 511.
        ASSERT_EQ(512u, expected.size());
        std::vector<Ipp16s> samples(256);
        ASSERT_EQ(ippStsNoErr, law.expand(codes.data(), samples.data(), 256));
        // The bytes come low first: 0x84 and 0x82 join to 0x8284, which the cast to 16 bits turns
        // into -32124.
        for (int i = 0; i < 256; ++i)
            EXPECT_EQ(static_cast<int16_t>(expected[2 * i] | expected[2 * i + 1] << 8), samples[i]) << "code " << i;
    }
}

TEST(IppsG711, EverySampleValueCompressesAsFfmpegEncodesIt)
{
    std::vector<Ipp16s> samples(65536);
    Bytes input(2 * samples.size());
    for (int i = 0; i < 65536; ++i)
    {
        samples[i] = static_cast<Ipp16s>(i - 32768);
        // The bytes are written out one by one, low first, so that the input is s16le whatever the
        // byte order of the host.
        input[2 * i] = static_cast<uint8_t>(samples[i] & 0xff);
        input[2 * i + 1] = static_cast<uint8_t>((samples[i] >> 8) & 0xff);
    }
    for (const SmLaw& law : kLaws)
    {
        SCOPED_TRACE(law.name);
        const Bytes expected =
            FfmpegBytes(input, "-f s16le -ar 8000 -ac 1", std::string("-acodec pcm_") + law.name + " -f " + law.name);
        ASSERT_EQ(samples.size(), expected.size());
        Bytes codes(samples.size());
        ASSERT_EQ(ippStsNoErr, law.compress(samples.data(), codes.data(), 65536));
        // Counts every mismatch but prints just the first five, so that a wrong table does not
        // flood the log with thousands of lines; the final check reports the total.
        size_t differing = 0;
        for (size_t i = 0; i < codes.size(); ++i)
            if (codes[i] != expected[i] && differing++ < 5)
                ADD_FAILURE() << "sample " << samples[i] << ": " << int(codes[i]) << " for " << int(expected[i]);
        EXPECT_EQ(0u, differing);
    }
}

TEST(IppsG711, RefusesNullPointersAndEmptyLengths)
{
    Ipp8u code = 0;
    Ipp16s sample = 0;
    // Each call has one thing wrong, either a null pointer with a valid length or a length of 0
    // with valid pointers, so the status shows which check answered.
    for (const SmLaw& law : kLaws)
    {
        EXPECT_EQ(ippStsNullPtrErr, law.expand(nullptr, &sample, 1));
        EXPECT_EQ(ippStsNullPtrErr, law.compress(&sample, nullptr, 1));
        EXPECT_EQ(ippStsSizeErr, law.expand(&code, &sample, 0));
        EXPECT_EQ(ippStsSizeErr, law.compress(&sample, &code, 0));
    }
}
} // namespace
