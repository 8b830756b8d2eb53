/*
 * Compares the median, Wiener and box filters with slow direct calculations over random images in
 * each pixel layout. Sources are made larger than destinations by the mask size less one, and the
 * source pointer is moved in by the anchor, so that every neighbour exists. Copies of the
 * destination taken beforehand show that the fourth byte of the AC4 forms is left alone, and the
 * padding is checked after the calls over the test sizes. Each test also covers refused arguments.
 */
#include "Platform/Ipp/IppImageTestSupport.h"
#include "Platform/Ipp/IppiFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace NmPlatform::NmIppTest;

namespace
{
// The region is the inner part of a test image, one pixel in from every edge.
struct SmInner
{
    // Bytes per pixel, which also selects the function under test.
    int stride;
    // Channels the filter writes; any beyond them must keep their old values.
    int filtered;
};
const SmInner kForms[] = {{1, 1}, {3, 3}, {4, 3}};

// The Wiener formula for a centred 3x3 mask, returned unrounded. Coordinates are those of the
// source and must lie at least one pixel inside it. With noise far above any variance the gain is
// 0 and the result is simply the local mean, which the test below relies on.
double WienerReference(const SmTestImage& src, int x, int y, int c, double noise)
{
    double sum = 0;
    double squares = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            const double v = src.At(x + dx, y + dy)[c];
            sum += v;
            squares += v * v;
        }
    const double mean = sum / 9;
    const double variance = std::max(0.0, squares / 9 - mean * mean);
    const double larger = std::max(variance, noise);
    // Guards against 0 / 0 when both the area is flat and the noise is zero.
    const double gain = larger > 0 ? std::max(variance - noise, 0.0) / larger : 0.0;
    return mean + gain * (src.At(x, y)[c] - mean);
}
} // namespace

TEST(IppiFilter, MedianCrossTakesTheMiddleOfFive)
{
    for (const SmSize& s : kTestSizes)
        for (const SmInner& form : kForms)
        {
            std::mt19937 random(static_cast<unsigned>(s.width * 3 + s.height));
            // One extra pixel on each side gives the cross its neighbours at the edges of the
            // region.
            const SmTestImage src = MakeImage(random, s.width + 2, s.height + 2, form.stride);
            SmTestImage dst = MakeImage(random, s.width, s.height, form.stride);
            // Taken before the call, as the reference for bytes the filter must not touch.
            const SmTestImage before = dst;
            using Median = decltype(&ippiFilterMedianCross_8u_C1R);
            const Median median = form.stride == 1   ? ippiFilterMedianCross_8u_C1R
                                  : form.stride == 3 ? ippiFilterMedianCross_8u_C3R
                                                     : ippiFilterMedianCross_8u_AC4R;
            // Source pixel (1, 1) lies under destination (0, 0), which is why the expected values
            // below add 1 to both coordinates.
            ASSERT_EQ(ippStsNoErr, median(src.At(1, 1), src.step, dst.Data(), dst.step, dst.Size(), ippMskSize3x3));
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x)
                    for (int c = 0; c < form.stride; ++c)
                    {
                        // The centre, left, right, upper and lower samples; after sorting, index 2
                        // is the median.
                        Ipp8u values[5] = {src.At(x + 1, y + 1)[c], src.At(x, y + 1)[c], src.At(x + 2, y + 1)[c],
                                           src.At(x + 1, y)[c], src.At(x + 1, y + 2)[c]};
                        std::sort(values, values + 5);
                        ASSERT_EQ(c < form.filtered ? values[2] : before.At(x, y)[c], dst.At(x, y)[c]);
                    }
            EXPECT_TRUE(dst.PaddingIntact());
        }
    // Nine bytes form a 3x3 image whose centre, pixel + 4, has all its neighbours.
    Ipp8u pixel[9] = {};
    EXPECT_EQ(ippStsMaskSizeErr,
              ippiFilterMedianCross_8u_C1R(pixel + 4, 3, pixel, 1, IppiSize{1, 1}, static_cast<IppiMaskSize>(55)));
}

TEST(IppiFilter, WienerSmoothsByTheLocalVarianceAgainstTheNoise)
{
    for (const SmSize& s : kTestSizes)
        for (const SmInner& form : kForms)
        {
            SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height << " stride " << form.stride);
            std::mt19937 random(static_cast<unsigned>(s.width * 7 + s.height));
            const SmTestImage src = MakeImage(random, s.width + 2, s.height + 2, form.stride);
            int size = 0;
            ASSERT_EQ(ippStsNoErr,
                      ippiFilterWienerGetBufferSize(IppiSize{s.width, s.height}, IppiSize{3, 3}, form.stride, &size));
            // The extra byte lets the call below pass data() + 1, an odd address, which exercises
            // the filter's own alignment of its buffer.
            std::vector<Ipp8u> buffer(static_cast<size_t>(size) + 1);
            using Wiener = decltype(&ippiFilterWiener_8u_C3R);
            const Wiener wiener = form.stride == 1   ? ippiFilterWiener_8u_C1R
                                  : form.stride == 3 ? ippiFilterWiener_8u_C3R
                                                     : ippiFilterWiener_8u_AC4R;
            // Noise 0 is estimated as the mean local variance; 1 makes every pixel its mean.
            for (float given : {0.0f, 0.01f, 1.0f})
            {
                // A fresh destination for every noise level, so that results of the previous one
                // cannot pass for new ones.
                SmTestImage dst = MakeImage(random, s.width, s.height, form.stride);
                const SmTestImage before = dst;
                Ipp32f noise[3] = {given, given, given};
                ASSERT_EQ(ippStsNoErr, wiener(src.At(1, 1), src.step, dst.Data(), dst.step, dst.Size(), IppiSize{3, 3},
                                              IppiPoint{1, 1}, noise, buffer.data() + 1));
                for (int c = 0; c < form.filtered; ++c)
                {
                    double n = given * 65025.0;
                    // Repeats the estimate the filter makes for noise 0: the local variance
                    // averaged over the region, separately for each channel.
                    if (given == 0.0f)
                    {
                        double total = 0;
                        for (int y = 0; y < s.height; ++y)
                            for (int x = 0; x < s.width; ++x)
                            {
                                // The variance is the reference's with the noise that keeps it whole.
                                const double mean = WienerReference(src, x + 1, y + 1, c, 1e12);
                                double squares = 0;
                                // Offsets 0 to 2 cover the same nine source pixels as the
                                // reference, which is centred on (x + 1, y + 1).
                                for (int dy = 0; dy <= 2; ++dy)
                                    for (int dx = 0; dx <= 2; ++dx)
                                        squares += std::pow(src.At(x + dx, y + dy)[c], 2);
                                total += std::max(0.0, squares / 9 - mean * mean);
                            }
                        n = total / (s.width * s.height);
                    }
                    for (int y = 0; y < s.height; ++y)
                        for (int x = 0; x < s.width; ++x)
                        {
                            const double expected = WienerReference(src, x + 1, y + 1, c, n);
                            // The filter rounds to a byte and the reference does not, so they may
                            // differ by one half; the small extra allows for floating-point error
                            // at ties.
                            ASSERT_NEAR(expected, dst.At(x, y)[c], 0.5 + 1e-6) << x << "," << y;
                        }
                }
                // Only the AC4 form enters the inner loop, as the other two have no unfiltered
                // byte.
                for (int y = 0; y < s.height; ++y)
                    for (int x = 0; x < s.width && form.filtered == 3 && form.stride == 4; ++x)
                        ASSERT_EQ(before.At(x, y)[3], dst.At(x, y)[3]);
                EXPECT_TRUE(dst.PaddingIntact());
            }
        }
    Ipp8u pixel[9] = {};
    Ipp8u buffer[64] = {};
    // Outside the accepted range of 0 to 1.
    Ipp32f noise[1] = {2.0f};
    EXPECT_EQ(ippStsNoiseValErr, ippiFilterWiener_8u_C1R(pixel + 4, 3, pixel, 1, IppiSize{1, 1}, IppiSize{3, 3},
                                                         IppiPoint{1, 1}, noise, buffer));
    // Makes the noise valid again, leaving the anchor as the only bad argument: x = 3 is just past
    // a mask 3 wide.
    noise[0] = 0;
    EXPECT_EQ(ippStsAnchorErr, ippiFilterWiener_8u_C1R(pixel + 4, 3, pixel, 1, IppiSize{1, 1}, IppiSize{3, 3},
                                                       IppiPoint{3, 1}, noise, buffer));
}

namespace
{
// Box means against a direct sum over the mask, for uneven masks, anchors in any corner, even
// counts (ties round up) and a mask as large as a 1080p blur's.
TEST(IppiFilter, BoxIsTheRoundedMeanUnderTheAnchoredMask)
{
    struct SmForm
    {
        int stride;
        int filtered;
        // All four box functions share one signature, so one pointer type holds any of them.
        decltype(&ippiFilterBox_8u_C1R) box;
    };
    const SmForm forms[] = {{1, 1, ippiFilterBox_8u_C1R},
                            {3, 3, ippiFilterBox_8u_C3R},
                            {4, 3, ippiFilterBox_8u_AC4R},
                            {4, 4, ippiFilterBox_8u_C4R}};
    // Anchors {4, 0} and {0, 6} put the pixel in the upper right and lower left corners of the
    // mask; {5, 2}, {2, 7} and {16, 16} have even counts, where exact halves can occur.
    const struct
    {
        IppiSize mask;
        IppiPoint anchor;
    } masks[] = {{{1, 1}, {0, 0}}, {{3, 3}, {1, 1}},   {{5, 2}, {4, 0}},      {{2, 7}, {0, 6}},
                 {{9, 9}, {4, 4}}, {{16, 16}, {8, 8}}, {{135, 135}, {67, 67}}};
    for (const SmSize& s : kTestSizes)
        for (const SmForm& form : forms)
            for (const auto& m : masks)
            {
                SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height << " stride " << form.stride << " mask "
                                                  << m.mask.width << "x" << m.mask.height);
                std::mt19937 random(static_cast<unsigned>(s.width * 13 + s.height + m.mask.width));
                // The mask spans mask.width - 1 columns and mask.height - 1 rows more than the
                // region, however the anchor divides them between the sides.
                const SmTestImage src =
                    MakeImage(random, s.width + m.mask.width - 1, s.height + m.mask.height - 1, form.stride);
                SmTestImage dst = MakeImage(random, s.width, s.height, form.stride);
                const SmTestImage before = dst;
                ASSERT_EQ(ippStsNoErr, form.box(src.At(m.anchor.x, m.anchor.y), src.step, dst.Data(), dst.step,
                                                dst.Size(), m.mask, m.anchor));
                const int count = m.mask.width * m.mask.height;
                for (int y = 0; y < s.height; ++y)
                    for (int x = 0; x < s.width; ++x)
                        for (int c = 0; c < form.stride; ++c)
                        {
                            int expected = before.At(x, y)[c];
                            if (c < form.filtered)
                            {
                                int sum = 0;
                                // The anchor cancels out: the call starts at src.At(anchor), so
                                // the mask over destination (x, y) begins at source (x, y).
                                for (int dy = 0; dy < m.mask.height; ++dy)
                                    for (int dx = 0; dx < m.mask.width; ++dx)
                                        sum += src.At(x + dx, y + dy)[c];
                                // Rounds half up in integers: a sum of 5 over 2 pixels gives (10 +
                                // 2) / 4 = 3.
                                expected = (2 * sum + count) / (2 * count);
                            }
                            ASSERT_EQ(expected, dst.At(x, y)[c]) << x << "," << y << " channel " << c;
                        }
                EXPECT_TRUE(dst.PaddingIntact());
            }
    // Masks on both sides of 2^17 pixels, where the mean changes its way of dividing, over random
    // bytes and over the largest ones.
    for (const IppiSize mask : {IppiSize{131072, 1}, IppiSize{1, 131073}})
        for (const bool saturated : {false, true})
            for (const SmForm& form : forms)
            {
                // 131072 pixels is exactly 2^17 and still uses the multiplier, while 131073 is the
                // first count to use the floating-point path.
                SCOPED_TRACE(::testing::Message() << "mask " << mask.width << "x" << mask.height << " stride "
                                                  << form.stride << (saturated ? " all 255" : ""));
                std::mt19937 random(static_cast<unsigned>(mask.width + form.stride));
                // Just large enough for a 3x2 result, which makes the window slide both across and
                // down.
                SmTestImage src = MakeImage(random, 3 + mask.width - 1, 2 + mask.height - 1, form.stride);
                // All bytes at 255 give the largest possible sums, where an overflow or a quotient
                // off by one would show; the mean has to be 255 again.
                if (saturated)
                    for (int y = 0; y < src.height; ++y)
                        std::fill_n(src.At(0, y), src.width * form.stride, Ipp8u{255});
                SmTestImage dst = MakeImage(random, 3, 2, form.stride);
                ASSERT_EQ(ippStsNoErr,
                          form.box(src.Data(), src.step, dst.Data(), dst.step, dst.Size(), mask, IppiPoint{0, 0}));
                const uint64_t count = static_cast<uint64_t>(mask.width) * static_cast<uint64_t>(mask.height);
                for (int y = 0; y < 2; ++y)
                    for (int x = 0; x < 3; ++x)
                        for (int c = 0; c < form.filtered; ++c)
                        {
                            uint64_t sum = 0;
                            for (int dy = 0; dy < mask.height; ++dy)
                                for (int dx = 0; dx < mask.width; ++dx)
                                    sum += src.At(x + dx, y + dy)[c];
                            ASSERT_EQ((2 * sum + count) / (2 * count), dst.At(x, y)[c]) << x << "," << y;
                        }
            }

    Ipp8u pixels[16] = {};
    // Each case has one bad argument. A mask of 4097 x 4097 is 16,785,409 pixels, just above the
    // limit of 2^24 = 16,777,216.
    const struct
    {
        IppiSize size;
        IppiSize mask;
        IppiPoint anchor;
        IppStatus status;
    } refused[] = {{{0, 1}, {1, 1}, {0, 0}, ippStsSizeErr},     {{1, -1}, {1, 1}, {0, 0}, ippStsSizeErr},
                   {{1, 1}, {0, 1}, {0, 0}, ippStsMaskSizeErr}, {{1, 1}, {4097, 4097}, {0, 0}, ippStsMaskSizeErr},
                   {{1, 1}, {3, 3}, {3, 1}, ippStsAnchorErr},   {{1, 1}, {3, 3}, {1, -1}, ippStsAnchorErr}};
    // Sixteen bytes are enough even for the huge mask, because the filter refuses the arguments
    // before it reads a pixel.
    for (const auto& r : refused)
        EXPECT_EQ(r.status, ippiFilterBox_8u_C1R(pixels + 5, 4, pixels, 4, r.size, r.mask, r.anchor));
}
} // namespace
