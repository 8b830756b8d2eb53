/*
 * Runs generated pictures through the transformations and through ffmpeg, and compares the raw
 * bytes of both. The first test walks a table of single transformations, each with the filter that
 * does the same and the format expected to come out. The second lets ffmpeg produce the stored
 * form of an upright picture, loads those bytes into an image marked with the matching
 * orientation, and checks normalisation in both directions.
 */
#include "MediaProcessing/Image/ImageFlip.h"
#include "MediaProcessing/Image/ImageRotate90Right.h"
#include "MediaProcessing/Image/NormalizeImageOrientation.h"

#include "MediaProcessing/Image/ColorFormatGroups.h"
#include "MediaProcessing/Image/ImageColorFormatConvertTestSupport.h"
#include "MediaProcessing/Image/ImageFfmpegTestSupport.h"
#include "MediaProcessing/Image/ImageGeometryTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

// Flips, the quarter turn and orientation normalisation against ffmpeg's hflip, vflip and
// transpose filters on pictures of odd and even sizes.

using namespace NmMediaProcessing;
using namespace NmMediaProcessing::NmConvertTest;
using NmMediaProcessing::NmFfmpegTest::FfmpegRaw;
using NmMediaProcessing::NmGeometryTest::Converted;

namespace
{
// Pairs a format with ffmpeg's name for it. Both must mean the same byte layout, because raw
// samples pass between the two sides under these names.
struct SmPixelFormat
{
    color_format_t format;
    const char* name;
};

const SmPixelFormat kGray{Gray, "gray"};
const SmPixelFormat kRgb{RGB24, "rgb24"};
const SmPixelFormat kBgra{BGRA, "bgra"};
const SmPixelFormat k420{YCbCr420_Planar, "yuv420p"};
const SmPixelFormat k422{YCbCr422_Planar, "yuv422p"};
const SmPixelFormat k444{YCbCr444_Planar, "yuv444p"};

CmImage Picture(const SmPixelFormat& f, uint64_t width, uint64_t height)
{
    // The last argument follows from size and format alone, so a case gets the same value on every
    // run.
    return MakePicture(f.format, width, height, NmColorFormatGroups::IsYCbCrGroup(f.format) ? BT601 : NotApplicable,
                       static_cast<unsigned>(width * height + f.format));
}

// The filters that bring an upright picture into the stored form of each orientation.
struct SmStored
{
    SmImageOrientation orientation;
    const char* filter;
};

// The orientation reads quarter turns, flipped, mirrored. After a turn the stored rows run along
// the shown columns, so a mirror appears as a vertical flip of the stored samples: {1, false,
// true} is a clockwise turn, then vflip, which is transpose=3. {1, true, false} comes down to
// swapping x and y, and {1, true, true} adds a half turn to the clockwise one, which makes it
// counter-clockwise.
const SmStored kStored[] = {
    {{0, false, false}, "null"},       {{0, true, false}, "vflip"},        {{0, false, true}, "hflip"},
    {{0, true, true}, "hflip,vflip"},  {{1, false, false}, "transpose=1"}, {{1, false, true}, "transpose=3"},
    {{1, true, false}, "transpose=0"}, {{1, true, true}, "transpose=2"},
};
} // namespace

// The result of each transformation, in the format it comes out in, equals ffmpeg's filter on
// the source in that format.
TEST(ImageGeometryReference, FlipsAndTheQuarterTurnMatchFfmpeg)
{
    struct SmCase
    {
        const char* filter;
        // Hands out a new object that the caller owns; the loop below puts it in a unique_ptr.
        std::function<ImImageTransformation*()> make;
        SmPixelFormat source;
        uint64_t width;
        uint64_t height;
        SmPixelFormat result;
    };
    // The sizes pick the conversion rule: 4:2:0 at 38x23 is mirrored as it is, since only an odd
    // width matters there, while vflip at 37x23 gives 4:2:2. The turn changes 4:2:2 to 4:4:4 even
    // at 38x24, because chroma halved in width would come out halved in height.
    const SmCase cases[] = {
        {"vflip", [] { return new CmImageFlipVertically(); }, kRgb, 37, 23, kRgb},
        {"vflip", [] { return new CmImageFlipVertically(); }, kBgra, 37, 23, kBgra},
        {"vflip", [] { return new CmImageFlipVertically(); }, k420, 38, 24, k420},
        {"vflip", [] { return new CmImageFlipVertically(); }, k420, 37, 23, k422},
        {"hflip", [] { return new CmImageFlipHorizontally(); }, kGray, 37, 23, kGray},
        {"hflip", [] { return new CmImageFlipHorizontally(); }, k420, 38, 23, k420},
        {"hflip", [] { return new CmImageFlipHorizontally(); }, k422, 37, 24, k444},
        {"transpose=1", [] { return new CmImageRotate90Right(); }, kRgb, 37, 23, kRgb},
        {"transpose=1", [] { return new CmImageRotate90Right(); }, k420, 38, 24, k420},
        {"transpose=1", [] { return new CmImageRotate90Right(); }, k420, 37, 24, k444},
        {"transpose=1", [] { return new CmImageRotate90Right(); }, k422, 38, 24, k444},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.filter << " of " << c.source.name << " " << c.width << "x" << c.height);
        const CmImage source = Picture(c.source, c.width, c.height);
        const std::unique_ptr<ImImageTransformation> transformation(c.make());
        CmImage result;
        transformation->Execute(source, result);
        // Stops here on a wrong format, as bytes in different layouts cannot be compared.
        ASSERT_EQ(c.result.format, result.GetColorFormat());
        // The source is converted before ffmpeg sees it, and ffmpeg reads and writes that one
        // format, so its filter only moves samples and resamples no chroma.
        EXPECT_EQ(FfmpegRaw(Raw(Converted(source, c.result.format)), c.result.name, c.width, c.height, c.filter,
                            c.result.name),
                  Raw(result));
    }
}

// A picture stored in each of the eight orientations is brought upright, and an upright picture
// into each orientation, as ffmpeg's filters turn it.
TEST(ImageGeometryReference, EveryOrientationNormalizesAsFfmpegTurnsIt)
{
    // The 4:2:0 picture has even sides, so turning and flipping keep its format and the bytes stay
    // comparable.
    const struct
    {
        SmPixelFormat format;
        uint64_t width;
        uint64_t height;
    } pictures[] = {{kRgb, 37, 23}, {kGray, 1, 9}, {k420, 38, 24}, {k444, 21, 30}};
    for (const auto& p : pictures)
    {
        const CmImage upright = Picture(p.format, p.width, p.height);
        for (const SmStored& stored : kStored)
        {
            SCOPED_TRACE(::testing::Message()
                         << p.format.name << " " << p.width << "x" << p.height << " stored with " << stored.filter);
            const std::vector<uint8_t> pixels =
                FfmpegRaw(Raw(upright), p.format.name, p.width, p.height, stored.filter, p.format.name);
            // A turned picture is stored with its sides exchanged: 37x23 becomes 23 wide and 37
            // high.
            const bool turned = stored.orientation.m_quarterTurns == 1;
            CmImage image;
            image.Allocate(turned ? p.height : p.width, turned ? p.width : p.height, p.format.format, 0);
            image.GetAttributes().m_subColorFormat = upright.GetAttributes().m_subColorFormat;
            // Runs on through all planes without a reset, as ffmpeg writes them one after another
            // without gaps. For 4:2:0 at 38x24 it passes 912 luma bytes, then twice 228 chroma
            // bytes, and ends at 1368.
            size_t at = 0;
            for (uint64_t i = 0; i < image.Allocator().GetNumberOfPlanes(); ++i)
            {
                const auto& plane = image.Allocator().GetWriteablePlane(i);
                // Copied row by row, so that the image's rows need not lie end to end in memory.
                for (uint64_t y = 0; y < plane.GetHeight(); ++y, at += plane.GetWidth() * plane.GetPixelStride())
                    std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(at),
                                plane.GetWidth() * plane.GetPixelStride(), plane.GetPixelAddress(0, y));
            }
            // Every byte from ffmpeg must have found its place; otherwise the plane sizes disagree
            // and the checks below would mean nothing.
            ASSERT_EQ(pixels.size(), at);
            image.GetAttributes().m_orientation = stored.orientation;

            CmImage result;
            CmNormalizeImageOrientation().Execute(image, result);
            EXPECT_EQ(Raw(upright), Raw(result)) << "brought upright";
            // Writes into the result of the first check, which for a turned orientation still has
            // the upright sides, so a destination already in use is covered too.
            CmNormalizeImageOrientation(stored.orientation).Execute(upright, result);
            EXPECT_EQ(pixels, Raw(result)) << "turned into the orientation";
        }
    }
}
