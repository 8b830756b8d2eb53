/*
 * Runs the noise filters, the deinterlacers and the normalising on small generated pictures and
 * compares the results with values worked out in the tests, with one another, or with ffmpeg's
 * output. Where both forms of Execute are tested, the in-place result must equal the one written
 * to a second picture. Equal plane addresses serve as proof that pixels are shared and not copied.
 * Later tests build on the plain weaving: the content-adaptive filter is measured against it, and
 * the normalising is run with both deinterlacers.
 */
#include "MediaProcessing/Image/ImageDeinterlace.h"
#include "MediaProcessing/Image/ImageDeinterlaceCAVT.h"
#include "MediaProcessing/Image/NoiseFilters.h"
#include "MediaProcessing/Image/NormalizeImage.h"

#include "MediaProcessing/Image/ImageColorFormatConvert.h"
#include "MediaProcessing/Image/ImageColorFormatConvertTestSupport.h"
#include "MediaProcessing/Image/ImageFfmpegTestSupport.h"
#include "MediaProcessing/Image/ImageGeometryTestSupport.h"
#include "Platform/Ipp/IppFaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

using namespace NmMediaProcessing;
using namespace NmMediaProcessing::NmConvertTest;
using NmMediaProcessing::NmGeometryTest::Converted;
using NmMediaProcessing::NmImageTest::ExpectIntegrityError;

namespace
{
// The key frame mark and the second aspect factor of 3.0 are there to be found again in results,
// which shows that attributes are carried over.
CmImage Picture(color_format_t format, uint64_t width, uint64_t height, interlacing_t interlacing = Progressive,
                unsigned seed = 1)
{
    const bool ycbcr = format == Gray || format == YCbCr420_Planar || format == YCbCr422_Planar ||
                       format == YCbCr444_Planar || format == NV12;
    CmImage image = MakePicture(format, width, height, ycbcr ? BT601 : NotApplicable, seed, interlacing);
    image.GetAttributes().m_keyFrame = true;
    image.GetAttributes().m_pixelAspectFactor2 = 3.0;
    return image;
}

// Starts from an empty destination, so nothing in the result can stem from an earlier picture. The
// forwarding reference takes temporaries and named transformations alike.
template <class Transformation> CmImage Apply(Transformation&& transformation, const CmImage& source)
{
    CmImage result;
    transformation.Execute(source, result);
    return result;
}

uint8_t MedianOfFive(std::vector<uint8_t> v)
{
    // Places the third smallest value at index 2 without sorting the rest: 9, 1, 5, 7, 3 gives 5.
    std::nth_element(v.begin(), v.begin() + 2, v.end());
    return v[2];
}

// Row y of a plane, as a plane of one row.
ImImageMemoryAllocation::CmPlane RowOf(const CmImage& image, uint64_t plane, uint64_t y)
{
    const auto& p = image.Allocator().GetPlane(plane);
    return ImImageMemoryAllocation::CmPlane(p.GetWidth(), 1, p.GetBytesPerPixel(), p.GetPixelStride(), p.GetRowStride(),
                                            p.GetPixelAddress(0, y));
}

// Where an error is expected to come from, also when another transformation passed the picture on.
const char* kDeinterlace = "NmMediaProcessing::CmImageDeinterlace::Execute";
} // namespace

TEST(ImageFilters, MedianTakesTheCrossMedianInsideAndKeepsTheBorder)
{
    // The last case is two pixels wide, so every pixel is on the border and the picture must come
    // back unchanged. Subsampled pictures are expected as 4:4:4, where each plane has the full
    // size.
    const struct
    {
        color_format_t format;
        uint64_t width;
        uint64_t height;
        color_format_t result;
    } cases[] = {{RGB24, 9, 7, RGB24},
                 {Gray, 5, 3, Gray},
                 {BGRA, 4, 6, BGRA},
                 {YCbCr420_Planar, 9, 7, YCbCr444_Planar},
                 {YCbCr422_Planar, 8, 4, YCbCr444_Planar},
                 {RGB24, 2, 7, RGB24}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.format << " " << c.width << "x" << c.height);
        const CmImage source = Picture(c.format, c.width, c.height);
        const CmImage result = Apply(CmMedianFilter(), source);
        CmImage inPlace = source;
        CmMedianFilter().Execute(inPlace);
        ASSERT_EQ(c.result, result.GetColorFormat());
        EXPECT_TRUE(SamePictures(result, inPlace));
        EXPECT_TRUE(result.GetAttributes().m_keyFrame);
        // The filter works on the converted picture, so the medians have to be taken from the same
        // conversion and not from the source.
        const CmImage expected = Converted(source, c.result);
        for (uint64_t i = 0; i < result.Allocator().GetNumberOfPlanes(); ++i)
        {
            const auto& plane = result.Allocator().GetPlane(i);
            for (uint64_t y = 0; y < plane.GetHeight(); ++y)
                for (uint64_t x = 0; x < plane.GetWidth(); ++x)
                    for (uint64_t b = 0; b < plane.GetBytesPerPixel(); ++b)
                    {
                        // Four-byte pixels are filtered in their colour bytes only.
                        const bool border =
                            x == 0 || y == 0 || x + 1 == plane.GetWidth() || y + 1 == plane.GetHeight() || b == 3;
                        // Reads from the unfiltered picture: each median takes original
                        // neighbours, never ones that were already filtered.
                        auto at = [&](uint64_t u, uint64_t v) { return Sample(expected, i, u, v, b); };
                        const uint8_t want =
                            border ? at(x, y)
                                   : MedianOfFive({at(x, y), at(x - 1, y), at(x + 1, y), at(x, y - 1), at(x, y + 1)});
                        ASSERT_EQ(want, Sample(result, i, x, y, b)) << "plane " << i << " at " << x << "," << y;
                    }
        }
    }
}

TEST(ImageFilters, WienerFiltersColourAndKeepsTheBorder)
{
    for (color_format_t format : {Gray, YCbCr420_Planar, RGB24, BGR32})
    {
        SCOPED_TRACE(format);
        const CmImage source = Picture(format, 12, 9);
        const CmImage result = Apply(CmWienerFilter(), source);
        const color_format_t expectedFormat = format == RGB24 || format == BGR32 ? format : RGB32;
        ASSERT_EQ(expectedFormat, result.GetColorFormat());
        EXPECT_EQ(NotApplicable, result.GetAttributes().m_subColorFormat);
        const CmImage colour = Converted(source, expectedFormat);
        // Rows 0 and 8 are the first and last of nine. The three colour bytes are compared; the
        // fourth byte of a four-byte pixel is left out.
        for (uint64_t x = 0; x < 12; ++x)
            for (uint64_t c = 0; c < 3; ++c)
            {
                EXPECT_EQ(Sample(colour, 0, x, 0, c), Sample(result, 0, x, 0, c));
                EXPECT_EQ(Sample(colour, 0, x, 8, c), Sample(result, 0, x, 8, c));
            }
        // Noise is smoothed inside.
        EXPECT_FALSE(SamePictures(colour, result, false));
    }
}

TEST(ImageFilters, EmptyPicturesPassAndTwoByteChromaFails)
{
    CmImage empty;
    // Begins as a valid picture, so that an invalid result must have been taken over from the
    // empty source.
    CmImage result = Picture(RGB24, 4, 4);
    CmMedianFilter().Execute(empty, result);
    EXPECT_FALSE(result.IsValid());
    CmWienerFilter().Execute(empty, result);
    EXPECT_FALSE(result.IsValid());
    // NV12 keeps its two chroma samples side by side in one plane, which gives that plane a pixel
    // stride of 2.
    const CmImage nv12 = Picture(NV12, 8, 6);
    ExpectIntegrityError([&] { Apply(CmMedianFilter(), nv12); },
                         "Median filtering is not supported for the given pixel stride", 1);
    ExpectIntegrityError([&] { Apply(CmWienerFilter(), nv12); },
                         "Wiener filtering is not supported for the given pixel stride", 1);
}

TEST(ImageFilters, InterleavedFieldsAreRelabelled)
{
    CmImage rgb = Picture(RGB24, 16, 8, TwoFieldsInterleavedTopFirst);
    const CmImage result = Apply(CmImageDeinterlace(false), rgb);
    EXPECT_EQ(Progressive, result.GetAttributes().m_interlacing);
    // The same address shows that relabelling copies no pixels.
    EXPECT_EQ(rgb.Allocator().GetPlane(0).GetData(), result.Allocator().GetPlane(0).GetData());
    const uint8_t* pixels = rgb.Allocator().GetPlane(0).GetData();
    CmImageDeinterlace(true).Execute(rgb);
    EXPECT_EQ(pixels, rgb.Allocator().GetPlane(0).GetData());
    EXPECT_EQ(Progressive, rgb.GetAttributes().m_interlacing);

    // 4:2:0 chroma rows would mix the fields: 4:2:2 has one chroma row for each row.
    CmImage yuv = Picture(YCbCr420_Planar, 16, 8, TwoFieldsInterleavedBottomFirst);
    const CmImage converted = Apply(CmImageDeinterlace(false), yuv);
    EXPECT_EQ(YCbCr422_Planar, converted.GetColorFormat());
    EXPECT_EQ(Progressive, converted.GetAttributes().m_interlacing);
    CmImageDeinterlace(false).Execute(yuv);
    EXPECT_TRUE(SamePictures(converted, yuv));

    const CmImage progressive = Picture(Gray, 4, 4);
    EXPECT_EQ(progressive.Allocator().GetPlane(0).GetData(),
              Apply(CmImageDeinterlace(false), progressive).Allocator().GetPlane(0).GetData());
}

// Fields stored one above the other go to alternate rows: the top field (the first ceil(h/2)
// rows) to the even rows, or, upside down, the top field (the last ceil(h/2) rows) to the odd.
TEST(ImageFilters, SeparateFieldsAreWoven)
{
    struct SmCase
    {
        interlacing_t interlacing;
        uint64_t height;
        bool flipped;
        std::vector<uint64_t> rows; // the source row of each result row
    };
    // With six rows the fields are rows 0 to 2 and 3 to 5, so result row 1 comes from source row
    // 3. With seven the first field has four rows, so row 1 comes from row 4 and the last row from
    // row 3. Which field comes first in time does not change the places, and for an even height
    // neither does the upside-down case.
    const SmCase cases[] = {
        {TwoFieldsSeparateTopFirst, 6, false, {0, 3, 1, 4, 2, 5}},
        {TwoFieldsSeparateBottomFirst, 6, false, {0, 3, 1, 4, 2, 5}},
        {TwoFieldsSeparateTopFirst, 6, true, {0, 3, 1, 4, 2, 5}},
        {TwoFieldsSeparateTopFirst, 7, false, {0, 4, 1, 5, 2, 6, 3}},
        {TwoFieldsSeparateTopFirst, 1, false, {0}},
    };
    for (const SmCase& c : cases)
        for (color_format_t format : {RGB24, YCbCr444_Planar})
        {
            SCOPED_TRACE(::testing::Message() << "interlacing " << c.interlacing << ", height " << c.height
                                              << (c.flipped ? ", flipped" : "") << ", format " << format);
            CmImage source = Picture(format, 5, c.height, c.interlacing);
            source.GetAttributes().m_orientation.m_flipped = c.flipped;
            const CmImage woven = Apply(CmImageDeinterlace(false), source);
            CmImage inPlace = source;
            CmImageDeinterlace(false).Execute(inPlace);
            // The cast gives both entries one type, which the deduction of the list needs.
            for (const CmImage* image : {&woven, static_cast<const CmImage*>(&inPlace)})
            {
                EXPECT_EQ(Progressive, image->GetAttributes().m_interlacing);
                EXPECT_EQ(c.flipped, image->GetAttributes().m_orientation.m_flipped);
                for (uint64_t i = 0; i < image->Allocator().GetNumberOfPlanes(); ++i)
                    for (uint64_t y = 0; y < c.height; ++y)
                        EXPECT_TRUE(SameRegion(RowOf(source, i, c.rows[y]), RowOf(*image, i, y), 5, 1)) << "row " << y;
            }
        }
    // 4:2:0 is woven as 4:2:2.
    EXPECT_EQ(
        YCbCr422_Planar,
        Apply(CmImageDeinterlace(false), Picture(YCbCr420_Planar, 6, 6, TwoFieldsSeparateTopFirst)).GetColorFormat());
}

TEST(ImageFilters, WeavingMatchesFfmpegsInterleave)
{
    const struct
    {
        color_format_t format;
        const char* name;
    } formats[] = {{Gray, "gray"}, {YCbCr422_Planar, "yuv422p"}, {YCbCr444_Planar, "yuv444p"}};
    for (const auto& f : formats)
        for (const uint64_t height : {24u, 2u})
        {
            SCOPED_TRACE(::testing::Message() << f.name << " height " << height);
            const CmImage source = Picture(f.format, 21, height, TwoFieldsSeparateTopFirst, 9);
            // The il filter with mode i for luma and chroma interleaves fields stored one above
            // the other. The odd width of 21 gives 4:2:2 chroma rows of 11 samples, so both sides
            // also have to round alike.
            EXPECT_EQ(NmFfmpegTest::FfmpegRaw(Raw(source), f.name, 21, height, "il=l=i:c=i", f.name),
                      Raw(Apply(CmImageDeinterlace(false), source)));
        }
}

TEST(ImageFilters, OneFieldIsScaledOrItsAspectHalved)
{
    for (interlacing_t field : {TopFieldOnly, BottomFieldOnly})
    {
        // A field of a 576-row frame: scaling gives 720 x 576 and leaves the pixel aspect at 1.0.
        const CmImage source = Picture(YCbCr420_Planar, 720, 288, field);
        const CmImage scaled = Apply(CmImageDeinterlace(false), source);
        EXPECT_EQ(720u, scaled.GetWidth());
        EXPECT_EQ(576u, scaled.GetHeight());
        EXPECT_EQ(1.0, scaled.GetAttributes().m_pixelAspectFactor1);
        EXPECT_EQ(Progressive, scaled.GetAttributes().m_interlacing);

        // With scaling by aspect the pixels stay shared and 288 rows high; the first factor goes
        // from 1.0 to 0.5 and the second one is left alone.
        const CmImage halved = Apply(CmImageDeinterlace(true), source);
        EXPECT_EQ(288u, halved.GetHeight());
        EXPECT_EQ(0.5, halved.GetAttributes().m_pixelAspectFactor1);
        EXPECT_EQ(3.0, halved.GetAttributes().m_pixelAspectFactor2);
        EXPECT_EQ(source.Allocator().GetPlane(0).GetData(), halved.Allocator().GetPlane(0).GetData());
        // The aspect correction that follows brings it to frame height.
        const CmImage corrected = Apply(CmNormalizeImage(true, SmImageOrientation()), halved);
        // 288 rows divided by the factor of 0.5 are 576, and the factor returns to 1.0.
        EXPECT_EQ(720u, corrected.GetWidth());
        EXPECT_EQ(576u, corrected.GetHeight());
        EXPECT_DOUBLE_EQ(1.0, corrected.GetAttributes().m_pixelAspectFactor1);

        CmImage inPlace = source;
        CmImageDeinterlace(false).Execute(inPlace);
        EXPECT_TRUE(SamePictures(scaled, inPlace));
        inPlace = source;
        CmImageDeinterlace(true).Execute(inPlace);
        EXPECT_EQ(0.5, inPlace.GetAttributes().m_pixelAspectFactor1);
        EXPECT_EQ(Progressive, inPlace.GetAttributes().m_interlacing);
    }
}

TEST(ImageFilters, UnknownInterlacingFails)
{
    CmImage source = Picture(RGB24, 8, 8);
    source.GetAttributes().m_interlacing = static_cast<interlacing_t>(7);
    ExpectError([&] { Apply(CmImageDeinterlace(false), source); }, "Unknown interlacing format", 1, kDeinterlace);
    ExpectError([&] { CmImageDeinterlace(true).Execute(source); }, "Unknown interlacing format", 1, kDeinterlace);
    // 7 lies outside the two-field range, so the picture is handed to CmImageDeinterlace, whose
    // location the error then carries.
    ExpectError([&] { Apply(CmImageDeinterlaceCAVT(false, 12), source); }, "Unknown interlacing format", 1,
                kDeinterlace);
    ExpectError([&] { Apply(CmNormalizeImage(true, SmImageOrientation()), source); }, "Unknown interlacing format", 1,
                kDeinterlace);
}

namespace
{
// A frame whose fields show a bright bar at different places (it moved between them) on a
// background that is the same in both fields.
CmImage CombedFrame(uint64_t width, uint64_t height)
{
    CmImage frame;
    frame.Allocate(width, height, Gray, 0);
    frame.GetAttributes().m_subColorFormat = BT601;
    frame.GetAttributes().m_interlacing = TwoFieldsInterleavedTopFirst;
    const auto& plane = frame.Allocator().GetWriteablePlane(0);
    for (uint64_t y = 0; y < height; ++y)
        for (uint64_t x = 0; x < width; ++x)
        {
            // The bar covers columns 4 to 9 in even rows and 12 to 17 in odd rows.
            const uint64_t bar = y % 2 == 0 ? 4 : 12;
            // Rows 2k and 2k + 1 have the same background, so the fields agree there; it reaches
            // at most 40 + 69 + 1 = 110. In the bar's columns the fields differ by at least 220 -
            // 92 = 128, far above the threshold of 12 used below.
            plane.GetPixelAddress(x, y)[0] =
                static_cast<uint8_t>(x >= bar && x < bar + 6 ? 220 : 40 + 3 * x + (y / 2) % 2);
        }
    return frame;
}
} // namespace

TEST(ImageFilters, ContentAdaptiveDeinterlacingRemovesCombingOnly)
{
    const CmImage frame = CombedFrame(24, 10);
    const CmImage result = Apply(CmImageDeinterlaceCAVT(false, 12), frame);
    ASSERT_EQ(Gray, result.GetColorFormat());
    EXPECT_EQ(Progressive, result.GetAttributes().m_interlacing);
    for (uint64_t y = 0; y < 10; ++y)
        for (uint64_t x = 0; x < 24; ++x)
        {
            const uint8_t stored = Sample(frame, 0, x, y);
            if (y % 2 == 0)
            {
                // Even rows belong to the first field, which is the reference and must come
                // through unchanged.
                ASSERT_EQ(stored, Sample(result, 0, x, y)) << x << "," << y;
                continue;
            }
            // Where the fields agree the sample stays; the bar of the second field, and the
            // background where the first field's bar was, give way to the first field.
            const bool moved = (x >= 4 && x < 10) || (x >= 12 && x < 18);
            const int above = Sample(frame, 0, x, y - 1);
            const int below = y + 1 < 10 ? Sample(frame, 0, x, y + 1) : above;
            // At column 13 of row 1 the second field's bar of 220 lies between 79 and 80 and
            // becomes (79 + 80 + 1) / 2 = 80; at column 5 both neighbours are 220, so the first
            // field's bar is completed. Row 9 has no row below and takes the one above twice.
            ASSERT_EQ(moved ? (above + below + 1) / 2 : stored, Sample(result, 0, x, y)) << x << "," << y;
        }

    // A frame whose fields agree passes unchanged.
    CmImage still = Picture(YCbCr444_Planar, 16, 8, TwoFieldsSeparateBottomFirst);
    // Rows y and y + 4 get equal values, and these are the rows that weaving puts next to each
    // other, so the fields agree. Woven, the rows come in equal pairs and the step between pairs
    // is 1: within a threshold of 12, but not within 0.
    for (uint64_t i = 0; i < 3; ++i)
    {
        const auto& plane = still.Allocator().GetWriteablePlane(i);
        for (uint64_t y = 0; y < 8; ++y)
            for (uint64_t x = 0; x < 16; ++x)
                plane.GetPixelAddress(x, y)[0] = static_cast<uint8_t>(50 + 10 * i + x + (y % 4));
    }
    const CmImage woven = Apply(CmImageDeinterlace(false), still);
    EXPECT_TRUE(SamePictures(woven, Apply(CmImageDeinterlaceCAVT(false, 12), still)));
    // Only the low 16 bits of the threshold count: 65536 + 0 is no threshold at all.
    EXPECT_FALSE(SamePictures(woven, Apply(CmImageDeinterlaceCAVT(false, 65536), still)));
}

TEST(ImageFilters, ContentAdaptiveDeinterlacingWorksOnWholeHeightChroma)
{
    const CmImage rgb = Picture(RGB24, 16, 8, TwoFieldsInterleavedTopFirst);
    const CmImage result = Apply(CmImageDeinterlaceCAVT(false, 12), rgb);
    EXPECT_EQ(YCbCr422_Planar, result.GetColorFormat());
    // The RGB source has no subformat; the conversion for the filter settles on BT601.
    EXPECT_EQ(BT601, result.GetAttributes().m_subColorFormat);
    EXPECT_EQ(Progressive, result.GetAttributes().m_interlacing);
    CmImage inPlace = rgb;
    CmImageDeinterlaceCAVT(false, 12).Execute(inPlace);
    EXPECT_TRUE(SamePictures(result, inPlace));
    EXPECT_EQ(YCbCr422_Planar,
              Apply(CmImageDeinterlaceCAVT(false, 12), Picture(YCbCr420_Planar, 16, 8, TwoFieldsInterleavedBottomFirst))
                  .GetColorFormat());
    // Pictures without two fields are left to the plain deinterlacing.
    const CmImage field = Picture(RGB24, 16, 8, TopFieldOnly);
    // A single field is neither filtered nor converted: it stays RGB24 and its factor is halved
    // from 1.0.
    const CmImage halved = Apply(CmImageDeinterlaceCAVT(true, 12), field);
    EXPECT_EQ(RGB24, halved.GetColorFormat());
    EXPECT_EQ(0.5, halved.GetAttributes().m_pixelAspectFactor1);
}

TEST(ImageFilters, WovenPictureStandsInWhereTheFilterFails)
{
    NmPlatform::CmIppFaultScope faults;
    const CmImage source = Picture(YCbCr422_Planar, 16, 8, TwoFieldsInterleavedTopFirst, 4);
    const CmImage woven = Apply(CmImageDeinterlace(false), source);
    const CmImage filtered = Apply(CmImageDeinterlaceCAVT(false, 0), source);
    // Without a difference between filtered and woven luma, the comparisons below could not tell
    // whether the fallback was used.
    ASSERT_FALSE(SameRegion(woven.Allocator().GetPlane(0), filtered.Allocator().GetPlane(0), 16, 8));
    // Any status but success, a warning too: the luma plane is the woven one, the later planes
    // are filtered into it.
    for (const IppStatus status : {static_cast<IppStatus>(ippStsErr), static_cast<IppStatus>(ippStsNoOperation)})
    {
        // The luma plane is filtered first. Its failure puts the whole woven picture into the
        // destination, and the two chroma planes, which succeed, then overwrite their part of it.
        NmPlatform::CmIppFaults::InjectDeinterlaceStatus(status, 1);
        const CmImage result = Apply(CmImageDeinterlaceCAVT(false, 0), source);
        EXPECT_TRUE(SameRegion(woven.Allocator().GetPlane(0), result.Allocator().GetPlane(0), 16, 8));
        for (uint64_t i = 1; i < 3; ++i)
            EXPECT_TRUE(SameRegion(filtered.Allocator().GetPlane(i), result.Allocator().GetPlane(i), 8, 8));
    }
    // Here the last plane fails as well, and since the fallback assigns the whole picture, no
    // filtered plane is left.
    NmPlatform::CmIppFaults::InjectDeinterlaceStatus(ippStsErr, 3);
    EXPECT_TRUE(SamePictures(woven, Apply(CmImageDeinterlaceCAVT(false, 0), source)));
}

TEST(ImageFilters, NormalizingMakesPicturesProgressiveUprightAndSquare)
{
    const CmImage upright = Picture(RGB24, 640, 480);
    EXPECT_EQ(upright.Allocator().GetPlane(0).GetData(),
              Apply(CmNormalizeImage(true, SmImageOrientation()), upright).Allocator().GetPlane(0).GetData());
    // Aspect correction only enlarges: 1.5 widens 640 to 960, while 0.5 keeps the width and raises
    // 480 rows to 480 / 0.5 = 960.
    for (const auto& [factor, width, height] :
         {std::tuple{1.5, 960u, 480u}, std::tuple{0.5, 640u, 960u}, std::tuple{1.0, 640u, 480u}})
    {
        SCOPED_TRACE(factor);
        CmImage source = upright;
        source.GetAttributes().m_pixelAspectFactor1 = factor;
        const CmImage result = Apply(CmNormalizeImage(true, SmImageOrientation()), source);
        EXPECT_EQ(width, result.GetWidth());
        EXPECT_EQ(height, result.GetHeight());
        EXPECT_DOUBLE_EQ(1.0, result.GetAttributes().m_pixelAspectFactor1);
        // Without aspect correction the size stays.
        EXPECT_EQ(640u, Apply(CmNormalizeImage(false, SmImageOrientation()), source).GetWidth());
        CmNormalizeImage(true, SmImageOrientation()).Execute(source);
        EXPECT_EQ(width, source.GetWidth());
    }

    // Fields, a quarter turn and wide pixels, all in one: made progressive, turned back, widened.
    CmImage turned = Picture(Gray, 48, 64, TwoFieldsInterleavedTopFirst);
    turned.GetAttributes().m_orientation = SmImageOrientation{1, false, false};
    // Stored as 48 x 64 with pixels half as wide as high, the picture has the shape of 48 x 128; a
    // quarter turn makes that 128 x 48.
    turned.GetAttributes().m_pixelAspectFactor1 = 0.5;
    const CmImage result = Apply(CmNormalizeImage(true, SmImageOrientation()), turned);
    EXPECT_EQ(Progressive, result.GetAttributes().m_interlacing);
    EXPECT_EQ(0u, result.GetAttributes().m_orientation.m_quarterTurns);
    EXPECT_EQ(128u, result.GetWidth());
    EXPECT_EQ(48u, result.GetHeight());
    CmImage inPlace = turned;
    CmNormalizeImage(true, SmImageOrientation()).Execute(inPlace);
    EXPECT_TRUE(SamePictures(result, inPlace));
}

TEST(ImageFilters, NormalizingUsesAndClonesItsDeinterlacer)
{
    const CmImage interleaved = Picture(RGB24, 32, 16, TwoFieldsInterleavedTopFirst);
    // The adaptive deinterlacer leaves its mark in the format: it turns RGB24 into 4:2:2, while
    // the default one keeps RGB24. The format of a result therefore tells which of them ran.
    const CmImageDeinterlaceCAVT adaptive(false, 12);
    CmNormalizeImage normalize(true, SmImageOrientation(), adaptive);
    EXPECT_EQ(YCbCr422_Planar, Apply(normalize, interleaved).GetColorFormat());
    // Clone returns an object the caller owns. The clone must have taken the adaptive deinterlacer
    // with it and not gone back to the default.
    const std::unique_ptr<CmNormalizeImage> clone(normalize.Clone());
    EXPECT_EQ(YCbCr422_Planar, Apply(*clone, interleaved).GetColorFormat());
    EXPECT_EQ(RGB24, Apply(CmNormalizeImage(true, SmImageOrientation()), interleaved).GetColorFormat());
}
