/*
 * Drives CmImageQueuePause over a recording of two stretches with a gap between them, and checks
 * the picture, time stamp and position status that GetImage hands out after a move. The fixture
 * supplies the provider, the window and the expected frames, and Queue builds a fresh queue for a
 * test. A move and the GetImage after it form a pair: the move queues a picture, and GetImage
 * answers false when nothing new was queued. Other cases cover the blank after live mode, the
 * reload after a window change, an empty recording and use from several threads.
 */
#include "Toolkits/Renderer/ImageQueuePause.h"

#include "MediaProcessing/Image/ImageFfmpegTestSupport.h"
#include "MediaProcessing/Video/Transformation/TransformationTestSupport.h"
#include "Platform/Clock/SimulatedClock.h"
#include "Platform/Direct3D11/D3D11Faults.h"
#include "TestSupport/FfmpegBytes.h"
#include "Toolkits/Renderer/ImageQueueTestSupport.h"
#include "Toolkits/Renderer/RecordingTestSupport.h"
#include "Toolkits/Renderer/VideoDataProvider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace NmToolkit
{
namespace
{
using NmMediaProcessing::CmDxSurface;
using NmRecordingTest::kStart;
using NmTimeStamp::CmTimeStamp;

using NmRecordingTest::SecondStretch;

class PauseQueueTest : public NmRecordingTest::CmTwoStretchesTest
{
protected:
    // The tag 7 given here is the one the tests expect back as m_imageSyncTag; the zoom controller
    // is null.
    std::unique_ptr<CmImageQueuePause> Queue(bool cameFromLive = false)
    {
        return std::make_unique<CmImageQueuePause>(m_provider, Window(), 7, nullptr, cameFromLive);
    }
};

// Each move shows the recorded picture the time asks for, marked with its place in the
// recording, and ffmpeg's decode of that frame.
TEST_F(PauseQueueTest, MovesShowTheRecordedPictureAndItsPlace)
{
    auto queue = Queue();
    using move_t = std::function<void(CmImageQueuePause&)>;
    const auto to = [](int64_t time) { return [time](CmImageQueuePause& q) { q.MoveTo(kStart + time); }; };
    // The steps share one queue and build on each other, so their order matters: "previous" gives
    // 40 because the steps before it had reached 80. Pictures lie 40 ms apart, so a time of 500
    // falls back to 12 * 40 = 480. Inside the gap the last picture before it, at 920, is shown
    // with status 3.
    const struct
    {
        const char* name;
        move_t move;
        int64_t time; // -1: nothing new is shown
        uint32_t status;
    } steps[] = {
        {"first", [](CmImageQueuePause& q) { q.MoveFirst(); }, 0, 0},
        {"next", [](CmImageQueuePause& q) { q.MoveNext(); }, 40, 0},
        {"next again", [](CmImageQueuePause& q) { q.MoveNext(); }, 80, 0},
        {"previous", [](CmImageQueuePause& q) { q.MovePrevious(); }, 40, 0},
        {"next sequence", [](CmImageQueuePause& q) { q.MoveNextSequence(); }, SecondStretch, 0},
        {"previous sequence", [](CmImageQueuePause& q) { q.MovePreviousSequence(); }, 0, 0},
        {"last", [](CmImageQueuePause& q) { q.MoveLast(); }, SecondStretch + 440, 0},
        {"next on the last", [](CmImageQueuePause& q) { q.MoveNext(); }, -1, 0},
        {"to a time inside", to(500), 480, 0},
        {"to before the recording", to(-5000), 0, 1},
        {"into the gap", to(2000), 920, 3},
        {"after the recording", to(60000), SecondStretch + 440, 2},
        {"to 0 keeps the position", [](CmImageQueuePause& q) { q.MoveTo(0); }, -1, 0},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.name);
        step.move(*queue);
        CmImageDetails image;
        const bool shown = queue->GetImage(image);
        // A step marked -1 must leave GetImage with nothing to give. A mismatch ends the test,
        // since the later steps would start from the wrong place.
        ASSERT_EQ(step.time >= 0, shown);
        if (!shown)
            continue;
        EXPECT_EQ(kStart + step.time, image.m_surface->TimeStamp().GetMilliseconds());
        EXPECT_EQ(step.status, image.m_positionStatus);
        EXPECT_FALSE(image.m_live);
        EXPECT_EQ(7u, image.m_imageSyncTag);
        EXPECT_EQ(10u, image.m_codec);
        // The pixels are compared by signal-to-noise ratio, not byte for byte, so small rounding
        // differences between the two decodes pass.
        EXPECT_GT(NmMediaProcessing::NmFfmpegTest::Psnr(
                      Expected(step.time), NmMediaProcessing::NmTransformationTest::ReadRaw(*image.m_surface)),
                  35.0);
    }
    // The requested time stays at 60000 although the picture shown is the last one, at
    // SecondStretch + 440; the closing MoveTo(0) must not change it.
    EXPECT_EQ(kStart + 60000, queue->GetRequestedPosition().GetMilliseconds());

    // The snapshot is the shown picture at full size.
    std::shared_ptr<CmDxSurface> snapshot;
    queue->GetCurrentSurface(snapshot);
    ASSERT_NE(nullptr, snapshot);
    EXPECT_EQ(kStart + SecondStretch + 440, snapshot->TimeStamp().GetMilliseconds());
    EXPECT_EQ((NmMediaProcessing::SmDxSurfaceSize{320, 240}), snapshot->Size());
}

// Made from the live mode, the queue shows a blank at once, and only once, until a recorded
// picture is decoded; made from playback it shows nothing until then.
TEST_F(PauseQueueTest, FromLiveABlankStandsInOnce)
{
    for (const bool fromLive : {true, false})
    {
        SCOPED_TRACE(fromLive);
        auto queue = Queue(fromLive);
        // No move has run yet, so the blank can take its time stamp only from this position.
        queue->SetRequestedPosition(CmTimeStamp(kStart + 100));
        CmImageDetails image;
        ASSERT_EQ(fromLive, queue->GetImage(image));
        if (fromLive)
        {
            EXPECT_EQ(CmImageDetails::NoImageYet, image.m_positionStatus);
            EXPECT_EQ(kStart + 100, image.m_surface->TimeStamp().GetMilliseconds());
            EXPECT_FALSE(image.m_live);
        }
        EXPECT_FALSE(queue->GetImage(image));
        // MoveTo(0) keeps the 100 set above, and the picture at or before it is the one at 2 * 40
        // = 80.
        queue->MoveTo(0);
        ASSERT_TRUE(queue->GetImage(image));
        EXPECT_EQ(kStart + 80, image.m_surface->TimeStamp().GetMilliseconds());
    }
}

// A new window reloads the picture on the next step, scaled anew; a time with no recording at
// all gives the blank of status 4.
TEST_F(PauseQueueTest, RefreshesReloadAndEmptyRecordingsGiveABlank)
{
    auto queue = Queue();
    queue->MoveTo(kStart + 200);
    CmImageDetails image;
    ASSERT_TRUE(queue->GetImage(image));
    // Nothing has changed since the picture was taken, so this step must queue nothing.
    EXPECT_EQ(10u, queue->Step());
    EXPECT_FALSE(queue->GetImage(image));
    CmImageQueue::parameters_t larger;
    larger.windowWidth = 320;
    larger.windowHeight = 240;
    queue->UpdateRenderingParameters(larger, false);
    EXPECT_EQ(10u, queue->Step());
    ASSERT_TRUE(queue->GetImage(image));
    EXPECT_EQ(kStart + 200, image.m_surface->TimeStamp().GetMilliseconds());
    EXPECT_EQ((NmMediaProcessing::SmDxSurfaceSize{320, 240}), image.m_surface->Size());

    // The cache gets a plain pointer to this source, so the source is declared first: locals are
    // destroyed in reverse order, and it outlives the cache and the queue.
    NmTestSupport::CmScriptedRecordingSource empty(std::vector<NmTestSupport::SmScriptedItem>{});
    auto cache = std::make_shared<CmPlaybackCache>(&empty);
    CmImageQueuePause nothing(std::make_shared<CmVideoDataProvider>(cache, 7, 0), larger, 7, nullptr, false);
    nothing.MoveTo(kStart + 200);
    ASSERT_TRUE(nothing.GetImage(image));
    EXPECT_EQ(CmImageQueuePause::NoPicture, image.m_positionStatus);
    // The blank carries time 0 here, not the time that was asked for.
    EXPECT_EQ(CmTimeStamp::FromTicks(0), image.m_surface->TimeStamp());
}
// The composite renderer takes images and the caller snapshots while the source renderer's
// thread moves through the recording.
TEST_F(PauseQueueTest, ThreadsShareTheQueue)
{
    auto queue = Queue(true);
    EXPECT_GT(NmImageQueueTest::ShareBetweenThreads(*queue,
                                                    [&]
                                                    {
                                                        queue->MoveFirst();
                                                        // Thirty steps are more than the 24 pictures of the
                                                        // first stretch (0 to 920 in steps of 40), so the
                                                        // moves don't stay within it.
                                                        for (int i = 0; i < 30; ++i)
                                                            queue->MoveNext();
                                                        queue->MoveTo(kStart + 2000);
                                                        queue->MovePreviousSequence();
                                                        queue->Reset();
                                                        queue->MoveLast();
                                                    }),
              0);
}
} // namespace
} // namespace NmToolkit
