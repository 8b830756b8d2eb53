/*
 * Runs CmDxSurfaceTransformer on real Direct3D surfaces and judges it by three things: whether the
 * surface pointer was replaced, which bytes come out, and how many shaders were created. The
 * fixture supplies the device, Picture makes the input and Grid the mask. Transform swaps the
 * pointer it is given, so tests that need the input again keep a second pointer to it or make a
 * new picture. Shader counts stand in for the pass objects, which a test cannot see from outside.
 */
#include "Toolkits/Renderer/DxSurfaceTransformer.h"

#include "MediaProcessing/Utilities/Masking/PrivacyMaskTestSupport.h"
#include "MediaProcessing/Video/DxSurface/DxSurfaceTestSupport.h"
#include "MediaProcessing/Video/Transformation/TransformationTestSupport.h"
#include "Platform/Direct3D11/D3D11Faults.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace NmToolkit
{
namespace
{
using NmMediaProcessing::CmDxSurface;
using NmMediaProcessing::CmPrivacyMaskGridDefinition;
using NmMediaProcessing::SmDxSurfaceSize;
using NmMediaProcessing::SmDxTargetSize;
using NmPlatform::CmD3D11Faults;
using NmPlatform::EmD3D11Call;
using DeviceInfo = std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo>;

constexpr uint32_t Bgra = DXGI_FORMAT_B8G8R8A8_UNORM;
constexpr uint32_t Nv12 = DXGI_FORMAT_NV12;

// A decoder surface the renderer may not draw as it is, as the NVIDIA decoder's are.
class CmUndrawableSurface : public CmDxSurface
{
public:
    using CmDxSurface::CmDxSurface;
    // Refuses direct drawing whatever the format and size, so a BGRA picture already at its target
    // size still has to go through a pass.
    bool IsUsableWithoutTransformation() const override { return false; }
};

// Gives a surface filled with the test frame of its format. With `drawable` false the format is
// passed on as given, but the surface reports itself unfit for drawing.
std::shared_ptr<CmDxSurface> Picture(uint32_t width, uint32_t height, uint32_t format, const DeviceInfo& device,
                                     bool drawable = true)
{
    std::shared_ptr<CmDxSurface> surface =
        drawable ? NmMediaProcessing::NmDxSurfaceTest::Surface(width, height, format, device, format == Nv12 ? 0 : 3)
                 : std::make_shared<CmUndrawableSurface>(width, height, format, 0, device, 3);
    NmMediaProcessing::NmTransformationTest::WriteRaw(
        *surface, NmMediaProcessing::NmDxSurfaceTest::TestSourceFrame(width, height, format == Nv12 ? "nv12" : "bgra"));
    // An arbitrary number that the first test looks for again after Transform, to show that a
    // replaced surface keeps the identity of its picture.
    surface->SetFrameId(41);
    return surface;
}

// Half the cells blurred, a quarter painted.
CmPrivacyMaskGridDefinition Grid()
{
    // The digits match the method numbers added below: of the sixteen cells two carry 1 (blur),
    // two carry 2 (solid) and twelve carry 0, for which no method is added.
    return NmMediaProcessing::NmMaskTest::MakeGrid({"1100", "2200", "0000", "0000"},
                                                   [](CmPrivacyMaskGridDefinition& grid)
                                                   {
                                                       grid.AddBlurryMethod(1, false, 4);
                                                       grid.AddSolidMethod(2, false, 0, 0, 200);
                                                   });
}

// A running total, so a single reading says nothing. Tests take it before and after a step and
// compare the two.
uint64_t ShadersMade()
{
    return CmD3D11Faults::CallCount(EmD3D11Call::CreateShader);
}

class DxSurfaceTransformerTest : public ::testing::Test
{
protected:
    // Declared before the device, so it is constructed first and destroyed last and spans the
    // device's whole life.
    NmPlatform::CmD3D11FaultScope m_faults;
    DeviceInfo m_device = NmMediaProcessing::NmDxSurfaceTest::Device();
};

TEST_F(DxSurfaceTransformerTest, LeavesFitSurfacesAndMakesTheOthersDrawable)
{
    // `same` means that the very same surface object comes back, not merely an equal picture. A
    // negative side in `target` stands for no target: {-1, 360} leaves an NV12 picture at 640 x
    // 360 and only converts it.
    const struct
    {
        const char* name;
        uint32_t width, height, format;
        SmDxTargetSize target;
        bool drawable;
        uint32_t interlacing;
        bool same;
        SmDxSurfaceSize result;
    } cases[] = {
        {"fit", 640, 360, Bgra, {640, 360}, true, 0, true, {640, 360}},
        {"odd sides within rounding", 321, 241, Bgra, {320, 240}, true, 0, true, {321, 241}},
        {"no target", 321, 241, Bgra, {-1, -1}, true, 0, true, {321, 241}},
        {"scaled", 640, 360, Bgra, {320, 180}, true, 0, false, {320, 180}},
        {"NV12 converted", 640, 360, Nv12, {640, 360}, true, 0, false, {640, 360}},
        {"NV12 without target", 640, 360, Nv12, {-1, 360}, true, 0, false, {640, 360}},
        {"interlaced", 64, 48, Bgra, {64, 48}, true, 1, false, {64, 48}},
        {"not drawable", 64, 48, Bgra, {64, 48}, false, 0, false, {64, 48}},
        {"not drawable, scaled", 64, 48, Bgra, {32, 24}, false, 0, false, {32, 24}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CmDxSurfaceTransformer transformer(0, false);
        transformer.SetTargetSize(c.target);
        const auto input = Picture(c.width, c.height, c.format, m_device, c.drawable);
        input->SetInterlacing(c.interlacing);
        // Read before Transform, while the input is certain to hold its first content.
        const std::vector<uint8_t> before = NmMediaProcessing::NmTransformationTest::ReadRaw(*input);
        auto surface = input;
        transformer.Transform(surface);
        // Compares pointers: 321 x 241 against a target of 320 x 240 must return the input itself,
        // while 640 x 360 against 320 x 180 must return another surface.
        EXPECT_EQ(c.same, surface == input);
        EXPECT_EQ(c.result, surface->Size());
        EXPECT_EQ(Bgra, surface->DXGIFormat());
        EXPECT_TRUE(surface->IsUsableWithoutTransformation());
        EXPECT_EQ(41u, surface->FrameId());
        EXPECT_EQ(0u, surface->Interlacing());
        // Matters most without a target: converting NV12 needs some output size, yet {-1, 360}
        // must still be what the transformer reports afterwards.
        EXPECT_EQ(c.target, transformer.TargetSize()) << "the caller's target stays";
        // Holds for the 64 x 48 "not drawable" case alone. Nothing is scaled or converted there,
        // so the drawable replacement must match the input byte for byte; the 32 x 24 case has
        // fewer pixels to compare.
        if (!c.drawable && c.result == SmDxSurfaceSize{c.width, c.height})
        {
            EXPECT_EQ(before, NmMediaProcessing::NmTransformationTest::ReadRaw(*surface));
        }
    }
    CmDxSurfaceTransformer transformer(0, false);
    std::shared_ptr<CmDxSurface> none;
    transformer.Transform(none);
    EXPECT_EQ(nullptr, none);
}

TEST_F(DxSurfaceTransformerTest, MasksAsTheMaskPassAlone)
{
    const auto input = Picture(1920, 1080, Bgra, m_device);
    const CmPrivacyMaskProperty property(7, Grid());

    // The reference picture: the mask pass run by hand with the same grid, its helper given the
    // pool and the target size before Execute.
    auto helper = std::make_shared<NmMediaProcessing::CmDxTransformationHelper>();
    NmMediaProcessing::CmPrivacyMaskTransformDx alone(helper, NmMediaProcessing::SmPrivacyMaskSettings(Grid()), false);
    helper->SetSurfacePool(input);
    helper->SetTargetSize(1920, 1080);
    std::shared_ptr<CmDxSurface> expected;
    alone.Execute(input, expected);

    CmDxSurfaceTransformer transformer(0, false);
    transformer.SetTargetSize({1920, 1080});
    transformer.SetPrivacyMask(&property);
    const std::vector<uint8_t> original = NmMediaProcessing::NmTransformationTest::ReadRaw(*input);
    auto surface = input;
    transformer.Transform(surface);
    // Stops here on failure, since an untouched surface would make the comparisons below
    // meaningless.
    ASSERT_NE(input, surface);
    const std::vector<uint8_t> masked = NmMediaProcessing::NmTransformationTest::ReadRaw(*surface);
    EXPECT_EQ(NmMediaProcessing::NmTransformationTest::ReadRaw(*expected), masked);
    // Without this check, two passes that both did nothing would also agree with each other.
    EXPECT_NE(original, masked);
    EXPECT_EQ(original, NmMediaProcessing::NmTransformationTest::ReadRaw(*input)) << "the decoded picture stays";

    // With the mask gone, the picture is BGRA at its target size again, so the input itself must
    // come back.
    transformer.SetPrivacyMask(nullptr);
    surface = input;
    transformer.Transform(surface);
    EXPECT_EQ(input, surface);
}

// A mask pass makes its shaders once; a new pass makes them again.
TEST_F(DxSurfaceTransformerTest, BuildsTheMaskPassOncePerIdentifier)
{
    const struct
    {
        uint64_t first, second;
        bool rebuilt;
    } cases[] = {{7, 7, false}, {7, 8, true}, {CmDxSurfaceTransformer::NoMask, CmDxSurfaceTransformer::NoMask, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.first << " then " << c.second);
        CmDxSurfaceTransformer transformer(0, false);
        transformer.SetTargetSize({64, 48});
        // Both properties hold equal grids, so only the identifier can decide whether the pass is
        // made again.
        const CmPrivacyMaskProperty first(c.first, Grid()), second(c.second, Grid());
        transformer.SetPrivacyMask(&first);
        auto surface = Picture(64, 48, Bgra, m_device);
        transformer.Transform(surface);
        // Read after the first Transform, so that the shaders of the first pass are not taken for
        // a rebuild.
        const uint64_t made = ShadersMade();
        transformer.SetPrivacyMask(&second);
        // A new picture, because `surface` now points to the masked result of the first run.
        surface = Picture(64, 48, Bgra, m_device);
        transformer.Transform(surface);
        EXPECT_EQ(c.rebuilt, ShadersMade() > made);
    }
}

TEST_F(DxSurfaceTransformerTest, ResetsThePassesForASurfaceOfAnotherDevice)
{
    const CmPrivacyMaskProperty property(7, Grid());
    CmDxSurfaceTransformer transformer(0, false);
    // NV12 at 640 x 360 with a target of 320 x 180 and a mask calls for conversion, scaling and
    // masking in one Transform.
    transformer.SetTargetSize({320, 180});
    transformer.SetPrivacyMask(&property);
    auto first = Picture(640, 360, Nv12, m_device);
    transformer.Transform(first);
    auto again = Picture(640, 360, Nv12, m_device);
    uint64_t made = ShadersMade();
    transformer.Transform(again);
    EXPECT_EQ(made, ShadersMade()) << "the same device keeps its passes";

    // A second call to Device() supplies the other device. The transformer gets no
    // ReleaseResources call here, so it has to notice the change from the surface alone.
    auto other = Picture(640, 360, Nv12, NmMediaProcessing::NmDxSurfaceTest::Device());
    made = ShadersMade();
    transformer.Transform(other);
    EXPECT_GT(ShadersMade(), made);
    // `first` already points to its transformed result, so this compares the output of the two
    // devices.
    EXPECT_EQ(NmMediaProcessing::NmTransformationTest::ReadRaw(*first),
              NmMediaProcessing::NmTransformationTest::ReadRaw(*other));
}

TEST_F(DxSurfaceTransformerTest, KeepsTheDeinterlacingModeForAnUnknownOne)
{
    // Sends the same interlaced picture through each time, so a difference in the bytes can come
    // only from the mode.
    const auto deinterlaced = [&](CmDxSurfaceTransformer& transformer)
    {
        auto surface = Picture(64, 48, Bgra, m_device);
        surface->SetInterlacing(1);
        transformer.SetTargetSize({64, 48});
        transformer.Transform(surface);
        return NmMediaProcessing::NmTransformationTest::ReadRaw(*surface);
    };
    CmDxSurfaceTransformer transformer(1, false);
    const std::vector<uint8_t> lineDoubled = deinterlaced(transformer);
    transformer.SetDeinterlacingMode(7);
    EXPECT_EQ(lineDoubled, deinterlaced(transformer));
    // Shows that the setter does take a known mode and that the two modes differ on this picture;
    // otherwise the equality above would prove nothing.
    transformer.SetDeinterlacingMode(0);
    EXPECT_NE(lineDoubled, deinterlaced(transformer));
}
} // namespace
} // namespace NmToolkit
