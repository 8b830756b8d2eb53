/*
 * Checks the plain, the bounding and the filled rectangle resize for their result sizes,
 * attributes, pixels, errors and use of memory. Sources come from a repeatable byte pattern, so
 * expected pixels can be computed instead of stored. They are obtained either by running the plane
 * helper with a stated interpolation or by chaining simpler transformations, and are then compared
 * with what the transformation under test delivers. Errors are matched by message, code and the
 * function that raised them, which also pins down which of the nested resizes refuses the input.
 */
#include "MediaProcessing/Image/ImageBoundingRectangleResize.h"
#include "MediaProcessing/Image/ImageFilledRectangleResize.h"
#include "MediaProcessing/Image/ImageResize.h"
#include "MediaProcessing/Image/NormalizeImageOrientation.h"

#include "MediaProcessing/Image/ImageBufferHelpers.h"
#include "MediaProcessing/Image/ImageColorFormatConvertTestSupport.h"
#include "Platform/Ipp/IppFaults.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace NmMediaProcessing;
using namespace NmMediaProcessing::NmConvertTest;

namespace
{
// A pattern rather than noise: large pictures are quick to fill.
CmImage Picture(color_format_t format, uint64_t width, uint64_t height, double aspect = 1.0)
{
    // Decides only which sub colour format the picture is labelled with: BT601 for the luma and
    // chroma layouts, including Gray, and not applicable for the others.
    const bool ycbcr = format == Gray || format == YCbCr420_Planar || format == YCbCr422_Planar ||
                       format == YCbCr444_Planar || format == NV12;
    CmImage image;
    image.Allocate(width, height, format, 0);
    for (uint64_t i = 0; i < image.Allocator().GetNumberOfPlanes(); ++i)
    {
        const auto& plane = image.Allocator().GetWriteablePlane(i);
        for (uint64_t y = 0; y < plane.GetHeight(); ++y)
        {
            uint8_t* row = plane.GetData() + y * plane.GetRowStride();
            // The cast keeps the low eight bits. Byte 2 of row 3 in plane 1 is (74 + 33 + 50) ^ 6
            // = 157 ^ 6 = 155. The plane index is part of the sum, so planes mixed up by a resize
            // show as wrong pixels.
            for (uint64_t b = 0; b < plane.GetWidth() * plane.GetPixelStride(); ++b)
                row[b] = static_cast<uint8_t>((b * 37 + y * 11 + i * 50) ^ (b * y));
        }
    }
    image.GetAttributes().m_subColorFormat = ycbcr ? BT601 : NotApplicable;
    image.GetAttributes().m_pixelAspectFactor1 = aspect;
    // Set so that a test can see whether a transformation carries the attribute over to its
    // result.
    image.GetAttributes().m_keyFrame = true;
    return image;
}

// Takes temporaries as well as named transformations; a named one runs with the flags it was given
// before. The result starts empty, so the transformation has to allocate it.
template <class Transformation> CmImage Apply(Transformation&& transformation, const CmImage& source)
{
    CmImage result;
    transformation.Execute(source, result);
    return result;
}

// Every plane of `result` is the plane helper's resize of the source plane with `interpolation`.
::testing::AssertionResult ResizedWith(const CmImage& source, const CmImage& result, int interpolation)
{
    // The result is indexed by the plane count of the source, so both pictures must have the same
    // format. A test whose resize could change the format has to check that first.
    for (uint64_t i = 0; i < source.Allocator().GetNumberOfPlanes(); ++i)
    {
        const auto& from = source.Allocator().GetPlane(i);
        const auto& to = result.Allocator().GetPlane(i);
        std::vector<uint8_t> bytes(to.GetSizeInBytes());
        // The expected plane copies the geometry of the result plane, row stride included, but
        // writes into its own bytes. The helper thus works under the same conditions as the
        // transformation did.
        const ImImageMemoryAllocation::CmWriteablePlane expected(to.GetWidth(), to.GetHeight(), to.GetBytesPerPixel(),
                                                                 to.GetPixelStride(), to.GetRowStride(), bytes.data());
        // The helper is told about super-sampling apart from the interpolation value, and the size
        // calculation and the resize must be given the same choice, or the scratch buffer may not
        // fit.
        const bool super = interpolation == IPPI_INTER_SUPER;
        uint64_t size = 0;
        CmImageBufferHelpers::CalculateResizeBufferSize(from, to, 1, interpolation, super, size);
        std::vector<uint8_t> buffer(size);
        CmImageBufferHelpers::Resize(from, expected, interpolation, super, buffer.data());
        if (auto same = SameRegion(to, expected, to.GetWidth(), to.GetHeight()); !same)
            return same << " in plane " << i;
    }
    return ::testing::AssertionSuccess();
}

const char* kResize = "NmMediaProcessing::CmImageResize::CmImageResize";
const char* kResizeExecute = "NmMediaProcessing::CmImageResize::Execute";
const char* kBounding = "NmMediaProcessing::CmImageBoundingRectangleResize::CmImageBoundingRectangleResize";
const char* kFilled = "NmMediaProcessing::CmImageFilledRectangleResize::CmImageFilledRectangleResize";
} // namespace

// A plain resize takes sides from 1 to 32767 and checks the width first, so 0 x 32768 is reported
// as a width error. For the bounding resize a 0 leaves that side open, and only two zeros are
// refused. The filled resize needs both sides: errors that the bounding resize also knows carry
// the bounding constructor's location, while a single 0 gets past that and is refused by the
// filled constructor itself.
TEST(ImageResize, SizesAndBoundsOutsideTheRangeAreRefused)
{
    const struct
    {
        std::function<void()> make;
        const char* message;
        const char* location;
    } cases[] = {
        {[] { CmImageResize(0, 10, true, true); }, "Resized width out of range", kResize},
        {[] { CmImageResize(32768, 10, true, true); }, "Resized width out of range", kResize},
        {[] { CmImageResize(10, 0, true, true); }, "Resized height out of range", kResize},
        {[] { CmImageResize(0, 32768, true, true); }, "Resized width out of range", kResize},
        {[] { CmImageBoundingRectangleResize(32768, 10, 0, 1.0); }, "Bounding rectangle width out of range", kBounding},
        {[] { CmImageBoundingRectangleResize(32768, 32768, 0, 1.0); }, "Bounding rectangle width out of range",
         kBounding},
        {[] { CmImageBoundingRectangleResize(0, 32768, 0, 1.0); }, "Bounding rectangle height out of range", kBounding},
        {[] { CmImageBoundingRectangleResize(0, 0, 0, 1.0); }, "No bounding dimensions given", kBounding},
        {[] { CmImageFilledRectangleResize(0, 0, 1.0, true); }, "No bounding dimensions given", kBounding},
        {[] { CmImageFilledRectangleResize(40000, 0, 1.0, true); }, "Bounding rectangle width out of range", kBounding},
        {[] { CmImageFilledRectangleResize(0, 10, 1.0, true); }, "Bounding rectangle width out of range", kFilled},
        {[] { CmImageFilledRectangleResize(10, 0, 1.0, false); }, "Bounding rectangle height out of range", kFilled},
    };
    // Bad constructor arguments are expected with code 2, while the refusals by Execute further
    // down are expected with code 1.
    for (const auto& c : cases)
        ExpectError(c.make, c.message, 2, c.location);
    // The ends of the range are valid: 32767 and 1 as sides, and an open width next to the largest
    // height.
    EXPECT_NO_THROW(CmImageResize(32767, 1, true, true));
    EXPECT_NO_THROW(CmImageBoundingRectangleResize(0, 32767, 2, 1.0));
}

// The sizes of the three resizes, their pixel aspect bookkeeping, and the fit that never leaves
// its rectangle: bounds 10 x 10 on a 19 x 20 picture round 10.53 rows up to 11, which is cut to
// the bound.
TEST(ImageResize, ResultSizesAndPixelAspects)
{
    struct SmCase
    {
        const char* name;
        // A factory rather than an object, since the three resizes are different types; each call
        // returns a new transformation that the caller owns.
        std::function<ImImageTransformation*()> make;
        uint64_t width;
        uint64_t height;
        double aspect;
        uint64_t resultWidth;
        uint64_t resultHeight;
        double resultAspect; // kShapeKept: corrected so that the displayed shape stays
    };
    // A marker that no real pixel aspect can equal, as those are positive. It is stored and
    // compared unchanged, so the exact comparison of doubles below is sound.
    constexpr double kShapeKept = -1.0;
    // The third bounding argument is 0 to fit, 1 to fit without enlarging, 2 to cover and 3 to
    // cover without enlarging. For 1920 x 1080 in 640 x 480 the factors are 1/3 and 4/9: fitting
    // takes the smaller and gives 640 x 360, covering takes the larger and gives 853.3, rounded to
    // 853, x 480. Wide pixels count with their displayed width: 720 * 16/11 = 1047.3, which scales
    // by 0.611 to 640 and turns 576 rows into 352.
    const SmCase cases[] = {
        {"no enlargement, smaller", [] { return new CmImageResize(640, 480, true, false); }, 320, 240, 1.0, 320, 240,
         1.0},
        {"no enlargement, larger", [] { return new CmImageResize(640, 480, true, false); }, 1280, 720, 1.0, 640, 480,
         1.0},
        {"aspect corrected", [] { return new CmImageResize(960, 1080, false, true); }, 1920, 1080, 1.0, 960, 1080, 2.0},
        {"aspect kept", [] { return new CmImageResize(960, 1080, true, true); }, 1920, 1080, 1.0, 960, 1080, 1.0},
        {"fit, wide", [] { return new CmImageBoundingRectangleResize(640, 480, 0, 1.0); }, 1920, 1080, 1.0, 640, 360,
         1.0},
        {"fit, tall", [] { return new CmImageBoundingRectangleResize(640, 480, 0, 1.0); }, 1080, 1920, 1.0, 270, 480,
         1.0},
        {"fit, width only", [] { return new CmImageBoundingRectangleResize(640, 0, 0, 1.0); }, 1920, 1080, 1.0, 640,
         360, 1.0},
        {"fit, height only", [] { return new CmImageBoundingRectangleResize(0, 100, 0, 1.0); }, 1920, 1080, 1.0, 178,
         100, kShapeKept},
        {"fit, never larger", [] { return new CmImageBoundingRectangleResize(640, 480, 1, 1.0); }, 320, 180, 1.0, 320,
         180, 1.0},
        {"fit, larger allowed", [] { return new CmImageBoundingRectangleResize(640, 480, 0, 1.0); }, 320, 180, 1.0, 640,
         360, 1.0},
        {"cover", [] { return new CmImageBoundingRectangleResize(640, 480, 2, 1.0); }, 1920, 1080, 1.0, 853, 480,
         kShapeKept},
        {"cover, rounded up", [] { return new CmImageBoundingRectangleResize(10, 10, 3, 1.0); }, 20, 19, 1.0, 11, 10,
         kShapeKept},
        {"fit of pixels twice as wide", [] { return new CmImageBoundingRectangleResize(640, 480, 0, 2.0); }, 1920, 1080,
         1.0, 427, 480, kShapeKept},
        {"fit of a picture with wide pixels", [] { return new CmImageBoundingRectangleResize(640, 480, 0, 1.0); }, 720,
         576, 16.0 / 11, 640, 352, kShapeKept},
        {"fit taller than wide", [] { return new CmImageBoundingRectangleResize(10, 10, 0, 1.0); }, 19, 20, 1.0, 10, 10,
         kShapeKept},
        {"fit taller than wide, never larger", [] { return new CmImageBoundingRectangleResize(10, 10, 1, 1.0); }, 19,
         20, 1.0, 10, 10, kShapeKept},
        {"filled", [] { return new CmImageFilledRectangleResize(640, 480, 1.5, true); }, 1920, 1080, 1.0, 640, 480,
         1.5},
        {"filled without enlargement", [] { return new CmImageFilledRectangleResize(640, 480, 1.0, false); }, 320, 180,
         1.0, 640, 480, 1.0},
        {"filled, taller than wide", [] { return new CmImageFilledRectangleResize(10, 10, 1.0, true); }, 19, 20, 1.0,
         10, 10, 1.0},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Takes ownership of the raw pointer, as is done with the clone below, so a failing case
        // does not leak.
        const std::unique_ptr<ImImageTransformation> transformation(c.make());
        const CmImage source = Picture(RGB24, c.width, c.height, c.aspect);
        CmImage result;
        transformation->Execute(source, result);
        EXPECT_EQ(c.resultWidth, result.GetWidth());
        EXPECT_EQ(c.resultHeight, result.GetHeight());
        // The source aspect times the vertical scale over the horizontal scale. For 1920 x 1080 to
        // 178 x 100 that is 0.092593 / 0.092708 = 0.99875, which makes up for rounding 177.8 up to
        // 178. The comparison allows a few units in the last place, so the order of the operations
        // need not match.
        const double shapeKept = c.aspect * (static_cast<double>(c.resultHeight) / static_cast<double>(c.height)) /
                                 (static_cast<double>(c.resultWidth) / static_cast<double>(c.width));
        EXPECT_DOUBLE_EQ(c.resultAspect == kShapeKept ? shapeKept : c.resultAspect,
                         result.GetAttributes().m_pixelAspectFactor1);
        EXPECT_TRUE(result.GetAttributes().m_keyFrame);
        // Clones compute the same, in place as well.
        const std::unique_ptr<ImImageTransformation> clone(transformation->Clone());
        CmImage inPlace = source;
        clone->Execute(inPlace);
        EXPECT_TRUE(SamePictures(result, inPlace));
    }
}

TEST(ImageResize, FlagsChooseTheInterpolation)
{
    // The source and all target sizes below are even, so the quality flag has no reason to switch
    // the result to 4:4:4 and the planes can be compared one to one.
    const CmImage source = Picture(YCbCr420_Planar, 64, 48);
    struct SmCase
    {
        uint32_t flags;
        uint64_t width;
        uint64_t height;
        int interpolation;
    };
    // Without flags the resize is linear in both directions. Speed wins when speed and quality are
    // both set. Quality takes super-sampling only if both sides shrink: 64 x 48 to 40 x 30 does,
    // while 64 x 30 keeps its width and falls back to Lanczos. The extra bit 64 in the last case
    // must not disturb the choice.
    const SmCase cases[] = {
        {0, 40, 30, IPPI_INTER_LINEAR},
        {0, 100, 30, IPPI_INTER_LINEAR},
        {TransformationPreferSpeed, 100, 70, IPPI_INTER_NN},
        {TransformationPreferSpeed | TransformationPreferQuality, 40, 30, IPPI_INTER_NN},
        {TransformationPreferQuality, 40, 30, IPPI_INTER_SUPER},
        {TransformationPreferQuality, 64, 30, IPPI_INTER_LANCZOS},
        {TransformationPreferQuality, 100, 70, IPPI_INTER_LANCZOS},
        {TransformationPreferQuality | 64, 40, 30, IPPI_INTER_SUPER},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "flags " << c.flags << " to " << c.width << "x" << c.height);
        CmImageResize resize(c.width, c.height, true, true);
        resize.AddFlags(c.flags);
        const CmImage result = Apply(resize, source);
        // Stops the test on a different format, because the plane comparison below walks both
        // pictures in step.
        ASSERT_EQ(YCbCr420_Planar, result.GetColorFormat());
        EXPECT_TRUE(ResizedWith(source, result, c.interpolation));
    }
}

TEST(ImageResize, QualityResamplesOddChromaAtFullResolution)
{
    struct SmCase
    {
        color_format_t format;
        uint64_t width;
        uint64_t height;
        uint64_t resultWidth;
        uint64_t resultHeight;
        uint32_t flags;
        color_format_t result;
    };
    // 4:2:0 halves the chroma in both directions, so an odd width or height, in the source (641)
    // or in the result (241), leads to 4:4:4. 4:2:2 halves only the width: a result 33 wide is
    // switched, while the odd heights 47 and 21 are harmless. Without the quality flag the format
    // stays even for odd sizes.
    const SmCase cases[] = {
        {YCbCr420_Planar, 641, 480, 320, 240, TransformationPreferQuality, YCbCr444_Planar},
        {YCbCr420_Planar, 640, 480, 320, 241, TransformationPreferQuality, YCbCr444_Planar},
        {YCbCr420_Planar, 640, 480, 320, 240, TransformationPreferQuality, YCbCr420_Planar},
        {YCbCr420_Planar, 641, 480, 320, 240, 0, YCbCr420_Planar},
        {YCbCr422_Planar, 64, 47, 33, 20, TransformationPreferQuality, YCbCr444_Planar},
        {YCbCr422_Planar, 64, 47, 32, 21, TransformationPreferQuality, YCbCr422_Planar},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.format << " " << c.width << "x" << c.height << " to " << c.resultWidth
                                          << "x" << c.resultHeight << ", flags " << c.flags);
        const CmImage source = Picture(c.format, c.width, c.height);
        CmImageResize resize(c.resultWidth, c.resultHeight, true, true);
        resize.AddFlags(c.flags);
        const CmImage result = Apply(resize, source);
        EXPECT_EQ(c.result, result.GetColorFormat());
        EXPECT_EQ(BT601, result.GetAttributes().m_subColorFormat);
        EXPECT_EQ(c.resultWidth, result.GetWidth());
    }
}

// Rows of an interleaved picture alternate between two moments in time, so scaling vertically
// would blend the fields, while scaling horizontally stays within each row.
TEST(ImageResize, InterleavedFieldsOnlyChangeTheirWidth)
{
    CmImage interleaved = Picture(RGB24, 128, 72);
    interleaved.GetAttributes().m_interlacing = TwoFieldsInterleavedBottomFirst;
    ExpectError([&] { Apply(CmImageResize(128, 36, true, true), interleaved); },
                "Cannot resize interleaved images vertically", 1, kResizeExecute);
    ExpectError([&] { CmImageResize(64, 36, true, true).Execute(interleaved); },
                "Cannot resize interleaved images vertically", 1, kResizeExecute);
    // The in-place call above was refused, and the picture must still have its old width.
    EXPECT_EQ(128u, interleaved.GetWidth());
    // The height stays at 72, so the same picture is accepted and keeps its field order.
    const CmImage narrow = Apply(CmImageResize(64, 72, true, true), interleaved);
    EXPECT_EQ(64u, narrow.GetWidth());
    EXPECT_EQ(TwoFieldsInterleavedBottomFirst, narrow.GetAttributes().m_interlacing);
    // The bounding resize passes the refusal on.
    ExpectError([&] { Apply(CmImageBoundingRectangleResize(64, 64, 0, 1.0), interleaved); },
                "Cannot resize interleaved images vertically", 1, kResizeExecute);
    // A picture never allocated has no size. The plain resize refuses it with its own message,
    // while the bounding resize, which needs the source size to work out its target, reports it
    // from its own Execute before the inner resize is reached.
    CmImage empty;
    ExpectError([&] { Apply(CmImageResize(64, 36, true, true), empty); },
                "Cannot resize invalid image with width and/or height of 0", 1, kResizeExecute);
    ExpectError([&] { Apply(CmImageBoundingRectangleResize(64, 36, 0, 1.0), empty); }, "No valid image data", 1,
                "NmMediaProcessing::CmImageBoundingRectangleResize::Execute");
}

TEST(ImageResize, UnchangedSizesShareThePixels)
{
    CmImage source = Picture(BGRA, 64, 48);
    // The tests compare addresses, not contents. The source stays alive throughout, so an equal
    // address means shared memory and not a freed block that was handed out again.
    const uint8_t* pixels = source.Allocator().GetPlane(0).GetData();
    EXPECT_EQ(pixels, Apply(CmImageResize(64, 48, false, true), source).Allocator().GetPlane(0).GetData());
    // Twice the size with enlargement disallowed leaves 64 x 48, which must count as unchanged
    // too.
    EXPECT_EQ(pixels, Apply(CmImageResize(128, 96, false, false), source).Allocator().GetPlane(0).GetData());
    CmImageResize(64, 48, true, true).Execute(source);
    EXPECT_EQ(pixels, source.Allocator().GetPlane(0).GetData());
}

TEST(ImageResize, EqualFramesReuseTheInnerResizeAndItsMemory)
{
    NmPlatform::CmIppFaultScope faults;
    CmImageBoundingRectangleResize fit(640, 480, 0, 1.0);
    const CmImage first = Picture(YCbCr420_Planar, 1280, 720);
    const CmImage second = Picture(YCbCr420_Planar, 1280, 720);
    CmImage destination;
    fit.Execute(first, destination);
    // Read after the first frame, which may allocate freely; the second frame of the same size and
    // format must not raise the count.
    const uint64_t allocations = NmPlatform::CmIppFaults::AllocationCount();
    fit.Execute(second, destination);
    EXPECT_EQ(allocations, NmPlatform::CmIppFaults::AllocationCount());
    EXPECT_EQ(640u, destination.GetWidth());

    // Flags reach the inner resize.
    fit.AddFlags(TransformationPreferSpeed);
    // The frame size is the same as before, so an inner resize that was reused without the new
    // flag would still deliver linear pixels and fail the comparison.
    fit.Execute(second, destination);
    EXPECT_TRUE(ResizedWith(second, destination, IPPI_INTER_NN));
}

TEST(ImageResize, FilledRectanglesAreBlackAroundThePicture)
{
    {
        const CmImage source = Picture(RGB24, 1920, 1080);
        const CmImage filled = Apply(CmImageFilledRectangleResize(640, 480, 1.0, true), source);
        ASSERT_EQ(RGB24, filled.GetColorFormat());
        const CmImage fitted = Apply(CmImageResize(640, 360, true, true), source);
        // The fitted picture is 360 rows high, which leaves (480 - 360) / 2 = 60 black rows above
        // and below, so it covers rows 60 to 419. The condition is tested first, so y - 60 is
        // evaluated only where it cannot wrap below zero.
        for (uint64_t y = 0; y < 480; ++y)
            for (uint64_t x = 0; x < 640; ++x)
                for (uint64_t c = 0; c < 3; ++c)
                    ASSERT_EQ(y < 60 || y >= 420 ? 0 : Sample(fitted, 0, x, y - 60, c), Sample(filled, 0, x, y, c))
                        << x << "," << y;
    }
    {
        // Subsampled pictures are placed at full chroma; video-range black is 16, 128, 128.
        const CmImage source = Picture(YCbCr420_Planar, 1920, 1080);
        const CmImage filled = Apply(CmImageFilledRectangleResize(640, 480, 1.0, true), source);
        ASSERT_EQ(YCbCr444_Planar, filled.GetColorFormat());
        EXPECT_EQ(BT601, filled.GetAttributes().m_subColorFormat);
        // The rows are the first and last of each bar, so a picture placed one row too high or too
        // low is noticed. The format is 4:4:4 here, so the same coordinates hold for the chroma
        // planes.
        for (uint64_t plane = 0; plane < 3; ++plane)
            for (uint64_t y : {0u, 59u, 420u, 479u})
                for (uint64_t x : {0u, 320u, 639u})
                    EXPECT_EQ(plane == 0 ? 16 : 128, Sample(filled, plane, x, y)) << plane << " at " << x << "," << y;
    }
    {
        // Without enlargement a small picture stays at its size, centred.
        const CmImage source = Picture(Gray, 321, 181);
        // The margins are (640 - 321) / 2 = 159 and (480 - 181) / 2 = 149, rounded down, so the
        // spare column and row end up right and below. The picture spans columns 159 to 479 and
        // rows 149 to 329; the samples probe its first and last pixel and the black pixels next to
        // its left, right and lower edges.
        const CmImage filled = Apply(CmImageFilledRectangleResize(640, 480, 1.0, false), source);
        EXPECT_EQ(16, Sample(filled, 0, 158, 200));
        EXPECT_EQ(Sample(source, 0, 0, 0), Sample(filled, 0, 159, 149));
        EXPECT_EQ(Sample(source, 0, 320, 180), Sample(filled, 0, 479, 329));
        EXPECT_EQ(16, Sample(filled, 0, 480, 329));
        EXPECT_EQ(16, Sample(filled, 0, 479, 330));
    }
    {
        // The picture taller than wide fills its 10 x 10 rectangle.
        const CmImage source = Picture(RGB24, 19, 20);
        const CmImage filled = Apply(CmImageFilledRectangleResize(10, 10, 1.0, true), source);
        EXPECT_TRUE(SamePictures(Apply(CmImageBoundingRectangleResize(10, 10, 0, 1.0), source), filled));
    }
}

TEST(ImageResize, FilledRectanglesShowPicturesUpright)
{
    // Stored a quarter turn right: the fit measures the stored pixels (10 x 20), and the picture
    // is turned upright (20 x 10) before it is placed; wider than the rectangle, it is cut to it.
    CmImage source = Picture(Gray, 20, 40);
    source.GetAttributes().m_orientation = SmImageOrientation{1, false, false};
    const CmImage filled = Apply(CmImageFilledRectangleResize(10, 30, 1.0, true), source);
    ASSERT_EQ(10u, filled.GetWidth());
    ASSERT_EQ(30u, filled.GetHeight());
    // The turn has been applied to the pixels, so none may be left in the attributes, or a viewer
    // would turn the picture again.
    EXPECT_EQ(0u, filled.GetAttributes().m_orientation.m_quarterTurns);
    // The order matters: fitting first scales 20 x 40 by 0.5 to 10 x 20, which is turned to 20 x
    // 10. Turning first would give 40 x 20 and a fit of only 10 x 5.
    const CmImage upright =
        Apply(CmNormalizeImageOrientation(), Apply(CmImageBoundingRectangleResize(10, 30, 0, 1.0), source));
    ASSERT_EQ(20u, upright.GetWidth());
    // Ten rows of picture in a height of 30 leave 10 black rows on either side. Of the 20 columns
    // the first ten are shown: the excess is cut off at the right, not split between both sides.
    for (uint64_t y = 0; y < 30; ++y)
        for (uint64_t x = 0; x < 10; ++x)
            ASSERT_EQ(y < 10 || y >= 20 ? 16 : Sample(upright, 0, x, y - 10), Sample(filled, 0, x, y)) << x << "," << y;
}
