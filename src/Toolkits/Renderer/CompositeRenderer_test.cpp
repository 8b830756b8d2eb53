/*
 * Runs CmCompositeRenderer with scripted sources and checks the pixels it draws, its pauses after
 * errors, its answer to session changes, its diagnostics and its handling of refused source
 * changes. A frame reaches a test through CmFrameCatcher, which the renderer calls as its
 * rendering handler and which hands one frame over through a promise. Tests that depend on time
 * create a CmSimulatedClock before the renderer, and either sleeping moves that clock on or the
 * test does. Where the test does, a renderer thread sleeps until the clock is advanced, so
 * stopping goes through CmStopOnExit, which keeps the clock moving meanwhile.
 */
#include "Toolkits/Renderer/CompositeRenderer.h"

#include "MediaProcessing/Video/DxSurface/DxSurfaceTestSupport.h"
#include "MediaProcessing/Video/HardwareInformation/DX9Information.h"
#include "Platform/Clock/Clock.h"
#include "Platform/Clock/SimulatedClock.h"
#include "Platform/Direct3D11/D3D11Faults.h"
#include "Platform/Direct3D11/Direct3D11TestSupport.h"
#include "Platform/Direct3D9/D3D9Faults.h"
#include "Platform/Window/WindowFaults.h"
#include "Toolkits/Renderer/Dx11GraphicsContext.h"
#include "Toolkits/Renderer/RendererTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

using namespace NmToolkit;
using namespace NmPlatform;
using NmMediaProcessing::CmDxSurface;
using NmToolkit::NmRendererTest::CmRecordingGraphicsContext;
using NmToolkit::NmRendererTest::CmScriptedSourceRenderer;
using NmToolkit::NmRendererTest::ReadTexture;

namespace
{
namespace Surfaces = NmMediaProcessing::NmDxSurfaceTest;

// Keeps the first frame that holds every expected source, with a copy of each back buffer.
class CmFrameCatcher : public ImRenderingHandler
{
public:
    struct SmFrame
    {
        rendering_information_t information;
        std::map<ID3D11Texture2D*, std::vector<uint8_t>> backBuffers;
    };

    // The promise is held by reference, so it has to outlive the last call this handler can get.
    // The size is a lower bound: a frame with more sources than asked for is caught too.
    CmFrameCatcher(size_t sources, std::promise<SmFrame>& frame)
        : m_sources(sources)
        , m_frame(frame)
    {
    }

    void HandleRendering(const rendering_information_t& information) override
    {
        // A promise takes a value once and throws on a second one, so every frame after the caught
        // one is ignored.
        if (m_done || information.size() < m_sources)
            return;
        SmFrame frame{information, {}};
        for (const auto& [id, entry] : information)
        {
            // An entry of another kind, or one without a back buffer, stays in the information but
            // adds no pixels.
            const auto* drawn = dynamic_cast<const ImRendererToolkit::ImD3D9SurfaceRenderingInformation*>(entry.get());
            // Several sources can be drawn into one back buffer. It is read back once, on the
            // first source that names it, and here inside the callback, before a later frame can
            // draw over it.
            if (drawn != nullptr && drawn->GetBackBufferTexture() != nullptr &&
                !frame.backBuffers.contains(drawn->GetBackBufferTexture()))
                frame.backBuffers[drawn->GetBackBufferTexture()] = ReadTexture(drawn->GetBackBufferTexture());
        }
        m_done = true;
        m_frame.set_value(std::move(frame));
    }

private:
    const size_t m_sources;
    std::promise<SmFrame>& m_frame;
    bool m_done = false;
};

// Counts the publications that carry logger values, told by one of the logger's fixed keys. The
// counter is atomic because the renderer's thread raises it while the test reads it.
class CountingDiagnostics : public ImDiagnosticsHandler
{
public:
    explicit CountingDiagnostics(std::atomic<int>& calls)
        : m_calls(calls)
    {
    }
    void HandleDiagnostics(int32_t, const std::map<std::string, std::string>& values) override
    {
        if (values.contains("Lost frames"))
            ++m_calls;
    }

private:
    std::atomic<int>& m_calls;
};

class CompositeRendererTest : public testing::Test
{
protected:
    // The member fault scopes exist before this body runs, so the injected adapter is in place
    // before a test creates a device or a renderer.
    CompositeRendererTest() { CmD3D11Faults::InjectAdapters({NmD3D11Test::Adapter(u"Display", 0x10DE, 7, 1)}); }

    // A surface of ffmpeg's test pattern on the display's adapter.
    std::shared_ptr<CmDxSurface> Picture(uint32_t width, uint32_t height)
    {
        // The device is made for the first picture and shared by the later ones, so tests that
        // draw no real pictures never create it.
        if (!m_device)
            m_device = Surfaces::Device(0);
        const std::vector<uint8_t> raw = Surfaces::TestSourceFrame(width, height, "bgra", "testsrc2");
        std::shared_ptr<CmDxSurface> surface = Surfaces::Surface(width, height, 87, m_device);
        surface->CopyFromImage(Surfaces::FromRaw(raw, NmMediaProcessing::BGRA, width, height));
        // The source bytes are kept under the surface's address, which lets a test find them again
        // from the surface a source returns. The map does not keep the surface alive.
        m_pictures[surface.get()] = raw;
        return surface;
    }

    // Makes a context that records instead of drawing and counts how many were asked for. With
    // `fails` set, its drawing reports errors from the start.
    static std::shared_ptr<ImGraphicsContext> Recording(std::atomic<int>& made, bool fails)
    {
        ++made;
        auto context = std::make_shared<CmRecordingGraphicsContext>();
        context->drawFails = fails;
        return context;
    }

    // Members are destroyed in reverse order, so the device goes before the two fault scopes it
    // was made under.
    CmD3D11FaultScope m_faults;
    CmD3D9FaultScope m_d3d9Faults;
    std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> m_device;
    std::map<CmDxSurface*, std::vector<uint8_t>> m_pictures;
};

// Renderer threads may sleep on the simulated clock: it moves on until they have stopped.
void StopWhileAdvancing(const std::vector<CmCompositeRenderer*>& renderers, CmSimulatedClock& clock)
{
    // Stop runs on a thread of its own because this one has to stay free to move the clock: a
    // renderer asleep on it could not end otherwise.
    std::future<void> stopped = std::async(std::launch::async,
                                           [&]
                                           {
                                               for (CmCompositeRenderer* renderer : renderers)
                                                   renderer->Stop();
                                           });
    // The wait is one real millisecond and the step 100 simulated ones, so a sleep of 30 s ends
    // after about 300 rounds.
    while (stopped.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        clock.AdvanceMilliseconds(100);
}

// Stops the renderers on every way out of a test, so a failed check cannot leave their threads
// asleep on the clock while the renderers are destroyed.
class CmStopOnExit
{
public:
    // Declare it after the renderers and the clock: locals are destroyed in reverse order, so the
    // stop then runs while both still exist.
    CmStopOnExit(std::vector<CmCompositeRenderer*> renderers, CmSimulatedClock& clock)
        : m_renderers(std::move(renderers))
        , m_clock(clock)
    {
    }
    ~CmStopOnExit() { StopWhileAdvancing(m_renderers, m_clock); }
    CmStopOnExit(const CmStopOnExit&) = delete;
    CmStopOnExit& operator=(const CmStopOnExit&) = delete;

private:
    const std::vector<CmCompositeRenderer*> m_renderers;
    CmSimulatedClock& m_clock;
};

// Emptying the queue here lets the windows handle the change before the function returns.
// PeekMessage sees the calling thread's messages only, so call this on the thread that owns those
// windows.
void DispatchSessionChange(WPARAM event)
{
    CmWindowFaults::InjectSessionChange(event);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&message);
}

// Polls in real time, for a minute or somewhat more, so it also works while the simulated clock
// stands still. The last evaluation counts a condition that came true during the final sleep.
template <class Condition> bool WaitUntil(Condition condition)
{
    for (int i = 0; i < 60'000 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return condition();
}
} // namespace

TEST_F(CompositeRendererTest, EveryDrawnRectangleHoldsItsPictureAndTheRestIsBlack)
{
    // The sizes differ in both directions, so a swapped rectangle or a picture in the wrong place
    // shows up in the size or pixel checks.
    const std::vector<std::pair<uint32_t, uint32_t>> sizes = {{64, 48}, {80, 60}, {32, 32}, {48, 80}};
    std::map<int32_t, std::shared_ptr<CmScriptedSourceRenderer>> sources;
    ImCompositeRenderer::source_renderers_t added;
    for (size_t i = 0; i < sizes.size(); ++i)
    {
        auto source = std::make_shared<CmScriptedSourceRenderer>();
        source->SetImage(Picture(sizes[i].first, sizes[i].second));
        // Ids are the index plus one, which the checks below turn back into an index: id 3 is
        // sizes[2], 32 by 32.
        const int32_t id = static_cast<int32_t>(i + 1);
        sources[id] = source;
        added[id] = {source, {int32_t(sizes[i].first), int32_t(sizes[i].second)}};
    }
    // A picture no back buffer can hold is left out; the others go on.
    auto huge = std::make_shared<CmScriptedSourceRenderer>();
    huge->SetImage(std::make_shared<CmDxSurface>(9000, 2, 87, 0, Surfaces::Device(0), 3));
    added[9] = {huge, {9000, 2}};

    std::promise<CmFrameCatcher::SmFrame> caught;
    CmCompositeRenderer renderer;
    // The catcher waits for the four pictures that fit. Waiting for five would never end, as the
    // oversize one gets no place.
    renderer.SetRenderingHandler(new CmFrameCatcher(sizes.size(), caught));
    renderer.AddSourceRenderers(added);
    renderer.Run(0);
    // Taking the future after Run is fine: the promise keeps a value that was set earlier.
    std::future<CmFrameCatcher::SmFrame> future = caught.get_future();
    ASSERT_EQ(std::future_status::ready, future.wait_for(std::chrono::seconds(20)));
    const CmFrameCatcher::SmFrame frame = future.get();
    renderer.Stop();

    EXPECT_FALSE(frame.information.contains(9)) << "the oversize picture has no place";
    std::map<ID3D11Texture2D*, std::vector<bool>> covered;
    for (const auto& [id, entry] : frame.information)
    {
        SCOPED_TRACE(id);
        const auto* drawn = dynamic_cast<const ImRendererToolkit::ImD3D9SurfaceRenderingInformation*>(entry.get());
        ASSERT_NE(nullptr, drawn);
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        drawn->GetDrawnRect(left, top, right, bottom);
        const auto [width, height] = sizes[size_t(id - 1)];
        // Right and bottom lie just outside the rectangle, so the differences are the exact size:
        // pictures are drawn unscaled.
        EXPECT_EQ(int32_t(width), right - left);
        EXPECT_EQ(int32_t(height), bottom - top);
        EXPECT_EQ("H.264", drawn->GetCodecName());
        EXPECT_NE(nullptr, drawn->GetD3D9Surface());
        ID3D11Texture2D* texture = drawn->GetBackBufferTexture();
        D3D11_TEXTURE2D_DESC description{};
        texture->GetDesc(&description);
        const std::vector<uint8_t>& buffer = frame.backBuffers.at(texture);
        std::vector<bool>& mask = covered[texture];
        // Pictures in the same back buffer share one mask. Resizing it to the same size again
        // keeps the marks of those checked before.
        mask.resize(size_t{description.Width} * description.Height, false);
        const std::vector<uint8_t>& picture = m_pictures.at(sources.at(id)->Surface().get());
        for (uint32_t y = 0; y < height; ++y)
        {
            const size_t row = (size_t(top) + y) * description.Width + size_t(left);
            // Rows are compared one at a time because the back buffer is wider than a picture may
            // be, while the picture's own rows follow each other without a gap.
            ASSERT_EQ(0,
                      std::memcmp(buffer.data() + row * 4, picture.data() + size_t{y} * width * 4, size_t{width} * 4))
                << "row " << y;
            for (uint32_t x = 0; x < width; ++x)
                mask[row + x] = true;
        }
    }
    for (const auto& [texture, mask] : covered)
    {
        const std::vector<uint8_t>& buffer = frame.backBuffers.at(texture);
        for (size_t i = 0; i < mask.size(); ++i)
        {
            if (mask[i])
                continue;
            // The four bytes are joined lowest first, so 0xFF000000 means three colour bytes of
            // zero and a full alpha byte: opaque black.
            const uint32_t value = uint32_t(buffer[i * 4]) | uint32_t(buffer[i * 4 + 1]) << 8 |
                                   uint32_t(buffer[i * 4 + 2]) << 16 | uint32_t(buffer[i * 4 + 3]) << 24;
            ASSERT_EQ(0xFF000000u, value) << "pixel " << i << " outside every picture";
        }
    }
}

TEST_F(CompositeRendererTest, DrawingErrorsBackOffUpToThirtySecondsThenEndTheThread)
{
    // In this mode a sleep moves the clock on by itself, so more than eight simulated minutes pass
    // without real waiting.
    CmSimulatedClock clock(EmSimulatedSleep::AdvancesClock);
    std::atomic<int> made{0};
    // Each new context fails as well, so a reset never helps and the errors follow one another
    // without a good frame between.
    CmCompositeRenderer renderer([&made](const NmCommon::CmExtent<int32_t>&) { return Recording(made, true); });
    auto source = std::make_shared<CmScriptedSourceRenderer>();
    source->SetImage(std::make_shared<CmDxSurface>(4, 4));
    renderer.AddSourceRenderers({{1, {source, {4, 4}}}});
    std::promise<CmFrameCatcher::SmFrame> never;
    renderer.SetRenderingHandler(new CmFrameCatcher(1, never));
    const int64_t start = CmClock::MonotonicNanoseconds();
    renderer.Run(0);
    ASSERT_TRUE(WaitUntil([&] { return !renderer.IsRunning(false); })) << "the 31st error ends the thread";
    renderer.Stop();
    // The first error leads to the first reset and the 30th to the last. The 31st ends the thread
    // without another, which leaves 1 + 30 contexts.
    EXPECT_EQ(31, made.load()) << "the first context and one per reset";
    EXPECT_EQ(30, source->graphicsResets.load());
    // Pauses of 1 s, 2 s ... 30 s, each followed by the reset's own second.
    EXPECT_GE(CmClock::MonotonicNanoseconds() - start, (465 + 30) * int64_t{1'000'000'000});
}

TEST_F(CompositeRendererTest, ARemoteConnectionMakesTheGraphicsAnewAndResetsTheSources)
{
    CmSimulatedClock clock(EmSimulatedSleep::AdvancesClock);
    std::atomic<int> made{0};
    // Real contexts are made here, not recording ones, because making one is what ends the
    // recreation request checked at the end.
    CmCompositeRenderer renderer(
        [&made](const NmCommon::CmExtent<int32_t>& extent) -> std::shared_ptr<ImGraphicsContext>
        {
            ++made;
            return std::make_shared<CmDx11GraphicsContext>(extent);
        });
    auto source = std::make_shared<CmScriptedSourceRenderer>();
    renderer.AddSourceRenderers({{1, {source, {4, 4}}}});
    renderer.Run(0);
    // The register's windows belong to the thread that made the first context: this one.
    DispatchSessionChange(WTS_REMOTE_CONNECT);
    ASSERT_TRUE(WaitUntil([&] { return source->graphicsResets.load() >= 1; }));
    renderer.Stop();
    // Checked after Stop, when no further frame can run. A request that stayed open would have
    // made more contexts and reset the source again.
    EXPECT_EQ(2, made.load()) << "one new context; making it ends the request";
    EXPECT_EQ(1, source->graphicsResets.load());
    EXPECT_FALSE(NmHardwareInformation::CmDX9Information::Instance()->IsDeviceRecreationRequired());
}

TEST_F(CompositeRendererTest, TwoRenderersEachPublishDiagnosticsOnceASecond)
{
    // Here sleeping does not move the clock. The renderers stand still until the test advances it,
    // which makes the counts exact.
    CmSimulatedClock clock;
    std::atomic<int> made{0};
    std::atomic<int> calls[2] = {0, 0};
    std::vector<std::unique_ptr<CmCompositeRenderer>> renderers;
    std::vector<std::shared_ptr<CmScriptedSourceRenderer>> sources;
    for (int i = 0; i < 2; ++i)
    {
        renderers.push_back(std::make_unique<CmCompositeRenderer>([&made](const NmCommon::CmExtent<int32_t>&)
                                                                  { return Recording(made, false); }));
        sources.push_back(std::make_shared<CmScriptedSourceRenderer>());
        // Both renderers use id 1: ids need to be unique within one renderer only.
        renderers.back()->AddSourceRenderers({{1, {sources.back(), {4, 4}}}});
        renderers.back()->SetDiagnosticsHandler(new CountingDiagnostics(calls[i]));
    }
    for (auto& renderer : renderers)
        renderer->Run(0);
    // These copies live outside the inner scope, so they can be checked after the renderers have
    // stopped.
    int published[2] = {0, 0};
    int resets[2] = {0, 0};
    {
        // 20 s of the clock in steps of 100 ms. Each renderer sleeps once a frame, so once both
        // sleep from a step's time each has drawn one frame at that time; only then does the
        // clock move on, however slowly a loaded machine runs them. The sleeps are told by their
        // end, as other threads of the process (the video adapters' watcher) wait on the clock too.
        CmStopOnExit stop({renderers[0].get(), renderers[1].get()}, clock);
        // The first publication comes before the clock has moved, so it needs no advance.
        ASSERT_TRUE(WaitUntil([&] { return calls[0].load() == 1 && calls[1].load() == 1; }));
        constexpr int64_t Idle = int64_t{CmCompositeRenderer::IdleMilliseconds} * 1'000'000;
        ASSERT_TRUE(clock.WaitForWaitersUntil(CmClock::MonotonicNanoseconds() + Idle, 2));
        for (int step = 0; step < 200; ++step)
        {
            // A step is longer than the idle sleep, so it ends both sleeps. 200 steps of 100 ms
            // make the 20 s.
            clock.AdvanceMilliseconds(100);
            ASSERT_TRUE(clock.WaitForWaitersUntil(CmClock::MonotonicNanoseconds() + Idle, 2)) << "step " << step;
        }
        // Counted while both sleep: stopping moves the clock on past the 20 s.
        for (size_t i = 0; i < 2; ++i)
        {
            published[i] = calls[i].load();
            resets[i] = sources[i]->diagnosticsResets.load();
        }
    }
    for (size_t i = 0; i < 2; ++i)
    {
        // One publication at the start and one at the end of each of the 20 seconds: with one
        // time shared by both, the two would share them.
        EXPECT_EQ(21, published[i]) << "renderer " << i;
        // Each publication resets its source's measurements once, so the two counts have to agree.
        EXPECT_EQ(published[i], resets[i]) << "renderer " << i;
    }
}

TEST_F(CompositeRendererTest, HandlersReplacedDuringFramesAreNeverCalledOnceGone)
{
    CmSimulatedClock clock(EmSimulatedSleep::AdvancesClock);
    std::atomic<int> made{0};
    CmCompositeRenderer renderer([&made](const NmCommon::CmExtent<int32_t>&) { return Recording(made, false); });
    auto source = std::make_shared<CmScriptedSourceRenderer>();
    source->SetImage(std::make_shared<CmDxSurface>(8, 8));
    renderer.AddSourceRenderers({{1, {source, {8, 8}}}});
    // One promise for each catcher, since each may catch a frame of its own and a promise can be
    // filled only once.
    std::promise<CmFrameCatcher::SmFrame> frames[200];
    std::atomic<int> diagnostics{0};
    renderer.Run(0);
    // The thread is already drawing, so the handlers are swapped while frames may be calling them.
    for (auto& frame : frames)
    {
        renderer.SetRenderingHandler(new CmFrameCatcher(1, frame));
        renderer.SetDiagnosticsHandler(new CountingDiagnostics(diagnostics));
    }
    EXPECT_THROW(renderer.SetRenderingHandler(nullptr), NmError::CmError);
    EXPECT_THROW(renderer.SetDiagnosticsHandler(nullptr), NmError::CmError);
    // With sleeps moving the clock, the second between publications passes quickly even if no
    // handler was called during the loop.
    ASSERT_TRUE(WaitUntil([&] { return diagnostics.load() > 0; }));
    renderer.Stop();
}

TEST_F(CompositeRendererTest, RefusedWindowChangesDropTheirBatchAndFramesGoOn)
{
    std::atomic<int> made{0};
    CmCompositeRenderer renderer([&made](const NmCommon::CmExtent<int32_t>&) { return Recording(made, false); });
    auto first = std::make_shared<CmScriptedSourceRenderer>();
    auto second = std::make_shared<CmScriptedSourceRenderer>();
    first->SetImage(std::make_shared<CmDxSurface>(8, 8));
    second->SetImage(std::make_shared<CmDxSurface>(8, 8));
    // Returns the ids in the first frame that holds at least `sources` entries. The promise is
    // local, so the catcher using it has to be replaced before the lambda returns. Its successor
    // refers to the same promise but waits for 99 sources, which this test never reaches.
    const auto caughtIds = [&](size_t sources)
    {
        std::promise<CmFrameCatcher::SmFrame> caught;
        std::future<CmFrameCatcher::SmFrame> future = caught.get_future();
        renderer.SetRenderingHandler(new CmFrameCatcher(sources, caught));
        std::vector<int32_t> ids;
        EXPECT_EQ(std::future_status::ready, future.wait_for(std::chrono::seconds(20)));
        if (future.valid())
            for (const auto& [id, entry] : future.get().information)
                ids.push_back(id);
        renderer.SetRenderingHandler(new CmFrameCatcher(99, caught)); // lets go of the promise
        return ids;
    };
    // One batch: the refused second change drops everything after it.
    renderer.AddSourceRenderers({{1, {first, {8, 8}}}});
    renderer.AddSourceRenderers({{1, {second, {8, 8}}}}); // id in use
    renderer.AddSourceRenderers({{4, {second, {8, 8}}}});
    renderer.Run(0);
    EXPECT_EQ((std::vector<int32_t>{1}), caughtIds(1));

    // None of these calls throws: a change is only checked when the renderer's thread runs it. A
    // refusal therefore shows in later frames, not at the call.
    for (const auto& refused :
         std::vector<std::function<void()>>{
             [&] {
                 renderer.AddSourceRenderers({{2, {first, {8, 8}}}});
             },                                         // renderer in use
             [&] { renderer.RemoveSourceRenderer(7); }, // unknown
             [&] {
                 renderer.UpdateRenderingWindows({{5, {1, 1}}});
             }, // unknown
         })
        refused();
    // A frame begun after the one caught next ran the refused changes.
    EXPECT_EQ((std::vector<int32_t>{1}), caughtIds(1));
    EXPECT_EQ((std::vector<int32_t>{1}), caughtIds(1));
    // The same source under the same id is accepted now, so the dropped batch left neither of them
    // marked as in use.
    renderer.AddSourceRenderers({{4, {second, {8, 8}}}});
    EXPECT_EQ((std::vector<int32_t>{1, 4}), caughtIds(2));
    renderer.Stop();
}

TEST_F(CompositeRendererTest, ALockedSessionIdlesWithoutDrawingUntilUnlocked)
{
    CmSimulatedClock clock;
    // The windows have to exist on this thread before the lock event, because
    // DispatchSessionChange pumps this thread's messages only.
    NmHardwareInformation::CmDX9Information::Instance()->RefreshAdapters(); // its windows on this thread
    DispatchSessionChange(WTS_SESSION_LOCK);
    ASSERT_FALSE(NmHardwareInformation::CmDX9Information::Instance()->IsSessionUnlocked());
    auto context = std::make_shared<CmRecordingGraphicsContext>();
    // The same context is returned each time, so its draw count covers the whole run.
    CmCompositeRenderer renderer([&context](const NmCommon::CmExtent<int32_t>&) { return context; });
    auto source = std::make_shared<CmScriptedSourceRenderer>();
    source->SetImage(std::make_shared<CmDxSurface>(8, 8));
    renderer.AddSourceRenderers({{1, {source, {8, 8}}}});
    std::promise<CmFrameCatcher::SmFrame> caught;
    renderer.SetRenderingHandler(new CmFrameCatcher(1, caught));
    renderer.Run(0);
    CmStopOnExit stop({&renderer}, clock);
    // Each round shows that the idle sleep lasts exactly IdleMilliseconds. One millisecond short
    // of it the thread still sleeps. The count of waits is read then, and the last millisecond has
    // to end that sleep and begin a new one.
    for (int loop = 0; loop < 5; ++loop)
    {
        ASSERT_TRUE(clock.WaitForWaiters(1, 60'000));
        clock.AdvanceMilliseconds(CmCompositeRenderer::IdleMilliseconds - 1);
        ASSERT_TRUE(clock.WaitForWaiters(1, 60'000));
        const uint64_t waits = clock.GetWaitsBegun();
        clock.AdvanceMilliseconds(1);
        ASSERT_TRUE(clock.WaitForWaitBegunAfter(waits, 60'000)) << "one idle pass per 33 ms";
    }
    EXPECT_EQ(0, context->draws.load());

    DispatchSessionChange(WTS_SESSION_UNLOCK);
    std::future<CmFrameCatcher::SmFrame> future = caught.get_future();
    // The unlock alone wakes nobody: the thread still sleeps on the clock, so time is moved on
    // until a frame arrives.
    while (future.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        clock.AdvanceMilliseconds(33);
    EXPECT_GT(context->draws.load(), 0);
}
