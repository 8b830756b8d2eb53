/*
 * Checks linear and Lanczos resizing against a separate double-precision model. Taps turns a
 * sampling position into clamped indices and weights, and CheckAgainstReference combines the taps
 * of both axes for each destination pixel. The first two tests feed it many size pairs, then
 * partial regions, shifts and free factors. The other two check exact values on a constant
 * picture, saturation at a step, and the error codes. The random generators start from fixed
 * seeds, so a failing case can be repeated.
 */
#include "Platform/Ipp/IppImageTestSupport.h"
#include "Platform/Ipp/IppiResize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

// The linear and Lanczos forms of the resize primitive against the kernels as documented,
// computed in double precision.

using namespace NmPlatform::NmIppTest;

namespace
{
// The kernel sinc(t) * sinc(t / 3). At whole distances other than zero it is zero up to rounding,
// so a position exactly on a source pixel takes that pixel alone.
double Lanczos(double t)
{
    // The formula below would divide zero by zero here; the limit is 1.
    if (t == 0.0)
        return 1.0;
    // The kernel ends at distance 3. The last of the six taps reaches it when the position is a
    // whole number.
    if (std::abs(t) >= 3.0)
        return 0.0;
    const double x = std::numbers::pi * t;
    return std::sin(x) / x * std::sin(x / 3.0) / (x / 3.0);
}

// One source pixel's share along one axis; a pixel's full weight is the product of its row and
// column tap.
struct SmTap
{
    int index;
    double weight;
};

// The taps of one axis at a sampling position, indices clamped to [first, last].
std::vector<SmTap> Taps(int interpolation, double position, int first, int last)
{
    // Floor, not truncation, keeps the fraction within 0 to 1 left of the first pixel: position
    // -0.25 gives whole = -1 and fraction 0.75, so the linear taps are -1 with weight 0.25 and 0
    // with weight 0.75.
    const double whole = std::floor(position);
    std::vector<SmTap> taps;
    if (interpolation == IPPI_INTER_LINEAR)
    {
        taps.push_back({static_cast<int>(whole), 1.0 - (position - whole)});
        taps.push_back({static_cast<int>(whole) + 1, position - whole});
    }
    else
    {
        double sum = 0.0;
        for (int j = static_cast<int>(whole) - 2; j <= static_cast<int>(whole) + 3; ++j)
        {
            taps.push_back({j, Lanczos(position - j)});
            sum += taps.back().weight;
        }
        // The six raw weights do not sum to exactly one in general; without this division a
        // constant picture would change its value.
        for (SmTap& tap : taps)
            tap.weight /= sum;
    }
    // Indices are clamped after the weights are computed from the unclamped distances. Several
    // taps may then name the same edge pixel, which takes their combined weight.
    for (SmTap& tap : taps)
        tap.index = std::clamp(tap.index, first, last);
    return taps;
}

// The regions and mapping of one resize. The reference clamps to srcRoi as given and reads those
// pixels, so srcRoi must lie inside the source picture here.
struct SmCall
{
    IppiRect srcRoi;
    IppiRect dstRoi;
    double xFactor;
    double yFactor;
    double xShift;
    double yShift;
};

// Resizes `src` into `dst` with the primitive and compares every destination pixel with the
// reference, within one; pixels outside the destination region and row padding stay as they were.
void CheckAgainstReference(const SmTestImage& src, SmTestImage& dst, const SmCall& call, int interpolation)
{
    const int channels = src.pixelBytes;
    // Copied before the call, to show afterwards that pixels outside the region were not written.
    const SmTestImage before = dst;
    int size = 0;
    ASSERT_EQ(ippStsNoErr, ippiResizeGetBufSize(call.srcRoi, call.dstRoi, channels, interpolation, &size));
    // The extra byte leaves the full reported size available when the buffer is passed from its
    // second byte.
    std::vector<Ipp8u> buffer(static_cast<size_t>(size) + 1);
    using Resize = decltype(&ippiResizeSqrPixel_8u_C1R);
    const Resize resize = channels == 1   ? ippiResizeSqrPixel_8u_C1R
                          : channels == 3 ? ippiResizeSqrPixel_8u_C3R
                                          : ippiResizeSqrPixel_8u_C4R;
    // A buffer that does not start aligned must work as well.
    ASSERT_EQ(ippStsNoErr,
              resize(src.Data(), src.Size(), src.step, call.srcRoi, dst.Data(), dst.step, call.dstRoi, call.xFactor,
                     call.yFactor, call.xShift, call.yShift, interpolation, buffer.data() + 1));
    const IppiRect& s = call.srcRoi;
    const IppiRect& d = call.dstRoi;
    for (int y = 0; y < dst.height; ++y)
        for (int x = 0; x < dst.width; ++x)
        {
            const bool inside = x >= d.x && x < d.x + d.width && y >= d.y && y < d.y + d.height;
            if (!inside)
            {
                for (int c = 0; c < channels; ++c)
                    ASSERT_EQ(before.At(x, y)[c], dst.At(x, y)[c]) << "outside the region at " << x << "," << y;
                continue;
            }
            // x counts from the destination picture's origin, not from the region. For x = 6,
            // shift 4 and factor 0.37 the position is 2.5 / 0.37 - 0.5, about 6.26, so linear
            // weighs pixels 6 and 7 by about 0.74 and 0.26.
            const auto columns =
                Taps(interpolation, (x + 0.5 - call.xShift) / call.xFactor - 0.5, s.x, s.x + s.width - 1);
            const auto rows =
                Taps(interpolation, (y + 0.5 - call.yShift) / call.yFactor - 0.5, s.y, s.y + s.height - 1);
            for (int c = 0; c < channels; ++c)
            {
                double sum = 0.0;
                for (const SmTap& row : rows)
                    for (const SmTap& column : columns)
                        sum += row.weight * column.weight * src.At(column.index, row.index)[c];
                // Lanczos has negative weights, so the sum can leave 0..255 and has to be clamped
                // before the comparison.
                const int expected = static_cast<int>(std::clamp(std::floor(sum + 0.5), 0.0, 255.0));
                // A sum close to a half may round either way with a small difference in
                // arithmetic, hence the tolerance of one.
                ASSERT_LE(std::abs(expected - dst.At(x, y)[c]), 1)
                    << "at " << x << "," << y << " channel " << c << ": " << sum;
            }
        }
    EXPECT_TRUE(dst.PaddingIntact());
}
} // namespace

TEST(IppiResizeFilters, LinearAndLanczosFollowTheirKernelsWithinOne)
{
    // Enlargements, reductions, mixed; reductions by 3 sample on source pixels (9 to 3, 33 to 11,
    // 34 to 2).
    const SmSize targets[] = {{1, 1}, {2, 3}, {5, 8}, {11, 4}, {34, 17}, {67, 70}, {3, 1}, {11, 2}};
    for (const int interpolation : {IPPI_INTER_LINEAR, IPPI_INTER_LANCZOS})
        for (const SmSize& s : kTestSizes)
        {
            // The seed depends on the source size alone, so both interpolations start from the
            // same random state for a given size.
            std::mt19937 random(static_cast<unsigned>(s.width * 1000 + s.height));
            for (const int channels : {1, 3, 4})
            {
                const SmTestImage src = MakeImage(random, s.width, s.height, channels);
                for (const SmSize& t : targets)
                {
                    SCOPED_TRACE(::testing::Message()
                                 << "interpolation " << interpolation << ", " << s.width << "x" << s.height << " to "
                                 << t.width << "x" << t.height << ", " << channels << " channels");
                    SmTestImage dst = MakeImage(random, t.width, t.height, channels);
                    // The factors are destination over source. For 9 to 3, x = 0 samples at 0.5 *
                    // 3 - 0.5 = 1, on a source pixel, where the linear fraction vanishes.
                    CheckAgainstReference(src, dst,
                                          SmCall{{0, 0, s.width, s.height},
                                                 {0, 0, t.width, t.height},
                                                 static_cast<double>(t.width) / s.width,
                                                 static_cast<double>(t.height) / s.height,
                                                 0,
                                                 0},
                                          interpolation);
                }
            }
        }
}

TEST(IppiResizeFilters, RegionsShiftsAndFreeFactorsFollowTheMapping)
{
    std::mt19937 random(5);
    const SmTestImage src = MakeImage(random, 40, 30, 3);
    // A source region inside the picture, one reaching beyond it (only the inside is read), a
    // destination region inside a larger picture, factors that are not the ratio of the sizes.
    const SmCall calls[] = {
        {{5, 4, 20, 12}, {0, 0, 33, 25}, 1.6, 2.1, 0.0, 0.0},
        {{30, 20, 40, 40}, {3, 2, 9, 7}, 0.7, 1.3, -2.5, 1.25},
        {{0, 0, 40, 30}, {6, 5, 12, 9}, 0.37, 0.29, 4.0, 3.0},
    };
    for (const int interpolation : {IPPI_INTER_LINEAR, IPPI_INTER_LANCZOS})
        for (const SmCall& call : calls)
        {
            SCOPED_TRACE(::testing::Message() << "interpolation " << interpolation << ", region at " << call.srcRoi.x
                                              << "," << call.srcRoi.y);
            // Two columns and one row are left beyond the region, so writes past its right or
            // lower edge show up.
            SmTestImage dst =
                MakeImage(random, call.dstRoi.x + call.dstRoi.width + 2, call.dstRoi.y + call.dstRoi.height + 1, 3);
            // The part of the source region inside the picture.
            SmCall inside = call;
            // The second call's region starts at 30, 20 and measures 40 x 40; in a 40 x 30 picture
            // it becomes 10 x 10. Trimming on the right and below is enough, as no call starts at
            // a negative coordinate.
            inside.srcRoi.width = std::min(call.srcRoi.x + call.srcRoi.width, src.width) - call.srcRoi.x;
            inside.srcRoi.height = std::min(call.srcRoi.y + call.srcRoi.height, src.height) - call.srcRoi.y;
            // Taken before the resize, so both pictures start with the same background and can be
            // compared byte for byte.
            SmTestImage reference = dst;
            int size = 0;
            // The size is asked for the untrimmed region, the one the resize call below is given.
            ASSERT_EQ(ippStsNoErr, ippiResizeGetBufSize(call.srcRoi, call.dstRoi, 3, interpolation, &size));
            std::vector<Ipp8u> buffer(static_cast<size_t>(size));
            ASSERT_EQ(ippStsNoErr, ippiResizeSqrPixel_8u_C3R(src.Data(), src.Size(), src.step, call.srcRoi, dst.Data(),
                                                             dst.step, call.dstRoi, call.xFactor, call.yFactor,
                                                             call.xShift, call.yShift, interpolation, buffer.data()));
            CheckAgainstReference(src, reference, inside, interpolation);
            // Passing the untrimmed region must give exactly the bytes of the trimmed one, with no
            // tolerance.
            EXPECT_EQ(reference.bytes, dst.bytes);
        }
}

TEST(IppiResizeFilters, SmoothAndConstantPicturesKeepTheirValues)
{
    // Weights of an axis sum to one: a constant stays, whatever the kernel's overshoot elsewhere.
    SmTestImage flat;
    flat.width = 9;
    flat.height = 7;
    flat.pixelBytes = 4;
    // Nine pixels of four bytes, with no row padding.
    flat.step = 36;
    flat.bytes.assign(36 * 7, 0);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            for (int c = 0; c < 4; ++c)
                flat.At(x, y)[c] = static_cast<Ipp8u>(c == 3 ? 255 : 1 + 100 * c);
    for (const int interpolation : {IPPI_INTER_LINEAR, IPPI_INTER_LANCZOS})
    {
        std::vector<Ipp8u> out(26 * 4 * 19);
        int size = 0;
        ASSERT_EQ(ippStsNoErr,
                  ippiResizeGetBufSize(IppiRect{0, 0, 9, 7}, IppiRect{0, 0, 26, 19}, 4, interpolation, &size));
        std::vector<Ipp8u> buffer(static_cast<size_t>(size));
        ASSERT_EQ(ippStsNoErr, ippiResizeSqrPixel_8u_C4R(flat.Data(), flat.Size(), flat.step, IppiRect{0, 0, 9, 7},
                                                         out.data(), 26 * 4, IppiRect{0, 0, 26, 19}, 26.0 / 9, 19.0 / 7,
                                                         0, 0, interpolation, buffer.data()));
        // Equality is exact here: the channels must stay at 1, 101, 201 and 255, selected by the
        // byte's place in its pixel.
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(i % 4 == 3 ? 255 : 1 + 100 * (i % 4), out[i]) << i;
    }

    // Lanczos overshoots at a step; the results saturate instead of wrapping.
    const Ipp8u step[8] = {0, 0, 0, 0, 255, 255, 255, 255};
    Ipp8u wide[29] = {};
    int size = 0;
    ASSERT_EQ(ippStsNoErr,
              ippiResizeGetBufSize(IppiRect{0, 0, 8, 1}, IppiRect{0, 0, 29, 1}, 1, IPPI_INTER_LANCZOS, &size));
    std::vector<Ipp8u> buffer(static_cast<size_t>(size));
    ASSERT_EQ(ippStsNoErr,
              ippiResizeSqrPixel_8u_C1R(step, IppiSize{8, 1}, 8, IppiRect{0, 0, 8, 1}, wide, 29, IppiRect{0, 0, 29, 1},
                                        29.0 / 8, 1.0, 0, 0, IPPI_INTER_LANCZOS, buffer.data()));
    // The step lies at 14.5 in the destination, between source positions 3 and 4. Columns 13 to 15
    // sample from about 3.22 to 3.78, on the slope, and are left out. An undershoot that wrapped
    // would come out near 255 and break the bound of 40.
    for (int x = 0; x < 13; ++x)
        EXPECT_GE(40, wide[x]) << x;
    for (int x = 16; x < 29; ++x)
        EXPECT_LE(215, wide[x]) << x;
    // The extremes must actually be reached on both sides, not merely approached.
    EXPECT_EQ(0, *std::min_element(wide, wide + 13));
    EXPECT_EQ(255, *std::max_element(wide + 16, wide + 29));
}

TEST(IppiResizeFilters, BufferSizesAndInterpolationsAreChecked)
{
    int size = 0;
    EXPECT_EQ(ippStsInterpolationErr,
              ippiResizeGetBufSize(IppiRect{0, 0, 4, 4}, IppiRect{0, 0, 2, 2}, 1, IPPI_INTER_CUBIC, &size));
    EXPECT_EQ(ippStsSizeErr,
              ippiResizeGetBufSize(IppiRect{0, 0, 4, 4}, IppiRect{0, 0, 0, 2}, 1, IPPI_INTER_LINEAR, &size));
    EXPECT_EQ(ippStsBadArgErr,
              ippiResizeGetBufSize(IppiRect{0, 0, 4, 4}, IppiRect{0, 0, 2, 2}, 2, IPPI_INTER_LANCZOS, &size));
    // Tables for a region of the largest width and height would not fit a 32-bit size.
    EXPECT_EQ(ippStsSizeErr, ippiResizeGetBufSize(IppiRect{0, 0, 4, 4}, IppiRect{0, 0, INT32_MAX / 8, INT32_MAX / 8}, 4,
                                                  IPPI_INTER_LANCZOS, &size));
    // Four bytes can serve as source, destination and work buffer because both calls must be
    // refused before touching pixels.
    Ipp8u pixel[4] = {};
    EXPECT_EQ(ippStsInterpolationErr,
              ippiResizeSqrPixel_8u_C1R(pixel, IppiSize{1, 1}, 1, IppiRect{0, 0, 1, 1}, pixel, 1, IppiRect{0, 0, 1, 1},
                                        1.0, 1.0, 0, 0, IPPI_INTER_CUBIC, pixel));
    EXPECT_EQ(ippStsNullPtrErr,
              ippiResizeSqrPixel_8u_C1R(pixel, IppiSize{1, 1}, 1, IppiRect{0, 0, 1, 1}, pixel, 1, IppiRect{0, 0, 1, 1},
                                        1.0, 1.0, 0, 0, IPPI_INTER_LINEAR, nullptr));
}
