/*
 * Checks the fisheye dewarper on generated pictures: its pixels against ffmpeg's v360 filter, its
 * rules for sizes and padding, its errors, its stored views and its handling of colour and
 * flipping. The library is set up by the first Transform and again after certain settings change,
 * so tests that rely on its limits or its mapping transform a picture first. Where the number of
 * library calls matters, or a call has to fail, the test opens a fault scope, injects an error
 * code for that call and reads the call counter.
 */
#include "MediaProcessing/Video/ImmerVision/ImmerVision.h"

#include "MediaProcessing/Image/ImageTestSupport.h"
#include "MediaProcessing/Video/ImmerVision/ImmerVisionTestSupport.h"
#include "Platform/Dewarp/DewarpFaults.h"
#include "Primitives/Common/GenericError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <stdexcept>

namespace NmMediaProcessing
{
namespace
{
using namespace NmImmerVisionTest;
using NmImageTest::ExpectIntegrityError;
using NmPlatform::CmDewarpFaults;
using NmPlatform::EmDewarpCall;

// The wrapper with its library descriptions in view.
class CmOpenImmerVision : public CmImmerVision
{
public:
    const IMV_Buffer& InputBuffer() const { return m_inputBuffer; }
    bool IsInitialised() const { return m_initialised; }
    bool AreParametersSet() const { return m_parametersSet; }
};

// A wall-mounted dewarper set up by one picture of the test pattern.
struct SmWall
{
    SmWall()
        : fisheye(FisheyePicture(512, 512))
    {
        dewarper.SetCameraMount(0);
        dewarper.SetPosition(0.0f, 0.0f, 90.0f, 1);
        // The first picture brings the library up with the mount and position above, so a test can
        // ask it to map points straight away.
        dewarper.Transform(fisheye, flat);
    }

    CmImage fisheye;
    CmOpenImmerVision dewarper;
    CmImage flat;
};

TEST(ImmerVision, AgreesWithFfmpegForTheWallMount)
{
    const CmImage fisheye = FisheyePicture(512, 512);
    const struct
    {
        // Degrees. Zoom is an angle of view, so a smaller number is a closer view: 170 is nearly
        // the whole half-sphere, 40 a narrow cut.
        float pan, tilt, zoom;
    } views[] = {{0, 0, 90}, {30, 0, 90}, {0, -35, 80}, {30, 20, 60}, {-60, -30, 40}, {0, 0, 170}, {-20, 50, 70}};
    for (const auto& v : views)
    {
        // A new dewarper for each view keeps the positions and set-up of one case out of the next.
        CmImmerVision dewarper;
        dewarper.SetCameraMount(0);
        dewarper.SetPosition(v.pan, v.tilt, v.zoom, 1);
        CmImage flat;
        dewarper.Transform(fisheye, flat);
        // No output size was set, so 320 x 240 is the default, and the v360 reference is made in
        // that size.
        ASSERT_EQ(320u, flat.GetWidth());
        ASSERT_EQ(240u, flat.GetHeight());
        // Two interpolations never agree to the bit, so likeness is measured. For 8-bit samples 35
        // dB is a root mean square error of about 4.5 levels.
        EXPECT_GE(Psnr(RawRows(flat), V360(fisheye, v.pan, v.tilt, v.zoom, 320, 240)), 35.0)
            << v.pan << " " << v.tilt << " " << v.zoom;
    }
}

TEST(ImmerVision, RoundsTheOutputSizeUpToMultiplesOf4)
{
    // An exact multiple stays as it is, and 5 goes up to 8 although 4 is nearer.
    const uint64_t cases[][4] = {{1022, 767, 1024, 768}, {1024, 768, 1024, 768}, {1, 5, 4, 8}};
    for (const auto& c : cases)
    {
        CmImmerVision dewarper;
        dewarper.SetOutputSize(c[0], c[1]);
        EXPECT_EQ(c[2], dewarper.GetOutputWidth()) << c[0];
        EXPECT_EQ(c[3], dewarper.GetOutputHeight()) << c[1];
    }
}

TEST(ImmerVision, RefusesOutputSidesAboveTheLimitAndKeepsTheSize)
{
    const uint64_t limit = CmImmerVision::MaximumOutputSide;
    // The huge values guard the order of the steps. UINT64_MAX rounded up to a multiple of 4
    // before the comparison would wrap round to 0, and 1 << 40 cut to 32 bits would be 0 too; both
    // would then pass as small sides.
    const uint64_t cases[][2] = {{limit + 1, 480}, {640, limit + 1}, {UINT64_MAX, UINT64_MAX}, {1ull << 40, 4}};
    for (const auto& c : cases)
    {
        CmImmerVision dewarper;
        dewarper.SetOutputSize(320, 240);
        EXPECT_THROW(dewarper.SetOutputSize(c[0], c[1]), NmError::CmIntegrityError) << c[0] << " x " << c[1];
        // Both sides keep their former values even when just one of the new ones was too large, so
        // the check comes before either is stored.
        EXPECT_EQ(320u, dewarper.GetOutputWidth());
        EXPECT_EQ(240u, dewarper.GetOutputHeight());
    }
    CmImmerVision largest;
    // The limit itself is allowed, and rounding up does not push it over.
    largest.SetOutputSize(limit, limit);
    EXPECT_EQ(limit, largest.GetOutputWidth());
}

// The library reads rows without padding, of multiples of 4 in both directions.
TEST(ImmerVision, PadsWorkImagesForTheLibrary)
{
    // 1001 x 999 has to grow in both directions. 1000 x 1000 needs no added pixels, but rows
    // aligned to 64 bytes take 3008 bytes instead of 3000, so the picture still has to be
    // repacked.
    const struct
    {
        uint64_t width, height, alignment;
        uint64_t paddedWidth, paddedHeight;
    } cases[] = {{1001, 999, 4, 1004, 1000}, {1000, 1000, 64, 1000, 1000}};
    for (const auto& c : cases)
    {
        CmImage source;
        source.Allocate(c.width, c.height, RGB24, c.alignment);
        const auto& in = source.Allocator().GetWriteablePlane(0);
        for (uint64_t y = 0; y < c.height; ++y)
            std::memset(in.GetData() + y * in.GetRowStride(), 0x5A, in.GetRowStride());
        CmOpenImmerVision dewarper;
        CmImage work, destination;
        dewarper.InitializeTransform(source, work, destination, false);
        ASSERT_EQ(c.paddedWidth, work.GetWidth());
        ASSERT_EQ(c.paddedHeight, work.GetHeight());
        const auto& plane = work.Allocator().GetPlane(0);
        EXPECT_EQ(c.paddedWidth * 3, plane.GetRowStride());
        EXPECT_EQ(c.paddedWidth, dewarper.InputBuffer().width);
        // The last pixel of the source must arrive at the same coordinates: padding goes to the
        // right and below, and the picture does not move.
        EXPECT_EQ(0x5A, *plane.GetPixelAddress(c.width - 1, c.height - 1));
        // For 1001 x 999 this pixel is an added one and is 0 as it stands. For 1000 x 1000 nothing
        // was added, so the pixel holds 0x5A and the subtraction brings it to 0.
        EXPECT_EQ(0, *plane.GetPixelAddress(c.paddedWidth - 1, c.paddedHeight - 1) - (c.width == c.paddedWidth) * 0x5A)
            << "added columns and rows are zero";
    }
}

TEST(ImmerVision, RefusesInvalidAndInterlacedPictures)
{
    CmImmerVision dewarper;
    CmImage flat;
    ExpectIntegrityError([&] { dewarper.Transform(CmImage(), flat); }, "Input image invalid", 2);
    CmImage interlaced;
    interlaced.Allocate(64, 64, YCbCr420_Planar, 4);
    // Planar YCbCr of this kind is otherwise accepted, so the interlacing attribute alone is the
    // ground for the refusal.
    interlaced.GetAttributes().m_interlacing = TwoFieldsInterleavedTopFirst;
    ExpectIntegrityError([&] { dewarper.Transform(interlaced, flat); },
                         "ImmerVision transformation cannot handle interlaced images", 2);
}

// Five failed attempts give up and leave the wrapper to set the library up afresh; four do not.
TEST(ImmerVision, GivesUpAfterFiveFailedSetUps)
{
    for (const uint32_t failures : {4u, 5u})
    {
        // Opened inside the loop so that the call counts and the injected failures start afresh
        // for each case.
        NmPlatform::CmDewarpFaultScope seam;
        const CmImage fisheye = FisheyePicture(256, 256);
        CmOpenImmerVision dewarper;
        CmDewarpFaults::Inject(EmDewarpCall::SetVideoParams, 9, failures);
        CmImage flat;
        if (failures == 5)
        {
            ExpectIntegrityError([&] { dewarper.Transform(fisheye, flat); }, "Error setting transformation parameters",
                                 2);
            EXPECT_FALSE(dewarper.IsInitialised());
            EXPECT_FALSE(dewarper.AreParametersSet());
        }
        dewarper.Transform(fisheye, flat);
        EXPECT_TRUE(dewarper.IsInitialised() && dewarper.AreParametersSet()) << failures;
        // With 4 failures the one Transform succeeds at its fifth attempt, which makes 5 calls.
        // With 5 the first Transform uses up its five attempts and throws, and the second needs
        // one more, which makes 6.
        EXPECT_EQ(failures + 1, CmDewarpFaults::CallCount(EmDewarpCall::SetVideoParams));
    }
}

TEST(ImmerVision, GenericLensIsTheLibrarysE0WithOurFieldOfView)
{
    NmPlatform::CmDewarpFaultScope seam;
    const CmImage fisheye = FisheyePicture(256, 256);
    CmImmerVision dewarper;
    // The named generic lens is turned into the library's own profile code, and that code is what
    // GetLensRPL gives back.
    dewarper.SetLensRPL(CmImmerVision::GenericLens);
    EXPECT_EQ("E0***", dewarper.GetLensRPL());
    CmImage wide, narrow;
    dewarper.Transform(fisheye, wide);
    // A changed field of view makes the next Transform set the library up again, which is where
    // the second SetFoV call comes from.
    dewarper.SetFieldOfView(120.0f);
    dewarper.Transform(fisheye, narrow);
    EXPECT_EQ(2u, CmDewarpFaults::CallCount(EmDewarpCall::SetFoV)) << "one for each full set-up";
    EXPECT_NE(RawRows(wide), RawRows(narrow));
    dewarper.Transform(fisheye, narrow);
    EXPECT_EQ(2u, CmDewarpFaults::CallCount(EmDewarpCall::SetFoV)) << "a picture like the last sets nothing up";
    EXPECT_EQ(2u, CmDewarpFaults::CallCount(EmDewarpCall::SetVideoParams));

    ExpectIntegrityError([&] { dewarper.SetLensRPL("B9VVT"); }, "Error setting lens RPL. Error code: 3", 2);
    // A refused profile leaves the former lens in force.
    EXPECT_EQ("E0***", dewarper.GetLensRPL());
    // The new value is needed to reach the fault: with unchanged settings the next Transform would
    // not call SetFoV at all.
    dewarper.SetFieldOfView(100.0f);
    CmDewarpFaults::Inject(EmDewarpCall::SetFoV, 6);
    ExpectIntegrityError([&] { dewarper.Transform(fisheye, narrow); }, "Error setting transformation parameters", 2);
}

TEST(ImmerVision, KeepsViewPositionsByTheirRules)
{
    CmOpenImmerVision dewarper;
    // The numbers just outside the allowed views 1 to 4. The setter reports an integrity error and
    // the getter std::out_of_range, so a caller has to catch different types.
    for (const int view : {0, 5})
    {
        ExpectIntegrityError([&] { dewarper.SetPosition(0.0f, 0.0f, 90.0f, view); }, "viewIndex out of allowed range",
                             2);
        float pan = 0, tilt = 0, zoom = 0;
        EXPECT_THROW(dewarper.GetPosition(pan, tilt, zoom, view), std::out_of_range);
    }
    // Before the first picture positions are only stored, unclamped; MoveToPoint does nothing.
    dewarper.SetCameraMount(0);
    // Far outside the wall's pan range of 90 degrees, so that clamping, whenever it happens, shows
    // in the value read back.
    dewarper.SetPosition(500.0f, 10.0f, 90.0f, 4);
    dewarper.SetPosition(10.0f, 10.0f, 60.0f, 1);
    dewarper.MoveToPoint(1.0, 1.0);
    dewarper.SetZoomLimits(1.0f, 200.0f);
    float pan = 0, tilt = 0, zoom = 0, minimum = 0, maximum = 0;
    dewarper.GetPosition(pan, tilt, zoom, 4);
    EXPECT_EQ(500.0f, pan);
    dewarper.GetPosition(pan, tilt, zoom, 1);
    EXPECT_EQ(10.0f, pan);

    CmImage flat;
    dewarper.Transform(FisheyePicture(256, 256), flat);
    dewarper.GetPosition(pan, tilt, zoom, 4);
    EXPECT_EQ(90.0f, pan) << "the library brought the stored position into the wall's range";
    // The limits of 1 and 200 asked for before the set-up come back as 6 and 180: the library's
    // own range wins once it is running.
    dewarper.GetZoomLimits(minimum, maximum);
    EXPECT_EQ(6.0f, minimum);
    EXPECT_EQ(180.0f, maximum);
    // The middle of the picture is where the view already points, so nothing moves.
    dewarper.MoveToPoint(0.5, 0.5);
    dewarper.GetPosition(pan, tilt, zoom, 1);
    EXPECT_EQ(10.0f, pan);
    EXPECT_EQ(10.0f, tilt);
    // Points are fractions of the picture from its upper left corner. Pan moves by (0.75 - 0.5) x
    // 90 = 22.5 to 32.5. The height counts downwards while tilt counts upwards, so 0.25 raises
    // tilt by (0.5 - 0.25) x 90 = 22.5, also to 32.5.
    dewarper.MoveToPoint(0.75, 0.25);
    dewarper.GetPosition(pan, tilt, zoom, 1);
    EXPECT_FLOAT_EQ(10.0f + 0.25f * 90.0f, pan);
    EXPECT_FLOAT_EQ(10.0f + 0.25f * 90.0f, tilt);
}

// What the library cannot map leaves the view and the point as they were.
TEST(ImmerVision, RectanglesAndPointsTheLibraryCannotMapChangeNothing)
{
    SmWall wall;
    float pan = 0, tilt = 0, zoom = 0;
    // The order is left, right, top, bottom. The last argument says where the fractions are
    // measured: true for the fisheye picture, false for the dewarped output. Even the inner corner
    // at 0.1, 0.1 is about 0.57 from the centre, beyond a circle that fills the picture.
    wall.dewarper.ZoomToRectangle(0.0, 0.1, 0.0, 0.1, true);
    wall.dewarper.GetPosition(pan, tilt, zoom, 1);
    EXPECT_EQ(0.0f, pan);
    EXPECT_EQ(90.0f, zoom) << "a corner of the picture lies outside the image circle";
    double x = 0, y = 0;
    wall.dewarper.ConvertPoint(0.01, 0.02, x, y);
    // Both results began as 0, so these values show that the point handed in is written to the
    // outputs, not that the outputs are left alone.
    EXPECT_EQ(0.01, x);
    EXPECT_EQ(0.02, y);

    // The output's middle half is a view of half the angle's tangent.
    wall.dewarper.ZoomToRectangle(0.25, 0.75, 0.25, 0.75, false);
    wall.dewarper.GetPosition(pan, tilt, zoom, 1);
    EXPECT_NEAR(0.0, pan, 0.3);
    EXPECT_NEAR(0.0, tilt, 0.3);
    // At a zoom of 90 half the view has a tangent of 1. Half of that is 0.5, and 2 x atan(0.5) is
    // about 53.13 degrees.
    EXPECT_NEAR(2.0 * std::atan(0.5) * 180.0 / std::numbers::pi, zoom, 0.3);
    // Measured on the fisheye picture, with its centre at 0.675, 0.325: right of the middle and
    // above it, hence a positive pan and a positive tilt.
    wall.dewarper.ZoomToRectangle(0.55, 0.8, 0.2, 0.45, true);
    wall.dewarper.GetPosition(pan, tilt, zoom, 1);
    EXPECT_GT(pan, 10.0f);
    EXPECT_GT(tilt, 10.0f) << "the upper right of the picture";
}

TEST(ImmerVision, ConvertsYCbCrAndFlipsOnRequest)
{
    NmPlatform::CmDewarpFaultScope seam;
    const CmImage rgb = FisheyePicture(256, 256);
    CmImage ycbcr = rgb;
    CmImageColorFormatConvert(YCbCr420_Planar, 0).Execute(ycbcr);
    ycbcr.GetAttributes().m_timeStamp = NmTimeStamp::CmTimeStamp(123456);
    CmImmerVision dewarper;
    CmImage upright, flipped;
    dewarper.Transform(ycbcr, upright);
    EXPECT_EQ(RGB24, upright.GetColorFormat());
    EXPECT_EQ(ycbcr.GetAttributes().m_timeStamp, upright.GetAttributes().m_timeStamp);
    EXPECT_EQ(SmImageOrientation{}, upright.GetAttributes().m_orientation);
    dewarper.SetFlipOutput(true);
    dewarper.Transform(ycbcr, flipped);
    SmImageOrientation flip;
    flip.Flip();
    // A flip is recorded in the orientation as well as made in the pixels, so a reader of the
    // picture can tell which way up it is.
    EXPECT_EQ(flip, flipped.GetAttributes().m_orientation);
    const auto& a = upright.Allocator().GetPlane(0);
    const auto& b = flipped.Allocator().GetPlane(0);
    // Row y of one picture is row 239 - y of the other. Only the 320 x 3 picture bytes are
    // compared, as bytes beyond them in a row are not part of the picture.
    for (uint64_t y = 0; y < 240; y += 11)
        EXPECT_EQ(0, std::memcmp(a.GetPixelAddress(0, y), b.GetPixelAddress(0, 239 - y), 320 * 3)) << y;
    // The second set-up comes from the changed flip setting; nothing else differs between the two
    // pictures.
    EXPECT_EQ(2u, CmDewarpFaults::CallCount(EmDewarpCall::SetVideoParams));
    // The settings now stay the same, so the next Transform goes past the set-up and meets the
    // failure while dewarping the picture itself.
    CmDewarpFaults::Inject(EmDewarpCall::Update, 5);
    ExpectIntegrityError([&] { dewarper.Transform(ycbcr, flipped); }, "Error excuting transformation", 2);
}
} // namespace
} // namespace NmMediaProcessing
