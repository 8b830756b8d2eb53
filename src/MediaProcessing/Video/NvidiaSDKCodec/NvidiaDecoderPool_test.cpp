/*
 * Tests the decoder pool with a pool of the fixture's own, counting live decoders to tell reuse
 * from creation. A simulated clock stands in for time, so the 30 and 5 second limits and the
 * creation retries are checked without real waiting. Where the pool's thread matters, Passes moves
 * the clock second by second in step with it; other tests call DestroyExpiredDecoders directly.
 * Counts of live decoders are compared with the number at the start of the test.
 */
#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaDecoderPool.h"

#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaSDKCodecTestSupport.h"
#include "Platform/Clock/Clock.h"
#include "Platform/Clock/SimulatedClock.h"
#include "Platform/DebugOutput/DebugOutput.h"
#include "TestSupport/BackgroundCall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

using namespace NmMediaProcessing;
using namespace NmPlatform;
using NmMediaProcessing::NmNvidiaTest::BusId;
using NmMediaProcessing::NmNvidiaTest::CmNvidiaTest;

namespace
{
class NvidiaDecoderPool : public CmNvidiaTest
{
protected:
    void SetUp() override
    {
        CmNvidiaTest::SetUp();
        // AcquireDecoder needs the device's context current, so the test thread stays bound to GPU
        // 0 for the whole test.
        m_bound.emplace(BusId(0));
    }
    void TearDown() override
    {
        // The pool goes first, because its destructor still destroys idle decoders and does so
        // while the context is bound. The checker then pops the context on the thread that pushed
        // it, before the base class cleans up.
        m_pool.reset();
        m_bound.reset();
        CmNvidiaTest::TearDown();
    }

    static CUVIDDECODECREATEINFO Info()
    {
        CUVIDDECODECREATEINFO info;
        info.ulWidth = info.ulTargetWidth = 1920;
        info.ulHeight = info.ulTargetHeight = 1080;
        info.ulNumDecodeSurfaces = 10;
        info.ulCreationFlags = 4;
        info.ulNumOutputSurfaces = 1;
        return info;
    }
    std::shared_ptr<SmNvidiaDecoderBox> Acquire(const CUVIDDECODECREATEINFO& request, const std::string& device)
    {
        // AcquireDecoder takes a non-const reference, so it works on a copy and the caller's
        // request stays as it was.
        CUVIDDECODECREATEINFO info = request;
        std::shared_ptr<SmNvidiaDecoderBox> box;
        EXPECT_EQ(CUDA_SUCCESS, m_pool->AcquireDecoder(device, info, box));
        return box;
    }
    // Lets the pool thread make `passes` clean-up passes, a second of the clock apart.
    void Passes(CmSimulatedClock& clock, int passes)
    {
        for (int i = 0; i < passes; ++i)
        {
            // Makes sure the pool thread is in its pause before time moves; otherwise the step
            // could pass by before it begins to wait.
            ASSERT_TRUE(clock.WaitForWaiters(1));
            // Read before the clock moves. A wait begun after this number is the pause that
            // follows the next pass, so that pass has finished when the loop goes on.
            const uint64_t begun = clock.GetWaitsBegun();
            clock.AdvanceMilliseconds(1000);
            ASSERT_TRUE(clock.WaitForWaitBegunAfter(begun));
        }
    }

    std::optional<CmNvidiaContextChecker> m_bound;
    // Declared after m_bound, so it would also be destroyed before it. in_place builds a separate
    // pool, which keeps entries of the process's pool out of the counts.
    std::optional<CmNvidiaDecoderPool> m_pool{std::in_place};
};
} // namespace

TEST_F(NvidiaDecoderPool, HandsAnIdleDecoderOnlyToARequestOfTheSameShape)
{
    // The clock is not moved in this test, so no idle decoder expires between the steps.
    CmSimulatedClock clock;
    const uint64_t live = CmCudaFaults::LiveDecoders();
    const auto first = Acquire(Info(), BusId(0));
    EXPECT_EQ(live + 1, CmCudaFaults::LiveDecoders());
    ASSERT_TRUE(m_pool->ReleaseDecoder(BusId(0), first, true));
    EXPECT_EQ(first, Acquire(Info(), BusId(0))) << "reused without NVDEC";
    EXPECT_EQ(live + 1, CmCudaFaults::LiveDecoders());
    ASSERT_TRUE(m_pool->ReleaseDecoder(BusId(0), first, true));

    using FnChange = std::function<void(CUVIDDECODECREATEINFO&)>;
    // Each change touches one field of the shape, so leaving that field out of the comparison
    // makes the case with its name fail.
    const std::pair<const char*, FnChange> changes[] = {
        {"codec", [](auto& i) { i.CodecType = cudaVideoCodec_HEVC; }},
        {"size", [](auto& i) { i.ulWidth = 1280; }},
        {"decode surfaces", [](auto& i) { i.ulNumDecodeSurfaces = 2; }},
        {"chroma format", [](auto& i) { i.ChromaFormat = cudaVideoChromaFormat_Monochrome; }},
        {"target size", [](auto& i) { i.ulTargetHeight = 540; }},
        {"creation flags", [](auto& i) { i.ulCreationFlags = 0; }},
        {"intra-only mode", [](auto& i) { i.ulIntraDecodeOnly = 1; }},
        {"bit depth", [](auto& i) { i.bitDepthMinus8 = 2; }},
        {"output format", [](auto& i) { i.OutputFormat = static_cast<cudaVideoSurfaceFormat>(1); }},
        {"deinterlacing", [](auto& i) { i.DeinterlaceMode = static_cast<cudaVideoDeinterlaceMode>(2); }},
        {"output surfaces", [](auto& i) { i.ulNumOutputSurfaces = 2; }},
        {"display area", [](auto& i) { i.display_area.bottom = 1080; }},
    };
    for (const auto& [name, change] : changes)
    {
        CUVIDDECODECREATEINFO other = Info();
        change(other);
        const auto box = Acquire(other, BusId(0));
        // `first` is idle on every turn, so a different box means that its shape was refused, not
        // that it was busy.
        EXPECT_NE(first, box) << name;
        ASSERT_TRUE(m_pool->ReleaseDecoder(BusId(0), box, true));
    }
    CUVIDDECODECREATEINFO locked = Info();
    // Any value that differs from the one in Info would do; the request is met from the pool, so
    // no decoder is created with it.
    locked.vidLock = reinterpret_cast<CUvideoctxlock>(uintptr_t{0x10});
    EXPECT_EQ(first, Acquire(locked, BusId(0))) << "the context lock takes no part";
    const auto elsewhere = Acquire(Info(), BusId(1));
    EXPECT_NE(first, elsewhere) << "another GPU";
    EXPECT_EQ(1u, m_pool->PooledCount(BusId(1)));
    // The first decoder and one for each of the 12 changes make 13; reuse with another lock added
    // none.
    EXPECT_EQ(1u + std::size(changes), m_pool->PooledCount(BusId(0)));
    EXPECT_TRUE(m_pool->ReleaseDecoder(BusId(0), first, true));
    EXPECT_TRUE(m_pool->ReleaseDecoder(BusId(1), elsewhere, true));
}

TEST_F(NvidiaDecoderPool, AnUnhealthyDecoderGoesAtOnceAndAnUnknownOneIsRefused)
{
    CmSimulatedClock clock;
    const uint64_t live = CmCudaFaults::LiveDecoders();
    // The pool has no list for the device yet, so this takes the first refusal in ReleaseDecoder.
    // The same call after Acquire takes the second one: the list exists but the box is not in it.
    EXPECT_FALSE(m_pool->ReleaseDecoder(BusId(0), std::make_shared<SmNvidiaDecoderBox>(), true));
    const auto box = Acquire(Info(), BusId(0));
    EXPECT_FALSE(m_pool->ReleaseDecoder(BusId(0), std::make_shared<SmNvidiaDecoderBox>(), true));
    EXPECT_FALSE(m_pool->ReleaseDecoder(BusId(1), box, true)) << "given back for another GPU";
    EXPECT_FALSE(m_pool->IsCleaning()) << "no thread for unknown decoders";
    ASSERT_TRUE(m_pool->ReleaseDecoder(BusId(0), box, false));
    EXPECT_TRUE(m_pool->IsCleaning());
    EXPECT_EQ(live, CmCudaFaults::LiveDecoders());
    EXPECT_EQ(0u, m_pool->PooledCount(BusId(0)));
    const auto next = Acquire(Info(), BusId(0));
    // `box` is still held here, so its address cannot be used again for the new box and the two
    // pointers can be compared.
    EXPECT_NE(box, next) << "a new decoder";
    EXPECT_TRUE(m_pool->ReleaseDecoder(BusId(0), next, true));
}

TEST_F(NvidiaDecoderPool, CreationRetriesTwentyTimesWhileOutOfMemory)
{
    // With 19 failures the 20th and last attempt succeeds; with 20 there is no attempt left and
    // the error comes back.
    for (const uint32_t failures : {19u, 20u})
    {
        SCOPED_TRACE(failures);
        // Sleeping moves this clock forward instead of waiting, so the pauses can be measured
        // below.
        CmSimulatedClock clock(EmSimulatedSleep::AdvancesClock);
        const int64_t start = CmClock::MonotonicNanoseconds();
        CmDebugOutputCapture output;
        CmCudaFaults::Inject(EmCudaCall::CuvidCreateDecoder, CUDA_ERROR_OUT_OF_MEMORY, failures);
        CUVIDDECODECREATEINFO info = Info();
        // Widths 659 and 660 match no pooled decoder, so each round has to go through creation.
        info.ulWidth = 640 + failures; // not pooled yet
        std::shared_ptr<SmNvidiaDecoderBox> box;
        EXPECT_EQ(failures == 20 ? CUDA_ERROR_OUT_OF_MEMORY : CUDA_SUCCESS,
                  m_pool->AcquireDecoder(BusId(0), info, box));
        EXPECT_EQ(failures == 20, box == nullptr);
        if (box != nullptr)
        {
            EXPECT_TRUE(m_pool->ReleaseDecoder(BusId(0), box, false));
        }
        // One line for each failed attempt, numbered from 0: 0 to 18 in the first round, 0 to 19
        // in the second.
        std::string lines;
        for (uint32_t attempt = 0; attempt < failures; ++attempt)
            lines += "TID: " + std::to_string(NmThread::CmThread::CurrentThreadId()) +
                     " cudaCreateDecoder failed with memory allocation, retry in 50 ms. retry count: " +
                     std::to_string(attempt) + "\n";
        EXPECT_EQ(lines, output.GetText());
        // 19 pauses make 950 ms and 20 make 1 second. The pause also follows the last failed
        // attempt.
        EXPECT_EQ(int64_t{failures} * 50'000'000, CmClock::MonotonicNanoseconds() - start);
    }
    CmCudaFaults::Inject(EmCudaCall::CuvidCreateDecoder, CUDA_ERROR_INVALID_VALUE);
    CUVIDDECODECREATEINFO info = Info();
    std::shared_ptr<SmNvidiaDecoderBox> box;
    EXPECT_EQ(CUDA_ERROR_INVALID_VALUE, m_pool->AcquireDecoder(BusId(0), info, box)) << "no retry for others";
}

TEST_F(NvidiaDecoderPool, IdleDecodersLiveThirtySecondsWhileOthersWorkAndFiveWhenNoneDoes)
{
    CmSimulatedClock clock;
    const uint64_t live = CmCudaFaults::LiveDecoders();
    CUVIDDECODECREATEINFO other = Info();
    other.ulWidth = 1280;
    // Stays handed out, so the count does not reach 0 when `idle` is released and `idle` keeps the
    // 30 seconds.
    const auto working = Acquire(other, BusId(0));
    const auto idle = Acquire(Info(), BusId(0));
    ASSERT_TRUE(m_pool->ReleaseDecoder(BusId(0), idle, true));
    Passes(clock, 29);
    EXPECT_EQ(2u, m_pool->PooledCount(BusId(0))) << "alive after 29 seconds";
    // Reaches 31 seconds. The pass at 30 already takes the decoder, since a time equal to the
    // limit counts as expired.
    Passes(clock, 2);
    EXPECT_EQ(1u, m_pool->PooledCount(BusId(0))) << "gone after 31";
    EXPECT_EQ(live + 1, CmCudaFaults::LiveDecoders());

    // Nothing is handed out any more, so this entry gets 5 seconds, counted from its release at 31
    // seconds on the clock.
    ASSERT_TRUE(m_pool->ReleaseDecoder(BusId(0), working, true));
    Passes(clock, 4);
    EXPECT_EQ(1u, m_pool->PooledCount(BusId(0))) << "alive after 4 seconds";
    // Six seconds after the release, one past the limit.
    Passes(clock, 2);
    EXPECT_EQ(0u, m_pool->PooledCount(BusId(0))) << "gone after 6";
    EXPECT_EQ(live, CmCudaFaults::LiveDecoders());
}

TEST_F(NvidiaDecoderPool, AFailedDestructionIsWrittenAndTheEntryGoes)
{
    CmSimulatedClock clock;
    ASSERT_TRUE(m_pool->ReleaseDecoder(BusId(0), Acquire(Info(), BusId(0)), true));
    CmDebugOutputCapture output;
    CmCudaFaults::Inject(EmCudaCall::CuvidDestroyDecoder, CUDA_ERROR_UNKNOWN);
    // Exactly the 5 seconds of a pool with nothing handed out. The step may also wake the pool's
    // thread, so either that thread or the call below can take the entry.
    clock.AdvanceMilliseconds(5000);
    m_pool->DestroyExpiredDecoders();
    // Holds whichever thread took the entry, because it is erased under the lock before the
    // destruction is tried.
    EXPECT_EQ(0u, m_pool->PooledCount(BusId(0)));
    // The pool's own thread may have taken the entry first; its line follows the destruction.
    const std::string expected = "Error: 999 unknown error ### Error on destruction of a cuda decoder!";
    // Ends the polling loop if the line never comes, so that the background call can finish.
    // Declared before `written`, which uses it, so it is destroyed later.
    std::atomic<bool> giveUp{false};
    NmTestSupport::CmBackgroundCall written(
        [&]
        {
            while (output.GetText().empty() && !giveUp)
                std::this_thread::yield();
        });
    const bool writtenInTime = written.WaitForEnd(20'000);
    giveUp = true;
    EXPECT_TRUE(writtenInTime);
    EXPECT_EQ(expected, output.GetText());
}

TEST_F(NvidiaDecoderPool, StreamsOnSeveralThreadsShareThePool)
{
    CmSimulatedClock clock;
    std::vector<std::thread> threads;
    // Taking t modulo 2 for the GPU and modulo 3 for the width (1920, 1936 or 1952) gives six
    // different pairs. Each thread thus has a shape of its own on its GPU, while the lists, the
    // count and the lock are shared.
    for (int t = 0; t < 6; ++t)
        threads.emplace_back(
            [this, t]
            {
                // The fixture's binding holds for the test thread alone, so each new thread binds
                // itself.
                CmNvidiaContextChecker bound(BusId(t % 2));
                CUVIDDECODECREATEINFO info = Info();
                info.ulWidth = 1920 + 16 * static_cast<uint32_t>(t % 3);
                for (int round = 0; round < 20; ++round)
                {
                    const auto box = Acquire(info, BusId(t % 2));
                    // Rounds 4, 9, 14 and 19 give the decoder back as unhealthy, so reuse and
                    // destruction at once are mixed between the threads.
                    EXPECT_TRUE(m_pool->ReleaseDecoder(BusId(t % 2), box, round % 5 != 4));
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    clock.AdvanceMilliseconds(5000);
    m_pool->DestroyExpiredDecoders();
    EXPECT_EQ(0u, m_pool->PooledCount(BusId(0)) + m_pool->PooledCount(BusId(1)));
}
