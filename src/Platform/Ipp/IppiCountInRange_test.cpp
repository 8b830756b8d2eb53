/*
 * Checks ippiCountInRange_8u_C1R against a plain per-pixel count over random images of several
 * sizes, then the status it returns for each kind of refused argument.
 */
#include "Platform/Ipp/IppImageTestSupport.h"
#include "Platform/Ipp/IppiCountInRange.h"

#include <gtest/gtest.h>

using namespace NmPlatform::NmIppTest;

TEST(IppiCountInRange, CountsThePixelsWithinBothBoundsOfTheRegionOnly)
{
    // Covers the full range, ranges open at one end, and single values, where lower equals upper
    // and only an exact match counts.
    const std::pair<Ipp8u, Ipp8u> bounds[] = {{0, 255}, {26, 255}, {0, 0}, {100, 100}, {255, 255}, {10, 200}};
    for (const SmSize& s : kTestSizes)
    {
        SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height);
        std::mt19937 random(static_cast<unsigned>(s.width * 77 + s.height));
        const SmTestImage image = MakeImage(random, s.width, s.height, 1, 4);
        for (const auto& [lower, upper] : bounds)
        {
            // Counted with two direct comparisons, so the reference shares nothing with the
            // wrapping subtraction in the code under test.
            int expected = 0;
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x)
                    expected += *image.At(x, y) >= lower && *image.At(x, y) <= upper;
            // No count can be -1, so a call that leaves the output unwritten fails the comparison.
            int counted = -1;
            ASSERT_EQ(ippStsNoErr,
                      ippiCountInRange_8u_C1R(image.Data(), image.step, image.Size(), &counted, lower, upper));
            EXPECT_EQ(expected, counted) << int{lower} << ".." << int{upper};
        }
    }
}

TEST(IppiCountInRange, RefusesMissingBuffersEmptyRegionsAndReversedBounds)
{
    Ipp8u pixel = 0;
    int counts = 0;
    EXPECT_EQ(ippStsNullPtrErr, ippiCountInRange_8u_C1R(nullptr, 1, IppiSize{1, 1}, &counts, 0, 1));
    EXPECT_EQ(ippStsNullPtrErr, ippiCountInRange_8u_C1R(&pixel, 1, IppiSize{1, 1}, nullptr, 0, 1));
    EXPECT_EQ(ippStsSizeErr, ippiCountInRange_8u_C1R(&pixel, 1, IppiSize{0, 1}, &counts, 0, 1));
    // Everything but the order of the bounds is valid here, so the status can only come from that
    // check.
    EXPECT_EQ(ippStsRangeErr, ippiCountInRange_8u_C1R(&pixel, 1, IppiSize{1, 1}, &counts, 2, 1));
}
