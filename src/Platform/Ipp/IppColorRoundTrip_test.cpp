/*
 * Checks that the single-pass conversion from planar 4:2:0 through BGRA back to planar gives byte
 * for byte what the two separate conversions give in sequence. The reference result comes first:
 * source planes to packed pixels, then those pixels to the expected planes. The one pass then runs
 * on the same source into its own targets, once with a packed buffer and once with null in its
 * place. One test varies size and content, one covers all sample values, and the last checks the
 * refusal of bad arguments.
 */
#include "Platform/Ipp/IppColorRoundTrip.h"
#include "Platform/Ipp/IppImageTestSupport.h"
#include "Platform/Ipp/IppiColorConversion.h"

#include <gtest/gtest.h>

#include <vector>

using namespace NmPlatform::NmIppTest;

namespace
{
struct SmPlanes
{
    SmTestImage planes[3];

    // Braced initialisers are evaluated left to right, so the planes draw from the generator in a
    // fixed order and a seed reproduces the same picture. The halved chroma size rounds down, so
    // width and height should be even.
    SmPlanes(std::mt19937& random, int width, int height)
        : planes{MakeImage(random, width, height, 1), MakeImage(random, width / 2, height / 2, 1),
                 MakeImage(random, width / 2, height / 2, 1)}
    {
    }
    const Ipp8u* src[3] = {};
    Ipp8u* dst[3] = {};
    int steps[3] = {};

    // Must run before the planes go to a conversion: until then the pointers are null and the
    // steps zero. Source and target pointers name the same memory, so one object can serve as
    // either.
    void Point()
    {
        for (int i = 0; i < 3; ++i)
        {
            src[i] = dst[i] = planes[i].Data();
            steps[i] = planes[i].step;
        }
    }
};

// The two conversions one after the other, against the one pass with and without the packed
// pixels: widths around the 32 pixels of a vector step, random bytes (saturating colours
// included) and the extremes of every sample.
TEST(IppColorRoundTrip, OnePassGivesWhatTheTwoConversionsGive)
{
    // With 32 pixels per step, 30 never reaches a step, 32 and 64 leave nothing over, and 34 and
    // 98 end with two pixels after one and three steps.
    const SmSize sizes[] = {{2, 2}, {30, 4}, {32, 2}, {34, 6}, {64, 2}, {98, 10}, {1920, 4}};
    for (const SmSize size : sizes)
        for (unsigned seed = 0; seed < 6; ++seed)
        {
            SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " seed " << seed);
            std::mt19937 random(seed);
            SmPlanes source(random, size.width, size.height);
            // Seeds 0 to 3 keep the generated bytes. Seeds 4 and 5 overwrite them with opposite
            // checkerboards: sample (0, 0) of each plane is 0 for seed 4 and 255 for seed 5.
            if (seed >= 4)
                // Alternating extremes: luma and chroma at 0 and 255 side by side.
                for (SmTestImage& plane : source.planes)
                    for (int y = 0; y < plane.height; ++y)
                        for (int x = 0; x < plane.width; ++x)
                            *plane.At(x, y) = ((x + y + seed) % 2 != 0) ? 255 : 0;
            source.Point();
            const IppiSize whole{size.width, size.height};
            SmTestImage packed = MakeImage(random, size.width, size.height, 4);
            SmPlanes expected(random, size.width, size.height);
            expected.Point();
            // The 255 becomes the fourth byte of each pixel, and the later comparison of packed
            // bytes therefore also requires it from the one pass.
            ASSERT_EQ(ippStsNoErr,
                      ippiYCbCr420ToBGR_8u_P3C4R(source.src, source.steps, packed.Data(), packed.step, whole, 255));
            ASSERT_EQ(ippStsNoErr,
                      ippiBGRToYCbCr420_8u_AC4P3R(packed.Data(), packed.step, expected.dst, expected.steps, whole));
            for (const bool writePacked : {true, false})
            {
                SCOPED_TRACE(writePacked ? "with packed pixels" : "without packed pixels");
                SmTestImage ours = MakeImage(random, size.width, size.height, 4);
                // New targets for each mode, so the planes written by the first run cannot make
                // the second one pass.
                SmPlanes planar(random, size.width, size.height);
                planar.Point();
                ASSERT_EQ(ippStsNoErr, NmPlatform::ConvertYCbCr420ThroughBgra(
                                           source.src, source.steps, writePacked ? ours.Data() : nullptr, ours.step,
                                           planar.dst, planar.steps, whole));
                for (int i = 0; i < 3; ++i)
                    EXPECT_EQ(expected.planes[i].bytes, planar.planes[i].bytes) << "plane " << i;
                if (writePacked)
                {
                    EXPECT_EQ(packed.bytes, ours.bytes);
                }
            }
        }
}

// Every chroma pair 64 times over, each time with four more of the 256 luma bytes in its block:
// every sample triple once, through the vector steps.
TEST(IppColorRoundTrip, EverySampleTripleGivesWhatTheTwoConversionsGive)
{
    // 2048 x 8192 is 2^24 pixels, one for each of the 256^3 triples. The 1024 x 4096 blocks are
    // 2^22, which is 64 times the 65536 chroma pairs.
    constexpr int width = 2048;
    constexpr int height = 8192;
    constexpr int chromaWidth = width / 2;
    std::vector<Ipp8u> planes[3] = {std::vector<Ipp8u>(size_t{width} * height),
                                    std::vector<Ipp8u>(size_t{chromaWidth} * height / 2),
                                    std::vector<Ipp8u>(size_t{chromaWidth} * height / 2)};
    for (int cy = 0; cy < height / 2; ++cy)
        for (int cx = 0; cx < chromaWidth; ++cx)
        {
            // The block number holds the triple: bits 0-7 are Cb, bits 8-15 Cr, and bits 16-21
            // choose the group of four luma values. Block 70000 (0x11170) gets Cb 112, Cr 17 and
            // luma 4 to 7; the last group, 63, ends at 4 * 63 + 3 = 255.
            const int block = cy * chromaWidth + cx;
            planes[1][static_cast<size_t>(block)] = static_cast<Ipp8u>(block);
            planes[2][static_cast<size_t>(block)] = static_cast<Ipp8u>(block >> 8);
            for (int i = 0; i < 4; ++i)
                planes[0][static_cast<size_t>((2 * cy + i / 2) * width + 2 * cx + i % 2)] =
                    static_cast<Ipp8u>(4 * (block >> 16) + i);
        }
    const Ipp8u* src[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
    const int steps[3] = {width, chromaWidth, chromaWidth};
    const IppiSize whole{width, height};
    std::vector<Ipp8u> packed(size_t{width} * height * 4);
    // Copies serve only to give the targets their size. The source planes must stay intact,
    // because the one pass reads them again below.
    std::vector<Ipp8u> expected[3] = {planes[0], planes[1], planes[2]};
    Ipp8u* expectedDst[3] = {expected[0].data(), expected[1].data(), expected[2].data()};
    ASSERT_EQ(ippStsNoErr, ippiYCbCr420ToBGR_8u_P3C4R(src, steps, packed.data(), width * 4, whole, 255));
    ASSERT_EQ(ippStsNoErr, ippiBGRToYCbCr420_8u_AC4P3R(packed.data(), width * 4, expectedDst, steps, whole));
    for (const bool writePacked : {true, false})
    {
        SCOPED_TRACE(writePacked ? "with packed pixels" : "without packed pixels");
        std::vector<Ipp8u> ours[3] = {planes[0], planes[1], planes[2]};
        Ipp8u* oursDst[3] = {ours[0].data(), ours[1].data(), ours[2].data()};
        std::vector<Ipp8u> oursPacked(packed.size());
        ASSERT_EQ(ippStsNoErr,
                  NmPlatform::ConvertYCbCr420ThroughBgra(src, steps, writePacked ? oursPacked.data() : nullptr,
                                                         width * 4, oursDst, steps, whole));
        if (writePacked)
        {
            // Comparing inside EXPECT_TRUE reports only that the 64 MB buffers differ, without
            // printing elements.
            EXPECT_TRUE(oursPacked == packed);
        }
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(ours[i] == expected[i]) << "plane " << i;
    }
}

TEST(IppColorRoundTrip, OddOrTooSmallRegionsAndMissingPlanesAreRefused)
{
    std::mt19937 random(1);
    SmPlanes planes(random, 8, 8);
    planes.Point();
    SmTestImage packed = MakeImage(random, 8, 8, 4);
    // The buffers are valid 8x8 images, so the size alone causes the refusal. An empty region is
    // an error here, not a successful no-op.
    const IppiSize refused[] = {{7, 8}, {8, 7}, {0, 2}, {2, 0}, {1, 1}};
    for (const IppiSize size : refused)
        EXPECT_EQ(ippStsSizeErr, NmPlatform::ConvertYCbCr420ThroughBgra(planes.src, planes.steps, packed.Data(),
                                                                        packed.step, planes.dst, planes.steps, size));
    // Only the Cb target is missing and the size is valid. Unlike the packed pointer, where null
    // selects a mode, a plane pointer is required.
    Ipp8u* missing[3] = {planes.dst[0], nullptr, planes.dst[2]};
    EXPECT_EQ(ippStsNullPtrErr, NmPlatform::ConvertYCbCr420ThroughBgra(planes.src, planes.steps, packed.Data(),
                                                                       packed.step, missing, planes.steps, {8, 8}));
}
} // namespace
