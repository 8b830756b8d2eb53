/*
 * Compares the Direct3D 11 privacy mask with the CPU transform on the same random frames, and
 * counts or fails Direct3D calls to see which objects are made and when. The fixture holds one
 * device, one helper and one output surface; a test builds a grid, makes a transform on that
 * helper and passes frames through Run, which returns the output's bytes for ExpectCpuResult to
 * judge. Call counts and injected faults are static state of CmD3D11Faults, so the tests that
 * count either clear them first or compare differences.
 */
#include "MediaProcessing/Utilities/Masking/PrivacyMaskTransformDx.h"

#include "MediaProcessing/Utilities/Masking/PrivacyMaskTestSupport.h"
#include "MediaProcessing/Utilities/Masking/PrivacyMaskTransform.h"
#include "MediaProcessing/Video/DxSurface/DxSurfaceTestSupport.h"
#include "MediaProcessing/Video/Transformation/TransformationTestSupport.h"
#include "Platform/Direct3D11/D3D11Faults.h"
#include "Primitives/Common/Error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace NmMediaProcessing;
using NmPlatform::CmD3D11Faults;
using NmPlatform::CmD3D11FaultScope;
using NmPlatform::EmD3D11Call;
using Grid = CmPrivacyMaskGridDefinition;
using NmMediaProcessing::NmMaskTest::MakeGrid;

namespace
{
// 64 x 48 divides evenly by the grids used here: 8 columns by 6 rows give cells of 8 x 8 pixels,
// and 2 by 2 gives 32 x 24. Cell borders then fall between pixels, which the byte-for-byte
// comparison depends on.
constexpr uint32_t Width = 64;
constexpr uint32_t Height = 48; // the grids' cells cover whole pixels

// Random BGRA pixels, opaque (the blur sums alpha with an opaque start).
std::vector<uint8_t> Frame(uint32_t width, uint32_t height, uint32_t seed)
{
    std::vector<uint8_t> bytes = NmTransformationTest::RandomBytes(size_t{width} * height * 4, seed);
    for (size_t i = 3; i < bytes.size(); i += 4)
        bytes[i] = 255;
    return bytes;
}

class PrivacyMaskTransformDxTest : public ::testing::Test
{
protected:
    PrivacyMaskTransformDxTest()
        : m_device(NmDxSurfaceTest::Device())
    {
    }

    std::shared_ptr<CmDxSurface> Input(const std::vector<uint8_t>& bytes, uint32_t width = Width,
                                       uint32_t height = Height)
    {
        auto surface = NmDxSurfaceTest::Surface(width, height, DXGI_FORMAT_B8G8R8A8_UNORM, m_device);
        NmTransformationTest::WriteRaw(*surface, bytes);
        return surface;
    }

    std::unique_ptr<CmPrivacyMaskTransformDx> Transform(const Grid& grid, bool lifted = false)
    {
        return std::make_unique<CmPrivacyMaskTransformDx>(m_helper, SmPrivacyMaskSettings(grid), lifted);
    }

    std::vector<uint8_t> Run(CmPrivacyMaskTransformDx& transform, const std::shared_ptr<CmDxSurface>& input,
                             uint32_t width = Width, uint32_t height = Height)
    {
        // The pool and the target size must be set before Execute, because the output takes its
        // size and format from the helper. m_output stays between calls, so a second frame of the
        // same size can reuse it.
        m_helper->SetSurfacePool(input);
        m_helper->SetTargetSize(width, height);
        transform.Execute(input, m_output);
        return NmTransformationTest::ReadRaw(*m_output);
    }

    // The Direct3D result against the CPU transform of the same frame, cell by cell: solid cells
    // and unmasked ones byte for byte, blurred ones within 2 (the horizontal pass stores 8 bits).
    void ExpectCpuResult(const Grid& grid, const std::vector<uint8_t>& result, const std::vector<uint8_t>& frame,
                         bool lifted = false)
    {
        // The CPU transform masks its image in place, so it gets one built from the frame's bytes.
        // Width and Height are fixed here, so results of another size cannot be judged by this
        // method.
        CmImage picture = NmDxSurfaceTest::FromRaw(frame, BGRA, Width, Height);
        CmPrivacyMaskTransform(SmPrivacyMaskSettings(grid), lifted).Execute(picture);
        const auto& plane = picture.Allocator().GetPlane(0);
        // The sizes are compared first because the loop indexes result without a bounds check. A
        // failed ASSERT returns from this method alone; the calling test goes on.
        ASSERT_EQ(frame.size(), result.size());
        const auto [columns, rows] = grid.GetSize();
        for (uint32_t y = 0; y < Height; ++y)
            for (uint32_t x = 0; x < Width; ++x)
            {
                // Integer division maps a pixel to its cell: with 8 columns, x = 15 gives 15 * 8 /
                // 64 = 1 and x = 16 gives 2. With 6 rows the last line, y = 47, falls in row 47 *
                // 6 / 48 = 5.
                const uint8_t selector = grid.GetCell(y * rows / Height, x * columns / Width);
                const auto method = selector != 0 ? grid.GetMethod(selector) : nullptr;
                // A removable blur that is lifted counts as unmasked and must match exactly. A
                // blur of level 0 still counts as blurred, so its cells get the tolerance of 2
                // although they keep the input.
                const bool blurred =
                    method && method->GetKind() == Grid::method_blurry && !(lifted && method->IsRemovable());
                for (uint32_t b = 0; b < 4; ++b)
                {
                    const int cpu = plane.GetPixelAddress(x, y)[b];
                    const int dx = result[(size_t{y} * Width + x) * 4 + b];
                    if (blurred)
                        ASSERT_LE(std::abs(cpu - dx), 2) << x << "," << y << " byte " << b;
                    else
                        ASSERT_EQ(cpu, dx) << x << "," << y << " byte " << b;
                }
            }
    }

    CmD3D11FaultScope m_faults;
    std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> m_device;
    std::shared_ptr<CmDxTransformationHelper> m_helper = std::make_shared<CmDxTransformationHelper>();
    std::shared_ptr<CmDxSurface> m_output;
};
} // namespace

// Three solid colours (black among them) and three blur levels: 50 and 25 make the groups (k = 7
// and 3 on 48 lines, as on the CPU), 30 joins the nearer group 25 (the CPU's k for 30 is 3 too),
// and level 0 leaves its cells as they are. No masked cell shows the input.
TEST_F(PrivacyMaskTransformDxTest, MasksAsTheCpuTransformDoes)
{
    // Each string is a row of cells and each digit the selector of one cell, 0 for none. Blurred
    // cells touch solid and unmasked ones, so a pass that wrote outside its own cells would show
    // as a mismatch.
    const Grid grid = MakeGrid({"12300000", "04560700", "00000000", "45600123", "00000000", "65432100"},
                               [](Grid& g)
                               {
                                   g.AddSolidMethod(1, false, 255, 0, 0);
                                   g.AddSolidMethod(2, false, 0, 0, 0);
                                   g.AddSolidMethod(3, false, 10, 200, 30);
                                   g.AddBlurryMethod(4, false, 50);
                                   g.AddBlurryMethod(5, false, 25);
                                   g.AddBlurryMethod(6, false, 30);
                                   g.AddBlurryMethod(7, false, 0);
                               });
    const std::vector<uint8_t> frame = Frame(Width, Height, 3);
    const auto transform = Transform(grid);
    ExpectCpuResult(grid, Run(*transform, Input(frame)), frame);
    EXPECT_TRUE(transform->HasMasks());
}

// Blur groups by level, seen in the stencil buffers made (one per group and one for the unmasked
// pixels) and in the result.
TEST_F(PrivacyMaskTransformDxTest, BlurLevelsFormAtMostTwoGroups)
{
    // The grid has no solid method, so the expected count is the groups plus one. Levels 20 and 60
    // give 2 + 1 = 3; 40 twice shares a group, 1 + 1 = 2; level 0 forms no group, so 0 with 40
    // gives 2, and 0 with 0 leaves the unmasked stencil alone.
    const struct
    {
        uint32_t first, second;
        uint64_t stencils;
    } cases[] = {{20, 60, 3}, {40, 40, 2}, {0, 40, 2}, {0, 0, 1}};
    const std::vector<uint8_t> frame = Frame(Width, Height, 5);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.first << " and " << c.second);
        const Grid grid = MakeGrid({"10000002", "00000000", "00000000", "00000000", "00000000", "20000001"},
                                   [&](Grid& g)
                                   {
                                       g.AddBlurryMethod(1, false, c.first);
                                       g.AddBlurryMethod(2, false, c.second);
                                   });
        CmD3D11Faults::Clear();
        const auto transform = Transform(grid);
        ExpectCpuResult(grid, Run(*transform, Input(frame)), frame);
        EXPECT_EQ(c.stencils, CmD3D11Faults::CallCount(EmD3D11Call::CreateDepthStencilView));
    }
}

TEST(PrivacyMaskTransformDx, KernelSizesAreAQuarterOfTheShorterSideMadeOdd)
{
    // A quarter of 1080 is 270. Level 0.5 gives 135, which is odd already; 0.2 gives 54, which
    // becomes 55.
    EXPECT_FLOAT_EQ(135.0f, CmPrivacyMaskTransformDx::KernelSize(1920, 1080, 0.5f));
    EXPECT_FLOAT_EQ(55.0f, CmPrivacyMaskTransformDx::KernelSize(1920, 1080, 0.2f));
    // With the sides swapped the shorter one is still 1080: 270 * 0.33 = 89.1, whose whole part 89
    // is odd, so the value stays, fraction included. The tolerance is there because a float cannot
    // hold 0.33 exactly.
    EXPECT_NEAR(89.1f, CmPrivacyMaskTransformDx::KernelSize(1080, 1920, 0.33f), 1e-3);
    EXPECT_FLOAT_EQ(1.0f, CmPrivacyMaskTransformDx::KernelSize(1920, 1080, 0.0f));
}

// Turned or flipped inputs are refused before any Direct3D object is made; two quarter turns
// with both flags are the default orientation.
TEST_F(PrivacyMaskTransformDxTest, OnlyInputsInTheDefaultOrientationAreMasked)
{
    const Grid grid = MakeGrid({"1"}, [](Grid& g) { g.AddSolidMethod(1, false, 0, 0, 0); });
    const struct
    {
        // Quarter turns, then the two flip flags. A half turn equals flipping both axes, so {2,
        // true, true} cancels out, while {3, true, true} still leaves one quarter turn.
        SmImageOrientation orientation;
        bool refused;
    } cases[] = {{{1, false, false}, true},
                 {{0, true, false}, true},
                 {{0, false, true}, true},
                 {{3, true, true}, true},
                 {{2, true, true}, false}};
    for (const auto& c : cases)
    {
        CmD3D11Faults::Clear();
        const auto transform = Transform(grid);
        const auto input = Input(Frame(Width, Height, 1));
        input->SetOrientation(c.orientation);
        m_helper->SetSurfacePool(input);
        m_helper->SetTargetSize(Width, Height);
        if (!c.refused)
        {
            transform->Execute(input, m_output);
            continue;
        }
        try
        {
            transform->Execute(input, m_output);
            ADD_FAILURE() << "not refused";
        }
        catch (const NmError::CmError& e)
        {
            EXPECT_EQ("Can not apply privacy masking on an image that has a different orientation.", e.GetMessage());
        }
        EXPECT_EQ(0u, CmD3D11Faults::CallCount(EmD3D11Call::CreateShader));
    }
}

// A second frame of the same size makes nothing; a new size makes its own stencils; lifting the
// removable masks unmasks their cells from the next frame on, and lowering them masks again; a
// reset makes everything again.
TEST_F(PrivacyMaskTransformDxTest, ResourcesLastAsLongAsTheirSizeAndFlag)
{
    const Grid grid = MakeGrid({"12", "00"},
                               [](Grid& g)
                               {
                                   g.AddSolidMethod(1, true, 0, 0, 255);
                                   g.AddBlurryMethod(2, false, 100);
                               });
    const std::vector<uint8_t> frame = Frame(Width, Height, 7);
    const auto transform = Transform(grid);
    Run(*transform, Input(frame));
    const auto counts = []
    {
        return std::vector<uint64_t>{CmD3D11Faults::CallCount(EmD3D11Call::CreateShader),
                                     CmD3D11Faults::CallCount(EmD3D11Call::CreateTexture2D),
                                     CmD3D11Faults::CallCount(EmD3D11Call::CreateDepthStencilView),
                                     CmD3D11Faults::CallCount(EmD3D11Call::CreateBuffer)};
    };
    const std::vector<uint64_t> first = counts();
    // Making an input calls Direct3D too, so the figures to compare are taken after it, and the
    // second frame uses this same surface.
    const auto input = Input(frame);
    const std::vector<uint64_t> afterInput = counts();
    ExpectCpuResult(grid, Run(*transform, input), frame);
    EXPECT_EQ(afterInput, counts()) << "the second frame";
    Run(*transform, Input(Frame(32, 24, 7), 32, 24), 32, 24);
    EXPECT_EQ(first[0], counts()[0]) << "shaders";
    // The three are one for the single blur group, one for the solid colour and one for the
    // unmasked pixels.
    EXPECT_EQ(afterInput[2] + 3, counts()[2]) << "stencils of the new size";

    // Method 1 is removable, so its cell must now equal the input byte for byte; method 2 is not
    // and stays blurred. The target is also back at 64 x 48, so this run covers a change of size
    // as well as of the flag.
    transform->SetRemovableMasksLifted(true);
    ExpectCpuResult(grid, Run(*transform, input), frame, true);
    transform->SetRemovableMasksLifted(false);
    ExpectCpuResult(grid, Run(*transform, input), frame);

    // A reset makes the shaders again.
    const uint64_t shaders = counts()[0];
    transform->Reset();
    ExpectCpuResult(grid, Run(*transform, input), frame);
    // Thirteen is the one vertex shader plus the twelve pixel shaders.
    EXPECT_EQ(shaders + 13, counts()[0]);
}

// Each creation that fails gives its text, and the next frame makes what is missing and masks.
TEST_F(PrivacyMaskTransformDxTest, FailedCreationsAreReportedAndMadeAgain)
{
    const Grid grid = MakeGrid({"12", "00"},
                               [](Grid& g)
                               {
                                   g.AddSolidMethod(1, false, 0, 0, 255);
                                   g.AddBlurryMethod(2, false, 100);
                               });
    const std::string failed = "DirectX11 command failed. COM error = ";
    const struct
    {
        EmD3D11Call call;
        // How many calls of this kind succeed before the one that fails: with CreateShader, 5 lets
        // five shaders be made and fails the sixth, so the next run starts from a partly built
        // set.
        uint32_t skip;
        // Null means that the error comes straight from throw_if_fail. Otherwise the transform
        // wraps it in this message and keeps the first error as the inner one.
        const char* message;
        // The method's name alone; the check puts the qualified class name before it and " ("
        // after it, so a longer name with the same start does not match.
        const char* location;
    } cases[] = {
        {EmD3D11Call::CreateShader, 5, "Failed to create shader", "InitializeShaders"},
        {EmD3D11Call::CreateBuffer, 0, "Failed to set shader constant buffer", "InitializeShaderParameters"},
        {EmD3D11Call::CreateTexture2D, 0, nullptr, nullptr}, // the mask texture
        {EmD3D11Call::CreateDepthStencilState, 2, nullptr, nullptr},
        {EmD3D11Call::CreateTexture2D, 2, "Failed to create DxSurface", "CreateTextures"},
        {EmD3D11Call::CreateDepthStencilView, 1, "Failed to create DxSurface", "CreateTextures"},
        {EmD3D11Call::CreateRenderTargetView, 1, "Failed to create views", "Execute"},
    };
    const std::vector<uint8_t> frame = Frame(Width, Height, 9);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.call) << " after " << c.skip);
        const auto transform = Transform(grid);
        const auto input = Input(frame);
        // With no output left from the case before, Execute has to make one, so the skip counts
        // mean the same in each case.
        m_output.reset();
        // Injected after the input is made, so that the input's own calls do not use up the skips.
        CmD3D11Faults::Inject(c.call, E_OUTOFMEMORY, 1, c.skip);
        try
        {
            Run(*transform, input);
            ADD_FAILURE() << "no error";
        }
        catch (const NmError::CmError& e)
        {
            if (c.message == nullptr)
            {
                // rfind from position 0 can match only at the start, so a result of 0 means
                // "begins with"; the COM error that follows is not compared.
                EXPECT_EQ(0u, e.GetMessage().rfind(failed, 0)) << e.GetMessage();
                EXPECT_EQ(0u, e.GetLocation().rfind("NmMediaProcessing::throw_if_fail (", 0)) << e.GetLocation();
            }
            else
            {
                EXPECT_EQ(c.message, e.GetMessage());
                const std::string location = std::string("NmMediaProcessing::CmPrivacyMaskTransformDx::") + c.location;
                EXPECT_EQ(0u, e.GetLocation().rfind(location + " (", 0)) << e.GetLocation();
                ASSERT_NE(nullptr, e.GetInnerError());
                EXPECT_EQ(0u, e.GetInnerError()->GetMessage().rfind(failed, 0));
            }
        }
        // Nothing pending shows that the injected fault was really reached, and that it cannot hit
        // the run below, which must succeed with the same transform.
        EXPECT_EQ(0u, CmD3D11Faults::Pending(c.call));
        ExpectCpuResult(grid, Run(*transform, input), frame);
    }
}

// An input smaller than the target is scaled into the unmasked pixels by the linear sampler:
// each is the bilinear mean of the four input texels around its centre, edges clamped.
TEST_F(PrivacyMaskTransformDxTest, ASmallerInputIsScaledIntoTheUnmaskedPixels)
{
    const Grid grid = MakeGrid({"10", "00"}, [](Grid& g) { g.AddSolidMethod(1, false, 0, 0, 0); });
    const uint32_t inWidth = Width / 2, inHeight = Height / 2;
    const std::vector<uint8_t> frame = Frame(inWidth, inHeight, 13);
    const auto transform = Transform(grid);
    const std::vector<uint8_t> result = Run(*transform, Input(frame, inWidth, inHeight));
    const auto texel = [&](int x, int y, uint32_t b)
    {
        x = std::clamp(x, 0, int(inWidth) - 1);
        y = std::clamp(y, 0, int(inHeight) - 1);
        return double(frame[(size_t(y) * inWidth + size_t(x)) * 4 + b]);
    };
    for (uint32_t y = 0; y < Height; ++y)
        for (uint32_t x = 0; x < Width; ++x)
        {
            const bool masked = x < Width / 2 && y < Height / 2;
            // Pixel centres lie at half positions, hence the 0.5 added and taken off again. At
            // half scale x = 0 gives 0.5 / 2 - 0.5 = -0.25, and x = 1 gives 0.25.
            const double sx = (x + 0.5) * inWidth / Width - 0.5, sy = (y + 0.5) * inHeight / Height - 0.5;
            // floor matters at the left and top edges: -0.25 must give x0 = -1 and fx = 0.75,
            // where a plain cast would give 0 and a negative weight.
            const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
            const double fx = sx - x0, fy = sy - y0;
            // The expected 0 describes the colour of the black cell; alpha, byte 3, is not
            // compared.
            for (uint32_t b = 0; b < 3; ++b)
            {
                const double expected =
                    masked ? 0.0
                           : (texel(x0, y0, b) * (1 - fx) + texel(x0 + 1, y0, b) * fx) * (1 - fy) +
                                 (texel(x0, y0 + 1, b) * (1 - fx) + texel(x0 + 1, y0 + 1, b) * fx) * fy;
                ASSERT_NEAR(expected, result[(size_t{y} * Width + x) * 4 + b], 1.0) << x << "," << y << " byte " << b;
            }
        }
}
