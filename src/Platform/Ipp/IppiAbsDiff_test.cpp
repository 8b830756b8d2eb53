/*
 * Compares the absolute difference with std::abs on random images over a table of sizes, then
 * checks the statuses for refused arguments. The first result, once verified, becomes the
 * reference for the run in place.
 */
#include "Platform/Ipp/IppImageTestSupport.h"
#include "Platform/Ipp/IppiAbsDiff.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace NmPlatform::NmIppTest;

TEST(IppiAbsDiff, GivesTheDistanceOfEveryPixelPairAndNothingOutsideTheRegion)
{
    for (const SmSize& s : kTestSizes)
    {
        SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height);
        // The seed depends on the size alone, so a failing size gets the same random sequence on
        // every run.
        std::mt19937 random(static_cast<unsigned>(s.width * 1000 + s.height));
        const SmTestImage a = MakeImage(random, s.width, s.height, 1, 2);
        const SmTestImage b = MakeImage(random, s.width, s.height, 1, 5);
        SmTestImage d = MakeImage(random, s.width, s.height, 1, 3);
        ASSERT_EQ(ippStsNoErr, ippiAbsDiff_8u_C1R(a.Data(), a.step, b.Data(), b.step, d.Data(), d.step, d.Size()));
        // Bytes widen to int before the subtraction, so std::abs sees a signed distance, such as
        // -240 for 10 and 250.
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                ASSERT_EQ(std::abs(*a.At(x, y) - *b.At(x, y)), *d.At(x, y)) << x << "," << y;
        EXPECT_TRUE(d.PaddingIntact());

        // In place over the first source, and with both operands swapped: the same distances.
        SmTestImage inPlace = b;
        ASSERT_EQ(ippStsNoErr, ippiAbsDiff_8u_C1R(inPlace.Data(), inPlace.step, a.Data(), a.step, inPlace.Data(),
                                                  inPlace.step, inPlace.Size()));
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                ASSERT_EQ(*d.At(x, y), *inPlace.At(x, y));
    }
}

TEST(IppiAbsDiff, RefusesMissingBuffersAndEmptyRegions)
{
    // One pixel is enough, since each call returns before reading a row.
    Ipp8u pixel = 0;
    EXPECT_EQ(ippStsNullPtrErr, ippiAbsDiff_8u_C1R(nullptr, 1, &pixel, 1, &pixel, 1, IppiSize{1, 1}));
    EXPECT_EQ(ippStsNullPtrErr, ippiAbsDiff_8u_C1R(&pixel, 1, &pixel, 1, nullptr, 1, IppiSize{1, 1}));
    // The pointers are valid here because a null one would be reported ahead of the size.
    EXPECT_EQ(ippStsSizeErr, ippiAbsDiff_8u_C1R(&pixel, 1, &pixel, 1, &pixel, 1, IppiSize{0, 1}));
    EXPECT_EQ(ippStsSizeErr, ippiAbsDiff_8u_C1R(&pixel, 1, &pixel, 1, &pixel, 1, IppiSize{1, -1}));
}
