/*
 * Compares the deinterlacing filter with a per-sample reference over several sizes and thresholds,
 * then checks refused arguments and injected failures. The second test depends on its order of
 * calls, because an injected status is used up by the call that reports it.
 */
#include "Platform/Ipp/IppFaults.h"
#include "Platform/Ipp/IppImageTestSupport.h"
#include "Platform/Ipp/IppiDeinterlace.h"

#include <gtest/gtest.h>

using namespace NmPlatform::NmIppTest;

TEST(IppiDeinterlace, BottomFieldSamplesFarFromTheirNeighboursTakeTheMean)
{
    // Threshold 0 replaces every odd-row sample that differs from the mean, 255 keeps them all
    // since two bytes cannot differ by more, and 12 gives a mixture.
    for (const SmSize& s : kTestSizes)
        for (const Ipp16u threshold : {0, 12, 255})
        {
            SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height << " threshold " << threshold);
            std::mt19937 random(static_cast<unsigned>(s.width * 31 + s.height));
            const SmTestImage src = MakeImage(random, s.width, s.height, 1);
            // Random content rather than zeros, so a sample the filter fails to write is likely to
            // show up as a mismatch.
            SmTestImage dst = MakeImage(random, s.width, s.height, 1);
            ASSERT_EQ(ippStsNoErr, ippiDeinterlaceFilterCAVT_8u_C1R(src.Data(), src.step, dst.Data(), dst.step,
                                                                    threshold, src.Size()));
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x)
                {
                    int expected = src.At(x, y)[0];
                    if (y % 2 == 1)
                    {
                        const int above = src.At(x, y - 1)[0];
                        // Mirrors the filter's edge case: with an even height the last row has no
                        // lower neighbour and uses the upper one alone.
                        const int below = y + 1 < s.height ? src.At(x, y + 1)[0] : above;
                        const int mean = (above + below + 1) / 2;
                        if (std::abs(expected - mean) > threshold)
                            expected = mean;
                    }
                    ASSERT_EQ(expected, dst.At(x, y)[0]) << x << "," << y;
                }
            EXPECT_TRUE(dst.PaddingIntact());
        }
}

TEST(IppiDeinterlace, ArgumentsAndInjectedStatusesAreReported)
{
    NmPlatform::CmIppFaultScope faults;
    Ipp8u src[4] = {1, 2, 3, 4};
    Ipp8u dst[4] = {};
    EXPECT_EQ(ippStsNullPtrErr, ippiDeinterlaceFilterCAVT_8u_C1R(nullptr, 2, dst, 2, 0, IppiSize{2, 2}));
    EXPECT_EQ(ippStsSizeErr, ippiDeinterlaceFilterCAVT_8u_C1R(src, 2, dst, 2, 0, IppiSize{2, 0}));
    // One failure is queued: the next valid call reports it and the one after succeeds.
    NmPlatform::CmIppFaults::InjectDeinterlaceStatus(ippStsErr, 1);
    EXPECT_EQ(ippStsErr, ippiDeinterlaceFilterCAVT_8u_C1R(src, 2, dst, 2, 0, IppiSize{2, 2}));
    // The injected status returns before any row is copied, so the destination still holds its
    // initial zero.
    EXPECT_EQ(0, dst[0]);
    EXPECT_EQ(ippStsNoErr, ippiDeinterlaceFilterCAVT_8u_C1R(src, 2, dst, 2, 0, IppiSize{2, 2}));
    // Row 0 is copied unchanged, so its first byte is src[0].
    EXPECT_EQ(1, dst[0]);
}
