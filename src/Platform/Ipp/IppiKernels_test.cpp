/*
 * Tests the copy, fill, logic, arithmetic, channel, compare and resize primitives against simple
 * scalar reference calculations. Most tests hand a lambda to a helper that runs it for the shared
 * list of sizes; the lambda fills images with random bytes, calls the primitive and recomputes the
 * expected pixels one by one. Destinations hold random data too, and where a primitive must keep
 * some bytes, a copy made before the call says what they were. Padding checks catch writes past
 * the row ends, and calls with bad arguments pin down the returned status.
 */
#include "Platform/Ipp/IppImageTestSupport.h"
#include "Platform/Ipp/IppiArithmetic.h"
#include "Platform/Ipp/IppiChannels.h"
#include "Platform/Ipp/IppiCompare.h"
#include "Platform/Ipp/IppiCopy.h"
#include "Platform/Ipp/IppiLogic.h"
#include "Platform/Ipp/IppiResize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

using namespace NmPlatform::NmIppTest;

namespace
{
// Runs `check` for every test size, with a fresh generator seeded per size.
void ForEachSize(const std::function<void(std::mt19937&, int, int)>& check)
{
    for (const SmSize& s : kTestSizes)
    {
        SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height);
        // The seed depends on the size only, so a failing size sees the same data on every run,
        // whichever sizes ran before it.
        std::mt19937 random(static_cast<unsigned>(s.width * 1000 + s.height));
        // A failed ASSERT inside check returns from that callable alone; the loop then goes on
        // with the next size, and the trace above names the size in the message.
        check(random, s.width, s.height);
    }
}

// floor(numerator / 2^shift + 1/2) saturated, computed in floating point as an independent check.
int ScaledReference(int numerator, int scaleFactor)
{
    // A negative scale factor turns the division into a multiplication: with -1, 3 becomes 6. With
    // 1, 3 gives floor(1.5 + 0.5) = 2, and -3 gives floor(-1.5 + 0.5) = -1, which saturates to 0.
    // The inputs are at most 255 * 255, small enough for a double to hold every step exactly.
    const double v = std::floor(numerator * std::ldexp(1.0, -scaleFactor) + 0.5);
    return v < 0 ? 0 : (v > 255 ? 255 : static_cast<int>(v));
}
} // namespace

// Covers the plain copy first and then the four masked forms, where a byte is taken only if the
// mask is nonzero at its pixel and its channel is among those the form copies.
TEST(IppiKernels, CopyAndMaskedCopiesTakeOnlyMarkedPixels)
{
    ForEachSize(
        [](std::mt19937& random, int w, int h)
        {
            // Three times the width gives the plain copy longer rows than the masked forms below
            // get.
            const SmTestImage src = MakeImage(random, w * 3, h, 1);
            SmTestImage dst = MakeImage(random, w * 3, h, 1, 5);
            ASSERT_EQ(ippStsNoErr, ippiCopy_8u_C1R(src.Data(), src.step, dst.Data(), dst.step, src.Size()));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w * 3; ++x)
                    ASSERT_EQ(*src.At(x, y), *dst.At(x, y));
            EXPECT_TRUE(dst.PaddingIntact());

            using Masked = IppStatus (*)(const Ipp8u*, int, Ipp8u*, int, IppiSize, const Ipp8u*, int);
            const struct
            {
                // stride is the pixel size in bytes and copied the number of leading bytes a
                // marked pixel transfers; AC4 steps by 4 but copies 3.
                Masked function;
                int stride;
                int copied;
            } forms[] = {{ippiCopy_8u_C1MR, 1, 1},
                         {ippiCopy_8u_C3MR, 3, 3},
                         {ippiCopy_8u_C4MR, 4, 4},
                         {ippiCopy_8u_AC4MR, 4, 3}};
            for (const auto& form : forms)
            {
                const SmTestImage s = MakeImage(random, w, h, form.stride);
                SmTestImage mask = MakeImage(random, w, h, 1, 1);
                // Values under 128 become 0 and the rest stay as they are, which mixes marked and
                // unmarked pixels. The marks range from 128 to 255, so a primitive that accepted
                // only 1 or only 255 as set would fail.
                for (Ipp8u& m : mask.bytes)
                    m = m < 128 ? 0 : m;
                SmTestImage d = MakeImage(random, w, h, form.stride);
                // Unmarked pixels, and the fourth byte under AC4, must still equal this copy after
                // the call.
                const SmTestImage before = d;
                ASSERT_EQ(ippStsNoErr,
                          form.function(s.Data(), s.step, d.Data(), d.step, d.Size(), mask.Data(), mask.step));
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        for (int c = 0; c < form.stride; ++c)
                        {
                            const bool taken = *mask.At(x, y) != 0 && c < form.copied;
                            ASSERT_EQ(taken ? s.At(x, y)[c] : before.At(x, y)[c], d.At(x, y)[c]) << form.stride;
                        }
                EXPECT_TRUE(d.PaddingIntact());
            }
        });
}

// Goes from single bytes through one channel of four to whole pixels, checking in the last two
// that bytes outside the written channels keep their random contents.
TEST(IppiKernels, SetFillsBytesOneChannelOrWholePixels)
{
    ForEachSize(
        [](std::mt19937& random, int w, int h)
        {
            SmTestImage d = MakeImage(random, w, h, 1);
            ASSERT_EQ(ippStsNoErr, ippiSet_8u_C1R(7, d.Data(), d.step, d.Size()));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(7, *d.At(x, y));
            EXPECT_TRUE(d.PaddingIntact());

            SmTestImage four = MakeImage(random, w, h, 4);
            const SmTestImage before = four;
            // The start address picks the channel: three bytes in, the fill hits the fourth byte
            // of each pixel and steps by four from there.
            ASSERT_EQ(ippStsNoErr, ippiSet_8u_C4CR(200, four.Data() + 3, four.step, four.Size()));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < 4; ++c)
                        ASSERT_EQ(c == 3 ? 200 : before.At(x, y)[c], four.At(x, y)[c]);
            EXPECT_TRUE(four.PaddingIntact());

            // Whole pixels: three bytes of three, three of four (the fourth kept), four of four.
            const Ipp8u value[4] = {11, 22, 33, 44};
            Ipp32s word = 0;
            // Copying the bytes builds the word in memory order, so storing it writes 11, 22, 33,
            // 44 whatever the byte order of the machine.
            std::memcpy(&word, value, sizeof word);
            const struct
            {
                int pixelBytes;
                int written;
                // The three fills take different argument types, so each is wrapped in a callable
                // that needs only the image. They capture value and word by reference, which is
                // fine while the table lives in the same scope.
                std::function<IppStatus(SmTestImage&)> set;
            } pixelSets[] = {
                {3, 3, [&](SmTestImage& i) { return ippiSet_8u_C3R(value, i.Data(), i.step, i.Size()); }},
                {4, 3, [&](SmTestImage& i) { return ippiSet_8u_AC4R(value, i.Data(), i.step, i.Size()); }},
                {4, 4,
                 [&](SmTestImage& i)
                 { return ippiSet_32s_C1R(word, reinterpret_cast<Ipp32s*>(i.Data()), i.step, i.Size()); }},
            };
            for (const auto& p : pixelSets)
            {
                SmTestImage image = MakeImage(random, w, h, p.pixelBytes, 4);
                const SmTestImage old = image;
                ASSERT_EQ(ippStsNoErr, p.set(image));
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        for (int c = 0; c < p.pixelBytes; ++c)
                            ASSERT_EQ(c < p.written ? value[c] : old.At(x, y)[c], image.At(x, y)[c])
                                << p.pixelBytes << " " << p.written;
                EXPECT_TRUE(image.PaddingIntact());
                // An empty region must yield a negative status, which is how IPP marks errors as
                // opposed to warnings. This comes last because the image no longer describes its
                // own bytes once the width is zeroed.
                image.width = 0;
                EXPECT_LT(p.set(image), 0);
            }
        });
}

// Every destination pixel is the source pixel nearest to it; the destination may reach further
// right and down than the borders, and AC4 keeps the fourth byte.
TEST(IppiKernels, CopyReplicateBorderRepeatsTheNearestSourcePixel)
{
    const struct
    {
        int pixelBytes;
        int written;
        // The type of the one-channel form serves for all four, since they share one signature.
        decltype(&ippiCopyReplicateBorder_8u_C1R) copy;
    } forms[] = {{1, 1, ippiCopyReplicateBorder_8u_C1R},
                 {3, 3, ippiCopyReplicateBorder_8u_C3R},
                 {4, 3, ippiCopyReplicateBorder_8u_AC4R},
                 {4, 4, ippiCopyReplicateBorder_8u_C4R}};
    const struct
    {
        // The cases are no border at all, borders on all four sides, and two sets in which some
        // sides are zero, so that a mix-up of top with left or bottom with right changes the
        // result.
        int top, left, bottom, right;
    } borders[] = {{0, 0, 0, 0}, {2, 3, 2, 3}, {5, 0, 1, 7}, {0, 4, 6, 0}};
    ForEachSize(
        [&](std::mt19937& random, int w, int h)
        {
            for (const auto& form : forms)
                for (const auto& b : borders)
                {
                    SCOPED_TRACE(::testing::Message() << "pixel " << form.pixelBytes << " borders " << b.top << ","
                                                      << b.left << "," << b.bottom << "," << b.right);
                    const SmTestImage src = MakeImage(random, w, h, form.pixelBytes);
                    // Only top and left are passed to the primitive; the right and bottom borders
                    // follow from how far the destination extends beyond the shifted source.
                    SmTestImage dst = MakeImage(random, w + b.left + b.right, h + b.top + b.bottom, form.pixelBytes);
                    const SmTestImage before = dst;
                    ASSERT_EQ(ippStsNoErr, form.copy(src.Data(), src.step, src.Size(), dst.Data(), dst.step, dst.Size(),
                                                     b.top, b.left));
                    for (int y = 0; y < dst.height; ++y)
                        for (int x = 0; x < dst.width; ++x)
                        {
                            // Clamping turns a border position into the closest edge pixel. With w
                            // = 5 and a left border of 3, column 0 maps to -3 and so to 0, column
                            // 4 maps to 1, and column 10 maps to 7 and so to 4.
                            const Ipp8u* nearest =
                                src.At(std::clamp(x - b.left, 0, w - 1), std::clamp(y - b.top, 0, h - 1));
                            for (int c = 0; c < form.pixelBytes; ++c)
                                ASSERT_EQ(c < form.written ? nearest[c] : before.At(x, y)[c], dst.At(x, y)[c])
                                    << x << "," << y << " channel " << c;
                        }
                    EXPECT_TRUE(dst.PaddingIntact());
                }
        });
    Ipp8u src[4] = {};
    Ipp8u dst[64] = {};
    const struct
    {
        // The refused cases are, in order: an empty source, a negative source height, an empty
        // destination, a negative top and left, a border that pushes the source past the bottom or
        // right edge (3 + 2 > 4), and a destination narrower than the source.
        IppiSize srcSize;
        IppiSize dstSize;
        int top, left;
    } refused[] = {{{0, 1}, {4, 4}, 0, 0},  {{1, -1}, {4, 4}, 0, 0}, {{2, 2}, {0, 4}, 0, 0}, {{2, 2}, {4, 4}, -1, 0},
                   {{2, 2}, {4, 4}, 0, -1}, {{2, 2}, {4, 4}, 3, 0},  {{2, 2}, {4, 4}, 0, 3}, {{2, 2}, {1, 4}, 0, 0}};
    for (const auto& r : refused)
        EXPECT_EQ(ippStsSizeErr, ippiCopyReplicateBorder_8u_C1R(src, 2, r.srcSize, dst, 8, r.dstSize, r.top, r.left));
    EXPECT_EQ(ippStsNullPtrErr,
              ippiCopyReplicateBorder_8u_C4R(nullptr, 8, IppiSize{2, 2}, dst, 16, IppiSize{4, 4}, 1, 1));
}

// Rows without padding go as one run, rows read upward (negative steps) one by one, and a
// region that overlaps its source (rows shifted by a byte in their padding) row by row as well.
TEST(IppiKernels, CopyAndSetOfContiguousRowsUpwardRowsAndOverlaps)
{
    // The list has its own sizes, from a single pixel to rows of 1921 bytes and a picture of 200
    // rows, in place of the shared ones.
    for (const SmSize& s : std::vector<SmSize>{{1, 1}, {5, 3}, {64, 4}, {1921, 5}, {37, 200}})
    {
        SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height);
        std::mt19937 random(static_cast<unsigned>(s.width + s.height));
        // The last argument of 0 leaves no gap between rows, which is why the whole byte vectors
        // can be compared below without going pixel by pixel.
        const SmTestImage src = MakeImage(random, s.width, s.height, 1, 0);
        SmTestImage dst = MakeImage(random, s.width, s.height, 1, 0);
        ASSERT_EQ(ippStsNoErr, ippiCopy_8u_C1R(src.Data(), src.step, dst.Data(), dst.step, src.Size()));
        EXPECT_EQ(src.bytes, dst.bytes);

        SmTestImage upward = MakeImage(random, s.width, s.height, 1, 2);
        // The source pointer names the last row and the step is negative, so the copy comes out
        // upside down: destination row 0 holds source row height - 1.
        ASSERT_EQ(ippStsNoErr,
                  ippiCopy_8u_C1R(src.At(0, s.height - 1), -src.step, upward.Data(), upward.step, src.Size()));
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                ASSERT_EQ(*src.At(x, s.height - 1 - y), *upward.At(x, y)) << x << "," << y;
        EXPECT_TRUE(upward.PaddingIntact());

        // One spare byte per row gives room to move the row right by one within the same buffer.
        // Source and destination then overlap in all but one byte, and a simple forward byte copy
        // would smear the first byte across the row. The expected result is that of a copy which
        // behaves as if the source were read in full first.
        SmTestImage shifted = MakeImage(random, s.width + 1, s.height, 1, 0);
        const SmTestImage before = shifted;
        ASSERT_EQ(ippStsNoErr, ippiCopy_8u_C1R(shifted.Data(), shifted.step, shifted.Data() + 1, shifted.step,
                                               IppiSize{s.width, s.height}));
        for (int y = 0; y < s.height; ++y)
        {
            // The first byte of the row lies outside the destination region and must not change.
            ASSERT_EQ(*before.At(0, y), *shifted.At(0, y));
            for (int x = 0; x < s.width; ++x)
                ASSERT_EQ(*before.At(x, y), *shifted.At(x + 1, y)) << x << "," << y;
        }

        SmTestImage filled = MakeImage(random, s.width, s.height, 1, 0);
        ASSERT_EQ(ippStsNoErr, ippiSet_8u_C1R(9, filled.Data(), filled.step, filled.Size()));
        // Without padding the fill must reach every byte of the buffer, so one comparison with a
        // vector of nines is enough.
        EXPECT_EQ(std::vector<Ipp8u>(filled.bytes.size(), 9), filled.bytes);
        SmTestImage filledUpward = MakeImage(random, s.width, s.height, 1, 3);
        // The upward fill does have padding, so it is checked pixel by pixel and the gaps between
        // rows separately.
        ASSERT_EQ(ippStsNoErr,
                  ippiSet_8u_C1R(9, filledUpward.At(0, s.height - 1), -filledUpward.step, filledUpward.Size()));
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                ASSERT_EQ(9, *filledUpward.At(x, y));
        EXPECT_TRUE(filledUpward.PaddingIntact());
    }
}

// The or goes to a separate image, the and writes over its second operand and the not over its
// only one, which covers both ways of calling.
TEST(IppiKernels, LogicIsBytewiseAndMayWorkInPlace)
{
    ForEachSize(
        [](std::mt19937& random, int w, int h)
        {
            const SmTestImage a = MakeImage(random, w, h, 1);
            SmTestImage b = MakeImage(random, w, h, 1, 2);
            // The and below replaces b, so the expected values for both operations have to come
            // from this copy. The or runs before it because it reads b itself.
            const SmTestImage b0 = b;
            SmTestImage d = MakeImage(random, w, h, 1, 4);
            ASSERT_EQ(ippStsNoErr, ippiOr_8u_C1R(a.Data(), a.step, b.Data(), b.step, d.Data(), d.step, a.Size()));
            ASSERT_EQ(ippStsNoErr, ippiAnd_8u_C1R(a.Data(), a.step, b.Data(), b.step, b.Data(), b.step, a.Size()));
            SmTestImage n = a;
            ASSERT_EQ(ippStsNoErr, ippiNot_8u_C1R(n.Data(), n.step, n.Data(), n.step, n.Size()));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    ASSERT_EQ(*a.At(x, y) | *b0.At(x, y), *d.At(x, y));
                    ASSERT_EQ(*a.At(x, y) & *b0.At(x, y), *b.At(x, y));
                    // The operand is promoted to int before the complement, so 5 would give -6;
                    // the cast brings it back to the byte 250.
                    ASSERT_EQ(static_cast<Ipp8u>(~*a.At(x, y)), *n.At(x, y));
                }
            EXPECT_TRUE(b.PaddingIntact() && d.PaddingIntact() && n.PaddingIntact());
        });
}

// Runs the three operations over a grid of constants and scale factors and compares them with the
// exact integer result passed through ScaledReference.
TEST(IppiKernels, ArithmeticScalesRoundsHalfUpAndSaturates)
{
    using Form = IppStatus (*)(const Ipp8u*, int, Ipp8u, Ipp8u*, int, IppiSize, int);
    const struct
    {
        Form function;
        // Gives the result in int before scaling or saturation, so a difference may be negative
        // and a product may reach 65025.
        int (*exact)(int, int);
    } operations[] = {{ippiAddC_8u_C1RSfs, [](int s, int v) { return s + v; }},
                      {ippiSubC_8u_C1RSfs, [](int s, int v) { return s - v; }},
                      {ippiMulC_8u_C1RSfs, [](int s, int v) { return s * v; }}};
    // The range conversions of YCbCr images use exactly these constants.
    const int values[] = {16, 149, 146, 219, 224, 0, 255};
    // Scale 0 shows bare saturation, and 1, 7 and 8 give ordinary rounding. At 16 a product yields
    // 1 from 32768 up and 0 below, while at 30 every result rounds to 0. The negative ones
    // multiply by 2 and 512, so at -9 any positive result saturates to 255.
    const int scales[] = {0, 1, 7, 8, 16, 30, -1, -9};
    ForEachSize(
        [&](std::mt19937& random, int w, int h)
        {
            const SmTestImage src = MakeImage(random, w, h, 1);
            for (const auto& operation : operations)
                for (int value : values)
                    for (int scale : scales)
                    {
                        SmTestImage d = MakeImage(random, w, h, 1, 1);
                        ASSERT_EQ(ippStsNoErr, operation.function(src.Data(), src.step, static_cast<Ipp8u>(value),
                                                                  d.Data(), d.step, d.Size(), scale));
                        for (int y = 0; y < h; ++y)
                            for (int x = 0; x < w; ++x)
                                ASSERT_EQ(ScaledReference(operation.exact(*src.At(x, y), value), scale), *d.At(x, y))
                                    << "value " << value << " scale " << scale << " src " << int(*src.At(x, y));
                        EXPECT_TRUE(d.PaddingIntact());
                    }
        });
    // Ties go up: 3 / 2 = 1.5 gives 2, 5 / 2 = 2.5 gives 3.
    Ipp8u pixels[2] = {3, 5};
    // Multiplying by 1 leaves the values as they are, so only the halving and its rounding show.
    // This also exercises the in-place form.
    ASSERT_EQ(ippStsNoErr, ippiMulC_8u_C1IRSfs(1, pixels, 2, IppiSize{2, 1}, 1));
    EXPECT_EQ(2, pixels[0]);
    EXPECT_EQ(3, pixels[1]);
}

// Runs all the channel primitives on the same two source images and checks them together in one
// pixel loop. Entry c of an order array names the source channel that destination channel c
// receives.
TEST(IppiKernels, ChannelSwapsFollowTheOrder)
{
    ForEachSize(
        [](std::mt19937& random, int w, int h)
        {
            // This order is a rotation: bytes 10, 20, 30 become 30, 10, 20. Read the wrong way
            // round, as where each source channel goes, it would give 20, 30, 10, so the test
            // tells the two readings apart. The reversal in order4 is the same both ways.
            const int order3[3] = {2, 0, 1};
            const int order4[4] = {3, 2, 1, 0};
            const SmTestImage rgb = MakeImage(random, w, h, 3);
            const SmTestImage rgba = MakeImage(random, w, h, 4);

            SmTestImage c3 = MakeImage(random, w, h, 3);
            ASSERT_EQ(ippStsNoErr,
                      ippiSwapChannels_8u_C3R(rgb.Data(), rgb.step, c3.Data(), c3.step, rgb.Size(), order3));
            // In place, a rotation overwrites a channel that a later one still needs, so the
            // result is right only if the whole pixel is read before its first byte is written.
            SmTestImage inPlace = rgb;
            ASSERT_EQ(ippStsNoErr, ippiSwapChannels_8u_C3R(inPlace.Data(), inPlace.step, inPlace.Data(), inPlace.step,
                                                           rgb.Size(), order3));
            SmTestImage ac4 = MakeImage(random, w, h, 4);
            // Keeps the fourth bytes from before the call, which the AC4 form must leave in place
            // and not take from the source.
            const SmTestImage ac4Before = ac4;
            ASSERT_EQ(ippStsNoErr,
                      ippiSwapChannels_8u_AC4R(rgba.Data(), rgba.step, ac4.Data(), ac4.step, rgba.Size(), order3));
            SmTestImage c4 = rgba;
            ASSERT_EQ(ippStsNoErr, ippiSwapChannels_8u_C4IR(c4.Data(), c4.step, c4.Size(), order4));
            SmTestImage c3c4 = MakeImage(random, w, h, 4);
            const SmTestImage c3c4Before = c3c4;
            // Entries 0 to 2 pick a source channel, 3 writes the fill value and 4 leaves the
            // destination byte alone. A pixel 10, 20, 30 therefore becomes 30, 20, 99 and the old
            // fourth byte.
            const int widen[4] = {2, 1, 3, 4};
            ASSERT_EQ(ippStsNoErr,
                      ippiSwapChannels_8u_C3C4R(rgb.Data(), rgb.step, c3c4.Data(), c3c4.step, rgb.Size(), widen, 99));
            SmTestImage c4c3 = MakeImage(random, w, h, 3);
            ASSERT_EQ(ippStsNoErr,
                      ippiSwapChannels_8u_C4C3R(rgba.Data(), rgba.step, c4c3.Data(), c4c3.step, rgba.Size(), order3));
            SmTestImage dup = MakeImage(random, w, h, 3);
            const SmTestImage gray = MakeImage(random, w, h, 1);
            ASSERT_EQ(ippStsNoErr, ippiDup_8u_C1C3R(gray.Data(), gray.step, dup.Data(), dup.step, gray.Size()));

            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    const Ipp8u* s3 = rgb.At(x, y);
                    const Ipp8u* s4 = rgba.At(x, y);
                    for (int c = 0; c < 3; ++c)
                    {
                        ASSERT_EQ(s3[order3[c]], c3.At(x, y)[c]);
                        ASSERT_EQ(s3[order3[c]], inPlace.At(x, y)[c]);
                        ASSERT_EQ(s4[order3[c]], ac4.At(x, y)[c]);
                        ASSERT_EQ(s4[order3[c]], c4c3.At(x, y)[c]);
                        ASSERT_EQ(*gray.At(x, y), dup.At(x, y)[c]);
                    }
                    ASSERT_EQ(ac4Before.At(x, y)[3], ac4.At(x, y)[3]);
                    for (int c = 0; c < 4; ++c)
                        ASSERT_EQ(s4[order4[c]], c4.At(x, y)[c]);
                    ASSERT_EQ(s3[2], c3c4.At(x, y)[0]);
                    ASSERT_EQ(s3[1], c3c4.At(x, y)[1]);
                    ASSERT_EQ(99, c3c4.At(x, y)[2]);
                    ASSERT_EQ(c3c4Before.At(x, y)[3], c3c4.At(x, y)[3]);
                }
            EXPECT_TRUE(c3.PaddingIntact() && ac4.PaddingIntact() && c3c4.PaddingIntact() && c4c3.PaddingIntact() &&
                        dup.PaddingIntact());
        });
    Ipp8u pixel[4] = {};
    // The entry 4 is out of range for the four-channel form. Passing bad + 1 shows the
    // three-channel form 1, 4, 2, so the same entry is met there in second place.
    const int bad[4] = {0, 1, 4, 2};
    EXPECT_EQ(ippStsChannelOrderErr, ippiSwapChannels_8u_C4IR(pixel, 4, IppiSize{1, 1}, bad));
    EXPECT_EQ(ippStsChannelOrderErr, ippiSwapChannels_8u_C3R(pixel, 3, pixel, 3, IppiSize{1, 1}, bad + 1));
}

// Covers each comparison for the one, three and four channel forms and for AC4, which steps by
// four bytes but ignores the last. The result is a one-byte mask, 255 or 0.
TEST(IppiKernels, CompareMarksPixelsWhereEveryChannelHolds)
{
    ForEachSize(
        [](std::mt19937& random, int w, int h)
        {
            for (int stride : {1, 3, 4})
                for (int compared : {1, 3, 4})
                {
                    // Leaves four pairs of stride and compared: 1/1, 3/3, 4/3 and 4/4. The pair
                    // 4/3 is the AC4 form.
                    if ((stride == 1) != (compared == 1) || compared > stride)
                        continue;
                    SmTestImage src = MakeImage(random, w, h, stride);
                    // Small values make equal channels frequent.
                    for (Ipp8u& b : src.bytes)
                        b = static_cast<Ipp8u>(b % 3);
                    // All entries lie within the 0 to 2 that the source is reduced to, so less,
                    // equal and greater all occur in the first two channels.
                    const Ipp8u value[4] = {1, 1, 2, 0};
                    // Relies on the five operators being consecutive from ippCmpLess to
                    // ippCmpGreater; the value also indexes holds below.
                    for (int op = ippCmpLess; op <= ippCmpGreater; ++op)
                    {
                        SmTestImage dst = MakeImage(random, w, h, 1);
                        const auto cmp = static_cast<IppCmpOp>(op);
                        IppStatus status = ippStsErr;
                        if (stride == 1)
                            status = ippiCompareC_8u_C1R(src.Data(), src.step, value[0], dst.Data(), dst.step,
                                                         src.Size(), cmp);
                        else if (stride == 3)
                            status =
                                ippiCompareC_8u_C3R(src.Data(), src.step, value, dst.Data(), dst.step, src.Size(), cmp);
                        else if (compared == 3)
                            status = ippiCompareC_8u_AC4R(src.Data(), src.step, value, dst.Data(), dst.step, src.Size(),
                                                          cmp);
                        else
                            status =
                                ippiCompareC_8u_C4R(src.Data(), src.step, value, dst.Data(), dst.step, src.Size(), cmp);
                        ASSERT_EQ(ippStsNoErr, status);
                        for (int y = 0; y < h; ++y)
                            for (int x = 0; x < w; ++x)
                            {
                                // A pixel is marked only if the comparison holds in every compared
                                // channel. For a three-channel pixel 1, 1, 0 against 1, 1, 2,
                                // less-or-equal holds throughout and gives 255, while equal fails
                                // in the third channel and gives 0.
                                bool all = true;
                                for (int c = 0; c < compared; ++c)
                                {
                                    const int p = src.At(x, y)[c];
                                    const int v = value[c];
                                    // The order must follow the operator values from 0 to 4: less,
                                    // less or equal, equal, greater or equal, greater.
                                    const bool holds[] = {p<v, p <= v, p == v, p >= v, p> v};
                                    all = all && holds[op];
                                }
                                ASSERT_EQ(all ? 255 : 0, *dst.At(x, y)) << stride << "/" << compared << " op " << op;
                            }
                        EXPECT_TRUE(dst.PaddingIntact());
                    }
                }
        });
    Ipp8u pixel = 0;
    // The value 5 is one past the last operator.
    EXPECT_EQ(ippStsBadArgErr, ippiCompareC_8u_C1R(&pixel, 1, 0, &pixel, 1, IppiSize{1, 1}, static_cast<IppCmpOp>(5)));
}

// Where all channels of the first source equal the key, the result comes from the second source,
// otherwise from the first. A partial match, such as two channels of three, counts as no match.
TEST(IppiKernels, ColorKeyTakesTheSecondSourceWhereTheFirstIsTheKey)
{
    ForEachSize(
        [](std::mt19937& random, int w, int h)
        {
            for (int channels : {1, 3, 4})
            {
                // Reducing the first source to zeros and ones makes full matches with the key
                // frequent; random bytes would hardly ever hit a key of three or four channels.
                SmTestImage a = MakeImage(random, w, h, channels);
                for (Ipp8u& b : a.bytes)
                    b = static_cast<Ipp8u>(b % 2);
                const SmTestImage b = MakeImage(random, w, h, channels);
                SmTestImage d = MakeImage(random, w, h, channels, 1);
                const Ipp8u key[4] = {1, 0, 1, 1};
                IppStatus status = ippStsErr;
                if (channels == 1)
                    status = ippiCompColorKey_8u_C1R(a.Data(), a.step, b.Data(), b.step, d.Data(), d.step, a.Size(), 1);
                else if (channels == 3)
                    status =
                        ippiCompColorKey_8u_C3R(a.Data(), a.step, b.Data(), b.step, d.Data(), d.step, a.Size(), key);
                else
                    status =
                        ippiCompColorKey_8u_C4R(a.Data(), a.step, b.Data(), b.step, d.Data(), d.step, a.Size(), key);
                ASSERT_EQ(ippStsNoErr, status);
                // The background form: the second source is the destination.
                SmTestImage background = b;
                // The one-channel form is given its key as the literal 1, and key + 2 points at an
                // entry of the same value, so the check below can treat all channel counts alike.
                const Ipp8u* k = channels == 1 ? key + 2 : key;
                // Only the four-channel form is run with its second source as the destination as
                // well; the result must match that of the separate destination.
                if (channels == 4)
                {
                    ASSERT_EQ(ippStsNoErr, ippiCompColorKey_8u_C4R(a.Data(), a.step, background.Data(), background.step,
                                                                   background.Data(), background.step, a.Size(), key));
                }
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                    {
                        bool keyed = true;
                        for (int c = 0; c < channels; ++c)
                            keyed = keyed && a.At(x, y)[c] == k[c];
                        for (int c = 0; c < channels; ++c)
                        {
                            ASSERT_EQ(keyed ? b.At(x, y)[c] : a.At(x, y)[c], d.At(x, y)[c]);
                            if (channels == 4)
                            {
                                ASSERT_EQ(d.At(x, y)[c], background.At(x, y)[c]);
                            }
                        }
                    }
                EXPECT_TRUE(d.PaddingIntact());
            }
        });
}

// Compares the resize with an exhaustive search for the closest source pixel, for enlarging and
// shrinking and for targets that change the two sides by different ratios.
TEST(IppiKernels, NearestNeighbourResizeTakesTheNearestCentre)
{
    const SmSize targets[] = {{1, 1}, {2, 3}, {5, 8}, {34, 17}, {66, 67}};
    ForEachSize(
        [&](std::mt19937& random, int w, int h)
        {
            for (int channels : {1, 3, 4})
            {
                const SmTestImage src = MakeImage(random, w, h, channels);
                for (const SmSize& t : targets)
                {
                    SmTestImage dst = MakeImage(random, t.width, t.height, channels);
                    int size = 0;
                    // The work buffer size has to be asked for first, with the same rectangles,
                    // channel count and interpolation as the resize that will use it.
                    ASSERT_EQ(ippStsNoErr, ippiResizeGetBufSize(IppiRect{0, 0, w, h}, IppiRect{0, 0, t.width, t.height},
                                                                channels, IPPI_INTER_NN, &size));
                    // The extra byte makes up for the start at data() + 1, so the primitive still
                    // gets the full size it asked for.
                    std::vector<Ipp8u> buffer(static_cast<size_t>(size) + 1);
                    // The factors are target over source, so shrinking gives values below 1. They
                    // match the two rectangles exactly, and the shifts passed along are 0.
                    const double fx = static_cast<double>(t.width) / w;
                    const double fy = static_cast<double>(t.height) / h;
                    using Resize = decltype(&ippiResizeSqrPixel_8u_C1R);
                    const Resize resize = channels == 1   ? ippiResizeSqrPixel_8u_C1R
                                          : channels == 3 ? ippiResizeSqrPixel_8u_C3R
                                                          : ippiResizeSqrPixel_8u_C4R;
                    // A buffer that does not start aligned must work as well.
                    ASSERT_EQ(ippStsNoErr, resize(src.Data(), src.Size(), src.step, IppiRect{0, 0, w, h}, dst.Data(),
                                                  dst.step, IppiRect{0, 0, t.width, t.height}, fx, fy, 0, 0,
                                                  IPPI_INTER_NN, buffer.data() + 1));
                    // Nearest centre: the source pixel i with |i + 0.5 - (x + 0.5) * w / tw| smallest, the
                    // lower on a tie.
                    auto nearest = [](int at, int from, int to)
                    {
                        // Maps the centre of the target pixel into source coordinates. From 5 to 2
                        // pixels, target 1 lies at 1.5 * 5 / 2 = 3.75, and source pixel 3 with its
                        // centre at 3.5 is closest.
                        const double centre = (at + 0.5) * from / to;
                        int best = 0;
                        // The strict comparison in the loop keeps the lower index on a tie: from 2
                        // to 1 pixels the centre is 1.0, equally far from 0.5 and 1.5, and pixel 0
                        // wins.
                        for (int i = 1; i < from; ++i)
                            if (std::abs(i + 0.5 - centre) < std::abs(best + 0.5 - centre))
                                best = i;
                        return best;
                    };
                    for (int y = 0; y < t.height; ++y)
                        for (int x = 0; x < t.width; ++x)
                            for (int c = 0; c < channels; ++c)
                                ASSERT_EQ(src.At(nearest(x, w, t.width), nearest(y, h, t.height))[c], dst.At(x, y)[c])
                                    << t.width << "x" << t.height << " at " << x << "," << y;
                    EXPECT_TRUE(dst.PaddingIntact());
                }
            }
        });
    Ipp8u pixel = 0;
    int size = 0;
    // Cubic interpolation is refused as early as the buffer size query. The second call passes
    // valid rectangles and a horizontal factor of 0, so only the factor can be at fault.
    EXPECT_EQ(ippStsInterpolationErr,
              ippiResizeGetBufSize(IppiRect{0, 0, 1, 1}, IppiRect{0, 0, 1, 1}, 1, IPPI_INTER_CUBIC, &size));
    EXPECT_EQ(ippStsResizeFactorErr,
              ippiResizeSqrPixel_8u_C1R(&pixel, IppiSize{1, 1}, 1, IppiRect{0, 0, 1, 1}, &pixel, 1,
                                        IppiRect{0, 0, 1, 1}, 0.0, 1.0, 0, 0, IPPI_INTER_NN, &pixel));
}

// Samples the argument checks across the families: a null source, mask or second operand, and
// sizes that are zero or negative in either direction. The buffer is large enough for every region
// named, so nothing but the tested argument is wrong.
TEST(IppiKernels, ArgumentsAreChecked)
{
    Ipp8u pixel[4] = {};
    EXPECT_EQ(ippStsNullPtrErr, ippiCopy_8u_C1R(nullptr, 1, pixel, 1, IppiSize{1, 1}));
    EXPECT_EQ(ippStsSizeErr, ippiCopy_8u_C1R(pixel, 1, pixel, 1, IppiSize{0, 1}));
    EXPECT_EQ(ippStsSizeErr, ippiSet_8u_C1R(0, pixel, 1, IppiSize{1, -1}));
    EXPECT_EQ(ippStsNullPtrErr, ippiCopy_8u_C1MR(pixel, 1, pixel, 1, IppiSize{1, 1}, nullptr, 1));
    EXPECT_EQ(ippStsNullPtrErr, ippiAnd_8u_C1R(pixel, 1, nullptr, 1, pixel, 1, IppiSize{1, 1}));
    EXPECT_EQ(ippStsSizeErr, ippiMulC_8u_C1IRSfs(1, pixel, 1, IppiSize{1, 0}, 0));
}

// Recomputes area averages in integers, so the expected bytes are exact and no tolerance is
// needed. The reference visits every source pixel for every target byte, which is slow but has no
// edge cases of its own.
TEST(IppiKernels, SuperSamplingAveragesTheCoveredAreaExactly)
{
    const SmSize targets[] = {{1, 1}, {2, 1}, {3, 2}, {5, 5}, {16, 5}};
    ForEachSize(
        [&](std::mt19937& random, int w, int h)
        {
            for (int channels : {1, 3, 4})
            {
                const SmTestImage src = MakeImage(random, w, h, channels);
                for (const SmSize& t : targets)
                {
                    // Super sampling only reduces or keeps the size, so targets larger than the
                    // source in either direction are left out here; the refusal is checked at the
                    // end.
                    if (t.width > w || t.height > h)
                        continue;
                    SmTestImage dst = MakeImage(random, t.width, t.height, channels);
                    int size = 0;
                    ASSERT_EQ(ippStsNoErr, ippiSuperSamplingGetBufSize(src.Size(), dst.Size(), channels, &size));
                    // Three extra bytes allow the start at data() + 3, an odd offset that checks
                    // the primitive does not depend on an aligned buffer.
                    std::vector<Ipp8u> buffer(static_cast<size_t>(size) + 3);
                    using Sample = decltype(&ippiSuperSampling_8u_C1R);
                    const Sample sample = channels == 1   ? ippiSuperSampling_8u_C1R
                                          : channels == 3 ? ippiSuperSampling_8u_C3R
                                                          : ippiSuperSampling_8u_C4R;
                    ASSERT_EQ(ippStsNoErr, sample(src.Data(), src.step, src.Size(), dst.Data(), dst.step, dst.Size(),
                                                  buffer.data() + 3));
                    // In units of 1/(w * tw): source column j covers [j*tw, (j+1)*tw), destination
                    // column x covers [x*w, (x+1)*w); the same for rows.
                    auto overlap = [](int64_t a0, int64_t a1, int64_t b0, int64_t b1)
                    { return std::max<int64_t>(0, std::min(a1, b1) - std::max(a0, b0)); };
                    for (int y = 0; y < t.height; ++y)
                        for (int x = 0; x < t.width; ++x)
                            for (int c = 0; c < channels; ++c)
                            {
                                // Source pixels outside the target's area add nothing, as their
                                // overlap is 0. Reducing 3 columns to 2, source column j covers 2j
                                // to 2j + 2 and target column 0 covers 0 to 3, so the weights are
                                // 2, 1 and 0.
                                int64_t sum = 0;
                                for (int k = 0; k < h; ++k)
                                    for (int j = 0; j < w; ++j)
                                        sum += overlap(j * t.width, (j + 1) * t.width, x * w, (x + 1) * w) *
                                               overlap(k * t.height, (k + 1) * t.height, y * h, (y + 1) * h) *
                                               src.At(j, k)[c];
                                // The weights of a target pixel add up to w across and h down, so
                                // dividing the sum by w * h gives the average. Doubling both sides
                                // before the integer division adds the half for rounding: a sum of
                                // 5 over an area of 2 gives (10 + 2) / 4 = 3.
                                const int64_t area = static_cast<int64_t>(w) * h;
                                // sum / (w * h * tw * th) * (tw * th), rounded half up.
                                ASSERT_EQ((2 * sum + area) / (2 * area), dst.At(x, y)[c])
                                    << t.width << "x" << t.height << " at " << x << "," << y;
                            }
                    EXPECT_TRUE(dst.PaddingIntact());
                }
            }
        });
    int size = 0;
    // A target 3 wide from a source 2 wide would be an enlargement, which the size query already
    // turns down.
    EXPECT_EQ(ippStsSizeErr, ippiSuperSamplingGetBufSize(IppiSize{2, 2}, IppiSize{3, 2}, 1, &size));
}
