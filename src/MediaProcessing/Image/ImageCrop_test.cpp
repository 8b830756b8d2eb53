/*
 * Checks the crop against the source's own samples, against counters of copied bytes and
 * allocations, and against ffmpeg. Crop runs the two-picture overload, and IsRegionOf compares a
 * result with its source at the given origin. The in-place overload is run beside it where both
 * have to agree, and separately where caller memory is narrowed. Failed cuts are tested too, since
 * they must leave the picture usable.
 */
#include "MediaProcessing/Image/ImageCrop.h"

#include "MediaProcessing/Image/ImageColorFormatConvert.h"

#include "MediaProcessing/Image/ImageColorFormatConvertTestSupport.h"
#include "MediaProcessing/Image/StaticImageAllocator.h"
#include "Platform/Ipp/IppFaults.h"
#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/ReferenceCache.h"

#include <gtest/gtest.h>

#include <vector>

using namespace NmMediaProcessing;
using namespace NmMediaProcessing::NmConvertTest;

namespace
{
// Cuts into a fresh image, so the source stays const and can be compared with the result
// afterwards.
CmImage Crop(const CmImage& source, uint64_t left, uint64_t top, uint64_t width, uint64_t height)
{
    CmImage result;
    CmImageCrop(left, top, width, height).Execute(source, result);
    return result;
}

// The planes of `image` equal those of `source` from (left, top) on, chroma by its subsampling.
::testing::AssertionResult IsRegionOf(const CmImage& source, const CmImage& image, uint64_t left, uint64_t top)
{
    const color_format_t format = image.GetColorFormat();
    for (uint64_t i = 0; i < image.Allocator().GetNumberOfPlanes(); ++i)
    {
        // For left 10 and top 6 the chroma planes start at (5, 6) in 4:2:2 and at (5, 3) in 4:2:0
        // and NV12. Plane 0 is compared at the full offset in each format.
        const bool chroma = i > 0 && format != YCbCr444_Planar;
        const uint64_t x0 = chroma ? left / 2 : left;
        const uint64_t y0 = chroma && (format == YCbCr420_Planar || format == NV12) ? top / 2 : top;
        const auto& plane = image.Allocator().GetPlane(i);
        // The loops take their bounds from the cut's own planes, so a wrong size has to be caught
        // by the caller's width and height checks.
        for (uint64_t y = 0; y < plane.GetHeight(); ++y)
            for (uint64_t x = 0; x < plane.GetWidth(); ++x)
                for (uint64_t c = 0; c < plane.GetBytesPerPixel(); ++c)
                    if (Sample(image, i, x, y, c) != Sample(source, i, x0 + x, y0 + y, c))
                        return ::testing::AssertionFailure() << "plane " << i << " at " << x << "," << y;
    }
    return ::testing::AssertionSuccess();
}
} // namespace

TEST(ImageCrop, SizesOutsideTheRangeAreRefused)
{
    // The expected location proves that the constructor refuses the size, before an image is
    // involved.
    const char* location = "NmMediaProcessing::CmImageCrop::CmImageCrop";
    ExpectError([] { CmImageCrop(0, 0, 0, 10); }, "Cropping area width out of range", 2, location);
    ExpectError([] { CmImageCrop(0, 0, 32768, 10); }, "Cropping area width out of range", 2, location);
    ExpectError([] { CmImageCrop(0, 0, 10, 0); }, "Cropping area height out of range", 2, location);
    ExpectError([] { CmImageCrop(0, 0, 10, 32768); }, "Cropping area height out of range", 2, location);
    // Both upper limits are accepted. No picture is given, so the rectangle is not compared with
    // any planes yet.
    EXPECT_NO_THROW(CmImageCrop(5, 5, 32767, 32767));
}

TEST(ImageCrop, CountedPicturesShareTheirPixels)
{
    const color_format_t formats[] = {RGB24, BGRA, Gray, YCbCr420_Planar, YCbCr422_Planar, YCbCr444_Planar, NV12};
    for (color_format_t format : formats)
    {
        SCOPED_TRACE(format);
        CmImage source = MakePicture(format, 64, 48, BT601, format);
        // A mark on the source that shows whether the attributes reach the result.
        source.GetAttributes().m_keyFrame = true;
        // Read after the source is made, so its own buffers do not count. The two cuts and the
        // plain image assignment between these lines and the comparison must add no copied byte
        // and no allocation.
        const uint64_t copied = NmPlatform::CmIppFaults::CopiedByteCount();
        const uint64_t allocations = NmPlatform::CmIppFaults::AllocationCount();
        const CmImage cut = Crop(source, 10, 6, 21, 13);
        CmImage inPlace = source;
        CmImageCrop(10, 6, 21, 13).Execute(inPlace);
        EXPECT_EQ(copied, NmPlatform::CmIppFaults::CopiedByteCount());
        EXPECT_EQ(allocations, NmPlatform::CmIppFaults::AllocationCount());
        // The cast gives both list elements the same pointer type; without it the list's type
        // could not be deduced.
        for (const CmImage* image : {&cut, static_cast<const CmImage*>(&inPlace)})
        {
            EXPECT_EQ(21u, image->GetWidth());
            EXPECT_EQ(13u, image->GetHeight());
            EXPECT_EQ(format, image->GetColorFormat());
            EXPECT_TRUE(image->GetAttributes().m_keyFrame);
            EXPECT_TRUE(image->Allocator().IsSharedPlane(0));
            // The cut's first byte is the source's pixel (10, 6) itself, not an equal one
            // elsewhere.
            EXPECT_EQ(source.Allocator().GetPlane(0).GetPixelAddress(10, 6), image->Allocator().GetPlane(0).GetData());
            EXPECT_TRUE(IsRegionOf(source, *image, 10, 6));
        }
        // The whole picture is the picture itself.
        CmImage whole = source;
        // This takes the early return of the in-place overload; the Crop call below takes that of
        // the two-picture one.
        CmImageCrop(0, 0, 64, 48).Execute(whole);
        EXPECT_EQ(source.Allocator().GetPlane(0).GetData(), whole.Allocator().GetPlane(0).GetData());
        EXPECT_EQ(64u, Crop(source, 0, 0, 64, 48).GetWidth());
    }
}

TEST(ImageCrop, OddOriginsWithoutAChromaSampleGiveFullChroma)
{
    // One odd edge is enough to turn 4:2:0 into 4:4:4. For 4:2:2 an odd left edge does so but an
    // odd top does not, and 4:4:4 keeps its format at (1, 1).
    const struct
    {
        color_format_t format;
        uint64_t left;
        uint64_t top;
        color_format_t result;
    } cases[] = {{YCbCr420_Planar, 1, 0, YCbCr444_Planar}, {YCbCr420_Planar, 0, 1, YCbCr444_Planar},
                 {YCbCr420_Planar, 2, 2, YCbCr420_Planar}, {YCbCr422_Planar, 1, 2, YCbCr444_Planar},
                 {YCbCr422_Planar, 2, 1, YCbCr422_Planar}, {YCbCr444_Planar, 1, 1, YCbCr444_Planar}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.format << " at " << c.left << "," << c.top);
        const CmImage source = MakePicture(c.format, 16, 12, JFIF, 1);
        CmImage inPlace = source;
        CmImageCrop(c.left, c.top, 9, 7).Execute(inPlace);
        const CmImage cut = Crop(source, c.left, c.top, 9, 7);
        // The in-place overload goes through a temporary image for the odd cases, and must still
        // end with the same picture.
        EXPECT_TRUE(SamePictures(cut, inPlace));
        // Stops the test here on a mismatch, because the plane comparison below depends on the
        // format.
        ASSERT_EQ(c.result, cut.GetColorFormat());
        EXPECT_EQ(JFIF, cut.GetAttributes().m_subColorFormat);
        // When the cut changed the format, its samples cannot be compared with the subsampled
        // source. They are compared with the whole source converted to 4:4:4, which shows that
        // conversion came before the cut.
        CmImage full;
        CmImageColorFormatConvert(YCbCr444_Planar, JFIF, 0).Execute(source, full);
        EXPECT_TRUE(IsRegionOf(c.result == c.format ? source : full, cut, c.left, c.top));
    }
}

TEST(ImageCrop, CallerMemoryIsNarrowedInPlaceAndCopiedOut)
{
    // There are 200 bytes, so each value equals its index without wrapping, and a sample tells
    // where it came from.
    std::vector<uint8_t> memory(20 * 10);
    for (size_t i = 0; i < memory.size(); ++i)
        memory[i] = static_cast<uint8_t>(i);
    CmImage image(std::make_unique<CmStaticImageAllocator>(20, 10, Gray, 20, memory.data()));
    image.GetAttributes().m_subColorFormat = JFIF;
    const CmImage copy = Crop(image, 3, 2, 5, 4);
    EXPECT_FALSE(copy.Allocator().IsSharedPlane(0));
    EXPECT_NE(nullptr, dynamic_cast<const CmStaticImageAllocator*>(&image.Allocator()));
    // Pixel (3, 2) lies at 2 * 20 + 3 = 43, which is also its value.
    EXPECT_EQ(2 * 20 + 3, Sample(copy, 0, 0, 0));

    CmImageCrop(3, 2, 5, 4).Execute(image);
    EXPECT_NE(nullptr, dynamic_cast<const CmStaticImageAllocator*>(&image.Allocator()));
    // The plane now starts inside the caller's vector at byte 43; no pixel has moved.
    EXPECT_EQ(memory.data() + 2 * 20 + 3, image.Allocator().GetPlane(0).GetData());
    EXPECT_EQ(5u, image.GetWidth());
    EXPECT_EQ(JFIF, image.GetAttributes().m_subColorFormat);

    // A rectangle beyond the planes fails in the allocator and leaves the picture as it was.
    ExpectError([&] { CmImageCrop(3, 0, 5, 4).Execute(image); }, "Clipping region is outside plane", 3,
                "NmMediaProcessing::ImImageMemoryAllocation::CmPlane::Crop");
    // The picture is 5 by 4 after the first cut, so columns 3 to 7 do not fit. Size, start address
    // and attributes must survive the detach and the attach in the catch block.
    EXPECT_EQ(5u, image.GetWidth());
    EXPECT_EQ(memory.data() + 2 * 20 + 3, image.Allocator().GetPlane(0).GetData());
    EXPECT_EQ(JFIF, image.GetAttributes().m_subColorFormat);
    CmImage counted = MakePicture(RGB24, 8, 8, NotApplicable, 2);
    // Here 4 + 5 = 9 exceeds 8. The crop fails on the separate shared allocator, so the picture
    // itself is not touched.
    ExpectError([&] { CmImageCrop(4, 4, 5, 4).Execute(counted); }, "Clipping region is outside plane", 3,
                "NmMediaProcessing::ImImageMemoryAllocation::CmPlane::Crop");
    EXPECT_EQ(8u, counted.GetWidth());
}

TEST(ImageCrop, DisplaySizeIsClippedToTheCut)
{
    CmImage image = MakePicture(RGB24, 64, 48, NotApplicable, 3);
    image.SetDisplayWidth(60);
    image.SetDisplayHeight(46);
    const CmImage small = Crop(image, 4, 4, 32, 24);
    EXPECT_EQ(32u, small.GetDisplayWidth());
    EXPECT_EQ(24u, small.GetDisplayHeight());
    // The cut of 62 by 47 is larger than the display size of 60 by 46, so the display size must
    // not grow to match it.
    const CmImage large = Crop(image, 0, 0, 62, 47);
    EXPECT_EQ(60u, large.GetDisplayWidth());
    EXPECT_EQ(46u, large.GetDisplayHeight());
}

TEST(ImageCrop, CloneCarriesTheRectangleAndFlags)
{
    CmImageCrop crop(2, 4, 6, 8);
    // The flags must come through the defaulted copy constructor together with the rectangle.
    crop.AddFlags(4);
    // Clone hands over a raw pointer, which the test has to own.
    std::unique_ptr<CmImageCrop> clone(crop.Clone());
    EXPECT_EQ(4u, clone->GetFlags());
    const CmImage source = MakePicture(BGR24, 16, 16, NotApplicable, 4);
    CmImage result;
    clone->Execute(source, result);
    EXPECT_EQ(6u, result.GetWidth());
    EXPECT_TRUE(IsRegionOf(source, result, 2, 4));
}

TEST(ImageCrop, CutsMatchFfmpeg)
{
    NmTestSupport::CmTempDirectory directory;
    const struct
    {
        color_format_t format;
        const char* pixelFormat;
        uint64_t left;
        uint64_t top;
        // The last case has an odd origin, so the two results have chroma planes of different
        // sizes and only luma can be compared.
        bool lumaOnly; // a 4:4:4 result of a 4:2:0 source: ffmpeg keeps 4:2:0
    } cases[] = {{RGB24, "rgb24", 3, 5, false},
                 {BGRA, "bgra", 1, 0, false},
                 {YCbCr420_Planar, "yuv420p", 4, 2, false},
                 {YCbCr422_Planar, "yuv422p", 6, 3, false},
                 {YCbCr420_Planar, "yuv420p", 3, 5, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pixelFormat);
        const CmImage source = MakePicture(c.format, 40, 30, BT601, 5);
        WriteFile(directory / "in", Raw(source));
        // Starts as a failure, so a status that is not filled in cannot pass for success.
        int status = -1;
        // Raw video has no header, so pixel format and size are given on the command line. exact=1
        // stops ffmpeg from rounding the odd 17 by 11 size for subsampled formats, and 2>&1 brings
        // its error messages into the output that must be empty.
        const std::string command = std::string("ffmpeg -v error -y -f rawvideo -pix_fmt ") + c.pixelFormat +
                                    " -s 40x30 -i " + NmTestSupport::ShellQuoted(directory / "in") +
                                    " -vf crop=17:11:" + std::to_string(c.left) + ":" + std::to_string(c.top) +
                                    ":exact=1 -f rawvideo " + NmTestSupport::ShellQuoted(directory / "out") + " 2>&1";
        EXPECT_EQ("", NmTestSupport::ReferenceOutput(command, {{directory / "in"}, {directory / "out"}}, &status));
        ASSERT_EQ(0, status);
        std::vector<uint8_t> theirs = ReadFile(directory / "out");
        std::vector<uint8_t> ours = Raw(Crop(source, c.left, c.top, 17, 11));
        if (c.lumaOnly)
        {
            // Luma comes first in planar data, so the first 17 * 11 = 187 bytes are the whole luma
            // plane.
            theirs.resize(17 * 11);
            ours.resize(17 * 11);
        }
        EXPECT_EQ(theirs, ours);
    }
}
