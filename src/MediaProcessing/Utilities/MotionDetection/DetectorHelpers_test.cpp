/*
 * Checks which image pairs the motion detectors' compatibility test refuses and which it lets
 * through. Small images are built from a compact description of size, format, sub-format and
 * orientation, then handed to the validator in pairs. The refusal table pins both the message and
 * the code of the error, so reordering the validator's checks shows up as a changed message. The
 * acceptance test covers comparable formats and one pair whose orientations are written
 * differently but mean the same.
 */
#include "MediaProcessing/Utilities/MotionDetection/DetectorHelpers.h"

#include "MediaProcessing/Image/ImageTestSupport.h"
#include "MediaProcessing/Utilities/MotionDetection/MotionImageTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace NmMediaProcessing;
using NmMediaProcessing::NmImageTest::ExpectIntegrityError;
using NmMediaProcessing::NmMotionTest::MakeImage;

// The defaults describe a valid 8 by 4 upright grey BT601 image, so a test case names only what
// departs from it and an empty initialiser stands for that plain image.
struct SmLook
{
    uint64_t width = 8;
    uint64_t height = 4;
    color_format_t format = Gray;
    color_subformat_t subformat = BT601;
    uint32_t quarterTurns = 0;
    bool flipped = false;
    bool mirrored = false;
};

// Orientation is set as an attribute after the image is built, and the requested width and height
// stay as given. That is how a quarter-turned 8 by 4 look can match a plain one in size and still
// fail on orientation.
CmImage Make(const SmLook& look)
{
    CmImage image = MakeImage(look.width, look.height, look.format, look.subformat);
    image.GetAttributes().m_orientation = SmImageOrientation{look.quarterTurns, look.flipped, look.mirrored};
    return image;
}
} // namespace

// Each pair fails several checks; the first in the checking order names the error.
TEST(DetectorHelpers, ReportsTheFirstIncompatibilityInItsOrder)
{
    // NV12 appears twice because its sub-format decides the error: without one it gets the
    // greyscale message, with FullRange the RGB message. Both sides share format and sub-format
    // there, otherwise the earlier equality checks would answer first.
    const struct
    {
        SmLook previous;
        SmLook current;
        const char* message;
        int32_t code;
    } cases[] = {
        {{.width = 6, .format = RGB24, .subformat = NotApplicable, .quarterTurns = 1},
         {.format = Gray},
         "Image color formats for motion detection must be identical",
         3},
        {{.width = 6, .subformat = JFIF, .quarterTurns = 1},
         {},
         "Image color sub-formats for motion detection must be identical",
         3},
        {{.width = 6, .subformat = NotApplicable},
         {.subformat = NotApplicable},
         "Color sub-format not specified for greyscale motion detection",
         1},
        {{.format = NV12, .subformat = NotApplicable},
         {.format = NV12, .subformat = NotApplicable},
         "Color sub-format not specified for greyscale motion detection",
         1},
        {{.height = 2, .format = BGRA},
         {.format = BGRA},
         "Color sub-format 2 not supported for RGB motion detection",
         1},
        {{.format = NV12, .subformat = FullRange},
         {.format = NV12, .subformat = FullRange},
         "Color sub-format 3 not supported for RGB motion detection",
         1},
        {{.width = 6, .quarterTurns = 1}, {}, "Image dimensions for motion detection must be identical", 3},
        {{.height = 2}, {}, "Image dimensions for motion detection must be identical", 3},
        {{.quarterTurns = 1}, {}, "Image orientation for motion detection must be equivalent", 3},
        {{.mirrored = true}, {.flipped = true}, "Image orientation for motion detection must be equivalent", 3},
    };
    for (const auto& c : cases)
    {
        // The expected message labels a failure, since the loop runs all cases from the same
        // source lines.
        SCOPED_TRACE(c.message);
        const CmImage previous = Make(c.previous);
        const CmImage current = Make(c.current);
        ExpectIntegrityError([&] { CmDetectorHelpers::ValidateImageCompatibility(previous, current); }, c.message,
                             c.code);
    }
}

TEST(DetectorHelpers, AcceptsMatchingPairsOfEveryComparableFormat)
{
    const SmLook pairs[] = {
        {.format = Gray, .subformat = BT601},
        {.format = YCbCr420_Planar, .subformat = JFIF},
        {.format = YCbCr422_Planar, .subformat = FullRange},
        {.format = YCbCr444_Planar, .subformat = BT601},
        {.format = RGB24, .subformat = NotApplicable},
        {.format = BGR24, .subformat = NotApplicable},
        {.format = RGB32, .subformat = NotApplicable},
        {.format = BGR32, .subformat = NotApplicable},
        {.format = RGBA, .subformat = NotApplicable},
        {.format = BGRA, .subformat = NotApplicable},
    };
    for (const SmLook& look : pairs)
    {
        SCOPED_TRACE(look.format);
        EXPECT_NO_THROW(CmDetectorHelpers::ValidateImageCompatibility(Make(look), Make(look)));
    }
    // A half turn is a flip and a mirror: the orientations are equivalent.
    SmLook halfTurn;
    // In an 8 by 4 image both descriptions send pixel (0, 0) to (7, 3), so a validator comparing
    // the orientation fields one by one would wrongly refuse this pair.
    halfTurn.quarterTurns = 2;
    SmLook flippedAndMirrored;
    flippedAndMirrored.flipped = true;
    flippedAndMirrored.mirrored = true;
    EXPECT_NO_THROW(CmDetectorHelpers::ValidateImageCompatibility(Make(halfTurn), Make(flippedAndMirrored)));
}
