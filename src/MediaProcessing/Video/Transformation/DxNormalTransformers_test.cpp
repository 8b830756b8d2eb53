/*
 * Checks the transformer bundle, its scaling and deinterlacing passes and the helper they share on
 * a real Direct3D device. Pixel results are compared with ffmpeg's or with rows of the input,
 * sequences of passes with the letters left in the pass recorder, and error paths are reached by
 * making chosen Direct3D calls fail. Injected faults and recorded letters are shared state outside
 * the bundle, so the tests open scopes for them and empty the record before the call they measure.
 */
#include "MediaProcessing/Image/ImageFfmpegTestSupport.h"
#include "MediaProcessing/Video/DxSurface/DxSurfaceTestSupport.h"
#include "MediaProcessing/Video/HardwareInformation/HardwareInformationTestSupport.h"
#include "MediaProcessing/Video/Transformation/DxNormalTransformers.h"
#include "MediaProcessing/Video/Transformation/DxPassRecorder.h"
#include "MediaProcessing/Video/Transformation/DxShaderFactory.h"
#include "MediaProcessing/Video/Transformation/TransformationTestSupport.h"
#include "Platform/DebugOutput/DebugOutput.h"
#include "Platform/Direct3D11/D3D11Faults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace NmMediaProcessing
{
namespace
{
using namespace NmTransformationTest;
using NmDxSurfaceTest::Device;
using NmDxSurfaceTest::Surface;
using NmDxSurfaceTest::TestSourceFrame;
using NmFfmpegTest::FfmpegRaw;
using NmFfmpegTest::MaxDifference;
using NmPlatform::CmD3D11FaultScope;

SmImageOrientation Orientation(uint32_t quarterTurns, bool flipped = false, bool mirrored = false)
{
    SmImageOrientation orientation;
    orientation.m_quarterTurns = quarterTurns;
    orientation.m_flipped = flipped;
    orientation.m_mirrored = mirrored;
    return orientation;
}

// Stands in for a decoder's frame. The frame id of 77 is a marker: the tests look for it on the
// result to see that the passes carry it over.
std::shared_ptr<CmDxSurface> Decoded(uint32_t width, uint32_t height, uint32_t format,
                                     const std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo>& device,
                                     uint32_t interlacing = 0, SmImageOrientation orientation = {})
{
    auto surface = Surface(width, height, format, device, format == DXGI_FORMAT_NV12 ? 0 : 3);
    surface->SetInterlacing(interlacing);
    surface->SetOrientation(orientation);
    surface->SetFrameId(77);
    return surface;
}

TEST(DxNormalTransformers, EachRowRunsItsPassesAndGivesTheTargetShape)
{
    CmD3D11FaultScope faults;
    CmDxPassRecorderScope recorder;
    const auto device = Device();
    const uint32_t nv12 = DXGI_FORMAT_NV12, bgra = DXGI_FORMAT_B8G8R8A8_UNORM;
    const struct
    {
        // The number of the branch in ApplyTransformations that the case must take; 0 is for
        // surfaces Transform returns untouched.
        int row;
        uint32_t width, height, format, interlacing;
        SmImageOrientation orientation;
        int32_t targetWidth, targetHeight;
        // One letter per step: S sets the target to the surface's own size, T to the requested
        // size, B scales or converts, D deinterlaces and F rotates or flips.
        const char* steps;
        // Differs from the target where a quarter turn comes after the last scaling. Row 8 scales
        // 1920 x 1080 to 960 x 540 and then turns it to 540 x 960; row 7 turns first and scales
        // last, so it ends at exactly 32 x 24.
        uint32_t resultWidth, resultHeight;
    } cases[] = {
        {0, 1280, 720, bgra, 0, {}, 1280, 720, "", 1280, 720},
        {0, 64, 48, bgra, 0, Orientation(2, true, true), 64, 48, "", 64, 48},
        {1, 1920, 1080, nv12, 0, {}, 640, 360, "TB", 640, 360},
        {1, 1920, 1080, nv12, 0, {}, 1920, 1080, "TB", 1920, 1080},
        {2, 1920, 1080, bgra, 0, Orientation(1), 1920, 1080, "F", 1080, 1920},
        {3, 64, 48, bgra, 1, {}, 64, 48, "D", 64, 48},
        {4, 64, 48, bgra, 2, Orientation(1), 64, 48, "FD", 48, 64},
        {5, 64, 48, nv12, 3, {}, 64, 48, "SBD", 64, 48},
        {6, 64, 48, nv12, 4, Orientation(3), 64, 48, "SBFD", 48, 64},
        {7, 64, 48, nv12, 0, Orientation(1), 32, 24, "FTB", 32, 24},
        {8, 1920, 1080, bgra, 0, Orientation(1), 960, 540, "TBF", 540, 960},
        {9, 64, 48, bgra, 1, {}, 32, 24, "DTB", 32, 24},
        {10, 64, 48, bgra, 1, Orientation(0, true), 32, 24, "FDTB", 32, 24},
        {11, 720, 576, nv12, 3, {}, 1280, 720, "SBDTB", 1280, 720},
        {12, 64, 48, nv12, 2, Orientation(0, false, true), 32, 24, "TBFDTB", 32, 24},
    };
    for (const auto& c : cases)
    {
        // A new bundle per case, so no shader or target is left over from the row before.
        CmDxNormalTransformers bundle;
        bundle.SetTargetSize({c.targetWidth, c.targetHeight});
        std::shared_ptr<CmDxSurface> surface =
            Decoded(c.width, c.height, c.format, device, c.interlacing, c.orientation);
        const CmDxSurface* input = surface.get();
        // Empties the record, so that the letters read after Transform are those of this case
        // alone.
        CmDxPassRecorder::Take();
        bundle.Transform(surface);
        EXPECT_EQ(c.steps, CmDxPassRecorder::Take()) << "row " << c.row;
        EXPECT_EQ((SmDxSurfaceSize{c.resultWidth, c.resultHeight}), surface->Size()) << "row " << c.row;
        if (c.row == 0)
        {
            // The same object must come back, not an equal copy. The second row 0 case has an
            // orientation that cancels itself out and must count as upright.
            EXPECT_EQ(input, surface.get()) << "unchanged";
            continue;
        }
        // Whatever the path, the result is BGRA, progressive and upright, so giving it to the
        // bundle again would ask for no rotation or deinterlacing.
        EXPECT_EQ(bgra, surface->DXGIFormat()) << "row " << c.row;
        EXPECT_EQ(0u, surface->Interlacing()) << "row " << c.row;
        EXPECT_TRUE(surface->Orientation() == SmImageOrientation{}) << "row " << c.row;
        EXPECT_EQ(77u, surface->FrameId()) << "row " << c.row;
        EXPECT_TRUE(surface->IsFlushed()) << "row " << c.row;
    }
}

// A later pass never writes into the caller's surface, though it has the pass's output shape and
// is a render target, as the output of an earlier bundle is: it may be held elsewhere, in a
// decoder's cache or a queue. Also when the pass fails: the error reaches the caller and the
// surface holds what it held.
TEST(DxNormalTransformers, TheCallersSurfaceIsNeverWritten)
{
    CmD3D11FaultScope faults;
    CmDxPassRecorderScope recorder;
    const auto device = Device();
    const uint32_t bgra = DXGI_FORMAT_B8G8R8A8_UNORM;
    // The sizes are picked so that a later pass produces the input's own shape. In the second case
    // 64 x 32 is scaled to 32 x 64 and then turned back to 64 x 32, just when the swap has put the
    // input into the spare place.
    const struct
    {
        uint32_t width, height, interlacing;
        SmImageOrientation orientation;
        int32_t targetWidth, targetHeight;
        const char* steps;
    } cases[] = {
        {32, 32, 2, Orientation(1), 32, 32, "FD"},
        {64, 32, 0, Orientation(1), 32, 64, "TBF"},
        {32, 32, 1, Orientation(0, true), 16, 16, "FDTB"},
    };
    for (const auto& c : cases)
    {
        for (const bool failing : {false, true})
        {
            SCOPED_TRACE(std::string(c.steps) + (failing ? " failing" : ""));
            const auto input = Surface(c.width, c.height, bgra, device, DxSurfaceRenderTarget);
            const std::vector<uint8_t> picture = RandomBytes(size_t{c.width} * c.height * 4, c.width);
            WriteRaw(*input, picture);
            input->SetInterlacing(c.interlacing);
            input->SetOrientation(c.orientation);
            CmDxNormalTransformers bundle;
            bundle.SetTargetSize({c.targetWidth, c.targetHeight});
            // The test keeps its own reference in `input`, as a cache would, and can read the
            // picture after the bundle has replaced `surface`.
            std::shared_ptr<CmDxSurface> surface = input;
            CmDxPassRecorder::Take();
            if (failing)
            {
                // The render targets of the passes before the last are made; the last one's fails.
                const std::string steps = c.steps;
                // T only sets a size and makes no render target, so it is not counted. TBF has
                // three letters and two passes: one view is created, the second fails.
                const auto passes = static_cast<uint32_t>(steps.size() - std::count(steps.begin(), steps.end(), 'T'));
                NmPlatform::CmD3D11Faults::Inject(NmPlatform::EmD3D11Call::CreateRenderTargetView, E_OUTOFMEMORY, 1,
                                                  passes - 1);
                EXPECT_THROW(bundle.Transform(surface), NmError::CmError);
                // Leaves no fault waiting for the read-back below or for the next case.
                NmPlatform::CmD3D11Faults::Clear();
            }
            else
            {
                bundle.Transform(surface);
                EXPECT_NE(input, surface);
            }
            // Holds for the failing run too, because a pass is noted before it is executed.
            EXPECT_EQ(c.steps, CmDxPassRecorder::Take());
            // Compared whole, not printed.
            EXPECT_TRUE(picture == ReadRaw(*input));
        }
    }
}

// Covers both kinds of sampling through one bundle: conversion at equal size with one sample per
// pixel, then a reduction that averages blocks.
TEST(DxNormalTransformers, Nv12ConvertsAndScalesAsFfmpegDoes)
{
    CmD3D11FaultScope faults;
    const auto device = Device();
    const uint32_t w = 1920, h = 1080;
    const std::vector<uint8_t> nv12 = SmoothNv12(w, h);
    CmDxNormalTransformers bundle;
    // The target equals the input size, so the only work is the change from NV12 to BGRA.
    bundle.SetTargetSize({int32_t(w), int32_t(h)});
    std::shared_ptr<CmDxSurface> surface = Decoded(w, h, DXGI_FORMAT_NV12, device);
    WriteRaw(*surface, nv12);
    bundle.Transform(surface);
    const std::vector<uint8_t> ours = ReadRaw(*surface);
    const std::vector<uint8_t> theirs =
        FfmpegRaw(nv12, "nv12", w, h, "scale=flags=bilinear+full_chroma_int+accurate_rnd", "bgra");
    // Two levels per byte are allowed, since the shader and ffmpeg need not round the colour
    // conversion alike.
    EXPECT_LE(MaxDifference(theirs, ours), 2);

    // A BGRA picture brought to a quarter of each side: the mean of each 4 x 4 block.
    const std::vector<uint8_t> bgra = TestSourceFrame(w, h, "bgra", "testsrc2");
    std::shared_ptr<CmDxSurface> large = Decoded(w, h, DXGI_FORMAT_B8G8R8A8_UNORM, device);
    WriteRaw(*large, bgra);
    // 1920 / 480 and 1080 / 270 are both 4, an even factor, so the filter covers whole blocks with
    // no pixel left out. That is what makes ffmpeg's area scaling a fair reference.
    bundle.SetTargetSize({480, 270});
    bundle.Transform(large);
    EXPECT_EQ((SmDxSurfaceSize{480, 270}), large->Size());
    EXPECT_LE(MaxDifference(FfmpegRaw(bgra, "bgra", w, h, "scale=480:270:flags=area", "bgra"), ReadRaw(*large)), 1);
}

TEST(DxNormalTransformers, RotationsAndFlipsMatchFfmpegExactly)
{
    CmD3D11FaultScope faults;
    const auto device = Device();
    const uint32_t w = 96, h = 64;
    const std::vector<uint8_t> bgra = TestSourceFrame(w, h, "bgra", "testsrc2");
    // A flip applies after the turn: one quarter turn and a flip is ffmpeg's clock_flip. In the
    // last case flip and mirroring add a half turn to three quarter turns, five in all, which is
    // the same as one.
    const struct
    {
        SmImageOrientation orientation;
        const char* filter;
    } cases[] = {
        {Orientation(1), "transpose=clock"},
        {Orientation(2), "hflip,vflip"},
        {Orientation(3), "transpose=cclock"},
        {Orientation(0, true), "vflip"},
        {Orientation(0, false, true), "hflip"},
        {Orientation(1, true), "transpose=clock_flip"},
        {Orientation(1, false, true), "transpose=cclock_flip"},
        {Orientation(3, true, true), "transpose=clock"},
    };
    // One bundle through every orientation: the pass follows each change of orientation.
    CmDxNormalTransformers bundle;
    // The target is the size before turning, so the rotation is the only pass that runs.
    bundle.SetTargetSize({int32_t(w), int32_t(h)});
    for (const auto& c : cases)
    {
        std::shared_ptr<CmDxSurface> surface = Decoded(w, h, DXGI_FORMAT_B8G8R8A8_UNORM, device, 0, c.orientation);
        WriteRaw(*surface, bgra);
        bundle.Transform(surface);
        // Compared for equality, as turning and flipping only move pixels and leave no room for
        // rounding.
        EXPECT_EQ(FfmpegRaw(bgra, "bgra", w, h, c.filter, "bgra"), ReadRaw(*surface)) << c.filter;
    }
}

TEST(DxNormalTransformers, ScalingChoosesItsShaderForEachInputAndTellsTheSuperSampler)
{
    CmD3D11FaultScope faults;
    const auto device = Device();
    const uint32_t w = 256, h = 192;
    const std::vector<uint8_t> nv12 = SmoothNv12(w, h);
    const std::vector<uint8_t> bgra =
        FfmpegRaw(nv12, "nv12", w, h, "scale=flags=bilinear+full_chroma_int+accurate_rnd", "bgra");
    auto helper = std::make_shared<CmDxTransformationHelper>();
    // The pass is driven directly, without the bundle, so the test itself has to give the helper a
    // device and a target.
    CmDxBasicTransformation pass(helper);
    NmPlatform::CmDebugOutputCapture capture;
    std::shared_ptr<CmDxSurface> input = Decoded(w, h, DXGI_FORMAT_NV12, device);
    WriteRaw(*input, nv12);
    // The first call takes up the surface's device and reports a change; the same surface again is
    // no change. Transform relies on this answer to decide when passes must drop their resources.
    EXPECT_TRUE(helper->SetSurfacePool(input));
    EXPECT_FALSE(helper->SetSurfacePool(input));
    helper->SetTargetSize(w, h);
    std::shared_ptr<CmDxSurface> output;
    pass.Execute(input, output);
    const std::vector<uint8_t> fromNv12 = ReadRaw(*output);
    EXPECT_LE(MaxDifference(bgra, fromNv12), 2);

    // The converted picture given back to the same pass is read as BGRA.
    std::shared_ptr<CmDxSurface> again;
    // Input and target are BGRA of one size now, so the pass must copy exactly. Treating the
    // picture as NV12 because the last input was would change it.
    pass.Execute(output, again);
    EXPECT_LE(MaxDifference(fromNv12, ReadRaw(*again)), 0);
    // Grey output of NV12 is its luma.
    helper->SetTargetFormat(DXGI_FORMAT_R8_UNORM);
    std::shared_ptr<CmDxSurface> gray;
    pass.Execute(input, gray);
    // The first 256 x 192 bytes of the NV12 data are the luma plane, and they must arrive
    // unchanged.
    EXPECT_EQ(std::vector<uint8_t>(nv12.begin(), nv12.begin() + w * h), ReadRaw(*gray));
    helper->SetTargetFormat(DXGI_FORMAT_B8G8R8A8_UNORM);
    helper->SetTargetSize(w / 4, h / 4);
    std::shared_ptr<CmDxSurface> small;
    pass.Execute(input, small);
    // Four passes ran but only two messages are expected: the BGRA and grey passes had the same
    // filter and source size as the first and left the buffer alone. The last one divides 256 by
    // 64 and 192 by 48, which gives 4 and 4.
    EXPECT_EQ("###SUPERSAMPLING Creating SuperSampler with filter w/h 1 1, source w/h 256 192, target w/h 256 192\n"
              "###SUPERSAMPLING Updating SuperSampler with filter w/h 4 4, source w/h 256 192, target w/h 64 48\n",
              capture.GetText());

    NmHardwareInformation::NmTest::ExpectError<NmError::CmError>(
        [&] { pass.Execute(nullptr, small); }, "Input surface is null, a valid input surface must be provided!",
        "NmMediaProcessing::CmDxBasicTransformation::Execute");
    // A view that cannot be made is reported, not drawn without.
    NmPlatform::CmD3D11Faults::Inject(NmPlatform::EmD3D11Call::CreateShaderResourceView, E_OUTOFMEMORY);
    EXPECT_THROW(pass.Execute(input, small), NmError::CmError);
    // Shaders that cannot be made are reported too.
    pass.ReleaseResources();
    NmPlatform::CmD3D11Faults::Inject(NmPlatform::EmD3D11Call::CreateShader, E_OUTOFMEMORY);
    EXPECT_THROW(pass.Execute(input, small), NmError::CmError);
}

TEST(DxNormalTransformers, DeinterlacingFollowsTheInterlacingAndMode)
{
    CmD3D11FaultScope faults;
    const auto device = Device();
    // Twelve rows of random pixels make it possible to tell by comparison which input row an
    // output row came from.
    const uint32_t w = 8, h = 12;
    const std::vector<uint8_t> bgra = RandomBytes(size_t{w} * h * 4, 5);
    const auto row = [&](const std::vector<uint8_t>& picture, uint32_t y)
    { return std::vector<uint8_t>(picture.begin() + y * w * 4, picture.begin() + (y + 1) * w * 4); };
    auto helper = std::make_shared<CmDxTransformationHelper>();
    CmDxDeinterlacing pass(helper);
    // Each run uses a new input on the same device but the same pass, so a shader wrongly kept
    // from the run before would show in the rows.
    const auto run = [&](uint32_t interlacing, uint32_t height)
    {
        std::shared_ptr<CmDxSurface> input = Decoded(w, height, DXGI_FORMAT_B8G8R8A8_UNORM, device, interlacing);
        WriteRaw(*input, std::vector<uint8_t>(bgra.begin(), bgra.begin() + w * height * 4));
        // Its answer can be ignored here: with a single device the pass never has anything to
        // release.
        helper->SetSurfacePool(input);
        std::shared_ptr<CmDxSurface> output;
        pass.Execute(input, output);
        EXPECT_EQ(0u, output->Interlacing());
        EXPECT_EQ(77u, output->FrameId());
        return ReadRaw(*output);
    };
    // Mode 0: separate fields top first, then (same pass) bottom first.
    std::vector<uint8_t> out = run(3, h);
    EXPECT_EQ(row(bgra, 6), row(out, 1)) << "row 1 reads (1 - 1) / 2 + (12 + 1) / 2";
    // The top field fills the upper half, rows 0 to 5, and lands on the even output rows, so
    // output row 2 is input row 1.
    EXPECT_EQ(row(bgra, 1), row(out, 2));
    out = run(4, h);
    EXPECT_EQ(row(bgra, 6), row(out, 0)) << "chosen again for the new interlacing";
    // With the bottom field first the halves trade places: even output rows come from row 6 onward
    // and odd ones from row 0 onward.
    EXPECT_EQ(row(bgra, 0), row(out, 1));
    // Mode 1 with interlacing 1: rows 2k and 2k + 1 read row 2k.
    pass.SetDeinterlacingMode(1);
    out = run(1, h);
    EXPECT_EQ(row(bgra, 4), row(out, 5));
    EXPECT_EQ(row(bgra, 4), row(out, 4));
    // A mode above 3 weaves as mode 0.
    pass.SetDeinterlacingMode(5);
    out = run(2, h);
    // Interlacing 2 stores each pair of rows the wrong way round, so weaving swaps them: row 0
    // comes from row 1 and row 1 from row 0.
    EXPECT_EQ(row(bgra, 1), row(out, 0));
    EXPECT_EQ(row(bgra, 0), row(out, 1));
    // A top field only doubles its height; mode 3 adds no filter passes to it.
    pass.SetDeinterlacingMode(0);
    // The input has 6 rows and the result must have 12, that is 8 x 12 x 4 = 384 bytes.
    const std::vector<uint8_t> stretched = run(5, h / 2);
    EXPECT_EQ(size_t{w} * h * 4, stretched.size());
    pass.SetDeinterlacingMode(3);
    // Interlacing 5 has no entry in the shader table, so mode 3 also falls back to the plain
    // shader and makes no filter or blur shader.
    EXPECT_EQ(stretched, run(5, h / 2));
    // Mode 3 on a woven input: the filter and blur passes change the picture.
    const std::vector<uint8_t> filtered = run(1, h);
    pass.SetDeinterlacingMode(0);
    // Going back to mode 0 must also drop the two extra shaders; if they stayed, this picture
    // would equal the filtered one.
    EXPECT_NE(filtered, run(1, h));
}

// Follows a helper from its unset state through a failed setup to normal use. The order of the
// steps matters, because a sampler bound by one helper is seen by the next one on the same device.
TEST(DxNormalTransformers, HelperFailuresAndSharedState)
{
    CmD3D11FaultScope faults;
    using NmHardwareInformation::NmTest::ExpectError;
    CmDxTransformationHelper fresh;
    std::shared_ptr<CmDxSurface> out;
    // The missing target size is reported before the missing device, though both are absent;
    // setting the size brings the second error to light.
    ExpectError<NmError::CmError>([&] { fresh.CreateSurface(out); },
                                  "Failed to create surface, target width and target height not set",
                                  "NmMediaProcessing::CmDxTransformationHelper::CreateSurface");
    fresh.SetTargetSize(10, 10);
    ExpectError<NmError::CmError>([&] { fresh.CreateSurface(out); }, "Dx11Device info is not set",
                                  "NmMediaProcessing::CmDxTransformationHelper::Dx11Device");

    const auto device = Device();
    const auto surface = Surface(16, 16, DXGI_FORMAT_B8G8R8A8_UNORM, device, 3);
    EXPECT_TRUE(fresh.NeedsNewSurface(surface)) << "kind 3";
    // The sampler is made when a helper first takes up a device, so this must come before any
    // helper has succeeded with it.
    NmPlatform::CmD3D11Faults::Inject(NmPlatform::EmD3D11Call::CreateSamplerState, E_OUTOFMEMORY);
    ExpectError<NmError::CmError>([&] { fresh.SetSurfacePool(surface); }, "Failed to set shader sampler",
                                  "NmMediaProcessing::CmDxTransformationHelper::InitializeForRendering");
    // A context with samplers bound makes none.
    CmDxTransformationHelper second;
    // The fault was used up by the failure above, so this helper completes its setup and leaves
    // its samplers bound in the context.
    EXPECT_TRUE(second.SetSurfacePool(surface));
    CmDxTransformationHelper third;
    NmPlatform::CmD3D11Faults::Inject(NmPlatform::EmD3D11Call::CreateSamplerState, E_OUTOFMEMORY);
    EXPECT_TRUE(third.SetSurfacePool(surface));
    // The injected fault is still waiting, which proves that the third helper never asked for a
    // sampler.
    EXPECT_EQ(1u, NmPlatform::CmD3D11Faults::Pending(NmPlatform::EmD3D11Call::CreateSamplerState));
    NmPlatform::CmD3D11Faults::Clear();
    const std::shared_ptr<CmDxSurfacePool> pool = third.SurfacePool();
    EXPECT_FALSE(third.SetSurfacePool(surface));
    // Giving the same surface again must not replace the pool.
    EXPECT_EQ(pool, third.SurfacePool());
    third.SetTargetSize(16, 16);
    third.CreateSurface(out);
    // A surface the helper made for its current target can serve as the output of the next pass.
    EXPECT_FALSE(third.NeedsNewSurface(out));
}

// Every round brings a new device, so the bundle has to release its passes and build them again,
// while the compiled shader code is shared and must not be produced a second time.
TEST(DxNormalTransformers, ADeviceChangeRebuildsThePassesAndShadersCompileOnce)
{
    CmD3D11FaultScope faults;
    const uint32_t w = 32, h = 24;
    const std::vector<uint8_t> bgra = TestSourceFrame(w, h, "bgra", "testsrc2");
    // One bundle outlives all three devices; a bundle per round would not test the change.
    CmDxNormalTransformers bundle;
    bundle.SetTargetSize({int32_t(w), int32_t(h)});
    std::vector<uint8_t> first;
    uint64_t compiled = 0;
    for (int round = 0; round < 3; ++round)
    {
        // Two device entries of one adapter are two devices.
        std::shared_ptr<CmDxSurface> surface = Decoded(w, h, DXGI_FORMAT_B8G8R8A8_UNORM, Device(), 0, Orientation(1));
        WriteRaw(*surface, bgra);
        bundle.Transform(surface);
        const std::vector<uint8_t> result = ReadRaw(*surface);
        if (round == 0)
        {
            first = result;
            // Taken after the first round, when everything this sequence needs has been compiled;
            // the count may already include shaders of earlier tests, so only its staying the same
            // is checked.
            compiled = CmDxShaderFactory::Instance().CompileCount();
        }
        EXPECT_EQ(first, result) << "round " << round;
        // The helper must have moved to the device of the surface it was last given.
        EXPECT_TRUE(surface->IsSameDevice(*bundle.Helper()->Dx11Device()));
    }
    EXPECT_EQ(compiled, CmDxShaderFactory::Instance().CompileCount());
}

TEST(DxNormalTransformers, AspectCorrectedSize)
{
    CmD3D11FaultScope faults;
    const auto device = Device();
    // 720 x 1.4222 is 1023.98 and rounds to 1024. With a first factor of 1.0 the second is
    // ignored. A second factor of 0.8 gives a height of 576 / 0.8 = 720, and 1.0 changes nothing.
    const struct
    {
        double first, second;
        int32_t width, height;
    } cases[] = {{1.2, 1.4222, 1024, 576}, {1.0, 1.4222, 720, 576}, {1.2, 0.8, 720, 720}, {1.2, 1.0, 720, 576}};
    for (const auto& c : cases)
    {
        const auto surface = Surface(720, 576, DXGI_FORMAT_B8G8R8A8_UNORM, device);
        surface->SetFirstScaleFactor(c.first);
        surface->SetSecondScaleFactor(c.second);
        EXPECT_EQ((SmDxTargetSize{c.width, c.height}), CmDxNormalTransformers::AspectCorrectedSize(surface))
            << c.second;
    }
}
} // namespace
} // namespace NmMediaProcessing
