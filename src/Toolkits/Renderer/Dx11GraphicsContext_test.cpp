/*
 * Checks the graphics context on injected adapters, with no need for a real display. The tests
 * cover the retry loop at construction, the life of back buffers and their ids, the placing and
 * clearing of pixels, and the wait for vertical blanks. Pixel checks go through ReadBackBuffer,
 * which itself depends on the mapping calls, so a mapping failure also shows in the drawing tests.
 * Simulated clocks replace real waiting where the retry delays matter.
 */
#include "Toolkits/Renderer/Dx11GraphicsContext.h"

#include "MediaProcessing/Video/DxSurface/DxSurfaceTestSupport.h"
#include "Platform/Clock/Clock.h"
#include "Platform/Clock/SimulatedClock.h"
#include "Platform/Direct3D11/D3D11Faults.h"
#include "Platform/Direct3D11/Direct3D11TestSupport.h"
#include "Platform/Direct3D9/D3D9Faults.h"
#include "Primitives/Common/Error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

using namespace NmToolkit;
using namespace NmPlatform;

namespace
{
class Dx11GraphicsContextTest : public testing::Test
{
protected:
    // The fault scopes are members, so they are constructed before this body injects the adapter.
    Dx11GraphicsContextTest() { CmD3D11Faults::InjectAdapters({NmD3D11Test::Adapter(u"Display", 0x10DE, 7, 1)}); }

    CmD3D11FaultScope m_faults;
    CmD3D9FaultScope m_d3d9Faults;
};

// The pixel bytes of the back buffer, row after row, read through a staging copy.
std::vector<uint8_t> ReadBackBuffer(ImGraphicsContext& context, uint32_t id)
{
    const NmCommon::CmExtent<int32_t> extent = context.GetBackBufferExtent(id);
    context.MapBackBuffer(id);
    const ImGraphicsContext::SmMappedBackBuffer mapped = context.GetMappedBackBuffer(id);
    std::vector<uint8_t> bytes(size_t(extent.width) * size_t(extent.height) * 4);
    // Copies width * 4 bytes per row and steps the source by the row pitch, which may be larger;
    // one block copy would carry padding into the pixels.
    if (mapped.data != nullptr)
        for (int32_t y = 0; y < extent.height; ++y)
            std::memcpy(bytes.data() + size_t(y) * size_t(extent.width) * 4, mapped.data + size_t(y) * mapped.rowPitch,
                        size_t(extent.width) * 4);
    context.UnmapBackBuffer(id);
    // A failed mapping marks the test as failed but does not stop it: the caller gets a vector of
    // zeros of the full size.
    EXPECT_NE(nullptr, mapped.data);
    return bytes;
}
} // namespace

TEST_F(Dx11GraphicsContextTest, AMachineWithoutDisplayFailsAfterElevenAttemptsASecondApart)
{
    CmD3D11Faults::Clear(); // the default machine: one software adapter, no output
    // Sleeping only moves the simulated time forward, so the ten seconds of pauses cost no real
    // time.
    CmSimulatedClock clock(EmSimulatedSleep::AdvancesClock);
    const int64_t start = CmClock::MonotonicNanoseconds();
    try
    {
        CmDx11GraphicsContext context({10, 10});
        // Reached only when construction succeeds, as a throw skips it.
        FAIL() << "made a context without a display";
    }
    catch (const NmError::CmError& error)
    {
        EXPECT_NE(std::string::npos, error.GetMessage().find("Device output name for index: 0 not found in the list."))
            << error.GetDescription();
    }
    // Eleven attempts are separated by ten pauses of 1000 ms, which makes 10,000,000,000 ns.
    EXPECT_EQ(10'000'000'000, CmClock::MonotonicNanoseconds() - start);
}

TEST_F(Dx11GraphicsContextTest, DeviceFailuresAreRetriedElevenTimes)
{
    CmSimulatedClock clock(EmSimulatedSleep::AdvancesClock);
    // Ten failures use up the first ten attempts and the eleventh succeeds. The pending count of
    // zero proves that all ten were met.
    CmD3D11Faults::Inject(EmD3D11Call::CreateDevice, E_OUTOFMEMORY, 10);
    EXPECT_NO_THROW(CmDx11GraphicsContext({10, 10}));
    EXPECT_EQ(0u, CmD3D11Faults::Pending(EmD3D11Call::CreateDevice));
    // One failure more leaves no attempt to succeed, so the error reaches the caller.
    CmD3D11Faults::Inject(EmD3D11Call::CreateDevice, E_OUTOFMEMORY, 11);
    EXPECT_THROW(CmDx11GraphicsContext({10, 10}), NmError::CmError);
}

TEST_F(Dx11GraphicsContextTest, BackBuffersAreBlackCountedMappingsWithIdsNeverReused)
{
    CmDx11GraphicsContext context({10, 10});
    // Id 0 is not yet taken, but with no buffers the answer is null; below, with two buffers
    // present, the unknown id 99 throws.
    EXPECT_EQ(nullptr, context.GetBackBufferSurface(0)) << "no back buffer at all";
    const uint32_t first = context.CreateBackBuffer({8, 4});
    const uint32_t second = context.CreateBackBuffer({6, 6});
    EXPECT_EQ(first + 1, second);
    EXPECT_THROW(context.GetBackBufferSurface(99), std::out_of_range);
    EXPECT_THROW(context.ClearRect({0, 0, 1, 1}, 99), std::out_of_range);
    EXPECT_EQ(nullptr, context.GetD3D9Surface(99));
    EXPECT_NE(nullptr, context.GetD3D9Surface(first));
    const std::vector<uint8_t> black = ReadBackBuffer(context, first);
    // Every fourth byte is alpha and must be 255; the three colour bytes before it must be 0.
    for (size_t i = 0; i < black.size(); ++i)
        ASSERT_EQ(i % 4 == 3 ? 255 : 0, black[i]) << i;

    // Two maps need two unmaps: the pointer survives the first and is null after the second.
    context.MapBackBuffer(first);
    context.MapBackBuffer(first);
    context.UnmapBackBuffer(first);
    EXPECT_NE(nullptr, context.GetMappedBackBuffer(first).data) << "one unmap of two maps";
    context.UnmapBackBuffer(first);
    EXPECT_EQ(nullptr, context.GetMappedBackBuffer(first).data);
    EXPECT_NO_THROW(context.UnmapBackBuffer(first)) << "a surplus unmap is swallowed";

    context.MapBackBuffer(second); // still mapped when released
    context.ReleaseBackBuffers();
    EXPECT_FALSE(context.HasBackBuffer(first));
    EXPECT_FALSE(context.HasBackBuffer(second));
    // The release emptied the context but did not restart the numbering.
    EXPECT_EQ(second + 1, context.CreateBackBuffer({2, 2}));
}

TEST_F(Dx11GraphicsContextTest, SurfacesLandAtTheRectanglesCornerAndNoSurfaceClears)
{
    CmDx11GraphicsContext context({10, 10});
    const uint32_t id = context.CreateBackBuffer({16, 8});
    // Made on the back buffer's device, 4 x 2 in the same format.
    const std::shared_ptr<NmMediaProcessing::CmDxSurface> surface =
        NmMediaProcessing::NmDxSurfaceTest::Surface(4, 2, 87, context.GetBackBufferSurface(id)->DeviceInfo());
    const std::vector<uint8_t> white(4 * 2 * 4, 0xFF);
    surface->CopyFromImage(NmMediaProcessing::NmDxSurfaceTest::FromRaw(white, NmMediaProcessing::BGRA, 4, 2));

    // Neither this call nor the next may draw. White left by either would break the pixel loop
    // below, which expects only columns 2 to 5 of rows 3 and 4 to be white.
    EXPECT_EQ((SmRenderRect{3, 1, 3, 5}), context.DrawSurface(surface, {3, 1, 3, 5}, id)) << "zero wide";
    EXPECT_EQ((SmRenderRect{1, 1, 9, 9}), context.DrawSurface(surface, {1, 1, 9, 9}, 42)) << "no such buffer";
    // The whole source lands at the corner whatever the rectangle's size.
    EXPECT_EQ((SmRenderRect{2, 3, 3, 4}), context.DrawSurface(surface, {2, 3, 3, 4}, id));
    std::vector<uint8_t> pixels = ReadBackBuffer(context, id);
    // Captures the vector by reference, so it reads the new pixels after the later assignment. It
    // looks at the first byte of a pixel, enough to tell white from black.
    const auto pixel = [&](int x, int y) { return pixels[size_t(y * 16 + x) * 4]; };
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(x >= 2 && x < 6 && y >= 3 && y < 5 ? 0xFF : 0, pixel(x, y)) << x << ", " << y;

    // Without a source the rectangle is cleared to opaque black.
    context.DrawSurface(nullptr, {3, 3, 5, 4}, id);
    // The cleared rectangle {3, 3, 5, 4} covers columns 3 and 4 of row 3, as its far edges are
    // exclusive. Columns 2 and 5 must stay white.
    pixels = ReadBackBuffer(context, id);
    EXPECT_EQ(0xFF, pixel(2, 3));
    EXPECT_EQ(0, pixel(3, 3));
    EXPECT_EQ(0, pixel(4, 3));
    EXPECT_EQ(0xFF, pixel(5, 3));
    // Alpha of pixel (3, 3), byte (3 * 16 + 3) * 4 + 3 = 207, shows that the clear is opaque.
    EXPECT_EQ(255, pixels[size_t(3 * 16 + 3) * 4 + 3]);
}

TEST_F(Dx11GraphicsContextTest, VerticalBlanksAreWaitedForOnTheDisplaysDevice)
{
    CmDx11GraphicsContext context({10, 10});
    CmSimulatedClock clock(EmSimulatedSleep::AdvancesClock);
    // Taken after construction, so only the two waits below count.
    const uint64_t before = CmD3D9Faults::VBlankWaitCount();
    context.WaitForVBlank();
    context.WaitForVBlank();
    EXPECT_EQ(before + 2, CmD3D9Faults::VBlankWaitCount());
}
