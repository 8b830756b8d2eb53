#include "Platform/Ipp/IppImageTestSupport.h"
#include "Platform/Ipp/IppiResize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace NmPlatform::NmIppTest;

// Reductions by whole numbers, by ratios of small numbers, and of large pictures whose sides have
// no common divisor, which keep the sums and divisors large: in the 32-bit sums and in the 64-bit
// ones a picture of over eight million units needs, the mean stays exact.
TEST(IppiSuperSampling, EveryRatioAveragesExactly)
{
    const struct
    {
        IppiSize src;
        IppiSize dst;
        int channels;
    } cases[] = {{{12, 9}, {6, 3}, 1},
                 {{12, 8}, {4, 2}, 3},
                 {{16, 6}, {4, 6}, 4},
                 {{15, 7}, {10, 7}, 4},
                 {{30, 20}, {20, 9}, 1},
                 {{1921, 1081}, {640, 360}, 1},
                 {{4099, 2053}, {4098, 2052}, 1},
                 {{641, 479}, {640, 478}, 4},
                 // Whole numbers on both axes, with and without a part of a vector's eight pixels
                 // left over, the largest area summed in 16 bits and one whose rounding does not
                 // fit them.
                 {{1920, 1080}, {640, 360}, 4},
                 {{63, 12}, {21, 4}, 4},
                 {{34, 4}, {17, 2}, 4},
                 {{72, 20}, {18, 5}, 4},
                 {{48, 10}, {16, 5}, 4},
                 {{32, 128}, {16, 2}, 4},
                 {{48, 8}, {16, 1}, 4}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << c.src.width << "x" << c.src.height << " to " << c.dst.width << "x" << c.dst.height);
        std::mt19937 random(static_cast<unsigned>(c.src.width));
        const SmTestImage src = MakeImage(random, c.src.width, c.src.height, c.channels, 1);
        SmTestImage dst = MakeImage(random, c.dst.width, c.dst.height, c.channels);
        int size = 0;
        ASSERT_EQ(ippStsNoErr, ippiSuperSamplingGetBufSize(src.Size(), dst.Size(), c.channels, &size));
        std::vector<Ipp8u> buffer(static_cast<size_t>(size));
        const auto sample = c.channels == 1   ? ippiSuperSampling_8u_C1R
                            : c.channels == 3 ? ippiSuperSampling_8u_C3R
                                              : ippiSuperSampling_8u_C4R;
        ASSERT_EQ(ippStsNoErr,
                  sample(src.Data(), src.step, src.Size(), dst.Data(), dst.step, dst.Size(), buffer.data()));
        // In units of 1/(w * tw): source column j covers [j*tw, (j+1)*tw), destination column x
        // covers [x*w, (x+1)*w); the same for rows. Only the source pixels a destination pixel
        // covers are visited.
        const int64_t w = c.src.width;
        const int64_t h = c.src.height;
        const int64_t tw = c.dst.width;
        const int64_t th = c.dst.height;
        auto overlap = [](int64_t a0, int64_t a1, int64_t b0, int64_t b1)
        { return std::max<int64_t>(0, std::min(a1, b1) - std::max(a0, b0)); };
        for (int64_t y = 0; y < th; ++y)
            for (int64_t x = 0; x < tw; ++x)
                for (int ch = 0; ch < c.channels; ++ch)
                {
                    int64_t sum = 0;
                    for (int64_t k = y * h / th; k <= ((y + 1) * h - 1) / th; ++k)
                        for (int64_t j = x * w / tw; j <= ((x + 1) * w - 1) / tw; ++j)
                            sum += overlap(j * tw, (j + 1) * tw, x * w, (x + 1) * w) *
                                   overlap(k * th, (k + 1) * th, y * h, (y + 1) * h) *
                                   src.At(static_cast<int>(j), static_cast<int>(k))[ch];
                    // sum / (w * h * tw * th) * (tw * th), rounded half up.
                    const int64_t area = w * h;
                    ASSERT_EQ((2 * sum + area) / (2 * area), dst.At(static_cast<int>(x), static_cast<int>(y))[ch])
                        << x << "," << y;
                }
        EXPECT_TRUE(dst.PaddingIntact());
    }
}
