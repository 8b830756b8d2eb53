/*
 * Tests the chroma layout conversions on small random pictures. SmPicture owns the three planes
 * and offers them as the pointer and step arrays the functions take, so one function pointer type
 * serves all four planar conversions. Column feeds chosen chroma values through a conversion to
 * compare with hand-computed results. The other tests check what happens to odd sizes: the planar
 * conversions must leave the remainder alone and report it, while the two-plane split must write
 * it.
 */
#include "Platform/Ipp/IppImageTestSupport.h"
#include "Platform/Ipp/IppiYCbCrLayout.h"

#include <gtest/gtest.h>

#include <vector>

using namespace NmPlatform::NmIppTest;

namespace
{
using Layout = IppStatus (*)(const Ipp8u* const[3], const int[3], Ipp8u* const[3], const int[3], IppiSize);

// Luma and two chroma planes of a 4:2:0 (halfHeight) or 4:2:2 picture.
struct SmPicture
{
    // Chroma sizes round up, so a 5 x 7 picture in 4:2:0 has 3 x 4 chroma planes. The braced list
    // is evaluated left to right, which keeps the order of draws from the shared generator fixed.
    SmPicture(std::mt19937& random, int width, int height, bool halfHeight)
        : planes{MakeImage(random, width, height, 1, 3),
                 MakeImage(random, (width + 1) / 2, halfHeight ? (height + 1) / 2 : height, 1, 2),
                 MakeImage(random, (width + 1) / 2, halfHeight ? (height + 1) / 2 : height, 1, 1)}
    {
        for (int i = 0; i < 3; ++i)
        {
            data[i] = planes[i].Data();
            steps[i] = planes[i].step;
        }
    }
    SmTestImage planes[3];
    // Points into this object's planes. A copy of the struct takes over the same addresses, so its
    // data still refers to the planes of the original.
    Ipp8u* data[3];
    int steps[3];
};

// One chroma column of `rows` values through a primitive: a picture 2 pixels wide.
std::vector<int> Column(Layout layout, const std::vector<int>& values, int height, bool sourceHalf)
{
    std::mt19937 random(1);
    SmPicture src(random, 2, height, sourceHalf);
    SmPicture dst(random, 2, height, !sourceHalf);
    // Both chroma planes get the same values, so the results can be compared with each other and
    // one column stands for both.
    for (size_t i = 0; i < values.size(); ++i)
        *src.planes[1].At(0, static_cast<int>(i)) = *src.planes[2].At(0, static_cast<int>(i)) =
            static_cast<Ipp8u>(values[i]);
    EXPECT_EQ(ippStsNoErr, layout(src.data, src.steps, dst.data, dst.steps, IppiSize{2, height}));
    std::vector<int> out;
    for (int y = 0; y < dst.planes[1].height; ++y)
    {
        EXPECT_EQ(*dst.planes[1].At(0, y), *dst.planes[2].At(0, y));
        out.push_back(*dst.planes[1].At(0, y));
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(*src.planes[0].At(x, y), *dst.planes[0].At(x, y));
    return out;
}
} // namespace

TEST(IppiYCbCrLayout, FieldWiseChromaFollowsTheIntegerFilters)
{
    // The second group gives (300 + 200 + 2) >> 2 = 125 and (104 + 765 + 2) >> 2 = 217, which also
    // shows that the fields stay apart.
    EXPECT_EQ((std::vector<int>{4, 20, 125, 217}),
              Column(ippiYCbCr422To420_Interlace_8u_P3R, {0, 8, 16, 24, 100, 104, 200, 255}, 8, false));
    // The first two and last two results are plain copies; the four between are blended, such as
    // (5 * 10 + 3 * 30 + 4) >> 3 = 18.
    EXPECT_EQ((std::vector<int>{10, 20, 18, 23, 28, 33, 30, 40}),
              Column(ippiYCbCr420To422_Interlace_8u_P3R, {10, 20, 30, 40}, 8, true));
    // Four rows: only the copied rows, each field's rows from its own field.
    EXPECT_EQ((std::vector<int>{7, 9, 7, 9}), Column(ippiYCbCr420To422_Interlace_8u_P3R, {7, 9}, 4, true));
    // Progressive: dropped and repeated rows.
    EXPECT_EQ((std::vector<int>{1, 3}), Column(ippiYCbCr422ToYCbCr420_8u_P3R, {1, 2, 3, 4}, 4, false));
    EXPECT_EQ((std::vector<int>{1, 1, 2, 2}), Column(ippiYCbCr420ToYCbCr422_8u_P3R, {1, 2}, 4, true));
}

TEST(IppiYCbCrLayout, OddRestsAreLeftAndReported)
{
    const struct
    {
        Layout layout;
        bool sourceHalf;
        int rowMultiple;
        int minimumHeight;
    } forms[] = {{ippiYCbCr422ToYCbCr420_8u_P3R, false, 2, 2},
                 {ippiYCbCr420ToYCbCr422_8u_P3R, true, 2, 2},
                 {ippiYCbCr422To420_Interlace_8u_P3R, false, 4, 4},
                 {ippiYCbCr420To422_Interlace_8u_P3R, true, 4, 4}};
    // Covers an exact fit, odd widths, heights that leave a rest, and regions too narrow or too
    // low. 4 x 3 is accepted by the forms working in pairs of rows and refused by those that need
    // four.
    const SmSize sizes[] = {{2, 4}, {5, 8}, {6, 7}, {9, 10}, {1, 4}, {4, 1}, {4, 3}};
    for (const auto& form : forms)
        for (const SmSize& size : sizes)
        {
            SCOPED_TRACE(::testing::Message() << form.rowMultiple << " " << size.width << "x" << size.height);
            std::mt19937 random(static_cast<unsigned>(size.width * 31 + size.height));
            SmPicture src(random, size.width, size.height, form.sourceHalf);
            SmPicture dst(random, size.width, size.height, !form.sourceHalf);
            // Keeps the destination's content from before the call. Comparisons must go through
            // before.planes, because before.data still points at dst.
            const SmPicture before = dst;
            const IppStatus status =
                form.layout(src.data, src.steps, dst.data, dst.steps, IppiSize{size.width, size.height});
            if (size.width < 2 || size.height < form.minimumHeight)
            {
                EXPECT_EQ(ippStsSizeErr, status);
                continue;
            }
            const int w = size.width & ~1;
            const int h = size.height / form.rowMultiple * form.rowMultiple;
            EXPECT_EQ(w == size.width && h == size.height ? ippStsNoErr : ippStsDoubleSize, status);
            // Luma inside the trimmed region must equal the source; outside it the old random
            // bytes must survive.
            for (int y = 0; y < size.height; ++y)
                for (int x = 0; x < size.width; ++x)
                    ASSERT_EQ(x < w && y < h ? *src.planes[0].At(x, y) : *before.planes[0].At(x, y),
                              *dst.planes[0].At(x, y));
            // Number of chroma rows the call fills. For 6 x 7 from 4:2:2 in pairs, h is 6 and 3
            // rows are written, so row 3 of the 4 in the plane must be unchanged.
            const int written = form.sourceHalf ? h : h / 2;
            for (int plane = 1; plane < 3; ++plane)
                for (int y = written; y < dst.planes[plane].height; ++y)
                    for (int x = 0; x < dst.planes[plane].width; ++x)
                        ASSERT_EQ(*before.planes[plane].At(x, y), *dst.planes[plane].At(x, y));
            for (const SmTestImage& p : dst.planes)
                EXPECT_TRUE(p.PaddingIntact());
        }
}

TEST(IppiYCbCrLayout, Nv12SplitWritesEverySampleOfOddSizes)
{
    for (const SmSize& size : kTestSizes)
    {
        SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
        std::mt19937 random(static_cast<unsigned>(size.width * 7 + size.height));
        // The same rounding up as in SmPicture, so the interleaved source has one CbCr pair for
        // each sample of the destination's chroma planes.
        const int cw = (size.width + 1) / 2;
        const int ch = (size.height + 1) / 2;
        const SmTestImage y = MakeImage(random, size.width, size.height, 1);
        const SmTestImage cbcr = MakeImage(random, cw, ch, 2);
        SmPicture dst(random, size.width, size.height, true);
        // Overwrites the random content with one known value, so a sample the split skips stays
        // 0x5A and differs from any source byte other than 0x5A.
        for (SmTestImage& p : dst.planes)
            for (int row = 0; row < p.height; ++row)
                std::fill_n(p.At(0, row), p.width, Ipp8u{0x5A});
        ASSERT_EQ(ippStsNoErr,
                  ippiYCbCr420_8u_P2P3R(y.Data(), y.step, cbcr.Data(), cbcr.step, dst.data, dst.steps, y.Size()));
        for (int row = 0; row < size.height; ++row)
            for (int x = 0; x < size.width; ++x)
                ASSERT_EQ(*y.At(x, row), *dst.planes[0].At(x, row));
        for (int row = 0; row < ch; ++row)
            for (int x = 0; x < cw; ++x)
            {
                // Channel 0 of each pair must land in plane 1 and channel 1 in plane 2, including
                // the last column and row of odd sizes.
                ASSERT_EQ(cbcr.At(x, row)[0], *dst.planes[1].At(x, row));
                ASSERT_EQ(cbcr.At(x, row)[1], *dst.planes[2].At(x, row));
            }
        for (const SmTestImage& p : dst.planes)
            EXPECT_TRUE(p.PaddingIntact());
    }
}
