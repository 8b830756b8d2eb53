/*
 * Checks the keyed overlay against two references: ffmpeg's colorkey and overlay filters for RGB
 * images, and expectations worked out sample by sample for planar and gray ones. The helpers build
 * pictures with known key pixels from fixed seeds and put the key into the byte order of each
 * format. Further tests count allocations over repeated frames and compare a clone with a
 * separately built overlay.
 */
#include "MediaProcessing/Image/ColorKeyOverlay.h"

#include "MediaProcessing/Image/ImageColorFormatConvert.h"

#include "MediaProcessing/Image/ImageColorFormatConvertTestSupport.h"
#include "MediaProcessing/Image/ImageFfmpegTestSupport.h"
#include "Platform/Ipp/IppFaults.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

using namespace NmMediaProcessing;
using namespace NmMediaProcessing::NmConvertTest;

namespace
{
struct SmColour
{
    uint8_t red, green, blue;
};
// The three channels differ, so a key with red and blue exchanged (70, 200, 20) would not match
// the pixels painted with it.
constexpr SmColour kKey{20, 200, 70};

// Opaque random colours, none within 12 of the key in every channel (ffmpeg's similarity 0.01
// also keys near colours); about a third of the pixels and one block show the key itself.
CmImage KeyedPicture(color_format_t format, uint64_t width, uint64_t height, unsigned seed)
{
    CmImage picture = MakePicture(format, width, height, NotApplicable, seed);
    std::mt19937 random(seed);
    const bool blueFirst = format == BGR24 || format == BGRA;
    const auto& plane = picture.Allocator().GetWriteablePlane(0);
    for (uint64_t y = 0; y < height; ++y)
        for (uint64_t x = 0; x < width; ++x)
        {
            uint8_t* p = plane.GetPixelAddress(x, y);
            // The random bytes are taken as red, green and blue whatever the format is; the byte
            // order is applied only when the colour is written back below.
            SmColour colour{p[0], p[1], p[2]};
            const auto near = [](uint8_t a, uint8_t b) { return a > b ? a - b <= 12 : b - a <= 12; };
            // In a 40 x 30 picture the solid block covers columns 10 to 19 of rows 0 to 14. Any
            // other colour near the key gets red 120, which is 100 away and thus well outside the
            // tolerance.
            if (random() % 3 == 0 || (x >= width / 4 && x < width / 2 && y < height / 2))
                colour = kKey;
            else if (near(colour.red, kKey.red) && near(colour.green, kKey.green) && near(colour.blue, kKey.blue))
                colour.red = static_cast<uint8_t>(kKey.red + 100);
            p[0] = blueFirst ? colour.blue : colour.red;
            p[1] = colour.green;
            p[2] = blueFirst ? colour.red : colour.blue;
            if (plane.GetPixelStride() == 4)
                p[3] = 255;
        }
    return picture;
}

CmColorKeyOverlay KeyOverlay(const CmImage& picture, const SmOverlayParameters& parameters)
{
    const color_format_t format = picture.GetColorFormat();
    const bool blueFirst = format == BGR24 || format == BGR32 || format == BGRA;
    // For BGR formats the bytes become 70, 200, 20, for RGB formats 20, 200, 70. The last byte
    // equals the alpha that KeyedPicture writes. The object is built directly in the return
    // statement because the class cannot be copied.
    return CmColorKeyOverlay(picture, parameters, blueFirst ? kKey.blue : kKey.red, kKey.green,
                             blueFirst ? kKey.red : kKey.blue, 255);
}

SmOverlayParameters Flags(uint32_t flags, double x = -1.0, double y = -1.0)
{
    // Cases that rely on the alignment flags alone leave both positions at -1; the others pass
    // fractions of the image's width and height.
    SmOverlayParameters parameters(flags);
    parameters.m_horizontalPosition = x;
    parameters.m_verticalPosition = y;
    return parameters;
}

const char* FfmpegName(color_format_t format)
{
    switch (format)
    {
    case RGB24: return "rgb24";
    case BGR24: return "bgr24";
    case RGBA: return "rgba";
    // Every remaining format is named bgra, so callers should pass only the three above or BGRA.
    default: return "bgra";
    }
}

// ffmpeg keys the picture and lays it onto the image with its top-left pixel at (x, y).
std::vector<uint8_t> FfmpegKeyed(const CmImage& image, const CmImage& picture, long x, long y)
{
    char key[16];
    // Gives 0x14C846, eight characters and the terminator. ffmpeg reads the colour as red, green,
    // blue whatever the byte order of the picture.
    std::snprintf(key, sizeof(key), "0x%02X%02X%02X", kKey.red, kKey.green, kKey.blue);
    // Input 0 is the image and input 1 the picture. Overlaying in RGB avoids the filter's default
    // of 4:2:0, whose chroma subsampling would alter the colours.
    const std::string graph = std::string("[1]format=rgba,colorkey=") + key +
                              ":0.01[k];[0][k]overlay=x=" + std::to_string(x) + ":y=" + std::to_string(y) +
                              ":format=rgb";
    const std::vector<uint8_t> main = Raw(image);
    const std::vector<uint8_t> top = Raw(picture);
    const char* format = FfmpegName(image.GetColorFormat());
    return NmFfmpegTest::FfmpegRaw({main, format, image.GetWidth(), image.GetHeight()},
                                   {top, FfmpegName(picture.GetColorFormat()), picture.GetWidth(), picture.GetHeight()},
                                   graph, format);
}
} // namespace

TEST(ColorKeyOverlay, IsFfmpegsColourKeyOverlay)
{
    // The offsets follow from the 160 x 90 image: centring 40 x 30 gives (160 - 40) / 2 = 60 and
    // (90 - 30) / 2 = 30, the fractions 0.1 and 0.2 give 16 and 18, and a right-aligned width of
    // 200 starts at 160 - 200 = -40.
    const struct
    {
        const char* name;
        color_format_t imageFormat;
        color_format_t pictureFormat;
        uint64_t pictureWidth, pictureHeight;
        SmOverlayParameters parameters;
        long x, y; // where ffmpeg puts the picture
    } cases[] = {
        {"centred", RGB24, RGB24, 40, 30, Flags(0), 60, 30},
        {"right and bottom", RGB24, RGB24, 40, 30, Flags(AlignRight | AlignBottom), 120, 60},
        {"exactly placed, with alpha", BGRA, BGRA, 41, 29, Flags(AlignLeft | AlignTop, 0.1, 0.2), 16, 18},
        {"whole image", BGRA, BGRA, 160, 90, Flags(0), 0, 0},
        // Too wide: the right part stays, as if the picture began left of the image.
        {"wider than the image, right-aligned", RGB24, RGB24, 200, 40, Flags(AlignRight), -40, 25},
        {"picture in the other byte order", BGR24, RGB24, 40, 30, Flags(0), 60, 30},
        {"picture without alpha on an image with alpha", BGRA, RGB24, 40, 30, Flags(AlignLeft), 0, 30},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CmImage image = MakePicture(c.imageFormat, 160, 90, NotApplicable, 1);
        const CmImage picture = KeyedPicture(c.pictureFormat, c.pictureWidth, c.pictureHeight, 2);
        const std::vector<uint8_t> expected = FfmpegKeyed(image, picture, c.x, c.y);

        // Both forms of Execute are checked because they can take different routes: a small
        // picture of the same format goes through the mask here, but is keyed directly when the
        // image is changed in place.
        CmImage result;
        KeyOverlay(picture, c.parameters).Execute(image, result);
        EXPECT_EQ(expected, Raw(result));
        CmImage inPlace = image;
        KeyOverlay(picture, c.parameters).Execute(inPlace);
        EXPECT_EQ(expected, Raw(inPlace));
        // The image is made again from its seed, since a copy taken earlier would share its pixel
        // memory and could hide a write to the source.
        EXPECT_TRUE(SamePictures(MakePicture(c.imageFormat, 160, 90, NotApplicable, 1), image));
    }
}

TEST(ColorKeyOverlay, SubsampledImagesUseAMaskWhoseChromaFollowsLuma)
{
    // The key fills whole 2 x 2 blocks of the picture, so each chroma sample is either all
    // picture or all image.
    CmImage picture = KeyedPicture(BGR24, 24, 16, 3);
    const auto& plane = picture.Allocator().GetWriteablePlane(0);
    for (uint64_t y = 0; y < 16; ++y)
        for (uint64_t x = 0; x < 24; ++x)
        {
            // The top-left pixel decides for its block: (5, 3) looks at (4, 2). Going row by row,
            // that pixel is reached before the other three.
            const uint8_t* block = plane.GetPixelAddress(x & ~1ull, y & ~1ull);
            const bool keyed = block[0] == kKey.blue && block[1] == kKey.green && block[2] == kKey.red;
            // A keyed block is filled with the key. In other blocks a pixel with the key's green
            // and blue loses its green, so no single key pixel is left to split a chroma sample.
            if (keyed)
                std::copy(block, block + 3, plane.GetPixelAddress(x, y));
            else if (plane.GetPixelAddress(x, y)[1] == kKey.green && plane.GetPixelAddress(x, y)[0] == kKey.blue)
                plane.GetPixelAddress(x, y)[1] = 0;
        }
    const CmImage image = MakePicture(YCbCr420_Planar, 64, 48, JFIF, 4);
    CmImage result;
    KeyOverlay(picture, Flags(AlignLeft | AlignTop, 0.25, 0.5)).Execute(image, result);
    ASSERT_EQ(YCbCr420_Planar, result.GetColorFormat());
    EXPECT_EQ(JFIF, result.GetAttributes().m_subColorFormat);

    CmImage converted;
    CmImageColorFormatConvert(YCbCr420_Planar, JFIF, 0).Execute(picture, converted);
    // 0.25 of 64 and 0.5 of 48. Both are even, so the picture's chroma samples fall exactly on the
    // image's, starting at (8, 12).
    const uint64_t left = 16;
    const uint64_t top = 24;
    for (uint64_t p = 0; p < 3; ++p)
    {
        const uint64_t scale = p == 0 ? 1 : 2;
        const auto& out = result.Allocator().GetPlane(p);
        for (uint64_t y = 0; y < out.GetHeight(); ++y)
            for (uint64_t x = 0; x < out.GetWidth(); ++x)
            {
                // Chroma sample (10, 13) stands for luma position (20, 26), which is picture pixel
                // (4, 2) and sample (2, 1) of the converted chroma plane.
                const uint64_t px = x * scale;
                const uint64_t py = y * scale;
                // Tested before any subtraction, because the coordinates are unsigned and would
                // wrap to the left of or above the picture.
                const bool under = px >= left && px < left + 24 && py >= top && py < top + 16;
                const uint8_t* pixel = under ? plane.GetPixelAddress(px - left, py - top) : nullptr;
                const bool shows = under && !(pixel[0] == kKey.blue && pixel[1] == kKey.green && pixel[2] == kKey.red);
                const uint8_t expected =
                    shows ? Sample(converted, p, x - left / scale, y - top / scale) : Sample(image, p, x, y);
                ASSERT_EQ(expected, Sample(result, p, x, y)) << "plane " << p << " at " << x << "," << y;
            }
    }
}

TEST(ColorKeyOverlay, KeyFollowsThePicturesOwnPixelsOnAGrayImage)
{
    // The picture's gray after conversion is not the key's byte: the mask from the picture's
    // own pixels decides which pixels show.
    CmImage picture = Prefilled(RGB24, 8, 4, 127);
    const auto& plane = picture.Allocator().GetWriteablePlane(0);
    for (uint64_t x = 0; x < 4; ++x)
        std::fill_n(plane.GetPixelAddress(x, 0), 3, static_cast<uint8_t>(250));
    const CmImage image = Prefilled(Gray, 8, 4, 9);
    CmImage gray = image;
    gray.GetAttributes().m_subColorFormat = BT601;
    CmImage result;
    // In video range a gray of 127 becomes about 16 + 127 * 219 / 255 = 125, so comparing
    // converted pixels with 127 would miss the key and show the whole picture.
    CmColorKeyOverlay(picture, SmOverlayParameters(), 127, 127, 127, 0).Execute(gray, result);
    CmImage shown;
    CmImageColorFormatConvert(Gray, BT601, 0).Execute(picture, shown);
    // Only the four pixels of value 250 in the first row differ from the key; everywhere else the
    // image's 9 has to remain.
    for (uint64_t y = 0; y < 4; ++y)
        for (uint64_t x = 0; x < 8; ++x)
            EXPECT_EQ(y == 0 && x < 4 ? Sample(shown, 0, 0, 0) : 9, Sample(result, 0, x, y)) << x << "," << y;
}

TEST(ColorKeyOverlay, FourByteBgrPicturesKeyOnTheAlphaTheirConversionWrites)
{
    // The fourth byte of a BGR32 picture carries no colour; the key's fourth byte given here
    // is replaced by the alpha the conversion to BGRA writes.
    CmImage picture = KeyedPicture(BGR24, 20, 10, 5);
    CmImage bgr32;
    CmImageColorFormatConvert(BGR32, 0).Execute(picture, bgr32);
    const CmImage image = MakePicture(BGRA, 20, 10, NotApplicable, 6);
    CmImage result;
    // If 17 stayed in the key, no opaque pixel would match it and the key-coloured pixels would be
    // copied too.
    CmColorKeyOverlay(bgr32, SmOverlayParameters(), kKey.blue, kKey.green, kKey.red, 17).Execute(image, result);
    CmImage opaque;
    // ffmpeg gets the BGRA form, since FfmpegName has no name for a format whose fourth byte means
    // nothing.
    CmImageColorFormatConvert(BGRA, 0).Execute(picture, opaque);
    EXPECT_EQ(FfmpegKeyed(image, opaque, 0, 0), Raw(result));
}

TEST(ColorKeyOverlay, ASecondFrameOfTheSameGeometryRebuildsNothing)
{
    NmPlatform::CmIppFaultScope faults;
    SmOverlayParameters scaled(Scale);
    scaled.m_scalingFactor = 0.5;
    // RGB24 is keyed directly and 4:2:0 goes through the mask, so both prepared images are
    // covered.
    for (color_format_t format : {RGB24, YCbCr420_Planar})
    {
        SCOPED_TRACE(format);
        CmColorKeyOverlay overlay = KeyOverlay(KeyedPicture(RGB24, 30, 20, 7), scaled);
        uint64_t allocations[3];
        for (int frame = 0; frame < 3; ++frame)
        {
            // The pixels change with each frame while the size and format stay. The image is made
            // before the counter is read, so its own memory is not counted.
            CmImage image =
                MakePicture(format, 300, 200, format == RGB24 ? NotApplicable : JFIF, static_cast<unsigned>(frame));
            const uint64_t before = NmPlatform::CmIppFaults::AllocationCount();
            overlay.Execute(image);
            allocations[frame] = NmPlatform::CmIppFaults::AllocationCount() - before;
        }
        // In place on an image of its own, a prepared overlay writes without any new memory.
        EXPECT_GT(allocations[0], 0u);
        EXPECT_EQ(0u, allocations[1]);
        EXPECT_EQ(0u, allocations[2]);
    }
}

TEST(ColorKeyOverlay, CloneKeysTheSame)
{
    const CmImage picture = KeyedPicture(BGRA, 30, 20, 8);
    const CmColorKeyOverlay overlay = KeyOverlay(picture, Flags(AlignBottom));
    const CmImage image = MakePicture(BGRA, 64, 48, NotApplicable, 9);
    CmImage expected;
    KeyOverlay(picture, Flags(AlignBottom)).Execute(image, expected);
    std::unique_ptr<ImImageOverlayTransformation> clone(overlay.Clone());
    CmImage result;
    clone->Execute(image, result);
    EXPECT_TRUE(SamePictures(expected, result));
    // Rules out that the two results agree merely because neither overlay changed the image.
    EXPECT_FALSE(SamePictures(image, result));
}
