/*
 * Tests the view arithmetic in degrees and on the normalised scale, cloning, set-up and execution
 * on the CPU, and drawing on a software Direct3D device. GPU pictures are judged against the CPU
 * kind's result for the same view instead of a stored picture. The fault classes count calls into
 * the dewarping library and make chosen library or Direct3D calls fail; SmGpu keeps their scopes
 * open for as long as its device and transformation live.
 */
#include "MediaProcessing/Video/ImmerVision/ImmerVisionTransformation.h"

#include "MediaProcessing/Image/ImageTestSupport.h"
#include "MediaProcessing/Video/DxSurface/DxSurfaceTestSupport.h"
#include "MediaProcessing/Video/ImmerVision/ImmerVisionTestSupport.h"
#include "Platform/Dewarp/DewarpFaults.h"
#include "Platform/Direct3D11/D3D11Faults.h"
#include "Primitives/Common/Error.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <list>

namespace NmMediaProcessing
{
namespace
{
using namespace NmImmerVisionTest;
using NmImageTest::ExpectIntegrityError;
using NmPlatform::CmD3D11Faults;
using NmPlatform::CmDewarpFaults;
using NmPlatform::EmD3D11Call;
using NmPlatform::EmDewarpCall;

// Returns the position as one list of pan, tilt and zoom, so that a single comparison covers all
// three.
std::list<double> PositionOf(const CmImmerVisionTransformation& transformation)
{
    std::list<double> position;
    transformation.GetPosition(position);
    return position;
}

TEST(ImmerVisionTransformation, CentresEveryViewInTheMountsRanges)
{
    // The first value is the mount passed in, the second the one reported. Mount 7 has no ranges:
    // it is reported as 1, yet its views centre on tilt 0 and not on the ceiling's 45.
    const struct
    {
        uint32_t mount;
        uint32_t reported;
        float pan, tilt;
    } cases[] = {{0, 0, 0, 0}, {1, 1, 0, 45}, {2, 2, 0, -45}, {7, 1, 0, 0}};
    for (const auto& c : cases)
    {
        const CmImmerVisionTransformation transformation(0, c.mount, 0);
        EXPECT_EQ(c.reported, transformation.GetCameraMount());
        for (int view = 1; view <= 4; ++view)
        {
            // No expected value is -1, so an output left unwritten is noticed.
            float pan = -1, tilt = -1, zoom = -1;
            transformation.Dewarper().GetPosition(pan, tilt, zoom, view);
            EXPECT_EQ(c.pan, pan) << c.mount << " view " << view;
            EXPECT_EQ(c.tilt, tilt) << c.mount << " view " << view;
            EXPECT_EQ(180.0f, zoom) << c.mount << " view " << view;
        }
        // Mount 7 is left out because its normalised pan and tilt are not written.
        if (c.mount <= 2)
        {
            double pan = -1, tilt = -1, zoom = -1;
            transformation.GetNormalizedPosition(pan, tilt, zoom);
            // The centres divide without rounding, such as (45 - 0) / 90 for the ceiling, so exact
            // equality holds.
            EXPECT_EQ(0.5, pan);
            EXPECT_EQ(0.5, tilt);
            EXPECT_EQ(1.0, zoom);
        }
    }
    // The refusal already comes from the constructor, which hands the lens to the dewarper.
    ExpectIntegrityError([] { CmImmerVisionTransformation(0, 0, "B9VVT", 0); }, "Error setting lens RPL. Error code: 3",
                         2);
    // Uses the constructor with a field of view, the one public form that replaces the dewarper's
    // own value.
    const CmImmerVisionTransformation generic(0, 1, CmImmerVision::GenericLens, 0, 200.0f);
    EXPECT_EQ("E0***", generic.Dewarper().GetLensRPL());
    EXPECT_EQ(200.0f, generic.Dewarper().GetFieldOfView());
}

TEST(ImmerVisionTransformation, SetsNormalisedPositionsOverTheMountsRanges)
{
    // On the ground mount 1.5 and -1.0 are clamped to 1 and 0, giving pan -180 + 360 = 180 and
    // tilt -90. Zoom runs from 6 to 180, so 0.5 gives 6 + 87 = 93 and 0.25 gives 49.5. Mount 7
    // ignores pan and tilt but follows the zoom.
    const struct
    {
        uint32_t mount;
        double pan, tilt, zoom;
        std::list<double> expected;
    } cases[] = {
        {2, 1.5, -1.0, 0.5, {180.0, -90.0, 93.0}},
        {0, 0.5, 0.5, 0.0, {0.0, 0.0, 6.0}},
        {1, 0.25, 1.0, 1.0, {-90.0, 90.0, 180.0}},
        {7, 0.9, 0.9, 0.25, {0.0, 0.0, 49.5}},
    };
    for (const auto& c : cases)
    {
        CmImmerVisionTransformation transformation(0, c.mount, 0);
        transformation.SetNormalizedPosition(c.pan, c.tilt, c.zoom);
        EXPECT_EQ(c.expected, PositionOf(transformation)) << c.mount;
    }
    CmImmerVisionTransformation wall(0, 0, 0);
    wall.SetPosition({30.0, 40.0, 50.0});
    // Setting the zoom also discards pan 30 and tilt 40 and returns to the wall's centre.
    wall.SetNormalizedZoom(0.0);
    EXPECT_EQ((std::list<double>{0.0, 0.0, 6.0}), PositionOf(wall));
    // Two and four values are both refused silently, so the position from the step before must
    // still be there.
    for (const std::list<double>& ignored : {std::list<double>{10.0, 20.0}, std::list<double>{1, 2, 3, 4}})
    {
        wall.SetPosition(ignored);
        EXPECT_EQ((std::list<double>{0.0, 0.0, 6.0}), PositionOf(wall));
    }
    // On the wall, pan gives (-45 + 90) / 180 = 0.25 and tilt (45 + 90) / 180 = 0.75, both exact.
    wall.SetPosition({-45.0, 45.0, 87.0});
    double pan = 0, tilt = 0, zoom = 0;
    wall.GetNormalizedPosition(pan, tilt, zoom);
    EXPECT_EQ(0.25, pan);
    EXPECT_EQ(0.75, tilt);
    // 81 / 174 is about 0.4655 and is divided in float, hence the tolerance.
    EXPECT_NEAR((87.0 - 6.0) / 174.0, zoom, 1e-6);
}

TEST(ImmerVisionTransformation, ClonesWithCentredViewsAndTheFlags)
{
    CmImmerVisionTransformation transformation(0, 1, CmImmerVision::GenericLens, 0, 150.0f);
    transformation.AddFlags(TransformationPreferSpeed);
    transformation.SetPosition({20.0, 70.0, 90.0});
    // The caller owns the clone. The position set above stays behind: the clone starts at the
    // ceiling's centre, tilt 45, with the widest zoom.
    std::unique_ptr<CmImmerVisionTransformation> clone(transformation.Clone());
    EXPECT_EQ((std::list<double>{0.0, 45.0, 180.0}), PositionOf(*clone));
    EXPECT_EQ("E0***", clone->Dewarper().GetLensRPL());
    EXPECT_EQ(150.0f, clone->Dewarper().GetFieldOfView());
    EXPECT_EQ(1u, clone->GetCameraMount());
    // Clone does not pass the flags to the constructor, so this shows that they are carried over
    // separately.
    EXPECT_EQ(uint32_t{TransformationPreferSpeed}, clone->GetFlags());
}

TEST(ImmerVisionTransformation, PreparesWithoutAPictureAndExecutesOnTheCpu)
{
    const CmImage fisheye = FisheyePicture(256, 256);
    CmImmerVisionTransformation transformation(0, 0, 0);
    transformation.SetOutputSize(161, 119);
    transformation.Prepare(fisheye);
    // A copy, so that the picture executed further down is not marked as interlaced.
    CmImage interlaced = fisheye;
    interlaced.GetAttributes().m_interlacing = TwoFieldsInterleavedBottomFirst;
    ExpectIntegrityError([&] { transformation.Prepare(interlaced); },
                         "ImmerVision transformation cannot handle interlaced images", 2);
    CmImage image = fisheye;
    transformation.Execute(image);
    // The requested 161 x 119 comes out as 164 x 120, for both sides the next multiple of four.
    EXPECT_EQ(164u, image.GetWidth());
    EXPECT_EQ(120u, image.GetHeight());
    // A null surface is enough here, because the kind is checked before the surface is used.
    std::shared_ptr<CmDxSurface> surface;
    ExpectIntegrityError([&] { transformation.TransformSurface(surface); },
                         "Surfaces are dewarped only by the Direct3D 11 kind", 2);
}

// The software device draws the library's mesh from a BGRA surface of the fisheye picture.
struct SmGpu
{
    explicit SmGpu(float pan = 20.0f, float tilt = -10.0f, float zoom = 70.0f)
        : fisheye(FisheyePicture(512, 512))
        , device(NmDxSurfaceTest::Device())
        , transformation(0, 0, CmImmerVisionTransformation::Direct3D11)
    {
        transformation.SetPosition({pan, tilt, zoom});
    }

    // Makes a fresh surface on each call, since TransformSurface replaces the caller's pointer by
    // the drawn surface.
    std::shared_ptr<CmDxSurface> Input()
    {
        auto surface = NmDxSurfaceTest::Surface(512, 512, DXGI_FORMAT_B8G8R8A8_UNORM, device);
        surface->CopyFromImage(fisheye);
        return surface;
    }

    // Members are built in this order and destroyed in reverse: the fault scopes open before the
    // device and the transformation exist and close after both are gone.
    NmPlatform::CmD3D11FaultScope d3d;
    NmPlatform::CmDewarpFaultScope seam;
    CmImage fisheye;
    std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> device;
    CmImmerVisionTransformation transformation;
};

TEST(ImmerVisionTransformation, DrawsOnTheGpuWhatTheCpuDewarps)
{
    // Pan, tilt and zoom in degrees: two views off the centre on opposite sides and a wide one in
    // the middle.
    const float views[][3] = {{20, -10, 70}, {-40, 25, 50}, {0, 0, 120}};
    for (const auto& v : views)
    {
        SmGpu gpu(v[0], v[1], v[2]);
        std::shared_ptr<CmDxSurface> surface = gpu.Input();
        gpu.transformation.TransformSurface(surface);
        // No output size was set, so this is the default. It is asserted because the byte
        // comparison below needs equal sizes.
        ASSERT_EQ((SmDxSurfaceSize{320, 240}), surface->Size());
        CmImage drawn = surface->CopyToImage(false);
        // The surface is drawn in BGRA, while the CPU result comes from an RGB24 picture; the
        // conversion gives both the same byte layout.
        CmImageColorFormatConvert(RGB24, 0).Execute(drawn);

        CmImmerVisionTransformation cpu(0, 0, 0);
        cpu.SetPosition({v[0], v[1], v[2]});
        CmImage expected;
        cpu.Execute(gpu.fisheye, expected);
        const std::vector<uint8_t> a = RawRows(drawn), b = RawRows(expected);
        ASSERT_EQ(a.size(), b.size());
        double sum = 0.0;
        for (size_t i = 0; i < a.size(); ++i)
            sum += std::abs(int(a[i]) - int(b[i]));
        // Bounds the mean difference per colour byte, not each pixel, which leaves room for
        // different sampling and rounding. For 320 x 240 x 3 = 230400 bytes the sum must stay
        // below 460800.
        EXPECT_LT(sum / double(a.size()), 2.0) << v[0] << " " << v[1] << " " << v[2];
    }
}

TEST(ImmerVisionTransformation, DrawsAgainWithTheStoredMeshUntilTheViewMoves)
{
    SmGpu gpu;
    gpu.transformation.SetFlipOutput(true);
    std::shared_ptr<CmDxSurface> first = gpu.Input();
    gpu.transformation.TransformSurface(first);
    // The expected value is a default orientation flipped once: the flip shows in the surface's
    // orientation.
    SmImageOrientation flipped;
    flipped.Flip();
    EXPECT_EQ(flipped, first->Orientation());
    // Counts, in this order, the set-up, the view update and the mesh fetch.
    const auto calls = []
    {
        return std::vector<uint64_t>{CmDewarpFaults::CallCount(EmDewarpCall::SetVideoParams),
                                     CmDewarpFaults::CallCount(EmDewarpCall::Update),
                                     CmDewarpFaults::CallCount(EmDewarpCall::GetFlatSurfaceModel)};
    };
    EXPECT_EQ((std::vector<uint64_t>{1, 1, 1}), calls());
    // Same input size and same view, so none of the three library calls may be repeated; the equal
    // bytes below show that the stored mesh draws the same picture.
    std::shared_ptr<CmDxSurface> second = gpu.Input();
    gpu.transformation.TransformSurface(second);
    EXPECT_EQ((std::vector<uint64_t>{1, 1, 1}), calls()) << "a second frame of equal size";
    EXPECT_EQ(RawRows(first->CopyToImage(false)), RawRows(second->CopyToImage(false)));
    gpu.transformation.SetPosition({0.0, 0.0, 90.0});
    std::shared_ptr<CmDxSurface> third = gpu.Input();
    gpu.transformation.TransformSurface(third);
    // Moving the view repeats the update and the mesh fetch. The set-up stays at one call because
    // the input size is unchanged.
    EXPECT_EQ((std::vector<uint64_t>{1, 2, 2}), calls());
}

TEST(ImmerVisionTransformation, GpuFailuresAreReported)
{
    // The first two cases share a message: a mesh that does not fit the vertex buffer and a failed
    // fetch are reported alike. The lambdas capture nothing, which lets them convert to plain
    // function pointers.
    const struct
    {
        const char* name;
        void (*inject)();
        const char* message;
    } cases[] = {
        {"mesh above capacity", [] { CmDewarpFaults::InjectMeshDensity(130, 130); }, "GetFlatSurface failed"},
        {"mesh refused", [] { CmDewarpFaults::Inject(EmDewarpCall::GetFlatSurfaceModel, 4); }, "GetFlatSurface failed"},
        {"vertex buffer", [] { CmD3D11Faults::Inject(EmD3D11Call::CreateBuffer, E_OUTOFMEMORY); },
         "Failed to create vertex buffer"},
        {"sampler", [] { CmD3D11Faults::Inject(EmD3D11Call::CreateSamplerState, E_OUTOFMEMORY); },
         "Failed to create sampler state"},
        {"shader", [] { CmD3D11Faults::Inject(EmD3D11Call::CreateShader, E_OUTOFMEMORY); }, "Failed to create shader"},
    };
    for (const auto& c : cases)
    {
        // Each case gets a new transformation, so no mesh or Direct3D object from an earlier case
        // can hide the fault. The injection follows the construction and thus falls inside the
        // open scopes; it still takes effect because these objects are first made during
        // TransformSurface.
        SmGpu gpu;
        c.inject();
        std::shared_ptr<CmDxSurface> surface = gpu.Input();
        try
        {
            gpu.transformation.TransformSurface(surface);
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": no error";
        }
        catch (const NmError::CmError& error)
        {
            EXPECT_EQ(c.message, error.GetMessage()) << c.name;
        }
    }
    SmGpu gpu;
    std::shared_ptr<CmDxSurface> surface = gpu.Input();
    surface->SetInterlacing(1);
    ExpectIntegrityError([&] { gpu.transformation.TransformSurface(surface); },
                         "ImmerVision transformation cannot handle interlaced images", 2);
    // The refused call left the surface in place, so the same one is used again. With interlacing
    // cleared, the call gets as far as the view update, where the injected error is met.
    surface->SetInterlacing(0);
    CmDewarpFaults::Inject(EmDewarpCall::Update, 3);
    ExpectIntegrityError([&] { gpu.transformation.TransformSurface(surface); }, "Error excuting transformation", 2);
}
} // namespace
} // namespace NmMediaProcessing
