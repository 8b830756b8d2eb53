/*
 * Checks the mirror and transpose primitives against plain per-pixel coordinate formulas. A test
 * fills images with random bytes from a seeded generator, runs a primitive into a second image or
 * in place, and looks up the expected source pixel for the destination positions. Copies taken
 * before a call supply the expected value of bytes the primitive must leave alone, so they have to
 * be made before it runs. One test goes below the public functions and drives the row reversal
 * kernels directly, skipping those the processor cannot execute.
 */
#include "Platform/Ipp/IppCpuFeatures.h"
#include "Platform/Ipp/IppImageTestSupport.h"
#include "Platform/Ipp/IppiMirror.h"
#include "Platform/Ipp/IppiMirrorRows.h"
#include "Platform/Ipp/IppiTranspose.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace NmPlatform::NmIppTest;

namespace
{
using Mirror = IppStatus (*)(const Ipp8u*, int, Ipp8u*, int, IppiSize, IppiAxis);
// Pairs a mirror function with its pixel size in bytes (stride) and the number of leading bytes
// per pixel it transfers (moved). The two differ for AC4 alone, 4 against 3, where the fourth byte
// of the destination must survive.
struct SmMirrorForm
{
    Mirror function;
    int stride;
    int moved;
};
const SmMirrorForm kMirrors[] = {
    {ippiMirror_8u_C1R, 1, 1}, {ippiMirror_8u_C3R, 3, 3}, {ippiMirror_8u_C4R, 4, 4}, {ippiMirror_8u_AC4R, 4, 3}};

// Walks the destination and derives the source position for the axis. The horizontal axis keeps x
// and flips y, the vertical one flips x and keeps y, and both flips both: in a 5x3 image, (1, 0)
// comes from (1, 2), (3, 0) or (3, 2). Bytes at or past moved are compared with before, the
// destination as it was. A failed ASSERT leaves only this helper, so the calling test carries on.
void ExpectMirrored(const SmTestImage& src, const SmTestImage& before, const SmTestImage& dst, IppiAxis axis, int moved)
{
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x)
        {
            const int sx = axis == ippAxsHorizontal ? x : src.width - 1 - x;
            const int sy = axis == ippAxsVertical ? y : src.height - 1 - y;
            for (int c = 0; c < src.pixelBytes; ++c)
                ASSERT_EQ(c < moved ? src.At(sx, sy)[c] : before.At(x, y)[c], dst.At(x, y)[c])
                    << "axis " << axis << " at " << x << "," << y << " channel " << c;
        }
    EXPECT_TRUE(dst.PaddingIntact());
}
} // namespace

TEST(IppiGeometry, MirrorAboutEveryAxisIntoAnotherImageAndInPlace)
{
    for (const SmSize& s : kTestSizes)
        for (const SmMirrorForm& form : kMirrors)
            for (IppiAxis axis : {ippAxsHorizontal, ippAxsVertical, ippAxsBoth})
            {
                SCOPED_TRACE(::testing::Message()
                             << s.width << "x" << s.height << " stride " << form.stride << "/" << form.moved);
                // Seeding from the size alone gives every form and axis of one size the same
                // pictures, and a failure repeats with the same data.
                std::mt19937 random(static_cast<unsigned>(s.width * 31 + s.height));
                const SmTestImage src = MakeImage(random, s.width, s.height, form.stride);
                SmTestImage dst = MakeImage(random, s.width, s.height, form.stride, 6);
                // The destination starts out random, so this copy is what proves that AC4 left the
                // fourth byte as it found it.
                const SmTestImage before = dst;
                ASSERT_EQ(ippStsNoErr, form.function(src.Data(), src.step, dst.Data(), dst.step, src.Size(), axis));
                ExpectMirrored(src, before, dst, axis, form.moved);

                // In place, the bytes that are not moved stay at their own position.
                SmTestImage inPlace = src;
                ASSERT_EQ(ippStsNoErr,
                          form.function(inPlace.Data(), inPlace.step, inPlace.Data(), inPlace.step, src.Size(), axis));
                ExpectMirrored(src, src, inPlace, axis, form.moved);
            }
    Ipp8u pixel = 0;
    // The value 3 lies outside the three axes, so the call must be refused with the flip error.
    EXPECT_EQ(ippStsMirrorFlipErr, ippiMirror_8u_C1R(&pixel, 1, &pixel, 1, IppiSize{1, 1}, static_cast<IppiAxis>(3)));
}

TEST(IppiGeometry, TransposeAndItsQuarterTurnsThroughNegativeSteps)
{
    using Transpose = IppStatus (*)(const Ipp8u*, int, Ipp8u*, int, IppiSize);
    // Indexed by bytes per pixel; the null entries at 0 and 2 are never reached because the loop
    // below takes only 1, 3 and 4.
    const Transpose forms[] = {nullptr, ippiTranspose_8u_C1R, nullptr, ippiTranspose_8u_C3R, ippiTranspose_8u_C4R};
    // Sizes beyond one tile of the kernel as well.
    std::vector<SmSize> sizes = kTestSizes;
    sizes.push_back({67, 45});
    for (const SmSize& s : sizes)
        for (int bytes : {1, 3, 4})
            for (int flags = 0; flags < 4; ++flags)
            {
                SCOPED_TRACE(::testing::Message()
                             << s.width << "x" << s.height << " bytes " << bytes << " flags " << flags);
                std::mt19937 random(static_cast<unsigned>(s.width + s.height * 7 + bytes));
                const SmTestImage src = MakeImage(random, s.width, s.height, bytes);
                // Width and height trade places: a 67x45 source needs a destination 45 wide and 67
                // high.
                SmTestImage dst = MakeImage(random, s.height, s.width, bytes, 5);
                // Bit 0 reads the source from its last row up and bit 1 writes the destination
                // that way. Neither gives the plain transpose, bit 0 alone a clockwise quarter
                // turn, bit 1 alone a counterclockwise one, and both together the mirror image
                // about the other diagonal.
                const bool readUpward = (flags & 1) != 0;
                const bool writeUpward = (flags & 2) != 0;
                // A primitive finds row y at pointer + y * step, so a negative step has to go with
                // a pointer to the last row; starting at the first would run off the front of the
                // image.
                const Ipp8u* from = readUpward ? src.At(0, src.height - 1) : src.Data();
                Ipp8u* to = writeUpward ? dst.At(0, dst.height - 1) : dst.Data();
                ASSERT_EQ(ippStsNoErr, forms[bytes](from, readUpward ? -src.step : src.step, to,
                                                    writeUpward ? -dst.step : dst.step, src.Size()));
                for (int y = 0; y < dst.height; ++y)
                    for (int x = 0; x < dst.width; ++x)
                    {
                        // dst'(x, y) = src'(y, x), where ' reads a picture from its last row upward.
                        const int dy = writeUpward ? dst.height - 1 - y : y;
                        const int sx = dy;
                        // With a source 45 rows high read upward, destination column 0 comes from
                        // source row 44 and column 44 from row 0.
                        const int sy = readUpward ? src.height - 1 - x : x;
                        for (int c = 0; c < bytes; ++c)
                            ASSERT_EQ(src.At(sx, sy)[c], dst.At(x, y)[c]) << x << "," << y;
                    }
                EXPECT_TRUE(dst.PaddingIntact());
            }
}

// The in-place row work of the one-byte mirror in each vector width this processor has, for
// every length up to several vectors and a picture's row: nothing outside the rows changes.
TEST(IppiGeometry, ByteRowReversalsInEveryVectorWidth)
{
    using namespace NmPlatform::NmIppDetail;
    const struct
    {
        const char* name;
        ReverseBytesInPlaceRow reverse;
        ExchangeReversedBytesRow exchange;
        bool present;
    } forms[] = {{"generic", ReverseBytesInPlaceGeneric, ExchangeReversedBytesGeneric, true},
                 {"SSSE3", ReverseBytesInPlaceSsse3, ExchangeReversedBytesSsse3, HasSsse3()},
                 {"AVX2", ReverseBytesInPlaceAvx2, ExchangeReversedBytesAvx2, HasAvx2()}};
    std::vector<int> lengths;
    // Length 0 must change nothing. The run to 200 meets every remainder a 16 or 32 byte vector
    // can leave, and 1919 to 1921 sit around 1920, which both widths divide evenly.
    for (int n = 0; n <= 200; ++n)
        lengths.push_back(n);
    lengths.insert(lengths.end(), {1919, 1920, 1921});
    std::mt19937 random(3);
    for (const auto& form : forms)
    {
        // The table only holds addresses of the kernels, so building it is harmless; calling one
        // without its instructions would stop the process.
        if (!form.present)
            continue;
        for (int n : lengths)
        {
            SCOPED_TRACE(::testing::Message() << form.name << " length " << n);
            // Two rows with a guard byte on either side of each.
            const SmTestImage original = MakeImage(random, n + 2, 2, 1);
            SmTestImage rows = original;
            // The two calls build on each other. With row 0 as 1 2 3 and row 1 as 4 5 6, the
            // reversal makes row 0 3 2 1, and the exchange then leaves row 0 as 6 5 4 and row 1 as
            // 1 2 3.
            form.reverse(rows.At(1, 0), n);
            form.exchange(rows.At(1, 1), rows.At(1, 0), n);
            // Row 0 reversed, then exchanged reversed with row 1: row 1 holds row 0 as it was
            // and row 0 holds row 1 reversed.
            for (int x = 0; x < n; ++x)
            {
                ASSERT_EQ(original.At(1 + x, 0)[0], rows.At(1 + x, 1)[0]) << x;
                // Data starts at column 1 behind the guard, so the mirror of column 1 + x is
                // column n - x: for n = 3, column 1 pairs with column 3.
                ASSERT_EQ(original.At(n - x, 1)[0], rows.At(1 + x, 0)[0]) << x;
            }
            for (int y = 0; y < 2; ++y)
            {
                EXPECT_EQ(original.At(0, y)[0], rows.At(0, y)[0]);
                EXPECT_EQ(original.At(n + 1, y)[0], rows.At(n + 1, y)[0]);
            }
            EXPECT_TRUE(rows.PaddingIntact());
        }
    }
}

// One-byte planes wide enough for every vector path, with rows not a multiple of any vector.
TEST(IppiGeometry, OneBytePlanesMirrorAndTransposeAtVectorSizes)
{
    // 257 and 1921 are one byte over a multiple of 32, 64 leaves no remainder, and rows of 8 are
    // shorter than a 16 byte vector.
    const SmSize sizes[] = {{100, 37}, {257, 9}, {64, 64}, {1921, 3}, {8, 200}};
    for (const SmSize& s : sizes)
    {
        std::mt19937 random(static_cast<unsigned>(s.width * 13 + s.height));
        const SmTestImage src = MakeImage(random, s.width, s.height, 1);
        for (IppiAxis axis : {ippAxsHorizontal, ippAxsVertical, ippAxsBoth})
        {
            SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height << " axis " << axis);
            SmTestImage dst = MakeImage(random, s.width, s.height, 1, 9);
            ASSERT_EQ(ippStsNoErr, ippiMirror_8u_C1R(src.Data(), src.step, dst.Data(), dst.step, src.Size(), axis));
            // With one byte per pixel and moved at 1, the before image is never consulted, so src
            // merely fills the parameter.
            ExpectMirrored(src, src, dst, axis, 1);
            SmTestImage inPlace = src;
            ASSERT_EQ(ippStsNoErr,
                      ippiMirror_8u_C1R(inPlace.Data(), inPlace.step, inPlace.Data(), inPlace.step, src.Size(), axis));
            ExpectMirrored(src, src, inPlace, axis, 1);
        }
        for (int flags = 0; flags < 4; ++flags)
        {
            SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height << " flags " << flags);
            SmTestImage dst = MakeImage(random, s.height, s.width, 1, 11);
            const bool readUpward = (flags & 1) != 0;
            const bool writeUpward = (flags & 2) != 0;
            ASSERT_EQ(ippStsNoErr, ippiTranspose_8u_C1R(readUpward ? src.At(0, src.height - 1) : src.Data(),
                                                        readUpward ? -src.step : src.step,
                                                        writeUpward ? dst.At(0, dst.height - 1) : dst.Data(),
                                                        writeUpward ? -dst.step : dst.step, src.Size()));
            for (int y = 0; y < dst.height; ++y)
                for (int x = 0; x < dst.width; ++x)
                {
                    const int sx = writeUpward ? dst.height - 1 - y : y;
                    const int sy = readUpward ? src.height - 1 - x : x;
                    ASSERT_EQ(src.At(sx, sy)[0], dst.At(x, y)[0]) << x << "," << y;
                }
            EXPECT_TRUE(dst.PaddingIntact());
        }
    }
}
