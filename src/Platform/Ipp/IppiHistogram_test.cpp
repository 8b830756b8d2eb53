/*
 * Checks the even histogram by recounting pixels the slow way. The levels the primitive reports
 * are verified first, against a literal list or the plain sequence 0 to 256, and then serve as bin
 * borders for a direct count over the same random image. A second test covers the refused
 * arguments.
 */
#include "Platform/Ipp/IppImageTestSupport.h"
#include "Platform/Ipp/IppiHistogram.h"

#include <gtest/gtest.h>

#include <vector>

using namespace NmPlatform::NmIppTest;

// Each row: levels, lower and upper level, and the levels the primitive must report.
TEST(IppiHistogramEven, CountsEveryPixelInTheBinOfItsLevels)
{
    const struct
    {
        int levels;
        Ipp32s lower;
        Ipp32s upper;
        std::vector<Ipp32s> expectedLevels; // checked when given
    } cases[] = {
        {257, 0, 256, {}}, // one bin per pixel value
        {5, 0, 256, {0, 64, 128, 192, 256}},
        {4, 0, 10, {0, 3, 6, 10}},      // uneven steps: the levels round down
        {3, -10, 100, {-10, 45, 100}},  // pixels from 100 up fall into no bin
        {3, 300, 400, {300, 350, 400}}, // above every pixel value: all bins empty
        {2, 7, 7, {7, 7}},              // one empty bin
    };
    for (const SmSize& s : kTestSizes)
    {
        std::mt19937 random(static_cast<unsigned>(s.width * 31 + s.height));
        const SmTestImage image = MakeImage(random, s.width, s.height, 1);
        for (const auto& c : cases)
        {
            SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height << " levels " << c.levels << " from "
                                              << c.lower << " to " << c.upper);
            // Both arrays start at -1, a value no correct count can have, so a bin the primitive
            // skips shows up even when no pixel falls into it.
            std::vector<Ipp32s> hist(static_cast<size_t>(c.levels - 1), -1);
            std::vector<Ipp32s> levels(static_cast<size_t>(c.levels), -1);
            ASSERT_EQ(ippStsNoErr, ippiHistogramEven_8u_C1R(image.Data(), image.step, image.Size(), hist.data(),
                                                            levels.data(), c.levels, c.lower, c.upper));
            // An empty list stands for the first case, where 257 levels over 0 to 256 make level k
            // equal to k.
            if (!c.expectedLevels.empty())
                EXPECT_EQ(c.expectedLevels, levels);
            else
                for (int k = 0; k < c.levels; ++k)
                    ASSERT_EQ(k, levels[static_cast<size_t>(k)]);
            // Tests each pixel against every half-open bin, lower level included and upper
            // excluded. In the 7 to 7 case no value satisfies both conditions, so the single bin
            // stays 0.
            std::vector<Ipp32s> expected(hist.size(), 0);
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x)
                    for (size_t k = 0; k + 1 < levels.size(); ++k)
                        if (levels[k] <= *image.At(x, y) && *image.At(x, y) < levels[k + 1])
                            ++expected[k];
            EXPECT_EQ(expected, hist);
        }
    }
}

// Each call has one fault and is otherwise valid, so the status can only come from the check under
// test. The bounds 10 and 9 are the smallest possible reversal, and one level would leave no bin
// at all.
TEST(IppiHistogramEven, RefusesTooFewLevelsReversedBoundsAndMissingBuffers)
{
    Ipp8u pixel = 0;
    Ipp32s hist[4] = {};
    Ipp32s levels[4] = {};
    const IppiSize one{1, 1};
    EXPECT_EQ(ippStsHistoNofLevelsErr, ippiHistogramEven_8u_C1R(&pixel, 1, one, hist, levels, 1, 0, 256));
    EXPECT_EQ(ippStsRangeErr, ippiHistogramEven_8u_C1R(&pixel, 1, one, hist, levels, 3, 10, 9));
    EXPECT_EQ(ippStsNullPtrErr, ippiHistogramEven_8u_C1R(&pixel, 1, one, nullptr, levels, 3, 0, 256));
    EXPECT_EQ(ippStsNullPtrErr, ippiHistogramEven_8u_C1R(&pixel, 1, one, hist, nullptr, 3, 0, 256));
    EXPECT_EQ(ippStsSizeErr, ippiHistogramEven_8u_C1R(&pixel, 1, IppiSize{1, 0}, hist, levels, 3, 0, 256));
}
