/*
 * Checks the colour format converter in both its forms, source to destination and in place,
 * against results reached by another route: two explicit steps, IPP primitives, libyuv or numbers
 * worked out by hand. Copying an image shares its planes until one side asks for a writeable
 * plane, so tests that need an independent snapshot convert to the same format with alignment 1,
 * which copies the pixels. Destinations filled beforehand with two different bytes reveal samples
 * that a conversion failed to write. Sub-colour formats are mostly checked on their own, next to
 * the comparison of pixels.
 */
#include "MediaProcessing/Image/ImageColorFormatConvert.h"

#include "MediaProcessing/Image/ImageColorFormatConvertTestSupport.h"
#include "MediaProcessing/Image/ReferenceCountingImageAllocator.h"
#include "MediaProcessing/Image/StaticImageAllocator.h"
#include "Platform/Ipp/IppFaults.h"
#include "Platform/Ipp/IppiArithmetic.h"

#include <gtest/gtest.h>

#include <libyuv/convert.h>

#include <vector>

using namespace NmMediaProcessing;
using namespace NmMediaProcessing::NmConvertTest;

namespace
{
// The function name expected in errors raised by Execute itself. Errors from the routine for one
// conversion direction carry that routine's name instead, so the failure test tells the two apart.
constexpr const char* kExecute = "NmMediaProcessing::CmImageColorFormatConvert::Execute";

const color_format_t kRgbFormats[] = {RGB24, BGR24, RGB32, BGR32, RGBA, BGRA};
// NV12 is left out because the converter takes it as a source but refuses it as a target, so it
// does not fit the loops over pairs.
const color_format_t kYCbCrFormats[] = {Gray, YCbCr420_Planar, YCbCr422_Planar, YCbCr444_Planar};
const color_subformat_t kMatrices[] = {JFIF, BT601, FullRange};

// Byte offsets of red, green and blue; -1 where a format has no alpha.
struct SmOrder
{
    int r;
    int g;
    int b;
    int alpha;
    int stride;
};

SmOrder OrderOf(color_format_t f)
{
    switch (f)
    {
    case RGB24: return {0, 1, 2, -1, 3};
    case BGR24: return {2, 1, 0, -1, 3};
    // There is a fourth byte, but it does not count as alpha: the stride is 4 and the alpha offset
    // stays -1.
    case RGB32: return {0, 1, 2, -1, 4};
    case BGR32: return {2, 1, 0, -1, 4};
    case RGBA: return {0, 1, 2, 3, 4};
    // Stands for BGRA. Another format passed here would get this order too, so call it with the
    // six RGB formats alone.
    default: return {2, 1, 0, 3, 4};
    }
}

// Converts into a fresh, empty image. A sub-colour format of 0 means none was given: a YCbCr
// source then keeps its own and an RGB source becomes BT601. With alignment 0 and an equal format
// the result may share the source's planes.
CmImage Convert(const CmImage& source, uint32_t format, uint32_t sub = 0, uint64_t alignment = 0)
{
    CmImage result;
    CmImageColorFormatConvert(format, sub, alignment).Execute(source, result);
    return result;
}
} // namespace

TEST(ImageColorFormatConvert, DefaultSubColorFormatKeepsTheSourcesOwnGivenOneChangesIt)
{
    const CmImage jfif = MakePicture(YCbCr422_Planar, 8, 4, JFIF, 1);
    EXPECT_EQ(JFIF, Convert(jfif, YCbCr420_Planar).GetAttributes().m_subColorFormat);
    EXPECT_EQ(BT601, Convert(jfif, YCbCr420_Planar, BT601).GetAttributes().m_subColorFormat);
    // The layout stays 4:2:2 here, so this is a change of range alone, and the new tag must still
    // arrive.
    EXPECT_EQ(BT601, Convert(jfif, YCbCr422_Planar, BT601).GetAttributes().m_subColorFormat);
    // A sub-colour format given for an RGB target is dropped: RGB24 to RGB24 stays a copy.
    const CmImage rgb = MakePicture(RGB24, 8, 4, NotApplicable, 2);
    const CmImage copy = Convert(rgb, RGB24, FullRange);
    // Sharing proves that nothing was converted: had FullRange been taken up, the result would
    // have needed planes of its own.
    EXPECT_TRUE(copy.Allocator().IsSharedPlane(0));
    // RGB to YCbCr always stores the target's, given or not.
    EXPECT_EQ(BT601, Convert(rgb, YCbCr444_Planar).GetAttributes().m_subColorFormat);
}

TEST(ImageColorFormatConvert, CloneCarriesConfigurationAndFlags)
{
    CmImageColorFormatConvert original(YCbCr420_Planar, JFIF, 64);
    original.AddFlags(2);
    // Clone hands over a raw pointer that the caller owns, hence the unique_ptr.
    std::unique_ptr<CmImageColorFormatConvert> clone(original.Clone());
    EXPECT_EQ(2u, clone->GetFlags());
    const CmImage rgb = MakePicture(RGB24, 10, 6, NotApplicable, 3);
    CmImage a;
    CmImage b;
    original.Execute(rgb, a);
    clone->Execute(rgb, b);
    EXPECT_TRUE(SamePictures(a, b));
    EXPECT_EQ(JFIF, b.GetAttributes().m_subColorFormat);
    // The chroma plane is 5 samples wide for a picture of 10, and its rows are rounded up to 64
    // bytes. This shows that the clone took over the alignment as well as the format.
    EXPECT_EQ(64u, b.Allocator().GetPlane(1).GetRowStride());
}

TEST(ImageColorFormatConvert, EqualFormatsShareWhenRowsAreAlignedAndCopyWhenNot)
{
    // Width 10, rows 30 bytes apart: not rows of a 64-byte alignment.
    std::vector<uint8_t> memory(30 * 4);
    for (size_t i = 0; i < memory.size(); ++i)
        memory[i] = static_cast<uint8_t>(i);
    // The allocator works on the vector's memory, with rows 30 bytes apart (10 pixels of 3 bytes),
    // so the vector must outlive the image.
    CmImage tight(std::make_unique<CmStaticImageAllocator>(10, 4, RGB24, 30, memory.data()));
    CmImage aligned;
    // With two arguments the second is the alignment, not the sub-colour format. The source step
    // of 30 is no multiple of 64, so the plane cannot be shared and its rows are copied 64 bytes
    // apart.
    CmImageColorFormatConvert(RGB24, 64).Execute(tight, aligned);
    EXPECT_EQ(64u, aligned.Allocator().GetPlane(0).GetRowStride());
    EXPECT_TRUE(SamePictures(tight, aligned));

    const CmImage counted = MakePicture(RGB24, 10, 4, NotApplicable, 4);
    CmImage shared;
    // Alignment 0 asks for no particular row step, so the destination takes over the source's
    // plane, as the equal addresses show.
    CmImageColorFormatConvert(RGB24, 0).Execute(counted, shared);
    EXPECT_EQ(counted.Allocator().GetPlane(0).GetData(), shared.Allocator().GetPlane(0).GetData());
}

TEST(ImageColorFormatConvert, RgbFormatsConvertIntoEachOther)
{
    // Runs through the 36 ordered pairs, equal formats included. The width of 7 is odd and small,
    // so that the ends of rows are covered as well as their starts.
    for (color_format_t from : kRgbFormats)
        for (color_format_t to : kRgbFormats)
        {
            SCOPED_TRACE(::testing::Message() << from << " to " << to);
            const CmImage source = MakePicture(from, 7, 3, NotApplicable, from * 16 + to);
            CmImage result = Convert(source, to);
            ASSERT_EQ(to, result.GetColorFormat());
            const SmOrder s = OrderOf(from);
            const SmOrder d = OrderOf(to);
            for (uint64_t y = 0; y < 3; ++y)
                for (uint64_t x = 0; x < 7; ++x)
                {
                    // The same colour is looked up at its own offset on each side. From RGB24 to
                    // BGR24, red is byte 0 of the source pixel and byte 2 of the result.
                    ASSERT_EQ(Sample(source, 0, x, y, s.r), Sample(result, 0, x, y, d.r));
                    ASSERT_EQ(Sample(source, 0, x, y, s.g), Sample(result, 0, x, y, d.g));
                    ASSERT_EQ(Sample(source, 0, x, y, s.b), Sample(result, 0, x, y, d.b));
                    // A target alpha takes the source's alpha if there is one and is 255
                    // otherwise. The fourth byte of RGB32 and BGR32 results is not compared.
                    if (d.alpha >= 0)
                    {
                        ASSERT_EQ(s.alpha >= 0 ? Sample(source, 0, x, y, s.alpha) : 255, Sample(result, 0, x, y, 3));
                    }
                }
        }
}

TEST(ImageColorFormatConvert, InPlaceRelabelsKeepTheImagesMemory)
{
    const struct
    {
        color_format_t from;
        color_format_t to;
    } pairs[] = {{RGB32, RGBA}, {RGBA, RGB32}, {BGR32, BGRA}, {RGB24, BGR24}, {BGR24, RGB24},
                 {RGB32, BGRA}, {RGBA, BGR32}, {BGRA, RGBA},  {BGR32, RGBA}};
    for (const auto& pair : pairs)
    {
        SCOPED_TRACE(::testing::Message() << pair.from << " to " << pair.to);
        CmImage image = MakePicture(pair.from, 9, 5, NotApplicable, pair.from * 16 + pair.to);
        // Alignment 1 makes it a copy of the pixels, not a share.
        const CmImage before = Convert(image, pair.from, 0, 1);
        // Has to be made before the in-place call, which overwrites the pixels it is derived from.
        const CmImage expected = Convert(image, pair.to);
        const uint8_t* memory = image.Allocator().GetPlane(0).GetData();
        CmImageColorFormatConvert(pair.to, 0).Execute(image);
        // The address must not change: these pairs have equal pixel sizes, so swapping bytes or
        // changing the label is enough and no new plane is needed.
        EXPECT_EQ(memory, image.Allocator().GetPlane(0).GetData());
        EXPECT_TRUE(SamePictures(expected, image, false));
        // The alpha of a source that had one stays, including RGBA to RGB32.
        if (OrderOf(pair.from).alpha >= 0)
        {
            EXPECT_EQ(Sample(before, 0, 4, 2, 3), Sample(image, 0, 4, 2, 3));
        }
    }

    // Gray to 4:4:4 keeps the luma plane where it is and adds two chroma planes of 128, the
    // neutral value. The way back drops them again and leaves luma at the same address.
    CmImage gray = MakePicture(Gray, 9, 5, JFIF, 5);
    const uint8_t* luma = gray.Allocator().GetPlane(0).GetData();
    CmImageColorFormatConvert(YCbCr444_Planar, 0).Execute(gray);
    ASSERT_EQ(YCbCr444_Planar, gray.GetColorFormat());
    EXPECT_EQ(luma, gray.Allocator().GetPlane(0).GetData());
    EXPECT_EQ(JFIF, gray.GetAttributes().m_subColorFormat);
    for (uint64_t i = 1; i < 3; ++i)
        for (uint64_t y = 0; y < 5; ++y)
            for (uint64_t x = 0; x < 9; ++x)
                ASSERT_EQ(128, Sample(gray, i, x, y));
    CmImageColorFormatConvert(Gray, 0).Execute(gray);
    EXPECT_EQ(Gray, gray.GetColorFormat());
    EXPECT_EQ(luma, gray.Allocator().GetPlane(0).GetData());
}

TEST(ImageColorFormatConvert, InPlaceConversionsLeaveSharingImagesAlone)
{
    CmImage image = MakePicture(RGB24, 6, 4, NotApplicable, 6);
    // The copy shares its planes with the image at this point. An in-place conversion that wrote
    // without detaching first would swap red and blue in the copy too.
    const CmImage copy = image;
    // Alignment 1 gives this snapshot pixels of its own. A plain copy would share the memory under
    // test and change along with it.
    const CmImage untouched = Convert(image, RGB24, 0, 1);
    CmImageColorFormatConvert(BGR24, 0).Execute(image);
    EXPECT_TRUE(SamePictures(untouched, copy));
    // The second call starts from an image that no longer shares planes with the copy and replaces
    // one RGB plane by three, so it covers a change of layout as well.
    CmImageColorFormatConvert(YCbCr420_Planar, 0).Execute(image);
    EXPECT_EQ(YCbCr420_Planar, image.GetColorFormat());
    EXPECT_TRUE(SamePictures(untouched, copy));
}

TEST(ImageColorFormatConvert, RangeChangesMapTheEndsOfVideoRange)
{
    // Luma 16, 235 and 128; chroma 16, 240 and 128.
    CmImage video = MakePicture(YCbCr444_Planar, 3, 1, BT601, 7);
    const uint8_t values[3][3] = {{16, 235, 128}, {16, 240, 128}, {16, 240, 128}};
    for (uint64_t i = 0; i < 3; ++i)
        for (uint64_t x = 0; x < 3; ++x)
            *video.Allocator().GetWriteablePlane(i).GetPixelAddress(x, 0) = values[i][x];
    const CmImage full = Convert(video, YCbCr444_Planar, JFIF);
    EXPECT_EQ(JFIF, full.GetAttributes().m_subColorFormat);
    // Luma is (v - 16) * 149 / 128: 16 gives 0, 235 gives 254.9 and so 255, 128 gives 130.4 and so
    // 130. Chroma uses 146: 240 gives 255.5, which ends at 255, and 128 gives 127.75, so the
    // neutral value stays 128.
    const uint8_t expected[3][3] = {{0, 255, 130}, {0, 255, 128}, {0, 255, 128}};
    for (uint64_t i = 0; i < 3; ++i)
        for (uint64_t x = 0; x < 3; ++x)
            EXPECT_EQ(expected[i][x], Sample(full, i, x, 0)) << i << "," << x;
    // The way back scales first and then adds 16. Luma 0 becomes 16, and chroma 128 becomes 128 *
    // 224 / 256 + 16 = 128.
    const CmImage back = Convert(full, YCbCr444_Planar, BT601);
    EXPECT_EQ(BT601, back.GetAttributes().m_subColorFormat);
    EXPECT_EQ(16, Sample(back, 0, 0, 0));
    EXPECT_EQ(128, Sample(back, 1, 2, 0));
    EXPECT_EQ(128, Sample(back, 2, 2, 0));
    // Gray has luma only.
    CmImage gray = MakePicture(Gray, 2, 1, BT601, 8);
    *gray.Allocator().GetWriteablePlane(0).GetPixelAddress(0, 0) = 235;
    EXPECT_EQ(255, Sample(Convert(gray, Gray, JFIF), 0, 0, 0));
}

TEST(ImageColorFormatConvert, RangeChangesGiveTheArithmeticOfEveryValue)
{
    // (from, to): every byte value in every plane, converted into a new image (the source's
    // planes shared until then) and in place, against the primitives' own arithmetic.
    const std::pair<color_subformat_t, color_subformat_t> directions[] = {{BT601, JFIF}, {JFIF, BT601}};
    for (const auto& [from, to] : directions)
    {
        SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
        // 256 columns hold the byte values 0 to 255, so column x carries the value x in both rows
        // and in the three planes.
        CmImage source = MakePicture(YCbCr444_Planar, 256, 2, from, 3);
        for (uint64_t i = 0; i < 3; ++i)
            for (uint64_t y = 0; y < 2; ++y)
                for (uint64_t x = 0; x < 256; ++x)
                    *source.Allocator().GetWriteablePlane(i).GetPixelAddress(x, y) = static_cast<uint8_t>(x);
        // Shares planes with the source until the loop below asks for writeable ones; from then on
        // the primitives work on a separate copy.
        CmImage expected = source;
        const IppiSize size{256, 2};
        for (uint64_t i = 0; i < 3; ++i)
        {
            const auto& plane = expected.Allocator().GetWriteablePlane(i);
            const int step = static_cast<int>(plane.GetRowStride());
            if (to == JFIF)
            {
                // Subtraction saturates at 0, so values below 16 end at 0. The product is divided
                // by 2 to the power 7 and saturates at 255, so luma 255, which gives 278, ends at
                // 255. The offset has to go first, or it would be scaled too.
                ippiSubC_8u_C1RSfs(plane.GetData(), step, 16, plane.GetData(), step, size, 0);
                ippiMulC_8u_C1RSfs(plane.GetData(), step, i == 0 ? 149 : 146, plane.GetData(), step, size, 7);
            }
            else
            {
                // Here scaling comes before the offset, with a division by 2 to the power 8. Luma
                // 255 gives 255 * 219 / 256 = 218 after rounding and then 234.
                ippiMulC_8u_C1RSfs(plane.GetData(), step, i == 0 ? 219 : 224, plane.GetData(), step, size, 8);
                ippiAddC_8u_C1RSfs(plane.GetData(), step, 16, plane.GetData(), step, size, 0);
            }
        }
        const CmImage untouched = source;
        const CmImage converted = Convert(source, YCbCr444_Planar, to);
        EXPECT_EQ(to, converted.GetAttributes().m_subColorFormat);
        for (uint64_t i = 0; i < 3; ++i)
            for (uint64_t x = 0; x < 256; ++x)
                EXPECT_EQ(Sample(expected, i, x, 1), Sample(converted, i, x, 1)) << i << "," << x;
        EXPECT_EQ(from, source.GetAttributes().m_subColorFormat);
        EXPECT_TRUE(SamePictures(untouched, source));
        // The image compared just above shares its planes with the source, so it would change
        // together with it and hide a stray write. Checking the known values, x in column x, does
        // not depend on that sharing.
        for (uint64_t x = 0; x < 256; ++x)
            EXPECT_EQ(x, Sample(source, 1, x, 0));
        // A layout change first makes new planes, which then change in place.
        const CmImage chroma = Convert(source, YCbCr420_Planar);
        // One call that changes both layout and range must equal the layout change followed by the
        // range change.
        EXPECT_TRUE(SamePictures(Convert(Convert(chroma, YCbCr444_Planar), YCbCr444_Planar, to),
                                 Convert(chroma, YCbCr444_Planar, to)));
    }
}

// Range changes can write straight into planes the destination already has. This test separates
// the cases in which those planes may be used from those in which new ones are needed.
TEST(ImageColorFormatConvert, RangeChangesWriteAgainIntoTheDestinationsOwnPlanes)
{
    // 4:2:0 pictures of 37 rows (luma bands of 16 and a short one), both ways, against the
    // primitives over whole planes; into destinations that are empty, hold planes of this
    // layout of their own (kept), share their planes with another picture (left alone) or
    // hold planes of another size.
    enum EmDestination
    {
        Empty,
        OwnPlanes,
        SharedPlanes,
        OtherSize
    };
    const std::pair<color_subformat_t, color_subformat_t> directions[] = {{BT601, JFIF}, {JFIF, BT601}};
    for (const auto& [from, to] : directions)
    {
        for (const EmDestination kind : {Empty, OwnPlanes, SharedPlanes, OtherSize})
        {
            SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to) + ", destination " + std::to_string(kind));
            const CmImage source = MakePicture(YCbCr420_Planar, 70, 37, from, 40 + kind);
            // Starts as the source's pixels in memory of its own, on which the primitives then
            // work in place. A shared plane would not show the same independence from the source.
            CmImage expected = Convert(source, YCbCr420_Planar, 0, 1);
            for (uint64_t i = 0; i < 3; ++i)
            {
                const auto& plane = expected.Allocator().GetWriteablePlane(i);
                const int step = static_cast<int>(plane.GetRowStride());
                // The size is taken from each plane: 70 x 37 for luma and 35 x 19 for chroma,
                // since the halves are rounded up. Luma therefore falls into bands of 16, 16 and 5
                // rows.
                const IppiSize size{static_cast<int>(plane.GetWidth()), static_cast<int>(plane.GetHeight())};
                if (to == JFIF)
                {
                    ippiSubC_8u_C1RSfs(plane.GetData(), step, 16, plane.GetData(), step, size, 0);
                    ippiMulC_8u_C1RSfs(plane.GetData(), step, i == 0 ? 149 : 146, plane.GetData(), step, size, 7);
                }
                else
                {
                    ippiMulC_8u_C1RSfs(plane.GetData(), step, i == 0 ? 219 : 224, plane.GetData(), step, size, 8);
                    ippiAddC_8u_C1RSfs(plane.GetData(), step, 16, plane.GetData(), step, size, 0);
                }
            }
            CmImage destination;
            CmImage other = MakePicture(YCbCr420_Planar, 70, 37, from, 60);
            // The snapshot needs its own memory, because in the shared case the destination refers
            // to the planes of the other picture and a wrong write would reach both.
            const CmImage otherBefore = Convert(other, YCbCr420_Planar, 0, 1);
            if (kind == OwnPlanes)
                destination = MakePicture(YCbCr420_Planar, 70, 37, from, 61);
            if (kind == SharedPlanes)
                destination = other;
            if (kind == OtherSize)
                destination = MakePicture(YCbCr420_Planar, 12, 6, from, 62);
            // The address is remembered just where reuse is expected; it is not asked for in the
            // other cases, one of which has no planes at all.
            const uint8_t* kept = kind == OwnPlanes ? destination.Allocator().GetPlane(0).GetData() : nullptr;

            CmImageColorFormatConvert(YCbCr420_Planar, to, 0).Execute(source, destination);
            EXPECT_EQ(to, destination.GetAttributes().m_subColorFormat);
            EXPECT_EQ(70u, destination.GetWidth());
            EXPECT_EQ(37u, destination.GetHeight());
            expected.GetAttributes().m_subColorFormat = to;
            EXPECT_TRUE(SamePictures(expected, destination));
            EXPECT_EQ(from, source.GetAttributes().m_subColorFormat);
            EXPECT_TRUE(SamePictures(otherBefore, other));
            if (kind == OwnPlanes)
            {
                // Equal addresses show that the result was written into the existing planes and
                // not into new ones put in their place.
                EXPECT_EQ(kept, destination.Allocator().GetPlane(0).GetData());
            }
        }
    }
}

// FullRange to JFIF is not one of the two range changes above, so it is done as YCbCr to RGB24 and
// back with the new matrix. Equality with these two explicit steps pins down the intermediate
// format, rounding included.
TEST(ImageColorFormatConvert, OtherSubColorFormatChangesGoThroughRgb)
{
    const CmImage yuv = MakePicture(YCbCr420_Planar, 6, 4, FullRange, 9);
    const CmImage jfif = Convert(yuv, YCbCr420_Planar, JFIF);
    EXPECT_EQ(JFIF, jfif.GetAttributes().m_subColorFormat);
    EXPECT_TRUE(SamePictures(Convert(Convert(yuv, RGB24), YCbCr420_Planar, JFIF), jfif));
}

TEST(ImageColorFormatConvert, ChromaLayoutsChangeByRowsOrNearestSamples)
{
    // For a progressive picture, going down to 4:2:0 keeps chroma rows 0, 2 and 4 of the six and
    // drops the others. No averaging takes place, so the samples can be compared exactly.
    const CmImage c422 = MakePicture(YCbCr422_Planar, 8, 6, BT601, 10);
    const CmImage c420 = Convert(c422, YCbCr420_Planar);
    for (uint64_t i = 1; i < 3; ++i)
        for (uint64_t y = 0; y < 3; ++y)
            for (uint64_t x = 0; x < 4; ++x)
                ASSERT_EQ(Sample(c422, i, x, 2 * y), Sample(c420, i, x, y));
    const CmImage back = Convert(c420, YCbCr422_Planar);
    const CmImage c444 = Convert(c420, YCbCr444_Planar);
    for (uint64_t i = 1; i < 3; ++i)
        for (uint64_t y = 0; y < 6; ++y)
            for (uint64_t x = 0; x < 8; ++x)
            {
                // Going up repeats samples: rows 0 and 1 of the 4:2:2 result both come from chroma
                // row 0. For 4:4:4 the columns are repeated in the same way.
                ASSERT_EQ(Sample(c420, i, x / 2, y / 2), Sample(back, i, x / 2, y));
                ASSERT_EQ(Sample(c420, i, x / 2, y / 2), Sample(c444, i, x, y));
            }
    // Down from 4:4:4 by the nearest sample, the first of each pair.
    const CmImage down = Convert(c444, YCbCr420_Planar);
    // Because going up merely repeated samples, taking the first of each pair going down restores
    // the 4:2:0 picture exactly.
    EXPECT_TRUE(SamePictures(c420, down));
    // Luma has the same size in these layouts, so it must come through each of the changes
    // unaltered.
    for (const CmImage* image : {&c420, &back, &c444, &down})
        for (uint64_t y = 0; y < 6; ++y)
            for (uint64_t x = 0; x < 8; ++x)
                ASSERT_EQ(Sample(c422, 0, x, y), Sample(*image, 0, x, y));

    // Converting to Gray drops the chroma planes. The information is gone, so a later change to
    // 4:2:2 can just fill in the neutral 128.
    const CmImage gray = Convert(c420, Gray);
    for (uint64_t y = 0; y < 6; ++y)
        for (uint64_t x = 0; x < 8; ++x)
            ASSERT_EQ(Sample(c420, 0, x, y), Sample(gray, 0, x, y));
    const CmImage planar = Convert(gray, YCbCr422_Planar);
    EXPECT_EQ(128, Sample(planar, 1, 3, 5));
    EXPECT_EQ(128, Sample(planar, 2, 0, 0));
}

TEST(ImageColorFormatConvert, OddSizesOfChromaRowChangesAreCompleted)
{
    const struct
    {
        color_format_t from;
        color_format_t to;
    } pairs[] = {{YCbCr420_Planar, YCbCr422_Planar}, {YCbCr422_Planar, YCbCr420_Planar}};
    const interlacing_t layouts[] = {Progressive, TwoFieldsInterleavedTopFirst};
    // Covers single pixels, single columns and rows, odd widths and heights, and one larger odd
    // size, where a last chroma row or column belongs to half a pair.
    const std::pair<uint64_t, uint64_t> sizes[] = {{1, 1}, {1, 6}, {7, 1}, {5, 3}, {9, 9}, {6, 10}, {641, 481}};
    for (const auto& pair : pairs)
        for (interlacing_t layout : layouts)
            for (const auto& [w, h] : sizes)
            {
                SCOPED_TRACE(::testing::Message()
                             << pair.from << " to " << pair.to << " fields " << layout << " " << w << "x" << h);
                const CmImage source = MakePicture(pair.from, w, h, BT601, static_cast<unsigned>(w * h), layout);
                // The two destinations start with opposite bytes. A sample that the conversion
                // leaves out would keep 0x00 in one and 0xFF in the other, and the comparison
                // below would fail.
                CmImage a = Prefilled(pair.to, w, h, 0x00);
                CmImage b = Prefilled(pair.to, w, h, 0xFF);
                CmImageColorFormatConvert(pair.to, 0).Execute(source, a);
                CmImageColorFormatConvert(pair.to, 0).Execute(source, b);
                ASSERT_TRUE(SamePictures(a, b));
                ASSERT_EQ(layout, a.GetAttributes().m_interlacing);
                for (uint64_t y = 0; y < h; ++y)
                    for (uint64_t x = 0; x < w; ++x)
                        ASSERT_EQ(Sample(source, 0, x, y), Sample(a, 0, x, y));
            }
}

TEST(ImageColorFormatConvert, InterleavedFieldsResampleEachFieldByItself)
{
    // Height 7: padded with a copy of row 5 (the same field), converted, cut back to 7 rows.
    CmImage source = MakePicture(YCbCr420_Planar, 4, 7, BT601, 11, TwoFieldsInterleavedTopFirst);
    // The fields alternate by rows: chroma rows 0 and 2 (10 and 30) belong to one field, rows 1
    // and 3 (20 and 40) to the other.
    const int rows[4] = {10, 20, 30, 40};
    for (uint64_t i = 1; i < 3; ++i)
        for (uint64_t y = 0; y < 4; ++y)
            for (uint64_t x = 0; x < 2; ++x)
                *source.Allocator().GetWriteablePlane(i).GetPixelAddress(x, y) = static_cast<uint8_t>(rows[y]);
    const CmImage fields = Convert(source, YCbCr422_Planar);
    ASSERT_EQ(7u, fields.GetHeight());
    ASSERT_EQ(7u, fields.Allocator().GetPlane(1).GetHeight());
    // Rows 0, 2, 4 and 6 come from 10 and 30, rows 1, 3 and 5 from 20 and 40. Row 2 fits (5 * 10 +
    // 3 * 30) / 8 = 17.5, rounded up to 18, and row 3 fits (7 * 20 + 40) / 8 = 22.5, rounded up to
    // 23. Mixing the fields would give other numbers.
    const int expected[7] = {10, 20, 18, 23, 28, 33, 30};
    for (uint64_t i = 1; i < 3; ++i)
        for (uint64_t y = 0; y < 7; ++y)
            EXPECT_EQ(expected[y], Sample(fields, i, 1, y)) << y;
    // Progressive pictures repeat rows instead.
    source.GetAttributes().m_interlacing = Progressive;
    // Only the tag was changed, not the samples: row 1 now repeats chroma row 0 and gives 10 where
    // the field-wise way gave 20.
    EXPECT_EQ(10, Sample(Convert(source, YCbCr422_Planar), 1, 0, 1));

    // Down: each field from its own rows.
    CmImage c422 = MakePicture(YCbCr422_Planar, 2, 6, BT601, 12, TwoFieldsInterleavedBottomFirst);
    // Result row 0 comes from rows 0 and 2, (3 * 0 + 16) / 4 = 4, and row 1 from rows 1 and 3, (8
    // + 3 * 24) / 4 = 20. Six rows are one group of four with two left over.
    const int down[6] = {0, 8, 16, 24, 100, 104};
    for (uint64_t i = 1; i < 3; ++i)
        for (uint64_t y = 0; y < 6; ++y)
            *c422.Allocator().GetWriteablePlane(i).GetPixelAddress(0, y) = static_cast<uint8_t>(down[y]);
    const CmImage c420 = Convert(c422, YCbCr420_Planar);
    // Rows 0-3 through the field filter, rows 4 and 5 as a progressive pair.
    EXPECT_EQ(4, Sample(c420, 1, 0, 0));
    EXPECT_EQ(20, Sample(c420, 1, 0, 1));
    EXPECT_EQ(100, Sample(c420, 1, 0, 2));

    // Height 7 down: the padding row 7 repeats row 5, so the last chroma row is row 5 itself.
    CmImage tall = MakePicture(YCbCr422_Planar, 2, 7, BT601, 13, TwoFieldsInterleavedTopFirst);
    // With the padding row there are two groups of four, so no pair is left over. Result row 2 is
    // (3 * 100 + 200) / 4 = 125 from rows 4 and 6, and row 3 mixes 104 with its own copy.
    const int column[7] = {0, 8, 16, 24, 100, 104, 200};
    for (uint64_t i = 1; i < 3; ++i)
        for (uint64_t y = 0; y < 7; ++y)
            *tall.Allocator().GetWriteablePlane(i).GetPixelAddress(0, y) = static_cast<uint8_t>(column[y]);
    const CmImage short420 = Convert(tall, YCbCr420_Planar);
    ASSERT_EQ(7u, short420.GetHeight());
    const int rows420[4] = {4, 20, 125, 104};
    for (uint64_t y = 0; y < 4; ++y)
        EXPECT_EQ(rows420[y], Sample(short420, 2, 0, y)) << y;
}

TEST(ImageColorFormatConvert, InterleavedRgbToFullRange420Ends)
{
    // Through the field-wise 4:2:2 step, which keeps the target's matrix.
    const CmImage rgb = MakePicture(RGB24, 8, 8, NotApplicable, 13, TwoFieldsInterleavedTopFirst);
    const CmImage yuv = Convert(rgb, YCbCr420_Planar, FullRange);
    EXPECT_EQ(FullRange, yuv.GetAttributes().m_subColorFormat);
    // The direct result must equal the detour through 4:2:2 with FullRange given at both steps. A
    // step that fell back to another matrix on the way would show up here.
    EXPECT_TRUE(SamePictures(Convert(Convert(rgb, YCbCr422_Planar, FullRange), YCbCr420_Planar, FullRange), yuv));
    const CmImage back = Convert(yuv, RGB24);
    // The field layout is an attribute of the picture and has to survive the way back to RGB too.
    EXPECT_EQ(TwoFieldsInterleavedTopFirst, back.GetAttributes().m_interlacing);
}

TEST(ImageColorFormatConvert, Nv12SplitsLikeLibyuvIntoAFittingDestination)
{
    const std::pair<uint64_t, uint64_t> sizes[] = {{1, 1}, {1, 5}, {6, 1}, {5, 3}, {641, 481}, {64, 48}};
    for (const auto& [w, h] : sizes)
    {
        SCOPED_TRACE(::testing::Message() << w << "x" << h);
        CmImage nv12 = MakePicture(NV12, w, h, BT601, static_cast<unsigned>(w + h));
        // An attribute unrelated to colour, set to show that the source's attributes reach a
        // destination that already existed.
        nv12.GetAttributes().m_keyFrame = true;
        // Filled with 0x5A here and with 0xA5 for libyuv's output below, so a sample that one of
        // the two leaves unwritten cannot match by accident.
        CmImage split = Prefilled(YCbCr420_Planar, w, h, 0x5A);
        CmImageColorFormatConvert(YCbCr420_Planar, JFIF, 64).Execute(nv12, split);
        // JFIF was asked for, yet the result is tagged BT601: splitting NV12 moves samples without
        // changing their range, so the source's tag has to stay.
        EXPECT_EQ(BT601, split.GetAttributes().m_subColorFormat);
        EXPECT_TRUE(split.GetAttributes().m_keyFrame);
        CmImage expected = Prefilled(YCbCr420_Planar, w, h, 0xA5);
        const auto& y = nv12.Allocator().GetPlane(0);
        const auto& uv = nv12.Allocator().GetPlane(1);
        auto& out = expected.Allocator();
        // libyuv returns 0 on success. It is given the true odd size and rounds the chroma size up
        // itself: a 5 x 3 picture has 3 x 2 chroma samples.
        ASSERT_EQ(0, libyuv::NV12ToI420(
                         y.GetData(), static_cast<int>(y.GetRowStride()), uv.GetData(),
                         static_cast<int>(uv.GetRowStride()), out.GetWriteablePlane(0).GetData(),
                         static_cast<int>(out.GetPlane(0).GetRowStride()), out.GetWriteablePlane(1).GetData(),
                         static_cast<int>(out.GetPlane(1).GetRowStride()), out.GetWriteablePlane(2).GetData(),
                         static_cast<int>(out.GetPlane(2).GetRowStride()), static_cast<int>(w), static_cast<int>(h)));
        EXPECT_TRUE(SamePictures(expected, split));
        // In place, and for interleaved fields, the same.
        CmImage inPlace = nv12;
        CmImageColorFormatConvert(YCbCr420_Planar, 0).Execute(inPlace);
        EXPECT_TRUE(SamePictures(expected, inPlace));
        // Source and result are both 4:2:0, so no chroma rows are resampled and the field layout
        // must make no difference.
        nv12.GetAttributes().m_interlacing = TwoFieldsInterleavedTopFirst;
        EXPECT_TRUE(SamePictures(expected, Convert(nv12, YCbCr420_Planar)));
    }
}

TEST(ImageColorFormatConvert, Nv12IntoAnUnfitDestinationAllocatesIt)
{
    const CmImage nv12 = MakePicture(NV12, 64, 48, BT601, 14);
    const CmImage expected = Convert(nv12, YCbCr420_Planar);
    const struct
    {
        color_format_t format;
        uint64_t width;
        uint64_t height;
        // The planes are kept if the format matches and the destination is at least as large as
        // the source: 64 x 48 and 80 x 50 are, 32 x 48 is too narrow and 64 x 24 too short.
        bool keeps;
    } destinations[] = {{YCbCr420_Planar, 32, 48, false}, {YCbCr420_Planar, 64, 24, false},
                        {YCbCr422_Planar, 64, 48, false}, {RGB24, 64, 48, false},
                        {YCbCr420_Planar, 64, 48, true},  {YCbCr420_Planar, 80, 50, true}};
    for (const auto& d : destinations)
    {
        SCOPED_TRACE(::testing::Message() << d.format << " " << d.width << "x" << d.height);
        CmImage destination = MakePicture(d.format, d.width, d.height, BT601, 15);
        const uint8_t* memory = destination.Allocator().GetPlane(0).GetData();
        CmImageColorFormatConvert(YCbCr420_Planar, 0).Execute(nv12, destination);
        EXPECT_EQ(d.keeps, memory == destination.Allocator().GetPlane(0).GetData());
        // A kept destination also keeps its own width, so the 80 x 50 one stays 80 wide, while a
        // replaced one takes the source's 64.
        EXPECT_EQ(std::max<uint64_t>(64, d.keeps ? d.width : 0), destination.GetWidth());
        // The bounds come from the expected planes, so in the larger destination just the part the
        // source covers is compared.
        for (uint64_t i = 0; i < 3; ++i)
            for (uint64_t y = 0; y < expected.Allocator().GetPlane(i).GetHeight(); ++y)
                for (uint64_t x = 0; x < expected.Allocator().GetPlane(i).GetWidth(); ++x)
                    ASSERT_EQ(Sample(expected, i, x, y), Sample(destination, i, x, y));
    }
}

TEST(ImageColorFormatConvert, Nv12OverCallerMemoryOfOddSizeRepeatsItsLastChroma)
{
    // Caller memory holds (w/2) x (h/2) pairs: 2 x 1 for a 5 x 3 picture.
    std::vector<uint8_t> luma(5 * 3, 50);
    std::vector<uint8_t> pairs = {1, 2, 3, 4};
    // Each buffer entry gives the step and the address of one plane: 5 bytes per luma row, 4 bytes
    // for a row of two pairs. Both vectors must stay alive while the image is in use.
    CmImage nv12(std::make_unique<CmStaticImageAllocator>(
        5, 3, NV12, std::vector<CmStaticImageAllocator::SmPlaneBuffer>{{5, luma.data()}, {4, pairs.data()}}));
    nv12.GetAttributes().m_subColorFormat = BT601;
    const CmImage split = Convert(nv12, YCbCr420_Planar);
    // The 4:2:0 result needs 3 x 2 chroma samples, but the memory holds 2 x 1. The missing column
    // repeats Cb 3 and the missing row repeats the first, so nothing is read past the four bytes
    // given.
    const uint8_t cb[2][3] = {{1, 3, 3}, {1, 3, 3}};
    for (uint64_t y = 0; y < 2; ++y)
        for (uint64_t x = 0; x < 3; ++x)
        {
            EXPECT_EQ(cb[y][x], Sample(split, 1, x, y));
            // The pairs are (1, 2) and (3, 4), so Cr is one more than Cb at each place.
            EXPECT_EQ(cb[y][x] + 1, Sample(split, 2, x, y));
        }
    EXPECT_EQ(50, Sample(split, 0, 4, 2));
}

TEST(ImageColorFormatConvert, FailuresNameTheirCauseAndLeaveTheImage)
{
    const CmImage nv12 = MakePicture(NV12, 4, 4, BT601, 16);
    const CmImage rgb = MakePicture(RGB24, 4, 4, NotApplicable, 17);
    CmImage out;
    // NV12 can be split into 4:2:0 but not turned into RGB directly, and it is no target either.
    // The numbers in the messages are the values of the format constants: RGB24 is 1 and NV12 is
    // 10.
    ExpectError([&] { CmImageColorFormatConvert(RGB24, 0).Execute(nv12, out); },
                "Unable to convert from color format 10 to color format 1\n", 0, kExecute);
    ExpectError([&] { CmImageColorFormatConvert(NV12, 0).Execute(rgb, out); },
                "Unable to convert from color format 1 to color format 10\n", 0, kExecute);
    ExpectError([&] { CmImageColorFormatConvert(42, 0).Execute(rgb, out); },
                "Unable to convert from color format 1 to color format 42\n", 0, kExecute);

    // A YCbCr picture tagged NotApplicable names no matrix, and an RGB picture tagged JFIF
    // contradicts itself. Execute on a single image checks this itself; with a separate
    // destination the routine for the direction does, which is why text and function name differ
    // below.
    CmImage yuv = MakePicture(YCbCr420_Planar, 4, 4, NotApplicable, 18);
    const CmImage yuvBefore = yuv;
    ExpectError([&] { CmImageColorFormatConvert(RGB24, 0).Execute(yuv); },
                "Sub-color-format must not be set to NotApplicable for YCbCr or Gray scale images", 0, kExecute);
    CmImage tagged = MakePicture(RGB24, 4, 4, JFIF, 19);
    ExpectError([&] { CmImageColorFormatConvert(BGR24, 0).Execute(tagged); },
                "Sub-color-format must be set to NotApplicable for RGB images", 0, kExecute);
    ExpectError([&] { CmImageColorFormatConvert(BGR24, 0).Execute(tagged, out); },
                "Sub-color-format must be set to NotApplicable for RGB/BGR image types", 0,
                "NmMediaProcessing::CmImageColorFormatConvert::PerformConversionRGB");
    ExpectError([&] { CmImageColorFormatConvert(YCbCr422_Planar, 0).Execute(yuv, out); },
                "Sub-color-format must not be set to NotApplicable for YCbCr images", 0,
                "NmMediaProcessing::CmImageColorFormatConvert::PerformConversionYCbCr");
    ExpectError([&] { CmImageColorFormatConvert(YCbCr420_Planar, 0).Execute(tagged, out); },
                "Sub-color-format must be set to NotApplicable for RGB/BGR image types", 0,
                "NmMediaProcessing::CmImageColorFormatConvert::PerformConversionRGBToYCbCr");
    ExpectError([&] { CmImageColorFormatConvert(BGRA, 0).Execute(yuv, out); },
                "Sub-color-format must not be set to NotApplicable for YCbCr images", 0,
                "NmMediaProcessing::CmImageColorFormatConvert::PerformConversionYCbCrToRGB");
    // A sub-colour format without a matrix is refused before anything is written.
    for (color_format_t target : kYCbCrFormats)
    {
        CmImage untouched = MakePicture(target, 4, 4, BT601, 20);
        const CmImage before = untouched;
        // 7 names no matrix. The destination already has the right size and format, so it could
        // have been written to; its pixels and its tag must both be as before.
        ExpectError([&] { CmImageColorFormatConvert(target, 7, 0).Execute(rgb, untouched); },
                    "Unable to convert from the given RGB format to the given YCbCr format", 0,
                    "NmMediaProcessing::CmImageColorFormatConvert::PerformConversionRGBToYCbCr");
        EXPECT_TRUE(SamePictures(before, untouched));
        EXPECT_EQ(BT601, untouched.GetAttributes().m_subColorFormat);
    }
    // 5 is not NotApplicable, so it passes the check in Execute and is refused later, where the
    // matrix is chosen. The name in the expected error is therefore that of the inner routine.
    yuv.GetAttributes().m_subColorFormat = static_cast<color_subformat_t>(5);
    ExpectError([&] { CmImageColorFormatConvert(RGB24, 0).Execute(yuv); },
                "Sub-color-format must not be set to NotApplicable for YCbCr images", 0,
                "NmMediaProcessing::CmImageColorFormatConvert::PerformConversionYCbCrToRGB");
    // The tags differ by now, 5 against NotApplicable, and the comparison is still expected to
    // hold. It speaks of the pixels and not of the sub-colour format, which is why tests check the
    // tag separately.
    EXPECT_TRUE(SamePictures(yuvBefore, yuv));
    ExpectError(
        [&]
        {
            // An image without planes has no format to ask for, so the error comes from the query
            // of the format, before a conversion is chosen.
            CmImage empty;
            CmImageColorFormatConvert(RGB24, 0).Execute(empty, out);
        },
        "No valid image data", 1, "NmMediaProcessing::CmBaseImage::GetColorFormat");
}

TEST(ImageColorFormatConvert, RgbAndYCbCrConvertWholePicturesOfEverySize)
{
    const std::pair<uint64_t, uint64_t> sizes[] = {{1, 1}, {1, 4}, {6, 1}, {5, 3}, {641, 481}};
    for (color_format_t rgb : kRgbFormats)
        for (color_format_t planar : kYCbCrFormats)
            for (color_subformat_t matrix : kMatrices)
                for (const auto& [w, h] : sizes)
                {
                    // Six RGB formats, four planar ones, three matrices and five sizes make 360
                    // combinations; the trace names the one that failed.
                    SCOPED_TRACE(::testing::Message()
                                 << rgb << " and " << planar << " matrix " << matrix << " " << w << "x" << h);
                    const unsigned seed = static_cast<unsigned>(rgb * 1000 + planar * 100 + matrix * 10 + w);
                    const CmImage source = MakePicture(rgb, w, h, NotApplicable, seed);
                    CmImage a = Prefilled(planar, w, h, 0x00);
                    CmImage b = Prefilled(planar, w, h, 0xFF);
                    CmImageColorFormatConvert(planar, matrix, 0).Execute(source, a);
                    CmImageColorFormatConvert(planar, matrix, 0).Execute(source, b);
                    ASSERT_TRUE(SamePictures(a, b));
                    ASSERT_EQ(matrix, a.GetAttributes().m_subColorFormat);

                    // The planar result just made is the source of the way back, so both
                    // directions are covered. The colours are not compared with the first picture,
                    // since rounding and shared chroma lose detail.
                    CmImage c = Prefilled(rgb, w, h, 0x00);
                    CmImage d = Prefilled(rgb, w, h, 0xFF);
                    CmImageColorFormatConvert(rgb, 0).Execute(a, c);
                    CmImageColorFormatConvert(rgb, 0).Execute(a, d);
                    ASSERT_TRUE(SamePictures(c, d, false));
                    ASSERT_EQ(NotApplicable, c.GetAttributes().m_subColorFormat);
                    if (OrderOf(rgb).alpha >= 0)
                    {
                        // Looks at the very last pixel, the one most likely to be missed at an odd
                        // width and height.
                        ASSERT_EQ(255, Sample(c, 0, w - 1, h - 1, 3));
                    }
                    // Just the 641 x 481 picture goes on from here; the small sizes have been
                    // checked enough above.
                    if (w < 100)
                        continue;
                    // The even part of an odd picture is the even picture's result.
                    CmImage cut;
                    cut.Allocate(w - 1, h - 1, rgb, 0);
                    // Copies row by row because the two pictures may have different row steps; 640
                    // pixels times the pixel stride are the bytes wanted from each row.
                    for (uint64_t y = 0; y < h - 1; ++y)
                        std::copy_n(source.Allocator().GetPlane(0).GetPixelAddress(0, y),
                                    (w - 1) * source.Allocator().GetPlane(0).GetPixelStride(),
                                    cut.Allocator().GetWriteablePlane(0).GetPixelAddress(0, y));
                    const CmImage evenPlanar = Convert(cut, planar, matrix);
                    const CmImage evenBack = Convert(evenPlanar, rgb);
                    for (uint64_t i = 0; i < evenPlanar.Allocator().GetNumberOfPlanes(); ++i)
                    {
                        const auto& plane = evenPlanar.Allocator().GetPlane(i);
                        // The bounds are those of the even picture's planes, 320 x 240 for 4:2:0
                        // chroma. The extra column and row of the odd picture must not influence
                        // the samples before them.
                        ASSERT_TRUE(SameRegion(plane, a.Allocator().GetPlane(i), plane.GetWidth(), plane.GetHeight()))
                            << "plane " << i;
                    }
                    ASSERT_TRUE(
                        SameRegion(evenBack.Allocator().GetPlane(0), c.Allocator().GetPlane(0), w - 1, h - 1, false));
                }
}

TEST(ImageColorFormatConvert, SmallPicturesLandOnTheMatrixValues)
{
    // One pixel to 4:2:0 BT.601: black, white and a grey.
    const uint8_t colours[3] = {0, 255, 100};
    // Luma is 16 + v * 219 / 255: 0 gives 16, 255 gives 235, and 100 gives 101.9, rounded to 102.
    const uint8_t luma[3] = {16, 235, 102};
    for (int i = 0; i < 3; ++i)
    {
        CmImage pixel = MakePicture(RGB24, 1, 1, NotApplicable, 21);
        std::fill_n(pixel.Allocator().GetWriteablePlane(0).GetData(), 3, colours[i]);
        const CmImage yuv = Convert(pixel, YCbCr420_Planar, BT601);
        EXPECT_EQ(luma[i], Sample(yuv, 0, 0, 0));
        // Equal red, green and blue have no colour, so both chroma samples are the neutral 128. A
        // 1 x 1 picture still has one sample in each chroma plane.
        EXPECT_EQ(128, Sample(yuv, 1, 0, 0));
        EXPECT_EQ(128, Sample(yuv, 2, 0, 0));
    }
    // 4:2:0 to BGRA: opaque, no sub-colour format.
    const CmImage bgra = Convert(MakePicture(YCbCr420_Planar, 5, 3, BT601, 22), BGRA);
    EXPECT_EQ(NotApplicable, bgra.GetAttributes().m_subColorFormat);
    for (uint64_t y = 0; y < 3; ++y)
        for (uint64_t x = 0; x < 5; ++x)
            ASSERT_EQ(255, Sample(bgra, 0, x, y, 3));
    // Gray (JFIF) to BGR24 repeats the luma.
    const CmImage gray = MakePicture(Gray, 3, 2, JFIF, 23);
    const CmImage bgr = Convert(gray, BGR24);
    // JFIF luma already spans 0 to 255 and there is no chroma to add, so blue, green and red each
    // equal the luma.
    for (uint64_t k = 0; k < 3; ++k)
        EXPECT_EQ(Sample(gray, 0, 2, 1), Sample(bgr, 0, 2, 1, k));
    // RGBA to 4:2:2 FullRange drops alpha: two alphas give the same result.
    CmImage rgba = MakePicture(RGBA, 4, 2, NotApplicable, 24);
    const CmImage first = Convert(rgba, YCbCr422_Planar, FullRange);
    for (uint64_t y = 0; y < 2; ++y)
        for (uint64_t x = 0; x < 4; ++x)
            rgba.Allocator().GetWriteablePlane(0).GetPixelAddress(x, y)[3] ^= 0x55;
    EXPECT_TRUE(SamePictures(first, Convert(rgba, YCbCr422_Planar, FullRange)));
}

TEST(ImageColorFormatConvert, JpegFourByteSourcesNeedRowsOfThirtyTwoBytes)
{
    // The last argument asks for an alignment of 4, so 10 pixels give rows of 40 bytes, which is
    // no multiple of 32. The 8-pixel picture below has rows of exactly 32.
    const CmImage narrow = MakePicture(RGB32, 10, 4, NotApplicable, 25, Progressive, 4);
    ASSERT_EQ(40u, narrow.Allocator().GetPlane(0).GetRowStride());
    const CmImage fitting = MakePicture(RGB32, 8, 4, NotApplicable, 26, Progressive, 4);
    // The counter keeps running across conversions, so it is read before each one and just the
    // difference is judged.
    uint64_t before = NmPlatform::CmIppFaults::CopiedByteCount();
    const CmImage direct = Convert(fitting, YCbCr420_Planar, JFIF);
    EXPECT_EQ(before, NmPlatform::CmIppFaults::CopiedByteCount());
    before = NmPlatform::CmIppFaults::CopiedByteCount();
    const CmImage copied = Convert(narrow, YCbCr420_Planar, JFIF);
    // Four rows of 40 bytes are copied, 160 bytes in all; the fitting picture above adds nothing
    // to the counter.
    EXPECT_EQ(before + 40 * 4, NmPlatform::CmIppFaults::CopiedByteCount());
    // The copy does not change the result.
    EXPECT_TRUE(SamePictures(Convert(Convert(narrow, RGB32, 0, 32), YCbCr420_Planar, JFIF), copied));
}

TEST(ImageColorFormatConvert, InPlaceGivesTheSourceToDestinationResult)
{
    std::vector<color_format_t> formats(std::begin(kRgbFormats), std::end(kRgbFormats));
    formats.insert(formats.end(), std::begin(kYCbCrFormats), std::end(kYCbCrFormats));
    // Ten formats taken as pairs under three matrices give 300 cases at 5 x 3, a size that is odd
    // in both directions.
    for (color_format_t from : formats)
        for (color_format_t to : formats)
            for (color_subformat_t matrix : kMatrices)
            {
                SCOPED_TRACE(::testing::Message() << from << " to " << to << " matrix " << matrix);
                // Relies on the three planar YCbCr constants being neighbours in the enumeration,
                // with 4:2:0 first and 4:4:4 last. RGB sources must be tagged NotApplicable, or
                // the converter refuses them.
                const bool planar = from == Gray || (from >= YCbCr420_Planar && from <= YCbCr444_Planar);
                const CmImage source = MakePicture(from, 5, 3, planar ? matrix : NotApplicable, from * 16 + to);
                // One converter object serves both forms, so the two results differ in nothing but
                // the way the image was passed. For RGB targets the given matrix is dropped.
                CmImageColorFormatConvert convert(to, matrix, 0);
                CmImage expected;
                convert.Execute(source, expected);
                // Still shares the source's planes, so the in-place form also has to detach before
                // it writes pixels.
                CmImage image = source;
                convert.Execute(image);
                EXPECT_TRUE(SamePictures(expected, image, false));
                EXPECT_EQ(expected.GetAttributes().m_subColorFormat, image.GetAttributes().m_subColorFormat);
            }
}
