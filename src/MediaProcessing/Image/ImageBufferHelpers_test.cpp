/*
 * Checks the results and the refusals of CmImageBufferHelpers on pictures small enough to work out
 * by hand. Most tests fill pictures from fixed seeds, call one helper, and compare single bytes
 * with the source or with a second picture built from the same seed, which stands for the state
 * before the call. Refusals are compared by message text and code, so rewording an error in the
 * helpers breaks tests here. Errors raised by the helpers' own checks and errors passed on from
 * the IPP primitives are different exception types and are tested separately.
 */
#include "MediaProcessing/Image/ImageBufferHelpers.h"
#include "MediaProcessing/Image/ImageTestSupport.h"
#include "MediaProcessing/Image/ReferenceCountingImageAllocator.h"
#include "MediaProcessing/Image/StaticImageAllocator.h"

#include "MediaProcessing/IPP/IPPError.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace NmMediaProcessing;
using namespace NmMediaProcessing::NmImageTest;
using H = CmImageBufferHelpers;
using CmPlane = ImImageMemoryAllocation::CmPlane;
using CmWriteablePlane = ImImageMemoryAllocation::CmWriteablePlane;

namespace
{
// A reference-counting allocation with random pixels.
struct SmPicture
{
    // Equal arguments give equal bytes, which the tests use to get a copy of a picture as it was
    // before a call. Use a different seed where source and target must differ, or a call that does
    // nothing could pass.
    SmPicture(uint64_t width, uint64_t height, color_format_t format, unsigned seed = 1, uint64_t alignment = 0)
    {
        allocator.Allocate(width, height, format, alignment);
        std::mt19937 random(seed);
        FillRandom(allocator, random);
    }
    const CmPlane& Plane(uint64_t i = 0) const { return allocator.GetPlane(i); }
    const CmWriteablePlane& Writeable(uint64_t i = 0) { return allocator.GetWriteablePlane(i); }
    // The channel is a byte offset from the start of the pixel, with no check against the pixel
    // size: asking for channel 3 in a three-byte format would read beyond the pixel.
    uint8_t At(uint64_t x, uint64_t y, uint64_t channel = 0, uint64_t plane = 0) const
    {
        return Plane(plane).GetPixelAddress(x, y)[channel];
    }

    CmReferenceCountingImageAllocator allocator;
};
} // namespace

// Each row of the table is a call that must be refused, with the exact message and code. Rows are
// mostly built so that a single property is off, which shows which check answered.
TEST(ImageBufferHelpers, ChecksComeFirstAndSayWhatDoesNotFit)
{
    // The sizes differ by as little as possible: gray2 has one row more than gray, rgba2 one
    // column more than rgba, and rgbTall one row more than the 4 x 8 that a transposed 8 x 4
    // picture needs. RGB32 and RGBA share a pixel stride but not the number of bytes in use, so
    // pairing them reaches the bytes-per-pixel check, while RGB24 with RGB32 already fails on the
    // stride.
    SmPicture gray(8, 4, Gray), gray2(8, 5, Gray), rgb(8, 4, RGB24), rgb32(8, 4, RGB32), rgba(8, 4, RGBA),
        rgba2(9, 4, RGBA), bgra(8, 4, BGRA), yuv(8, 4, YCbCr420_Planar), nv12(8, 8, NV12), mono(4, 4, Gray),
        rotated(4, 8, RGB24), rgbTall(4, 9, RGB24);
    const CmPlane& chroma = nv12.Plane(1);
    // A writeable view of the NV12 chroma, whose two-byte pixels lead to the "not supported for
    // the given pixel stride" refusals. It is 4 x 4, the size of mono, so calls pairing the two
    // pass the dimension check first. The memory stays with nv12, which must outlive the view.
    const CmWriteablePlane nvChroma(chroma.GetWidth(), chroma.GetHeight(), 2, 2, chroma.GetRowStride(),
                                    const_cast<uint8_t*>(chroma.GetData()));
    const struct
    {
        // The lambdas capture by reference and run only in the loop below, so building the table
        // throws nothing.
        std::function<void()> action;
        const char* message;
        int32_t code;
    } cases[] = {
        {[&] { H::AlphaBlend(6, rgba.Plane(), rgba2.Plane(), rgba.Writeable()); }, "Planes have different dimensions",
         3},
        {[&] { H::AlphaBlend(6, rgb32.Plane(), rgba.Plane(), rgba.Writeable()); },
         "Source planes have invalid pixel format", 2},
        {[&] { H::AlphaBlend(6, rgba.Plane(), bgra.Plane(), rgb32.Writeable()); },
         "Destination plane has invalid pixel format", 2},
        {[&] { H::BitwiseAndPlaneContents(gray.Plane(), rgb.Writeable()); }, "Planes have different pixel strides", 3},
        {[&] { H::BitwiseOrPlaneContents(gray.Plane(), gray2.Writeable()); }, "Planes have different dimensions", 3},
        {[&] { H::ColorKeyOverlay(rgb32.Plane(), 0, 0, 0, 0, rgba.Plane(), rgba.Writeable()); },
         "Planes have different number of bytes per pixel", 3},
        {[&] { H::ColorKeyOverlay(rgba.Plane(), 0, 0, 0, 0, rgba2.Plane(), rgba.Writeable()); },
         "Planes have different dimensions", 3},
        {[&] { H::ColorKeyOverlay(nvChroma, 0, 0, 0, 0, nvChroma); },
         "Colour key overlay is not supported for the given pixel stride", 1},
        {[&] { H::Compare(rgb.Plane(), 0, 0, 0, 0, 2, gray2.Writeable()); }, "Planes have different dimensions", 3},
        {[&] { H::Compare(rgb.Plane(), 0, 0, 0, 0, 2, rgb.Writeable()); }, "Destination plane must be monochrome", 3},
        {[&] { H::Compare(nvChroma, 0, 0, 0, 0, 2, mono.Writeable()); },
         "Colour comparison is not supported for the given pixel stride", 1},
        {[&] { H::CopyAllocatorContents(rgba.allocator, bgra.allocator); }, "Allocators have different formats", 2},
        {[&] { H::CopyAllocatorMasked(yuv.allocator, gray.allocator, yuv.allocator); },
         "Monochrome masks cannot be used to copy subsampled formats", 3},
        {[&] { H::CopyAllocatorMasked(nv12.allocator, yuv.allocator, nv12.allocator); },
         "If a planar copy mask is specified, its color format must match the image data", 3},
        {[&] { H::CopyAllocatorMasked(rgb.allocator, gray.allocator, rgba.allocator); },
         "Allocators have different formats", 2},
        {[&] { H::CopyPlaneContents(rgb32.Plane(), rgba.Writeable()); },
         "Planes have different number of bytes per pixel", 3},
        {[&] { H::CopyPlaneContents(gray.Plane(), nvChroma); }, "Planes have different number of bytes per pixel", 3},
        {[&] { H::CopyPlaneContents(rgba.Plane(), rgba2.Writeable()); }, "Plane widths do not match", 3},
        {[&] { H::CopyPlaneContents(gray.Plane(), gray2.Writeable()); }, "Plane heights do not match", 3},
        {[&] { H::CopyPlaneMasked(rgb.Plane(), gray.Plane(), rgb32.Writeable()); }, "Pixel strides do not match", 3},
        {[&] { H::CopyPlaneMasked(gray.Plane(), gray2.Plane(), gray.Writeable()); }, "Plane heights do not match", 3},
        {[&] { H::CopyPlaneMasked(gray.Plane(), rgb.Plane(), gray.Writeable()); },
         "Cannot copy with composite plane masks", 2},
        {[&] { H::CopyPlaneMasked(nvChroma, mono.Plane(), nvChroma); },
         "Masked copy is not supported for the given pixel stride", 1},
        {[&] { H::FlipPlaneContents(rgb.Plane(), rgb32.Writeable(), 0); },
         "Source and destination planes must have the same dimensions for mirroring", 1},
        {[&] { H::FlipPlaneContents(nv12.allocator, 1); }, "Mirroring is not supported for the given pixel stride", 1},
        {[&] {
             // A region of width 0 counts as empty, even at a valid position.
             H::GetCroppedPlane(gray.Plane(), IppiRect{0, 0, 0, 1});
         },
         "Cropping region (ROI) is empty or outside of plane area", 3},
        {[&] {
             // Starts one pixel left of the plane, although its second column would lie inside.
             H::GetCroppedPlane(gray.Plane(), IppiRect{-1, 0, 2, 1});
         },
         "Cropping region (ROI) is empty or outside of plane area", 3},
        {[&] {
             // Columns 7 and 8 are asked for, but the plane ends at column 7: 7 + 2 = 9 is more
             // than 8.
             H::GetCroppedPlane(gray.Writeable(), IppiRect{7, 0, 2, 1});
         },
         "Cropping region (ROI) is empty or outside of plane area", 3},
        {[&] { H::MedianFilter(gray.Plane(), gray2.Writeable()); },
         "Source and destination planes must have identical sizes for median filtering", 3},
        {[&] { H::MedianFilter(rgb.Plane(), rgb32.Writeable()); }, "Planes have different pixel strides", 3},
        {[&] { H::MedianFilter(nvChroma, nvChroma); }, "Median filtering is not supported for the given pixel stride",
         1},
        {[&] { H::WienerFilter(rgb32.Plane(), rgba.Writeable()); }, "Planes have different number of bytes per pixel",
         3},
        {[&] { H::WienerFilter(nvChroma, nvChroma); }, "Wiener filtering is not supported for the given pixel stride",
         1},
        {[&] { H::Resize(gray.Plane(), rgb.Writeable(), IPPI_INTER_NN, false, nullptr); },
         "Planes have different number of bytes per pixel", 3},
        {[&] { H::Resize(nvChroma, nvChroma, IPPI_INTER_NN, true, nullptr); },
         "Resizing (super sampling) is not supported for the given pixel stride", 1},
        {[&] { H::Resize(nvChroma, nvChroma, IPPI_INTER_NN, false, nullptr); },
         "Resizing is not supported for the given pixel stride", 1},
        {[&] { H::SetAlphaChannel(rgb.allocator, 0); }, "The given colour format doesn't have an alpha channel", 1},
        {[&] { H::SwapChannels(yuv.allocator); }, "Unable to swap color channels in the given format", 0},
        {[&] { H::SwapChannels(rgb.allocator, rotated.allocator); },
         "Unable to swap color channels between the given allocator dimensions", 3},
        {[&] { H::SwapChannels(rgb.allocator, rgb.allocator); },
         "Unable to swap color channels between the given formats", 3},
        {[&] { H::SwapChannels(rgb32.allocator, rgba.allocator); },
         "Unable to swap color channels between the given formats", 3},
        {[&] { H::Transpose(rgb.Plane(), rgb.Writeable(), false, false); }, "Planes have incompatible dimensions", 3},
        {[&] { H::Transpose(rgb.Plane(), rgbTall.Writeable(), false, false); }, "Planes have incompatible dimensions",
         3},
        {[&] { H::Transpose(rgb32.Plane(), rgba.Writeable(), false, false); },
         "Planes have different number of bytes per pixel", 3},
        {[&] { H::Transpose(nvChroma, nvChroma, false, false); },
         "Transposition is not supported for the given pixel stride", 1},
    };
    for (const auto& c : cases)
    {
        // Names the failing row by its expected message, since the rows share one loop.
        SCOPED_TRACE(c.message);
        ExpectIntegrityError(c.action, c.message, c.code);
    }

    // Negative primitive statuses become IPP errors: here an unknown comparison and alpha type.
    EXPECT_THROW(H::Compare(gray.Plane(), 0, 0, 0, 0, 9, gray.Writeable()), NmIPP::CmIPPError);
    EXPECT_THROW(H::AlphaBlend(42, rgba.Plane(), bgra.Plane(), rgba.Writeable()), NmIPP::CmIPPError);
    // The planes match, so the helper's own checks pass and the unknown axis 7 is turned down
    // further on, as an IPP error.
    EXPECT_THROW(H::FlipPlaneContents(rgb.Plane(), rgb.Writeable(), 7), NmIPP::CmIPPError);
    // Caught by hand because the location inside the exception is wanted. The same call stands in
    // the table above, which is what asserts that it throws.
    try
    {
        H::CopyPlaneContents(rgb32.Plane(), rgba.Writeable());
    }
    catch (const NmError::CmIntegrityError& e)
    {
        // Finding the text at position 0 means the location starts with it. The line number after
        // it is left open, so moving code in the helper does not break the test.
        EXPECT_EQ(0u, e.GetLocation().find("NmMediaProcessing::CmImageBufferHelpers::CopyPlaneContents (line "));
    }
}

// A field is a view into the full plane, so the test turns each returned view back into the row
// numbers it covers and compares those, not pixels.
TEST(ImageBufferHelpers, FieldsFollowInterlacingAndOrientation)
{
    // Five rows, an odd number, so that the two fields of an upright picture have different
    // heights: three and two.
    SmPicture picture(3, 5, Gray);
    const CmPlane& plane = picture.Plane();
    // Divides each row's distance from the start of the plane by the plane's stride. A bottom
    // field that starts one row down with a doubled stride gives 1 for r = 0 and 3 for r = 1.
    auto rows = [&](const CmPlane& field)
    {
        std::vector<uint64_t> result;
        for (uint64_t r = 0; r < field.GetHeight(); ++r)
            result.push_back(static_cast<uint64_t>(field.GetData() + r * field.GetRowStride() - plane.GetData()) /
                             plane.GetRowStride());
        return result;
    };
    using V = std::vector<uint64_t>;
    const SmImageOrientation upright;
    // Three ways of not being upright: flipped and half-turned pictures are stored bottom row
    // first, and a quarter turn makes picture rows into memory columns, so no row view can pick
    // out a field.
    SmImageOrientation flipped;
    flipped.Flip();
    SmImageOrientation halfTurn;
    halfTurn.Rotate(2);
    SmImageOrientation quarterTurn;
    quarterTurn.Rotate(1);
    // Interleaved fields take every second row, and separate fields split the plane into an upper
    // part of three rows and a lower part of two. Flipping or half-turning swaps the fields'
    // places: the interleaved top field moves from rows 0, 2, 4 to rows 1, 3, and the separate one
    // from 0 to 2 down to 2 to 4. Whether top or bottom comes first in time does not move the
    // rows. A picture holding one field is returned whole, even when quarter-turned, and so is one
    // with an unknown interlacing value.
    const struct
    {
        interlacing_t interlacing;
        SmImageOrientation orientation;
        // 0 asks for the top field, 1 for the bottom one.
        int field;
        V rows;
    } cases[] = {
        {TwoFieldsInterleavedTopFirst, upright, 0, V{0, 2, 4}},
        {TwoFieldsInterleavedBottomFirst, upright, 1, V{1, 3}},
        {TwoFieldsInterleavedTopFirst, flipped, 0, V{1, 3}},
        {TwoFieldsInterleavedTopFirst, flipped, 1, V{0, 2}},
        {TwoFieldsInterleavedTopFirst, halfTurn, 0, V{1, 3}},
        {TwoFieldsSeparateTopFirst, upright, 0, V{0, 1, 2}},
        {TwoFieldsSeparateBottomFirst, upright, 1, V{3, 4}},
        {TwoFieldsSeparateTopFirst, flipped, 1, V{0, 1}},
        {TwoFieldsSeparateTopFirst, flipped, 0, V{2, 3, 4}},
        {TopFieldOnly, upright, 0, V{0, 1, 2, 3, 4}},
        {BottomFieldOnly, quarterTurn, 1, V{0, 1, 2, 3, 4}},
        {static_cast<interlacing_t>(9), upright, 1, V{0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases)
    {
        const CmPlane field = H::GetFieldPlane(plane, c.interlacing, c.orientation, c.field);
        EXPECT_EQ(c.rows, rows(field)) << "interlacing " << c.interlacing << " field " << c.field;
        EXPECT_EQ(3u, field.GetWidth());
    }
    // The writeable overload must address the same rows: doubled stride, starting one row down.
    const CmWriteablePlane writeable = H::GetFieldPlane(picture.Writeable(), TwoFieldsInterleavedTopFirst, upright, 1);
    EXPECT_EQ(2u * plane.GetRowStride(), writeable.GetRowStride());
    EXPECT_EQ(plane.GetData() + plane.GetRowStride(), writeable.GetData());

    ExpectIntegrityError([&] { H::GetFieldPlane(plane, Progressive, upright, 0); },
                         "The image is progressive, and has no fields", 1);
    // Two fields in one plane need rows that run across the picture, so both layouts refuse a
    // quarter turn.
    ExpectIntegrityError([&] { H::GetFieldPlane(plane, TwoFieldsInterleavedTopFirst, quarterTurn, 0); },
                         "Can not get an interleaved field from a rotated image", 1);
    ExpectIntegrityError([&] { H::GetFieldPlane(plane, TwoFieldsSeparateBottomFirst, quarterTurn, 0); },
                         "Can not get a separate field from a rotated image", 1);
    // Asking for the field that a single-field picture lacks is an error; the other field is not
    // handed out in its place.
    ExpectIntegrityError([&] { H::GetFieldPlane(plane, TopFieldOnly, upright, 1); },
                         "The image does not contain a bottom field", 1);
    ExpectIntegrityError([&] { H::GetFieldPlane(plane, BottomFieldOnly, upright, 0); },
                         "The image does not contain a top field", 1);
    // The bottom field would start at row 1, which a one-row picture does not have. The refusal
    // comes from the row lookup, hence the different message.
    SmPicture oneRow(4, 1, Gray);
    ExpectIntegrityError([&] { H::GetFieldPlane(oneRow.Plane(), TwoFieldsInterleavedTopFirst, upright, 1); },
                         "Argument y out of range", 2);
}

TEST(ImageBufferHelpers, ChannelSwapsBetweenTheRgbFormats)
{
    // Per pair: for every destination channel, the source channel it takes, or -1: left as it
    // was, or 255.
    const struct
    {
        color_format_t from, to;
        // The fourth entry depends on alpha. A target without alpha keeps its fourth byte (-1), a
        // target that gains alpha becomes opaque (255), and alpha to alpha is copied (3). -2 marks
        // a three-byte target, which has no fourth byte to look at.
        int order[4];
    } pairs[] = {
        {RGB24, BGR24, {2, 1, 0, -2}}, {BGR24, RGB24, {2, 1, 0, -2}}, {RGB24, BGR32, {2, 1, 0, -1}},
        {BGR24, RGB32, {2, 1, 0, -1}}, {RGB24, BGRA, {2, 1, 0, 255}}, {BGR24, RGBA, {2, 1, 0, 255}},
        {RGB32, BGR32, {2, 1, 0, -1}}, {BGR32, RGB32, {2, 1, 0, -1}}, {RGBA, BGR32, {2, 1, 0, -1}},
        {BGRA, RGB32, {2, 1, 0, -1}},  {RGB32, BGRA, {2, 1, 0, 255}}, {BGR32, RGBA, {2, 1, 0, 255}},
        {RGBA, BGRA, {2, 1, 0, 3}},    {BGRA, RGBA, {2, 1, 0, 3}},    {RGB32, BGR24, {2, 1, 0, -2}},
        {RGBA, BGR24, {2, 1, 0, -2}},  {BGR32, RGB24, {2, 1, 0, -2}}, {BGRA, RGB24, {2, 1, 0, -2}},
    };
    for (const auto& p : pairs)
    {
        SCOPED_TRACE(::testing::Message() << p.from << " to " << p.to);
        const SmPicture src(7, 3, p.from, 1);
        SmPicture dst(7, 3, p.to, 2);
        // Same format and seed as dst, so it still holds the bytes that a -1 entry expects to find
        // untouched.
        const SmPicture before(7, 3, p.to, 2);
        H::SwapChannels(src.allocator, dst.allocator);
        for (uint64_t y = 0; y < 3; ++y)
            for (uint64_t x = 0; x < 7; ++x)
                for (int c = 0; c < 4; ++c)
                {
                    // In a three-byte format channel 3 would be the first byte of the next pixel,
                    // or lie past the last one.
                    if (p.order[c] == -2)
                        continue;
                    const int expected = p.order[c] == -1    ? before.At(x, y, c)
                                         : p.order[c] == 255 ? 255
                                                             : src.At(x, y, static_cast<uint64_t>(p.order[c]));
                    // ASSERT ends the whole test at the first wrong byte, so later pairs are not
                    // reached until it is corrected.
                    ASSERT_EQ(expected, dst.At(x, y, c)) << x << "," << y << " channel " << c;
                }
    }
    // In place: the first and third byte change places, the fourth stays.
    SmPicture bgra(5, 2, BGRA, 3);
    const SmPicture original(5, 2, BGRA, 3);
    // The overload with one allocator overwrites its input, so the expected bytes come from the
    // twin made with the same seed.
    H::SwapChannels(bgra.allocator);
    EXPECT_EQ(original.At(4, 1, 0), bgra.At(4, 1, 2));
    EXPECT_EQ(original.At(4, 1, 3), bgra.At(4, 1, 3));
    SmPicture rgb(5, 2, RGB24, 4);
    const SmPicture rgbOriginal(5, 2, RGB24, 4);
    H::SwapChannels(rgb.allocator);
    EXPECT_EQ(rgbOriginal.At(3, 0, 2), rgb.At(3, 0, 0));
    EXPECT_EQ(rgbOriginal.At(3, 0, 1), rgb.At(3, 0, 1));
}

// RGB32 and RGBA get identical bytes in row 0, so a difference in the outcome can come only from
// the format.
TEST(ImageBufferHelpers, CompareAndColourKeyTreatTheFourthByteByFormat)
{
    SmPicture rgb32(4, 2, RGB32), rgba(4, 2, RGBA), mask(4, 2, Gray);
    for (SmPicture* p : {&rgb32, &rgba})
    {
        const CmWriteablePlane& plane = p->Writeable();
        for (uint64_t x = 0; x < 4; ++x)
        {
            uint8_t* px = plane.GetPixelAddress(x, 0);
            // The colour is the same in all four pixels and the fourth byte counts 0, 1, 2, 3, so
            // a key that includes it can match one pixel at most. Row 1 keeps its random bytes and
            // is not looked at.
            px[0] = 10, px[1] = 20, px[2] = 30, px[3] = static_cast<uint8_t>(x);
        }
    }
    // The key's fourth value is 2, but RGB32 leaves that byte out of the comparison, so all four
    // pixels match and the mask is 255 throughout.
    H::Compare(rgb32.Plane(), 10, 20, 30, 2, ippCmpEq, mask.Writeable());
    for (uint64_t x = 0; x < 4; ++x)
        EXPECT_EQ(255, mask.At(x, 0)) << x;
    // With RGBA the fourth byte takes part, so only the pixel at x = 2 matches.
    H::Compare(rgba.Plane(), 10, 20, 30, 2, ippCmpEq, mask.Writeable());
    for (uint64_t x = 0; x < 4; ++x)
        EXPECT_EQ(x == 2 ? 255 : 0, mask.At(x, 0)) << x;

    // The key includes the fourth byte even for three colour bytes per pixel.
    SmPicture background(4, 2, RGB32, 9);
    const SmPicture backgroundBefore(4, 2, RGB32, 9);
    // Pixels equal to the key are transparent and let the background stand. With 1 as the fourth
    // value that is x = 1; the other three pixels are copied over with all their four bytes.
    H::ColorKeyOverlay(rgb32.Plane(), 10, 20, 30, 1, background.Writeable());
    for (uint64_t x = 0; x < 4; ++x)
        for (uint64_t c = 0; c < 4; ++c)
            EXPECT_EQ(x == 1 ? backgroundBefore.At(x, 0, c) : rgb32.At(x, 0, c), background.At(x, 0, c));
}

TEST(ImageBufferHelpers, MaskedCopiesTakeMarkedPixels)
{
    SmPicture src(6, 4, YCbCr444_Planar, 1), dst(6, 4, YCbCr444_Planar, 2), mask(6, 4, Gray, 3);
    const SmPicture before(6, 4, YCbCr444_Planar, 2);
    const CmWriteablePlane& m = mask.Writeable();
    for (uint64_t y = 0; y < 4; ++y)
        for (uint64_t x = 0; x < 6; ++x)
            *m.GetPixelAddress(x, y) = (x + y) % 2 == 0 ? 0 : 1;
    // One grey mask serves all three planes because 4:4:4 planes have equal size. With subsampled
    // chroma the same call is refused, as the table of errors above shows.
    H::CopyAllocatorMasked(src.allocator, mask.allocator, dst.allocator);
    for (uint64_t p = 0; p < 3; ++p)
        for (uint64_t y = 0; y < 4; ++y)
            for (uint64_t x = 0; x < 6; ++x)
                ASSERT_EQ((x + y) % 2 ? src.At(x, y, 0, p) : before.At(x, y, 0, p), dst.At(x, y, 0, p));
    // A planar mask of the image's format serves plane by plane.
    SmPicture yuv(6, 4, YCbCr420_Planar, 4), yuvDst(6, 4, YCbCr420_Planar, 5), yuvMask(6, 4, YCbCr420_Planar, 6);
    // Masks of 0, 1 and 0 let only the middle plane through. Had the first mask been used for all
    // planes, plane 1 would have stayed as it was.
    H::SetPlaneContents(0, yuvMask.Writeable(0));
    H::SetPlaneContents(1, yuvMask.Writeable(1));
    H::SetPlaneContents(0, yuvMask.Writeable(2));
    const SmPicture yuvBefore(6, 4, YCbCr420_Planar, 5);
    H::CopyAllocatorMasked(yuv.allocator, yuvMask.allocator, yuvDst.allocator);
    EXPECT_TRUE(SameBytes(yuvBefore.Plane(0), yuvDst.Plane(0)));
    EXPECT_TRUE(SameBytes(yuv.Plane(1), yuvDst.Plane(1)));
    EXPECT_TRUE(SameBytes(yuvBefore.Plane(2), yuvDst.Plane(2)));
}

TEST(ImageBufferHelpers, FillsReachTheBytesTheySay)
{
    // Five pixels of four bytes fill 20 bytes, and the alignment of 32 leaves bytes 20 to 31 of
    // each row as padding.
    SmPicture rgb32(5, 3, RGB32, 1, 32);
    // Two kinds of unused byte must be reached: the fourth byte of each RGB32 pixel and the
    // padding at the end of the row, the last row included.
    H::SetPaddingBytes(0xEE, rgb32.allocator);
    const CmPlane& p = rgb32.Plane();
    for (uint64_t y = 0; y < 3; ++y)
    {
        for (uint64_t x = 0; x < 5; ++x)
            EXPECT_EQ(0xEE, p.GetPixelAddress(x, y)[3]);
        for (uint64_t i = 20; i < 32; ++i)
            EXPECT_EQ(0xEE, p.GetData()[y * 32 + i]);
    }
    SmPicture rgba(5, 3, RGBA, 2);
    const SmPicture rgbaBefore(5, 3, RGBA, 2);
    H::SetAlphaChannel(rgba.allocator, 7);
    EXPECT_EQ(7, rgba.At(4, 2, 3));
    EXPECT_EQ(rgbaBefore.At(4, 2, 2), rgba.At(4, 2, 2));

    // The border copy: source at (2, 1), the rest filled.
    SmPicture src(3, 2, RGB24, 3), dst(7, 5, RGB24, 4);
    // The 3 x 2 source lands on columns 2 to 4 and rows 1 to 2. The target starts with random
    // bytes, so the 9 around it must really have been written.
    H::CopyPlaneWithBorder(src.Plane(), 9, 2, 1, dst.Writeable());
    for (uint64_t y = 0; y < 5; ++y)
        for (uint64_t x = 0; x < 7; ++x)
            for (uint64_t c = 0; c < 3; ++c)
            {
                const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
                ASSERT_EQ(inside ? src.At(x - 2, y - 1, c) : 9, dst.At(x, y, c)) << x << "," << y;
            }
    // Source and target are the same plane at position (0, 0), which leaves no border; the call
    // has to be accepted.
    H::CopyPlaneWithBorder(dst.Plane(), 0, 0, 0, dst.Writeable());
    // Columns 5 to 7 are needed, but the target ends at column 6: 5 + 3 = 8 is more than 7.
    ExpectIntegrityError([&] { H::CopyPlaneWithBorder(src.Plane(), 0, 5, 0, dst.Writeable()); },
                         "Source plane does not fit into the destination plane at the given position", 3);
    // Adding the two source rows to UINT64_MAX wraps round to 1, which would seem to fit into five
    // rows. The helper's check has to hold without relying on that sum.
    ExpectIntegrityError([&] { H::CopyPlaneWithBorder(src.Plane(), 0, 0, UINT64_MAX, dst.Writeable()); },
                         "Source plane does not fit into the destination plane at the given position", 3);

    SmPicture a(4, 2, Gray, 5), b(4, 2, Gray, 6);
    const SmPicture bBefore(4, 2, Gray, 6);
    // The second plane is both operand and target, so its earlier value is taken from bBefore.
    H::BitwiseAndPlaneContents(a.Plane(), b.Writeable());
    EXPECT_EQ(a.At(3, 1) & bBefore.At(3, 1), b.At(3, 1));
    H::BitwiseNotPlaneContents(a.Writeable());
    // a has been overwritten, so a temporary picture with the same seed supplies its old byte. The
    // complement is computed as int and must be cast back to one byte.
    EXPECT_EQ(static_cast<uint8_t>(~SmPicture(4, 2, Gray, 5).At(2, 0)), a.At(2, 0));
    std::vector<uint8_t> out(8, 0);
    // The 32 has to equal the row stride of a, or the second row would be read from the wrong
    // place. In the output, packed at 4 bytes a row, pixel (1, 1) is at 1 * 4 + 1 = 5.
    H::CopyBufferRegion(a.Plane().GetData(), 32, out.data(), 4, 4, 2);
    EXPECT_EQ(a.At(1, 1), out[5]);
}

TEST(ImageBufferHelpers, LayoutQueries)
{
    EXPECT_EQ(0u, H::RoundUpToMultiple(0, 32));
    EXPECT_EQ(32u, H::RoundUpToMultiple(30, 32));
    // The multiple need not be a power of two: 65 goes up to 2 * 48 = 96, which a bit-mask
    // rounding would miss.
    EXPECT_EQ(96u, H::RoundUpToMultiple(65, 48));
    EXPECT_EQ(64u, H::RoundUpToMultiple(64, 32));
    // A multiple of 0 means no rounding and returns the value as it is, without a division by
    // zero.
    EXPECT_EQ(5u, H::RoundUpToMultiple(5, 0));

    std::vector<uint8_t> memory(64 * 2);
    // Ten RGB24 pixels need 30 bytes. For alignment 32 a stride of 30 is not aligned, 32 is
    // exactly the rounded size, and 64 is aligned but wider than needed, so only 32 passes.
    // Alignment 0 accepts all three.
    for (uint64_t stride : {30u, 32u, 64u})
    {
        CmStaticImageAllocator rgb(10, 2, RGB24, stride, memory.data());
        EXPECT_EQ(stride == 32, H::HasMinimalRowStrides(rgb, 32)) << stride;
        EXPECT_TRUE(H::HasMinimalRowStrides(rgb, 0));
    }
    CmReferenceCountingImageAllocator empty;
    // With nothing allocated the answer is false, even for alignment 0.
    EXPECT_FALSE(H::HasMinimalRowStrides(empty, 0));

    SmPicture picture(10, 6, BGRA);
    // The region reaches exactly to the edges, 3 + 7 = 10 and 2 + 4 = 6. The view shares the
    // picture's memory and keeps its stride, since its rows are still one full picture row apart.
    const CmPlane view = H::GetCroppedPlane(picture.Plane(), IppiRect{3, 2, 7, 4});
    EXPECT_EQ(picture.Plane().GetPixelAddress(3, 2), view.GetData());
    EXPECT_EQ(7u, view.GetWidth());
    EXPECT_EQ(picture.Plane().GetRowStride(), view.GetRowStride());
    EXPECT_TRUE(H::IsRegionInsidePlane(picture.Plane(), IppiRect{0, 0, 10, 6}));
    EXPECT_FALSE(H::IsRegionInsidePlane(picture.Plane(), IppiRect{0, 1, 10, 6}));
    // x + width does not fit into a 32-bit int, so the check must not let that sum overflow into
    // an accepted value.
    EXPECT_FALSE(H::IsRegionInsidePlane(picture.Plane(), IppiRect{2147483647, 0, 2147483647, 1}));
    const IppiSize size = H::GetIppiSize(picture.Plane());
    EXPECT_EQ(10, size.width);
    EXPECT_EQ(6, size.height);
}

TEST(ImageBufferHelpers, DegenerateMirrorsAndSmallFiltersOnlyCopy)
{
    // One row: about the horizontal axis nothing moves; both ways only reverses the pixels.
    SmPicture row(5, 1, RGB24, 1);
    const SmPicture original(5, 1, RGB24, 1);
    H::FlipPlaneContents(row.allocator, ippAxsHorizontal);
    EXPECT_TRUE(SameBytes(original.Plane(), row.Plane()));
    SmPicture copy(5, 1, RGB24, 2);
    H::FlipPlaneContents(original.Plane(), copy.Writeable(), ippAxsHorizontal);
    EXPECT_TRUE(SameBytes(original.Plane(), copy.Plane()));
    // The flip before this one changed nothing, so the row still equals original here, and pixel 0
    // now holds what was pixel 4. Whole pixels move, so channel 1 stays channel 1.
    H::FlipPlaneContents(row.allocator, ippAxsBoth);
    for (uint64_t x = 0; x < 5; ++x)
        EXPECT_EQ(original.At(4 - x, 0, 1), row.At(x, 0, 1));
    SmPicture column(1, 4, Gray, 3);
    const SmPicture columnOriginal(1, 4, Gray, 3);
    // With a single column only the row order can change, so row 0 receives row 3.
    H::FlipPlaneContents(column.allocator, ippAxsBoth);
    EXPECT_EQ(columnOriginal.At(0, 3), column.At(0, 0));

    // Both filters treat edges alike, so one loop serves them through function pointers; their
    // signatures must stay the same for the list to compile.
    for (auto filter : {&H::MedianFilter, &H::WienerFilter})
    {
        // At two pixels wide there is no pixel with neighbours on both sides, so the whole picture
        // is border and is copied.
        const SmPicture small(2, 7, RGB24, 4);
        SmPicture out(2, 7, RGB24, 5);
        filter(small.Plane(), out.Writeable());
        EXPECT_TRUE(SameBytes(small.Plane(), out.Plane()));
        const SmPicture big(6, 5, RGB32, 6);
        SmPicture filtered(6, 5, RGB32, 7);
        filter(big.Plane(), filtered.Writeable());
        for (uint64_t y = 0; y < 5; ++y)
            for (uint64_t x = 0; x < 6; ++x)
                if (x == 0 || y == 0 || x == 5 || y == 4)
                {
                    for (uint64_t c = 0; c < 4; ++c)
                        ASSERT_EQ(big.At(x, y, c), filtered.At(x, y, c));
                }
        // The unused byte is copied, not filtered.
        EXPECT_EQ(big.At(2, 2, 3), filtered.At(2, 2, 3));
    }
    // The inner median of a picture with one bright pixel removes it.
    SmPicture spot(5, 5, Gray, 8);
    H::SetPlaneContents(10, spot.Writeable());
    *spot.Writeable().GetPixelAddress(2, 2) = 200;
    SmPicture cleaned(5, 5, Gray, 9);
    // Around (2, 2) the window holds 200 once and 10 everywhere else, so the middle value after
    // sorting is 10.
    H::MedianFilter(spot.Plane(), cleaned.Writeable());
    EXPECT_EQ(10, cleaned.At(2, 2));
}

TEST(ImageBufferHelpers, NearestNeighbourAndSuperSamplingResizePlanes)
{
    SmPicture chroma(4, 3, Gray, 1), wide(8, 6, Gray, 2), narrow(2, 1, Gray, 3);
    uint64_t size = 0;
    // Resize takes its work buffer as a bare pointer and cannot check its length, so the size must
    // be asked for first, with the same planes, interpolation and super-sampling flag.
    H::CalculateResizeBufferSize(chroma.Plane(), wide.Plane(), 1, IPPI_INTER_NN, false, size);
    std::vector<uint8_t> buffer(size);
    // Doubling both sides repeats each source pixel in a 2 x 2 block; target column 5, for
    // example, takes source column 5 / 2 = 2.
    H::Resize(chroma.Plane(), wide.Writeable(), IPPI_INTER_NN, false, buffer.data());
    for (uint64_t y = 0; y < 6; ++y)
        for (uint64_t x = 0; x < 8; ++x)
            ASSERT_EQ(chroma.At(x / 2, y / 2), wide.At(x, y));
    H::CalculateResizeBufferSize(wide.Plane(), narrow.Plane(), 1, IPPI_INTER_SUPER, true, size);
    // The size for nearest neighbour says nothing about super sampling, so the buffer is fitted to
    // the new answer before its pointer is taken.
    buffer.resize(size);
    H::Resize(wide.Plane(), narrow.Writeable(), IPPI_INTER_SUPER, true, buffer.data());
    // Each result pixel is the mean of a 4 x 6 block of twelve distinct chroma samples, each twice.
    for (uint64_t x = 0; x < 2; ++x)
    {
        unsigned sum = 0;
        for (uint64_t y = 0; y < 3; ++y)
            for (uint64_t i = 0; i < 2; ++i)
                sum += chroma.At(2 * x + i, y);
        // The loops add up six chroma samples, each of which the doubling put into the block four
        // times, so the mean is sum / 6. Written as (2 * sum + 6) / 12 it rounds to the nearest
        // integer, with halves going up: a sum of 14 gives 34 / 12 = 2, and a sum of 15 gives 36 /
        // 12 = 3.
        EXPECT_EQ((2 * sum + 6) / 12, narrow.At(x, 0));
    }
    // Cubic interpolation is turned down already when the size is asked for, so a caller learns of
    // it before providing a buffer.
    EXPECT_THROW(H::CalculateResizeBufferSize(chroma.Plane(), wide.Plane(), 1, IPPI_INTER_CUBIC, false, size),
                 NmIPP::CmIPPError);
}
