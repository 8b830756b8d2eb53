/*
 * Checks the alpha blend against pixman's OVER operator as an independent reference. Helpers make
 * random premultiplied overlays, composite them with pixman at a known pixel position and compare
 * pictures byte by byte within a tolerance. The tests cover whole images and regions, images in
 * other formats, refused input, clones, and the number of allocations when frames of one size
 * follow each other.
 */
#include "MediaProcessing/Image/AlphaBlendOverlay.h"

#include "MediaProcessing/Image/ImageColorFormatConvert.h"

#include "MediaProcessing/Image/ImageColorFormatConvertTestSupport.h"
#include "Platform/Ipp/IppFaults.h"

#include <gtest/gtest.h>
#include <pixman.h>

#include <memory>
#include <random>
#include <string>

using namespace NmMediaProcessing;
using namespace NmMediaProcessing::NmConvertTest;

namespace
{
// Random premultiplied pixels: no colour byte above the pixel's alpha.
CmImage Overlay(color_format_t format, uint64_t width, uint64_t height, unsigned seed)
{
    CmImage overlay = MakePicture(format, width, height, NotApplicable, seed);
    const auto& plane = overlay.Allocator().GetWriteablePlane(0);
    for (uint64_t y = 0; y < height; ++y)
        for (uint64_t x = 0; x < width; ++x)
        {
            uint8_t* p = plane.GetPixelAddress(x, y);
            // Byte 3 is the alpha in both RGBA and BGRA. The remainder by alpha + 1 lies between 0
            // and alpha: with alpha 99, a byte of 250 becomes 250 % 100 = 50. Adding 1 also keeps
            // the divisor above zero when alpha is 0.
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>(p[c] % (p[3] + 1));
        }
    return overlay;
}

// Positions are fractions of the image size: At(0.25, 0.5) on 200 x 100 puts the top-left pixel at
// (50, 50). Without the Scale flag the overlay keeps its own size, which lets pixman serve as a
// reference without scaling.
SmOverlayParameters At(double x, double y)
{
    SmOverlayParameters parameters(AlignLeft | AlignTop);
    parameters.m_horizontalPosition = x;
    parameters.m_verticalPosition = y;
    return parameters;
}

// pixman's OVER of the overlay onto a BGRA picture with the overlay's top-left pixel at (x, y).
CmImage PixmanOver(const CmImage& overlay, const CmImage& target, int x, int y)
{
    // pixman writes into its destination, so it works on a copy and the caller's picture can be
    // used again.
    CmImage result = target;
    const auto& to = result.Allocator().GetWriteablePlane(0);
    const auto& from = overlay.Allocator().GetPlane(0);
    // pixman names channels from the highest bits of a 32-bit word down, so a8r8g8b8 is the byte
    // order B, G, R, A on a little-endian machine. RGBA overlays therefore need a8b8g8r8 below.
    pixman_image_t* destination =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, static_cast<int>(to.GetWidth()), static_cast<int>(to.GetHeight()),
                                 reinterpret_cast<uint32_t*>(to.GetData()), static_cast<int>(to.GetRowStride()));
    // The const_cast is needed because pixman takes a plain pointer for sources too; a source is
    // only read.
    pixman_image_t* source = pixman_image_create_bits(
        overlay.GetColorFormat() == RGBA ? PIXMAN_a8b8g8r8 : PIXMAN_a8r8g8b8, static_cast<int>(from.GetWidth()),
        static_cast<int>(from.GetHeight()), reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(from.GetData())),
        static_cast<int>(from.GetRowStride()));
    pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, destination, 0, 0, 0, 0, x, y,
                             static_cast<int>(from.GetWidth()), static_cast<int>(from.GetHeight()));
    // Both pixman images only wrap the pictures' memory, so releasing them leaves the pixels with
    // their owners.
    pixman_image_unref(source);
    pixman_image_unref(destination);
    return result;
}

::testing::AssertionResult Near(const CmImage& expected, const CmImage& actual, int tolerance)
{
    // Format and size are compared first, so that the loops over the expected picture stay within
    // the actual one.
    if (expected.GetColorFormat() != actual.GetColorFormat() || expected.GetWidth() != actual.GetWidth() ||
        expected.GetHeight() != actual.GetHeight())
        return ::testing::AssertionFailure() << "different formats or sizes";
    for (uint64_t i = 0; i < expected.Allocator().GetNumberOfPlanes(); ++i)
    {
        const auto& p = expected.Allocator().GetPlane(i);
        for (uint64_t y = 0; y < p.GetHeight(); ++y)
            for (uint64_t x = 0; x < p.GetWidth(); ++x)
                for (uint64_t c = 0; c < p.GetBytesPerPixel(); ++c)
                {
                    const int a = Sample(expected, i, x, y, c);
                    const int b = Sample(actual, i, x, y, c);
                    // A difference equal to the tolerance still passes; the first byte beyond it
                    // ends the comparison and is reported with its place.
                    if (a - b > tolerance || b - a > tolerance)
                        return ::testing::AssertionFailure() << "plane " << i << " at " << x << "," << y << " byte "
                                                             << c << ": " << a << " and " << b;
                }
    }
    return ::testing::AssertionSuccess();
}
} // namespace

TEST(AlphaBlendOverlay, OverlaysWithoutAlphaAreRefused)
{
    for (color_format_t format : {RGB24, BGR32, RGB32, Gray, YCbCr420_Planar})
        ExpectError([&] { CmAlphaBlendOverlay(MakePicture(format, 8, 8, BT601, 1), SmOverlayParameters()); },
                    "An overlay with an alpha channel is required for alpha blend", 2,
                    "NmMediaProcessing::CmAlphaBlendOverlay::CmAlphaBlendOverlay");
    // An empty image fails the validity half of the constructor's condition and so gives the same
    // error as a format without alpha.
    ExpectError([] { CmAlphaBlendOverlay(CmImage(), SmOverlayParameters()); },
                "An overlay with an alpha channel is required for alpha blend", 2,
                "NmMediaProcessing::CmAlphaBlendOverlay::CmAlphaBlendOverlay");
}

TEST(AlphaBlendOverlay, IsPixmanOverOnTheWholeImageAndOnARegion)
{
    const CmImage image = MakePicture(BGRA, 200, 100, NotApplicable, 2);
    const struct
    {
        // The first two cases have overlays as large as the image and take the whole-image path,
        // the others the region path. For the right edge, x is 200 - 33 = 167 and y is 100 - 17 =
        // 83.
        const char* name;
        CmImage overlay;
        SmOverlayParameters parameters;
        int x, y;
    } cases[] = {
        {"whole image", Overlay(BGRA, 200, 100, 3), SmOverlayParameters(), 0, 0},
        {"whole image, other byte order", Overlay(RGBA, 200, 100, 4), SmOverlayParameters(), 0, 0},
        {"exactly placed region", Overlay(BGRA, 50, 30, 5), At(0.25, 0.5), 50, 50},
        {"region at the right edge", Overlay(RGBA, 33, 17, 6), SmOverlayParameters(AlignRight | AlignBottom), 167, 83},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CmImage source = image;
        // Set so that the result shows whether the attributes travel on both paths: one copies
        // them explicitly, the other copies the whole image.
        source.GetAttributes().m_keyFrame = true;
        CmImage result;
        CmAlphaBlendOverlay(c.overlay, c.parameters).Execute(source, result);
        // One step of difference per byte is allowed for rounding in the two libraries.
        EXPECT_TRUE(Near(PixmanOver(c.overlay, image, c.x, c.y), result, 1));
        EXPECT_TRUE(result.GetAttributes().m_keyFrame);
        // The source must stay unchanged, also where the destination began as its copy.
        EXPECT_TRUE(SamePictures(image, source));

        CmImage inPlace = image;
        CmAlphaBlendOverlay(c.overlay, c.parameters).Execute(inPlace);
        // Compared exactly, since blending in place must give the same bytes as blending into
        // another image.
        EXPECT_TRUE(SamePictures(result, inPlace));
    }
}

TEST(AlphaBlendOverlay, ImagesOfOtherFormatsAreBlendedInTheOverlayFormatAndKeepTheirOwn)
{
    const CmImage overlay = Overlay(BGRA, 40, 20, 7);
    for (color_format_t format : {YCbCr420_Planar, BGR24, Gray})
    {
        SCOPED_TRACE(format);
        const uint32_t subColorFormat = format == BGR24 ? NotApplicable : JFIF;
        const CmImage source = MakePicture(format, 120, 60, subColorFormat, 8);
        CmImage result;
        CmAlphaBlendOverlay(overlay, At(0.5, 0.5)).Execute(source, result);
        EXPECT_EQ(format, result.GetColorFormat());
        EXPECT_EQ(subColorFormat, result.GetAttributes().m_subColorFormat);

        // The expected picture goes through the same conversions to BGRA and back, with pixman
        // blending in between, so conversion losses appear on both sides. The overlay's corner is
        // at half of 120 x 60, which is (60, 30).
        CmImage bgra;
        CmImageColorFormatConvert(BGRA, 0).Execute(source, bgra);
        CmImage expected;
        CmImageColorFormatConvert(format, subColorFormat, 0).Execute(PixmanOver(overlay, bgra, 60, 30), expected);
        EXPECT_TRUE(Near(expected, result, 1));
    }
}

TEST(AlphaBlendOverlay, ASecondFrameOfTheSameGeometryRebuildsNothing)
{
    NmPlatform::CmIppFaultScope faults;
    // Half the size leads to the region path; the second overlay below scales to the full frame
    // and takes the whole-image path.
    SmOverlayParameters half(Scale | IgnoreAspectRatio);
    half.m_scalingFactor = 0.5;
    CmAlphaBlendOverlay region(Overlay(BGRA, 64, 64, 9), half);
    CmAlphaBlendOverlay whole(Overlay(BGRA, 64, 64, 9), SmOverlayParameters(Scale | IgnoreAspectRatio));
    // Declared outside the loop so that its memory can serve the next frame, unlike the fresh
    // result of the region blend.
    CmImage destination;
    // First index: region or whole image; second index: frame.
    uint64_t allocations[2][3];
    for (int frame = 0; frame < 3; ++frame)
    {
        // Made before the counter is read, so that its own memory is not counted.
        const CmImage source = MakePicture(BGRA, 320, 240, NotApplicable, static_cast<unsigned>(frame));
        CmImage result;
        uint64_t before = NmPlatform::CmIppFaults::AllocationCount();
        region.Execute(source, result);
        allocations[0][frame] = NmPlatform::CmIppFaults::AllocationCount() - before;
        before = NmPlatform::CmIppFaults::AllocationCount();
        whole.Execute(source, destination);
        allocations[1][frame] = NmPlatform::CmIppFaults::AllocationCount() - before;
    }
    // Once prepared, a region costs only the private copy of the frame it writes into, and a
    // whole-image blend into a destination kept from frame to frame nothing at all.
    EXPECT_GT(allocations[0][0], 1u);
    EXPECT_EQ(1u, allocations[0][1]);
    EXPECT_EQ(1u, allocations[0][2]);
    EXPECT_GT(allocations[1][0], 1u);
    EXPECT_EQ(0u, allocations[1][1]);
    EXPECT_EQ(0u, allocations[1][2]);

    // Another size prepares anew.
    const uint64_t before = NmPlatform::CmIppFaults::AllocationCount();
    CmImage result;
    region.Execute(MakePicture(BGRA, 160, 240, NotApplicable, 1), result);
    EXPECT_GT(NmPlatform::CmIppFaults::AllocationCount() - before, 1u);
}

TEST(AlphaBlendOverlay, CloneBlendsTheSameAndInterlacedImagesAreRefused)
{
    const CmImage picture = Overlay(BGRA, 30, 30, 10);
    const CmAlphaBlendOverlay overlay(picture, SmOverlayParameters(AlignLeft));
    const CmImage source = MakePicture(BGRA, 90, 60, NotApplicable, 11);
    CmImage expected;
    CmAlphaBlendOverlay(picture, SmOverlayParameters(AlignLeft)).Execute(source, expected);
    // Clone returns a raw pointer that the caller must delete, hence the unique_ptr. The clone is
    // then used through the general overlay interface.
    std::unique_ptr<ImImageOverlayTransformation> clone(overlay.Clone());
    CmImage result;
    clone->Execute(source, result);
    EXPECT_TRUE(SamePictures(expected, result));

    CmImage fields = source;
    fields.GetAttributes().m_interlacing = TwoFieldsInterleavedTopFirst;
    // The clone already holds an overlay fitted to this size. The refusal still comes, because the
    // matching test runs before the kept overlay is reused.
    ExpectError([&] { clone->Execute(fields, result); }, "Overlays cannot be placed on interlaced images", 2,
                "NmMediaProcessing::CmBaseOverlayTransformation::IsOverlayMatching");
}
