/*
 * Exercises the dewarp cameras: which lenses and colour codes they accept, how positions are
 * clamped, how input points, positions and output points map to each other, the row order of the
 * output and the flat-surface mesh. Most tests build an SmSetUp, which gives a camera its buffers
 * and keeps the code SetVideoParams returned, then call the camera and compare. Two tests open a
 * CmDewarpFaultScope first, because they inject results or a mesh density through CmDewarpFaults,
 * which is reached statically and not through a camera.
 */
#include "Platform/Dewarp/ImvCamera.h"

#include "Platform/Dewarp/DewarpFaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using NmPlatform::CmDewarpFaults;
using NmPlatform::EmDewarpCall;

// A camera set up for a 512 x 512 input with a gradient and a 320 x 240 output, both 3-byte.
struct SmSetUp
{
    // Both buffers hold 4 bytes a pixel, so one set-up serves the 3-byte colour code and the
    // 4-byte ones.
    explicit SmSetUp(unsigned int mount, unsigned int colourCode = 4 + 256)
        : input(512 * 512 * 4)
        , output(320 * 240 * 4)
    {
        // The bytes are laid out as 3-byte pixels whatever the colour code: half the column plus
        // 40 per channel, wrapping at 256. Column 400, third byte: 200 + 80 = 280 is stored as 24.
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = static_cast<uint8_t>((i / 3 % 512) / 2 + (i % 3) * 40);
        in = {512, 512, 0, 0, 512, 512, input.data()};
        out = {320, 240, 0, 0, 320, 240, output.data()};
        result = camera.SetVideoParams(&in, &out, colourCode, 0, mount);
    }

    IMV_CameraFlatSurfaceInterface camera;
    std::vector<uint8_t> input;
    std::vector<uint8_t> output;
    IMV_Buffer in;
    IMV_Buffer out;
    // Kept rather than asserted, since the colour code test expects IMV_BadArgument from some
    // set-ups.
    unsigned int result = 0;
};

TEST(ImvCamera, KnowsItsLensesAndColourCodes)
{
    NmPlatform::CmDewarpFaultScope seam;
    IMV_CameraInterface camera;
    EXPECT_EQ(0u, camera.SetLens("A0IFV"));
    EXPECT_EQ(0u, camera.SetLens("E0***"));
    EXPECT_EQ(unsigned{IMV_UnknownLens}, camera.SetLens("B9VVT"));
    // A0IFV was accepted above, so 77 can only be the injected result.
    CmDewarpFaults::Inject(EmDewarpCall::SetLens, 77);
    EXPECT_EQ(77u, camera.SetLens("A0IFV"));

    // A code is a pixel format plus exactly one of 256 and 512. The refused rows have neither (4),
    // both (4 + 768) or a format that is not accepted (6).
    const struct
    {
        unsigned int code;
        unsigned int expected;
    } codes[] = {{4 + 256, 0},
                 {5 + 512, 0},
                 {21 + 256, 0},
                 {4, IMV_BadArgument},
                 {6 + 256, IMV_BadArgument},
                 {4 + 768, IMV_BadArgument}};
    for (const auto& c : codes)
        EXPECT_EQ(c.expected, SmSetUp(0, c.code).result) << c.code;
}

TEST(ImvCamera, PositionsStayInTheMountsRangesAndZoomLimits)
{
    // Each value is clamped, not wrapped: pan -200 on mount 1 becomes -180, not 160. Mount 0 stops
    // pan at 90 while mount 2 lets 170 through, and tilt 0 is the lower end on mount 1 but the
    // upper end on mount 2.
    const struct
    {
        unsigned int mount;
        float pan, tilt, zoom;
        float expectedPan, expectedTilt, expectedZoom;
    } cases[] = {
        {0, 120.0f, -100.0f, 200.0f, 90.0f, -90.0f, 170.0f},
        {1, -200.0f, -10.0f, 2.0f, -180.0f, 0.0f, 10.0f},
        {2, 170.0f, 30.0f, 60.0f, 170.0f, 0.0f, 60.0f},
    };
    for (const auto& c : cases)
    {
        SmSetUp setUp(c.mount);
        ASSERT_EQ(0u, setUp.camera.SetZoomLimits(10.0f, 170.0f));
        float pan = c.pan, tilt = c.tilt, zoom = c.zoom;
        // The clamped values come back through the same pointers, so the checks below read the
        // variables that were passed in.
        EXPECT_EQ(0u, setUp.camera.SetPosition(&pan, &tilt, &zoom, 0, 2));
        EXPECT_EQ(c.expectedPan, pan) << c.mount;
        EXPECT_EQ(c.expectedTilt, tilt) << c.mount;
        EXPECT_EQ(c.expectedZoom, zoom) << c.mount;
        EXPECT_EQ(unsigned{IMV_BadArgument}, setUp.camera.SetPosition(&pan, &tilt, &zoom, 0, 5));
    }
    IMV_CameraInterface camera;
    EXPECT_EQ(unsigned{IMV_BadArgument}, camera.SetZoomLimits(90.0f, 30.0f));
}

// An input point, the position seen there, and the view turned to it: the point is the output's
// centre, and the output rectangle gives the view's position back.
TEST(ImvCamera, MapsPointsPositionsAndPolygonsConsistently)
{
    // 260 is 4 + 256 and 516 is 4 + 512, so the mappings are checked with both row orders.
    const struct
    {
        unsigned int mount;
        unsigned int colourCode;
        int x, y;
    } cases[] = {{0, 260, 300, 200}, {1, 260, 100, 350}, {2, 516, 400, 256}, {0, 516, 256, 256}};
    for (const auto& c : cases)
    {
        SmSetUp setUp(c.mount, c.colourCode);
        float pan = 0.0f, tilt = 0.0f;
        ASSERT_EQ(0u, setUp.camera.GetPositionFromInputVideoPoint(c.x, c.y, &pan, &tilt));
        float zoom = 50.0f;
        ASSERT_EQ(0u, setUp.camera.SetPosition(&pan, &tilt, &zoom, 0, 1));
        float x = 0.0f, y = 0.0f;
        ASSERT_EQ(0u, setUp.camera.GetOutputVideoPointFromPosition(pan, tilt, &x, &y, 1));
        EXPECT_NEAR(160.0f, x, 1e-3) << c.mount << " " << c.x << "," << c.y;
        EXPECT_NEAR(120.0f, y, 1e-3) << c.mount << " " << c.x << "," << c.y;

        // The four corners of the whole 320 x 240 output, in order around its edge; the polygon
        // must therefore give back the zoom of 50 as well as pan and tilt.
        const int xs[] = {0, 0, 320, 320}, ys[] = {0, 240, 240, 0};
        float p = 0.0f, t = 0.0f, z = 0.0f;
        ASSERT_EQ(0u, setUp.camera.GetPositionFromOutputVideoPolygon(4, xs, ys, &p, &t, &z));
        EXPECT_NEAR(pan, p, 0.01) << c.mount;
        EXPECT_NEAR(tilt, t, 0.01) << c.mount;
        EXPECT_NEAR(50.0f, z, 0.01) << c.mount;
    }
    SmSetUp setUp(0);
    float pan = 0.0f, tilt = 0.0f, x = 0.0f, y = 0.0f;
    // (5, 5) lies about 355 pixels from the input's centre, farther than the 256 from the centre
    // to an edge.
    EXPECT_EQ(unsigned{IMV_OutsideImage}, setUp.camera.GetPositionFromInputVideoPoint(5, 5, &pan, &tilt));
    EXPECT_EQ(unsigned{IMV_OutsideImage}, setUp.camera.GetOutputVideoPointFromPosition(180.0f, 0.0f, &x, &y, 1));
    // SetVideoParams was not called here, so even the centre point is refused.
    IMV_CameraInterface unset;
    EXPECT_EQ(unsigned{IMV_NotReady}, unset.GetPositionFromInputVideoPoint(256, 256, &pan, &tilt));
}

TEST(ImvCamera, WritesRowsTopDownOrBottomUp)
{
    for (const unsigned int code : {4u, 5u, 21u})
    {
        SmSetUp down(0, code + 256);
        SmSetUp up(0, code + 512);
        // The qualified name selects the base class's Update instead of the flat-surface camera's
        // own.
        ASSERT_EQ(0u, down.camera.IMV_CameraInterface::Update());
        ASSERT_EQ(0u, up.camera.IMV_CameraInterface::Update());
        // Row y of one output must equal row 239 - y of the other, byte for byte, so the row
        // length has to follow the pixel size of the code.
        const size_t row = 320 * (code == 4 ? 3 : 4);
        for (size_t y = 0; y < 240; y += 7)
            EXPECT_EQ(0, std::memcmp(&down.output[y * row], &up.output[(239 - y) * row], row)) << code << " " << y;
        // Two untouched, all-zero outputs would pass the row comparison too, so the middle row
        // must also differ between its ends.
        EXPECT_NE(down.output[120 * row + 3], down.output[120 * row + row - 3]) << "a gradient, not a copy";
    }
}

TEST(ImvCamera, FlatSurfaceModelFollowsTheSeam)
{
    NmPlatform::CmDewarpFaultScope seam;
    SmSetUp setUp(0);
    int count = 0;
    const float* positions = nullptr;
    const float* coordinates = nullptr;
    ASSERT_EQ(0u, setUp.camera.GetFlatSurfaceModel(0, &count, &positions, &coordinates));
    // The default mesh has 32 x 24 cells, each drawn as two triangles of three vertices.
    EXPECT_EQ(32 * 24 * 6, count);
    // A centred view of the lens's axis sees the circle's centre in the middle of the output.
    float pan = 0.0f, tilt = 0.0f, zoom = 90.0f;
    setUp.camera.SetPosition(&pan, &tilt, &zoom, 0, 1);
    CmDewarpFaults::InjectMeshDensity(2, 2);
    // The model is fetched again because the position and the density have both changed; 2 x 2
    // cells give 2 * 2 * 6 = 24 vertices.
    ASSERT_EQ(0u, setUp.camera.GetFlatSurfaceModel(0, &count, &positions, &coordinates));
    ASSERT_EQ(24, count);
    // Each vertex takes two floats, so vertex 4 starts at float 8. Cells are 160 x 120 here, which
    // puts the first cell's inner corner on the output's centre.
    EXPECT_EQ(160.0f, positions[4 * 2]);
    EXPECT_EQ(120.0f, positions[4 * 2 + 1]);
    EXPECT_NEAR(0.5f, coordinates[4 * 2], 1e-6);
    EXPECT_NEAR(0.5f, coordinates[4 * 2 + 1], 1e-6);

    CmDewarpFaults::Inject(EmDewarpCall::GetFlatSurfaceModel, 9);
    EXPECT_EQ(9u, setUp.camera.GetFlatSurfaceModel(0, &count, &positions, &coordinates));
    // Without output pixels the flat-surface camera only readies its model.
    IMV_Buffer empty{320, 240, 0, 0, 320, 240, nullptr};
    ASSERT_EQ(0u, setUp.camera.SetOutputVideoParams(&empty));
    EXPECT_EQ(0u, setUp.camera.Update());
    EXPECT_EQ(unsigned{IMV_BadArgument}, setUp.camera.IMV_CameraInterface::Update());
    CmDewarpFaults::Inject(EmDewarpCall::Update, 8);
    EXPECT_EQ(8u, setUp.camera.Update());
    // The successful, the refused and the injected call each count once.
    EXPECT_EQ(3u, CmDewarpFaults::CallCount(EmDewarpCall::Update));
}
} // namespace
