/*
 * Runs the two flips, the quarter turn to the right and the orientation normalizer on generated
 * pictures and judges results mainly by the picture they show. The two broad tests run each
 * transformation twice, from a source into a second image and in place on a copy, and hold both
 * results to the same expectations. The raw bytes of the source are taken beforehand and compared
 * afterwards. The helpers predict the colour format of a result, since subsampled chroma cannot
 * always be mirrored or turned in its own format.
 */
#include "MediaProcessing/Image/ImageFlip.h"
#include "MediaProcessing/Image/ImageRotate90Right.h"
#include "MediaProcessing/Image/NormalizeImageOrientation.h"

#include "MediaProcessing/Image/ColorFormatGroups.h"
#include "MediaProcessing/Image/ImageColorFormatConvertTestSupport.h"
#include "MediaProcessing/Image/ImageGeometryTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace NmMediaProcessing;
using namespace NmMediaProcessing::NmConvertTest;
using namespace NmMediaProcessing::NmGeometryTest;
using NmMediaProcessing::NmImageTest::ExpectIntegrityError;

namespace
{
struct SmSize
{
    uint64_t width;
    uint64_t height;
};

// Sets attributes that let a test see what a transformation did to them. A turn inverts the factor
// 2.0 to 0.5, while 1.0 would look the same before and after; the key frame mark has to be carried
// over unchanged.
CmImage Picture(color_format_t format, SmSize size, SmImageOrientation orientation = {}, unsigned seed = 1)
{
    CmImage image = MakePicture(format, size.width, size.height,
                                NmColorFormatGroups::IsYCbCrGroup(format) ? BT601 : NotApplicable, seed);
    image.GetAttributes().m_orientation = orientation;
    image.GetAttributes().m_pixelAspectFactor1 = 2.0;
    image.GetAttributes().m_keyFrame = true;
    return image;
}

bool IsSubsampled(color_format_t format)
{
    return format == YCbCr420_Planar || format == YCbCr422_Planar;
}

// The format each transformation leaves a picture in.
color_format_t ForVerticalFlip(color_format_t format, SmSize size)
{
    // With an odd height the last 4:2:0 chroma row covers a single picture row. At height 5 the
    // three chroma rows cover 2, 2 and 1 rows; upside down they would have to cover 1, 2 and 2,
    // which the format cannot express. 4:2:2 has chroma for every row, so only the vertical
    // subsampling has to go.
    return format == YCbCr420_Planar && size.height % 2 == 1 ? YCbCr422_Planar : format;
}

color_format_t ForHorizontalFlip(color_format_t format, SmSize size)
{
    // The same problem sideways: at an odd width the last chroma column covers one pixel and
    // cannot become the first. Both subsampled formats halve the width, so both end at full
    // chroma.
    return IsSubsampled(format) && size.width % 2 == 1 ? YCbCr444_Planar : format;
}

color_format_t ForTurn(color_format_t format, SmSize size)
{
    // Turning 4:2:2 would leave chroma halved vertically instead of horizontally, so it needs full
    // chroma at any size. 4:2:0 is halved both ways and keeps its format as long as both sides are
    // even.
    return format == YCbCr422_Planar || (format == YCbCr420_Planar && (size.width % 2 == 1 || size.height % 2 == 1))
               ? YCbCr444_Planar
               : format;
}

// A row of the table below. The caller owns what make returns; format predicts the colour format
// of the result from the format and size of the source; turns tells whether the pixel aspect
// factor must come out inverted.
struct SmTransformationCase
{
    const char* name;
    std::function<ImImageTransformation*()> make;
    color_format_t (*format)(color_format_t, SmSize);
    bool turns;
};

const SmTransformationCase kTransformations[] = {
    {"vertical flip", [] { return new CmImageFlipVertically(); }, ForVerticalFlip, false},
    {"horizontal flip", [] { return new CmImageFlipHorizontally(); }, ForHorizontalFlip, false},
    {"quarter turn", [] { return new CmImageRotate90Right(); }, ForTurn, true},
};

const char* kNormalize = "NmMediaProcessing::CmNormalizeImageOrientation::Execute";
} // namespace

// Each transformation keeps the shown picture while the stored pixels and the orientation change
// together, in place and from a source into a destination; the source, and images sharing
// pixels with an image changed in place, keep theirs.
TEST(ImageGeometry, FlipsAndTurnsKeepTheShownPicture)
{
    const color_format_t formats[] = {Gray, RGB24, BGR32, BGRA, YCbCr420_Planar, YCbCr422_Planar, YCbCr444_Planar};
    // Even, odd in one direction, odd in both, and single rows, columns and pixels, so that each
    // branch of the format predictions is reached.
    const SmSize sizes[] = {{8, 6}, {7, 6}, {8, 5}, {7, 5}, {1, 1}, {1, 4}, {5, 1}};
    for (const SmTransformationCase& c : kTransformations)
        for (color_format_t format : formats)
            for (const SmSize& size : sizes)
                for (const SmImageOrientation& orientation : {SmImageOrientation{}, SmImageOrientation{1, true, false}})
                {
                    SCOPED_TRACE(::testing::Message()
                                 << c.name << ", format " << format << ", " << size.width << "x" << size.height
                                 << ", quarter turns " << orientation.m_quarterTurns);
                    const std::unique_ptr<ImImageTransformation> transformation(c.make());
                    const CmImage source = Picture(format, size, orientation);
                    const std::vector<uint8_t> before = Raw(source);
                    CmImage result;
                    transformation->Execute(source, result);
                    CmImage inPlace = source;
                    transformation->Execute(inPlace);
                    for (const CmImage* image :
                         {static_cast<const CmImage*>(&result), static_cast<const CmImage*>(&inPlace)})
                    {
                        ASSERT_EQ(c.format(format, size), image->GetColorFormat());
                        EXPECT_TRUE(ShowSamePicture(source, *image));
                        EXPECT_TRUE(image->GetAttributes().m_keyFrame);
                        EXPECT_EQ(c.turns ? 0.5 : 2.0, image->GetAttributes().m_pixelAspectFactor1);
                    }
                    // Read after both runs, so a write through the copy inPlace into pixels it
                    // shares with the source would show here as well.
                    EXPECT_EQ(before, Raw(source));
                }
}

TEST(ImageGeometry, TurnedPicturesSwapTheirSizes)
{
    CmImage image = Picture(RGB24, {640, 480});
    // A turn inverts the first factor and leaves the second alone. 1.0 is its own reciprocal, so
    // 1.0 and 3.0 must both stay; a turn that exchanged the factors would give 3.0 and 1.0.
    image.GetAttributes().m_pixelAspectFactor1 = 1.0;
    image.GetAttributes().m_pixelAspectFactor2 = 3.0;
    CmImageRotate90Right().Execute(image);
    EXPECT_EQ(480u, image.GetWidth());
    EXPECT_EQ(640u, image.GetHeight());
    EXPECT_EQ(1u, image.GetAttributes().m_orientation.m_quarterTurns);
    EXPECT_EQ(1.0, image.GetAttributes().m_pixelAspectFactor1);
    EXPECT_EQ(3.0, image.GetAttributes().m_pixelAspectFactor2);
}

TEST(ImageGeometry, PicturesWithFieldsAreNotTurned)
{
    // RGB24 could be turned as it is, while 4:2:2 would first be converted to full chroma. The
    // refusal has to come before that conversion, or the in-place call would leave the image in
    // another format.
    for (color_format_t format : {RGB24, YCbCr422_Planar})
    {
        CmImage interlaced = Picture(format, {8, 6});
        interlaced.GetAttributes().m_interlacing = TwoFieldsInterleavedTopFirst;
        CmImage result;
        ExpectError([&] { CmImageRotate90Right().Execute(interlaced, result); }, "Cannot rotate interlaced images", 1,
                    "NmMediaProcessing::CmImageRotate90Right::Execute");
        const std::vector<uint8_t> before = Raw(interlaced);
        ExpectError([&] { CmImageRotate90Right().Execute(interlaced); }, "Cannot rotate interlaced images", 1,
                    "NmMediaProcessing::CmImageRotate90Right::Execute");
        EXPECT_EQ(format, interlaced.GetColorFormat());
        EXPECT_EQ(before, Raw(interlaced));

        // The picture has no quarter turn and the target has one, so normalizing needs a turn. The
        // error must name the normalizer as its location, not the turn class.
        ExpectError(
            [&] {
                CmNormalizeImageOrientation(SmImageOrientation{1, false, false}).Execute(interlaced);
            },
            "Cannot rotate interlaced images", 1, kNormalize);
        // Flips need no turn: fields stay on their rows.
        CmNormalizeImageOrientation(SmImageOrientation{0, true, true}).Execute(interlaced, result);
        EXPECT_TRUE(SameOrientation(SmImageOrientation{0, true, true}, result.GetAttributes().m_orientation));
    }
}

TEST(ImageGeometry, LayoutsWithoutMirrorOrTransposeFail)
{
    // The chroma plane of NV12 has two-byte pixels.
    const CmImage nv12 = MakePicture(NV12, 8, 6, BT601, 3);
    CmImage result;
    ExpectIntegrityError([&] { CmImageFlipVertically().Execute(nv12, result); },
                         "Mirroring is not supported for the given pixel stride", 1);
    ExpectIntegrityError([&] { CmImageFlipHorizontally().Execute(nv12, result); },
                         "Mirroring is not supported for the given pixel stride", 1);
    ExpectIntegrityError([&] { CmImageRotate90Right().Execute(nv12, result); },
                         "Transposition is not supported for the given pixel stride", 1);
    CmImage empty;
    ExpectIntegrityError([&] { CmImageFlipVertically().Execute(empty, result); }, "No valid image data", 1);
}

// From every orientation, half turns included, to every target: the result has the target's
// orientation and shows the same picture; 4:2:x pictures are converted only where an odd size
// meets a mirrored or turned direction.
TEST(ImageGeometry, NormalizingReachesEveryTargetFromEveryOrientation)
{
    // All 16 ways to write an orientation. They stand for only 8 different ones, as 2 and 3
    // quarter turns fold into 0 and 1.
    std::vector<SmImageOrientation> sources;
    for (uint32_t q = 0; q < 4; ++q)
        for (bool f : {false, true})
            for (bool m : {false, true})
                sources.push_back(SmImageOrientation{q, f, m});
    const SmSize sizes[] = {{8, 6}, {7, 5}, {1, 4}};
    for (color_format_t format : {Gray, BGR32, YCbCr420_Planar, YCbCr422_Planar})
        for (const SmSize& size : sizes)
            for (const SmImageOrientation& from : sources)
                for (const SmImageOrientation& to : AllOrientations())
                {
                    SCOPED_TRACE(::testing::Message()
                                 << "format " << format << ", " << size.width << "x" << size.height << ", from ("
                                 << from.m_quarterTurns << ", " << from.m_flipped << ", " << from.m_mirrored << ") to ("
                                 << to.m_quarterTurns << ", " << to.m_flipped << ", " << to.m_mirrored << ")");
                    const CmImage source = Picture(format, size, from, 5);
                    const std::vector<uint8_t> before = Raw(source);
                    CmNormalizeImageOrientation normalize(to);
                    CmImage result;
                    normalize.Execute(source, result);
                    CmImage inPlace = source;
                    normalize.Execute(inPlace);
                    // The source must be folded before its turns are compared with the target's.
                    // From (3, false, false) to (1, true, true) the raw counts differ, yet the
                    // source folds to exactly that target and no pixels are turned. This relies on
                    // targets having 0 or 1 quarter turns.
                    SmImageOrientation normalFrom = from;
                    normalFrom.Normalize();
                    const bool turned = normalFrom.m_quarterTurns != to.m_quarterTurns;
                    for (const CmImage* image :
                         {static_cast<const CmImage*>(&result), static_cast<const CmImage*>(&inPlace)})
                    {
                        EXPECT_TRUE(SameOrientation(to, image->GetAttributes().m_orientation));
                        EXPECT_TRUE(ShowSamePicture(source, *image));
                        EXPECT_EQ(turned ? 0.5 : 2.0, image->GetAttributes().m_pixelAspectFactor1);
                        const bool even = size.width % 2 == 0 && size.height % 2 == 0;
                        // The format is checked only where it must stay. With an odd side it
                        // depends on which directions are mirrored or turned, and 4:2:2 changes on
                        // a turn even at 8x6, so those cases are left to the picture comparison.
                        if (!IsSubsampled(format) || (even && !(turned && format == YCbCr422_Planar)))
                        {
                            EXPECT_EQ(format, image->GetColorFormat());
                        }
                    }
                    EXPECT_EQ(before, Raw(source));
                }
}

TEST(ImageGeometry, NormalizingWhatIsAlreadyInPlaceCopiesNothing)
{
    const SmImageOrientation target{1, false, true};
    // The same orientation in another form: a half turn more, flipped and mirrored once more.
    CmImage source = Picture(YCbCr420_Planar, {7, 5}, SmImageOrientation{3, true, false});
    // Read through GetPlane, because GetWriteablePlane would first make shared memory private and
    // so change the address being compared.
    const uint8_t* pixels = source.Allocator().GetPlane(0).GetData();
    CmImage result;
    CmNormalizeImageOrientation(target).Execute(source, result);
    EXPECT_EQ(pixels, result.Allocator().GetPlane(0).GetData());
    CmNormalizeImageOrientation(target).Execute(source);
    EXPECT_EQ(pixels, source.Allocator().GetPlane(0).GetData());
    // An equal orientation is left as it was written: 3 quarter turns are not rewritten to the
    // target's 1.
    EXPECT_EQ(3u, source.GetAttributes().m_orientation.m_quarterTurns);
}

TEST(ImageGeometry, TurningBackCounterClockwise)
{
    // A picture stored a quarter turn right is turned back: pixel (x, y) lands at (y, width - 1 - x).
    const CmImage source = Picture(Gray, {5, 3}, SmImageOrientation{1, false, false});
    CmImage result;
    CmNormalizeImageOrientation().Execute(source, result);
    ASSERT_EQ(3u, result.GetWidth());
    ASSERT_EQ(5u, result.GetHeight());
    // A clockwise turn would give the same 3x5 size but put the pixel at (2 - y, x), so only the
    // pixels tell the directions apart. Here the top right pixel (4, 0) has to land at (0, 0).
    for (uint64_t y = 0; y < 3; ++y)
        for (uint64_t x = 0; x < 5; ++x)
            ASSERT_EQ(Sample(source, 0, x, y), Sample(result, 0, y, 4 - x));
}

TEST(ImageGeometry, ClonesKeepTheirTarget)
{
    const CmImage source = Picture(RGB24, {6, 4}, SmImageOrientation{0, true, false});
    const SmImageOrientation target{1, true, true};
    CmNormalizeImageOrientation normalize(target);
    // Set before cloning, so the clone has to take over the flags as well as the target.
    normalize.AddFlags(TransformationPreferQuality);
    const std::unique_ptr<CmNormalizeImageOrientation> clone(normalize.Clone());
    EXPECT_EQ(TransformationPreferQuality, clone->GetFlags());
    CmImage a;
    CmImage b;
    normalize.Execute(source, a);
    clone->Execute(source, b);
    EXPECT_TRUE(SamePictures(a, b));
    EXPECT_TRUE(SameOrientation(target, b.GetAttributes().m_orientation));
    for (const SmTransformationCase& c : kTransformations)
    {
        const std::unique_ptr<ImImageTransformation> original(c.make());
        original->AddFlags(6);
        const std::unique_ptr<ImImageTransformation> copy(original->Clone());
        copy->Execute(source, a);
        original->Execute(source, b);
        EXPECT_TRUE(SamePictures(a, b)) << c.name;
    }
}
