#include "Toolkits/Renderer/ImageQueuePlayback.h"

#include "MediaProcessing/Image/ImageFfmpegTestSupport.h"
#include "MediaProcessing/Video/Transformation/TransformationTestSupport.h"
#include "Toolkits/Renderer/ImageQueueTestSupport.h"
#include "Toolkits/Renderer/RecordingTestSupport.h"
#include "Toolkits/Renderer/SourceRendererPlaybackMode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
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
using NmRecordingTest::SecondStretch;
using NmTimeStamp::CmTimeStamp;

constexpr int64_t LastFrame = SecondStretch + 440;

// The playback queue with its clock in view.
class CmPlaybackQueue : public CmImageQueuePlayback
{
public:
    using CmImageQueuePlayback::CmImageQueuePlayback;
    int64_t ClockTime() const { return m_clock->GetTime() - kStart; }
    size_t Queued()
    {
        NmThread::CmCriticalSectionScope guard(m_queueLock, true);
        return m_images.size();
    }
};

struct SmShown
{
    int64_t time;
    uint32_t status;
    int64_t clock;
};

class PlaybackQueueTest : public NmRecordingTest::CmTwoStretchesTest
{
protected:
    std::unique_ptr<CmPlaybackQueue> Queue()
    {
        return std::make_unique<CmPlaybackQueue>(m_provider, Window(), 7, nullptr);
    }

    // The composite renderer asking every 10 ms for `milliseconds`, the source renderer filling
    // when the wait Fill last returned has passed; what was handed out, and the waits.
    std::vector<SmShown> Play(CmPlaybackQueue& queue, int64_t milliseconds, std::vector<uint64_t>* waits = nullptr)
    {
        std::vector<SmShown> shown;
        int64_t nextFill = 0;
        for (int64_t elapsed = 0; elapsed < milliseconds; elapsed += 10)
        {
            for (int fills = 0; fills < 20 && elapsed >= nextFill; ++fills)
            {
                const uint64_t wait = queue.Fill();
                if (waits != nullptr)
                    waits->push_back(wait);
                nextFill =
                    wait == CmImageQueuePlayback::WaitForCommands ? INT64_MAX : elapsed + static_cast<int64_t>(wait);
            }
            CmImageDetails image;
            if (queue.GetImage(image))
            {
                EXPECT_FALSE(image.m_live);
                EXPECT_EQ(7u, image.m_imageSyncTag);
                shown.push_back({image.m_surface->TimeStamp().GetMilliseconds() - kStart, image.m_positionStatus,
                                 queue.ClockTime()});
                if (shown.size() == 3)
                {
                    EXPECT_GT(NmMediaProcessing::NmFfmpegTest::Psnr(
                                  Expected(shown.back().time),
                                  NmMediaProcessing::NmTransformationTest::ReadRaw(*image.m_surface)),
                              35.0);
                }
            }
            m_clock.AdvanceMilliseconds(10);
        }
        return shown;
    }
};

// At each speed the pictures come in the playing direction, each once its time is due on the
// clock; the gap shows the picture before it with status 3, and the end of the recording the
// last picture (status 2, or 1 in reverse) and a wait of one second.
TEST_F(PlaybackQueueTest, PicturesFollowTheClockAtEverySpeed)
{
    const struct
    {
        double speed;
        int64_t start;
        int64_t duration;    // wall time played
        int64_t first, last; // the first and last picture expected
        uint32_t lastStatus;
    } cases[] = {
        {1.0, 0, 5000, 0, LastFrame, 2},
        {2.0, 0, 2600, 0, LastFrame, 2},
        {0.5, 0, 1000, 0, 480, 0},
        {-1.0, LastFrame, 5000, LastFrame, 0, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.speed);
        auto queue = Queue();
        queue->SetSpeed(c.speed);
        queue->StartPlayback(CmTimeStamp(kStart + c.start), 0);
        std::vector<uint64_t> waits;
        const std::vector<SmShown> shown = Play(*queue, c.duration, &waits);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(c.first, shown.front().time);
        EXPECT_EQ(c.last, shown.back().time);
        EXPECT_EQ(c.lastStatus, shown.back().status);
        int gaps = 0;
        for (size_t i = 0; i < shown.size(); ++i)
        {
            SCOPED_TRACE(shown[i].time);
            // A picture comes again only to mark the gap after it or the end of the recording, or
            // once it is due after a jump showed it early.
            const bool marked = i > 0 && shown[i].time == shown[i - 1].time && (shown[i].status != 0 || i == 1);
            if (i > 0 && c.speed > 0 && !marked)
            {
                EXPECT_LT(shown[i - 1].time, shown[i].time);
            }
            if (i > 0 && c.speed < 0 && !marked)
            {
                EXPECT_GT(shown[i - 1].time, shown[i].time);
            }
            if (c.speed > 0 && shown[i].status == 0)
            {
                EXPECT_LE(shown[i].time, shown[i].clock);
            }
            if (shown[i].status == 3)
            {
                ++gaps;
                EXPECT_EQ(920, shown[i].time);
            }
        }
        if (c.lastStatus != 0)
        {
            // Forward the gap is met once; in reverse the picture shown early at the gap is
            // handed out again when it falls due.
            EXPECT_EQ(c.speed > 0 ? 1 : 2, gaps);
            EXPECT_EQ(1000u, waits.back());
        }
    }
}

TEST_F(PlaybackQueueTest, StartsAtTheCommandsAgeAndKeepsACloseRunningPlayback)
{
    auto queue = Queue();
    queue->SetSpeed(2.0);
    queue->StartPlayback(CmTimeStamp(kStart + 100), 300);
    EXPECT_EQ(700, queue->ClockTime());
    EXPECT_EQ(kStart + 700, queue->GetPosition().GetMilliseconds());

    queue->SetSpeed(1.0);
    queue->StartPlayback(CmTimeStamp(kStart + 100), 0);
    Play(*queue, 100);
    ASSERT_GT(queue->Queued(), 0u);
    const int64_t running = queue->ClockTime();
    queue->StartPlayback(CmTimeStamp(kStart + running + 15), 0);
    EXPECT_EQ(running, queue->ClockTime());
    queue->StartPlayback(CmTimeStamp(kStart + running + 25), 0);
    EXPECT_EQ(running + 25, queue->ClockTime());
}

// Paused, the buffer holds one picture and the source renderer then waits for commands alone.
TEST_F(PlaybackQueueTest, APausedPlaybackWaitsForCommands)
{
    auto queue = Queue();
    queue->SetSpeed(0.0);
    queue->StartPlayback(CmTimeStamp(kStart + 400), 0);
    EXPECT_EQ(CmImageQueuePlayback::WaitForCommands, queue->Fill());
    EXPECT_EQ(1u, queue->Queued());
    EXPECT_EQ(CmImageQueuePlayback::WaitForCommands, queue->Fill());
    CmImageDetails image;
    ASSERT_TRUE(queue->GetImage(image)); // the jump asked for a redraw
    EXPECT_EQ(kStart + 400, image.m_surface->TimeStamp().GetMilliseconds());
    EXPECT_FALSE(queue->GetImage(image));
}

// Reading ahead stops after a jump only when it has run for more than 2 s.
TEST_F(PlaybackQueueTest, PrefetchingStopsAfterALateJump)
{
    const struct
    {
        int64_t after;
        bool prefetching;
    } cases[] = {{1500, true}, {2500, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.after);
        auto queue = Queue();
        queue->SetSpeed(1.0);
        EXPECT_EQ(1.0, m_provider->GetPrefetchSpeed());
        queue->StartPlayback(CmTimeStamp(kStart), 0);
        queue->Fill();
        m_clock.AdvanceMilliseconds(c.after); // the buffer is late now: the next fill jumps
        queue->Fill();
        EXPECT_EQ(c.prefetching ? 1.0 : 0.0, m_provider->GetPrefetchSpeed());
        m_provider->SetPrefetchSpeed(0.0);
    }
}

// The composite renderer takes images and the caller snapshots while the source renderer's
// thread fills, turns the speed and jumps.
TEST_F(PlaybackQueueTest, ThreadsShareTheQueue)
{
    auto queue = Queue();
    queue->SetSpeed(1.0);
    queue->StartPlayback(CmTimeStamp(kStart), 0);
    EXPECT_GT(NmImageQueueTest::ShareBetweenThreads(*queue,
                                                    [&]
                                                    {
                                                        for (int i = 0; i < 200; ++i)
                                                        {
                                                            queue->Fill();
                                                            m_clock.AdvanceMilliseconds(10);
                                                            if (i == 80)
                                                                queue->SetSpeed(-1.0);
                                                            if (i == 120)
                                                            {
                                                                queue->SetSpeed(1.0);
                                                                queue->StartPlayback(
                                                                    CmTimeStamp(kStart + SecondStretch), 0);
                                                            }
                                                        }
                                                        // Every picture queued is due now, however
                                                        // far ahead of the clock the fills ran.
                                                        m_clock.AdvanceMilliseconds(60'000);
                                                    }),
              0);
}
// The playback mode starts its queue at the command's age and hands out what the queue gives.
TEST_F(PlaybackQueueTest, ThePlaybackModeStartsAtTheCommandsAge)
{
    struct CmQuietMachine : ImStateMachine
    {
        void OnOutOfBandData(ImData* data) override { delete data; }
        void OnConnectionLost() override { ++lost; }
        void OnConnected() override {}
        void OnConnectionFailed() override {}
        void OnReconnect() override {}
        void SetAuthorized(bool) override {}
        void AddLostFrames(uint32_t) override {}
        int lost = 0;
    } machine;
    CmSourceRendererPlaybackMode mode(&machine, m_cache, Window(), 4, nullptr);
    mode.DoPlayback(kStart + 100, 2.0, 300);
    EXPECT_EQ(kStart + 700, mode.GetPosition().GetMilliseconds());
    EXPECT_EQ(0u, mode.Step());
    CmImageDetails image;
    ASSERT_TRUE(mode.GetImage(image));
    EXPECT_EQ(kStart + 720, image.m_surface->TimeStamp().GetMilliseconds()); // at or after, shown early
    EXPECT_EQ(4u, image.m_imageSyncTag);
    EXPECT_EQ(kStart + 720, mode.GetPosition().GetMilliseconds());
    EXPECT_EQ(0, machine.lost);
}
} // namespace
} // namespace NmToolkit
