/*
 * Checks the pool through what its callers can observe: the address and attributes of the surfaces
 * it hands out, the log of destroyed ones, the number of live textures and the lifetime of the
 * factory. The fixture builds a pool over a logging factory and keeps a reference to that factory.
 * Tests of the pool's own lifetime drop this reference first, so that a weak pointer to the
 * factory expires exactly when the pool has gone. Tests of idle times create a simulated clock
 * before the pool and move it by hand.
 */
#include "MediaProcessing/Video/DxSurface/DxSurfacePool.h"

#include "MediaProcessing/Video/DxSurface/DxSurfacePoolTestSupport.h"
#include "MediaProcessing/Video/DxSurface/DxSurfaceTestSupport.h"
#include "MediaProcessing/Video/DxSurface/ImageDxSurfaceFactory.h"
#include "Platform/Clock/SimulatedClock.h"
#include "Platform/Direct3D11/Direct3D11TestSupport.h"
#include "Primitives/Common/SystemError.h"
#include "TestSupport/BackgroundCall.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

using namespace NmMediaProcessing;
using namespace NmMediaProcessing::NmDxSurfaceTest;
using namespace NmMediaProcessing::NmDxSurfacePoolTest;
using NmPlatform::CmD3D11Faults;
using NmPlatform::CmD3D11FaultScope;
using NmPlatform::CmSimulatedClock;
using NmPlatform::EmD3D11Call;

namespace
{
constexpr uint32_t Bgra = DXGI_FORMAT_B8G8R8A8_UNORM;
constexpr uint32_t Nv12 = DXGI_FORMAT_NV12;

class DxSurfacePoolTest : public testing::Test
{
protected:
    // A pool held the owners' way, with surfaces that log their destruction; `background` says
    // whether workers may delete them.
    std::shared_ptr<CmDxSurfacePool> Pool(bool background = true, std::shared_ptr<SmDX11DeviceInfo> device = nullptr)
    {
        // Without a device the pool gets a new entry on the first adapter. A later call replaces
        // the fixture's factory, while the earlier pool keeps its own alive.
        m_factory = std::make_shared<CmLoggingFactory>(device ? device : Device(), m_log, background);
        return CmDxSurfacePool::Create(m_factory);
    }

    // Declared first and so destroyed last, after the factory and the device entry that it holds.
    CmD3D11FaultScope m_adapters;
    std::shared_ptr<CmDestructionLog> m_log = std::make_shared<CmDestructionLog>();
    std::shared_ptr<CmLoggingFactory> m_factory;
};
} // namespace

TEST_F(DxSurfacePoolTest, TheMostRecentlyReturnedSurfaceOfTheSameShapeIsReusedFirst)
{
    auto pool = Pool();
    // Starts as true, so the false expected below must have been written by the call.
    bool reused = true;
    std::shared_ptr<CmDxSurface> tiny = pool->GetSurface(1, 1, Bgra, 0, 3, reused);
    EXPECT_FALSE(reused);
    EXPECT_EQ((SmDxSurfaceSize{2, 2}), tiny->Size());
    const CmDxSurface* tinyAddress = tiny.get();
    tiny.reset();
    // The temporary pointer ends with this statement, so the surface is free again before the next
    // request. The request for 1 x 1 was raised to 2 x 2, which is why 2 x 2 matches it.
    EXPECT_EQ(tinyAddress, pool->GetSurface(2, 2, Bgra, 0, 3, reused).get());
    EXPECT_TRUE(reused);

    std::shared_ptr<CmDxSurface> first = pool->GetSurface(64, 32, Bgra, 0, 3);
    std::shared_ptr<CmDxSurface> second = pool->GetSurface(64, 32, Bgra, 0, 3);
    const CmDxSurface* firstAddress = first.get();
    const CmDxSurface* secondAddress = second.get();
    // Returned first and then second, so second lies in front of first in the free list.
    first.reset();
    second.reset();
    EXPECT_EQ(secondAddress, pool->GetSurface(64, 32, Bgra, 0, 3).get());

    // Size, format and kind must match; the sub-colour format is not part of the match and stays.
    const struct
    {
        uint64_t width;
        uint64_t height;
        uint32_t format;
        uint32_t kind;
        bool reuses;
    } requests[] = {{64, 33, Bgra, 3, false},
                    {32, 64, Bgra, 3, false},
                    {64, 32, Nv12, 3, false},
                    {64, 32, Bgra, 1, false},
                    {64, 32, Bgra, 3, true}};
    // Each surface goes back at the end of its round, so the first four rounds add free surfaces
    // in front of the two of 64 x 32. The last round must skip all four of them. It asks for
    // sub-colour format 2 and gets the 0 the surface was made with.
    for (const auto& r : requests)
    {
        const std::shared_ptr<CmDxSurface> surface = pool->GetSurface(r.width, r.height, r.format, 2, r.kind, reused);
        EXPECT_EQ(r.reuses, reused) << r.width << "x" << r.height << " " << r.format << " " << r.kind;
        if (r.reuses)
        {
            // The one taken above came back in front of the first.
            EXPECT_EQ(secondAddress, surface.get());
            EXPECT_EQ(0u, surface->SubColorFormat());
        }
    }
    bool reusedFirst = false;
    // Holding the second surface leaves the first as the only free match for the next request.
    const std::shared_ptr<CmDxSurface> again = pool->GetSurface(64, 32, Bgra, 0, 3);
    EXPECT_EQ(firstAddress, pool->GetSurface(64, 32, Bgra, 0, 3, reusedFirst).get());
    EXPECT_TRUE(reusedFirst);
    // Every surface made here is still in use or in the free list; reuse must not destroy and
    // rebuild one.
    EXPECT_EQ(0u, m_log->Count());
}

TEST_F(DxSurfacePoolTest, ReturnedSurfacesLoseTheirFrameAttributes)
{
    auto pool = Pool();
    std::shared_ptr<CmDxSurface> surface = pool->GetSurface(16, 16, Bgra, 2, 0);
    surface->SetTimeStamp(NmTimeStamp::CmTimeStamp(1'600'000'000'000));
    surface->SetSecondaryTimeStamp(NmTimeStamp::CmTimeStamp(1'600'000'000'001));
    surface->SetKeyFrame(true);
    surface->SetFrameId(42);
    surface->SetInterlacing(1);
    // This was the last reference, so the surface goes back to the pool here and loses its
    // attributes on the way.
    surface.reset();
    // The only free surface has this shape, so it must come back. The request says sub-colour
    // format 0, and the 2 found below is the one from its creation.
    surface = pool->GetSurface(16, 16, Bgra, 0, 0);
    EXPECT_EQ(NmTimeStamp::CmTimeStamp::FromTicks(0), surface->TimeStamp());
    EXPECT_EQ(NmTimeStamp::CmTimeStamp::FromTicks(0), surface->SecondaryTimeStamp());
    EXPECT_FALSE(surface->IsKeyFrame());
    EXPECT_EQ(0u, surface->FrameId());
    // What the next picture sets anyway is left as it was.
    EXPECT_EQ(1u, surface->Interlacing());
    EXPECT_EQ(2u, surface->SubColorFormat());
}

TEST_F(DxSurfacePoolTest, IdleSurfacesGoOnePerRequestEvery300MillisecondsDownToOne)
{
    for (const bool background : {true, false})
    {
        // Created before the pool and destroyed after it, so the pool reads simulated time for its
        // whole life.
        CmSimulatedClock clock;
        // A new log for each round makes the counts start at zero. It has to be in place before
        // Pool, which passes it to the factory.
        m_log = std::make_shared<CmDestructionLog>();
        auto pool = Pool(background);
        std::vector<std::shared_ptr<CmDxSurface>> out;
        for (int i = 0; i < 3; ++i)
            out.push_back(pool->GetSurface(32, 32, Bgra, 0, 3));
        // Noted while the surfaces are held, to recognise them in the log later.
        const std::vector<const CmDxSurface*> addresses = {out[0].get(), out[1].get(), out[2].get()};
        // Returned in this order: the first one is at the back of the free list.
        out.clear();

        // Idle up to the limit: kept.
        clock.AdvanceMilliseconds(1'100);
        // At 1100 ms the three are idle for exactly the limit, and only a longer time counts as
        // old. This request also creates the 8 x 8 surface that the later ones reuse.
        pool->GetSurface(8, 8, Bgra, 0, 3);
        EXPECT_EQ(0u, m_log->Count());

        clock.AdvanceMilliseconds(900);
        pool->GetSurface(8, 8, Bgra, 0, 3);
        // At 2000 ms the oldest one goes. With background deletion a worker does it, possibly
        // after the request has returned, hence the wait.
        ASSERT_TRUE(m_log->WaitForCount(1));
        EXPECT_EQ(addresses[0], m_log->Destroyed()[0]);

        // Less than 300 ms after the last clean-up nothing goes.
        clock.AdvanceMilliseconds(299);
        pool->GetSurface(8, 8, Bgra, 0, 3);
        EXPECT_EQ(1u, m_log->Count());
        // 299 + 1 = 300 ms since the clean-up at 2000 ms, so the interval has just passed and the
        // next oldest goes.
        clock.AdvanceMilliseconds(1);
        pool->GetSurface(8, 8, Bgra, 0, 3);
        ASSERT_TRUE(m_log->WaitForCount(2));
        EXPECT_EQ(addresses[1], m_log->Destroyed()[1]);

        // The 8 x 8 surface returned each time is young; of the old ones the last stays for
        // minutes, as the free list never goes below one. Reusing it still works.
        for (int i = 0; i < 10; ++i)
        {
            // Each step is far beyond both the idle limit and the interval, so only the minimum of
            // one free surface can hold a deletion back.
            clock.AdvanceMilliseconds(60'000);
            pool->GetSurface(4, 4, Nv12, 0, 3);
        }
        ASSERT_TRUE(m_log->WaitForCount(3));
        clock.AdvanceMilliseconds(60'000);
        bool reused = false;
        const std::shared_ptr<CmDxSurface> survivor = pool->GetSurface(4, 4, Nv12, 0, 3, reused);
        EXPECT_TRUE(reused);
        EXPECT_EQ(3u, m_log->Count());
        // Three of 32 x 32, one of 8 x 8 and one of 4 x 4 were made. With three destroyed, two are
        // left, and no later request had to create another.
        EXPECT_EQ(5u, m_factory->m_created.load());
    }
}

TEST_F(DxSurfacePoolTest, ThePoolLivesUntilItsOwnerAndEverySurfaceHaveLetGo)
{
    auto pool = Pool();
    std::weak_ptr<CmLoggingFactory> factory = m_factory;
    // Now only the pool holds the factory, so the weak pointer tells whether the pool still
    // exists.
    m_factory.reset();
    std::shared_ptr<CmDxSurface> a = pool->GetSurface(16, 16, Bgra, 0, 0);
    std::shared_ptr<CmDxSurface> b = pool->GetSurface(16, 16, Bgra, 0, 0);
    std::shared_ptr<CmDxSurface> kept = pool->GetSurface(8, 8, Bgra, 0, 0);
    // Goes to the free list, so the pool also has a free surface to delete when it ends.
    kept.reset();
    // The owner lets go while two surfaces are out, so the pool has to stay to take them back.
    pool.reset();
    EXPECT_FALSE(factory.expired());
    a.reset();
    EXPECT_FALSE(factory.expired());
    // The surface just returned and the free one are both kept until the pool itself goes.
    EXPECT_EQ(0u, m_log->Count());
    b.reset();
    // The last surface back deleted the pool, with its free surfaces.
    EXPECT_TRUE(factory.expired());
    // The two that were out and the free one. No wait is needed, as the pool was deleted within
    // the last reset.
    EXPECT_EQ(3u, m_log->Count());

    // Without surfaces out, Release deletes at once; DestroyFreeSurfaces spares those in use.
    pool = Pool();
    factory = m_factory;
    m_factory.reset();
    std::shared_ptr<CmDxSurface> inUse = pool->GetSurface(16, 16, Bgra, 0, 0);
    pool->GetSurface(8, 8, Bgra, 0, 0);
    pool->DestroyFreeSurfaces();
    // The three from before plus the free 8 x 8 one. The count is read without waiting although
    // these surfaces allow background deletion, so the call must finish the deletion before it
    // returns.
    EXPECT_EQ(4u, m_log->Count());
    // Back in the free list with nothing outstanding, so the owner's reset below deletes the pool
    // at once.
    inUse.reset();
    pool.reset();
    EXPECT_TRUE(factory.expired());
    EXPECT_EQ(5u, m_log->Count());
}

TEST_F(DxSurfacePoolTest, AFailedCreationIsNotCountedAsOutstanding)
{
    auto pool = Pool();
    std::weak_ptr<CmLoggingFactory> factory = m_factory;
    m_factory.reset();
    // The texture fails while the surface is being constructed, so no surface exists that could
    // ever come back.
    CmD3D11Faults::Inject(EmD3D11Call::CreateTexture2D, E_OUTOFMEMORY);
    EXPECT_THROW(pool->GetSurface(16, 16, Bgra, 0, 0), NmError::CmError);
    pool.reset();
    // Had the failed request been counted as outstanding, the pool would wait for its return for
    // ever and keep the factory alive.
    EXPECT_TRUE(factory.expired());
}

TEST_F(DxSurfacePoolTest, DeletionsLeftToTheWorkersAreDoneWhenThePoolGoes)
{
    CmSimulatedClock clock;
    // Taken before the pool exists, so the comparison at the end covers every texture the pool
    // made.
    const uint64_t textures = CmD3D11Faults::LiveTextureCount();
    {
        auto pool = Pool();
        std::vector<std::shared_ptr<CmDxSurface>> out;
        for (int i = 0; i < 12; ++i)
            out.push_back(pool->GetSurface(16, 16, Bgra, 0, 3));
        out.clear();
        // Queue deletions as fast as the clean-up allows; the pool goes before the workers have
        // necessarily reached them.
        for (int i = 0; i < 11; ++i)
        {
            // 2000 ms exceeds both the 1.1 s idle limit and the 300 ms interval, so each of the 11
            // requests can give up one of the 12 old surfaces.
            clock.AdvanceMilliseconds(2'000);
            pool->GetSurface(8, 8, Bgra, 0, 3);
        }
    }
    // Twelve of 16 x 16 and one of 8 x 8, reused by each later request. Whether a worker or the
    // pool's destructor deleted a surface, it must be logged once and by now.
    EXPECT_EQ(13u, m_log->Count());
    EXPECT_EQ(textures, CmD3D11Faults::LiveTextureCount());
}

TEST_F(DxSurfacePoolTest, CopyToDeviceKeepsSurfacesOfItsAdapterAndCopiesOthers)
{
    // Two adapters with different identities: index 0 is One, index 1 is Two. They must be set up
    // before any device entry is created.
    CmD3D11Faults::InjectAdapters(
        {NmPlatform::NmD3D11Test::Adapter(u"One", 0x10DE, 1), NmPlatform::NmD3D11Test::Adapter(u"Two", 0x8086, 2)});
    auto pool = Pool(true, Device(1));
    // A separate entry on the pool's adapter, so the test shows that the adapter decides and not
    // the identity of the entry.
    const std::shared_ptr<SmDX11DeviceInfo> sameAdapter = Device(1);
    const std::shared_ptr<SmDX11DeviceInfo> otherAdapter = Device(0);

    const auto own = std::make_shared<CmDxSurface>(64, 32, Bgra, 0, sameAdapter, 3);
    EXPECT_EQ(own, pool->CopyToDevice(own, false));
    EXPECT_TRUE(own->IsFlushed());
    const auto nv12 = std::make_shared<CmDxSurface>(64, 32, Nv12, 2, sameAdapter, 3);
    try
    {
        // The surface is already on the pool's adapter and is refused all the same: the format
        // rule holds even where no copy would be needed.
        pool->CopyToDevice(nv12, false);
        ADD_FAILURE() << "no error";
    }
    catch (const NmError::CmSystemError& error)
    {
        // A reverse search limited to position 0 tests for a prefix. For the location it leaves
        // out the line number, which changes with every edit.
        EXPECT_EQ(0u, error.GetMessage().rfind("CmDxSurfacePool::CopyToDevice only handles BGRA", 0));
        EXPECT_EQ(0u, error.GetLocation().rfind("NmMediaProcessing::CmDxSurfacePool::CopyToDevice (line ", 0));
    }
    EXPECT_EQ(nv12, pool->CopyToDevice(nv12, true));

    // From another adapter: a surface of this pool with the picture and its attributes.
    const auto foreign = std::make_shared<CmDxSurface>(64, 32, Bgra, 2, otherAdapter, 3);
    foreign->Map(false);
    const SmDxSurfaceMappingPlane plane = foreign->MappingData()[0];
    // As 7 is odd, the 256 bytes of a row take 256 different values, and each row is shifted by
    // one against the row above, so moved rows or columns show up. At x = 100, y = 3 the value is
    // 703 mod 256 = 191. Rows are addressed by the pitch, which may be wider than 256 bytes.
    for (uint64_t y = 0; y < 32; ++y)
        for (uint64_t x = 0; x < 64 * 4; ++x)
            plane.m_data[y * plane.m_rowPitch + x] = static_cast<uint8_t>(x * 7 + y);
    foreign->Unmap(true);
    foreign->SetFrameId(9);
    foreign->SetTimeStamp(NmTimeStamp::CmTimeStamp(1'000));
    const std::shared_ptr<CmDxSurface> copy = pool->CopyToDevice(foreign, false);
    ASSERT_NE(foreign, copy);
    EXPECT_TRUE(copy->IsSameDevice(*pool->DeviceInfo()));
    EXPECT_EQ((SmDxSurfaceSize{64, 32}), copy->Size());
    EXPECT_EQ(9u, copy->FrameId());
    EXPECT_EQ(NmTimeStamp::CmTimeStamp(1'000), copy->TimeStamp());
    copy->Map(true);
    const SmDxSurfaceMappingPlane copied = copy->MappingData()[0];
    // Counting gives one failure with a number instead of up to 32 x 256 = 8192 messages.
    int differences = 0;
    for (uint64_t y = 0; y < 32; ++y)
        for (uint64_t x = 0; x < 64 * 4; ++x)
            differences += copied.m_data[y * copied.m_rowPitch + x] != static_cast<uint8_t>(x * 7 + y);
    copy->Unmap(false);
    EXPECT_EQ(0, differences);

    // A format the cross-adapter copy refuses: the surface taken for it goes back to the pool.
    const auto foreignNv12 = std::make_shared<CmDxSurface>(64, 32, Nv12, 2, otherAdapter, 3);
    EXPECT_THROW(pool->CopyToDevice(foreignNv12, true), NmError::CmSystemError);
    bool reused = false;
    // The other 64 x 32 NV12 surfaces here were built outside the pool, so a reuse can only be the
    // one taken for the refused copy.
    pool->GetSurface(64, 32, Nv12, 2, 3, reused);
    EXPECT_TRUE(reused);
}

TEST_F(DxSurfacePoolTest, ImageFactoriesMakeImageBackedSurfacesOnTheirDevice)
{
    const std::shared_ptr<SmDX11DeviceInfo> device = Device();
    auto pool = CmDxSurfacePool::Create(std::make_shared<CmImageDxSurfaceFactory>(device));
    // Taken after the pool and its device exist, so only the surface below could raise the count.
    const uint64_t textures = CmD3D11Faults::LiveTextureCount();
    const std::shared_ptr<CmDxSurface> surface = pool->GetSurface(32, 16, Bgra, 0, 1);
    EXPECT_NE(nullptr, dynamic_cast<CmImageDxSurface*>(surface.get()));
    EXPECT_EQ(device, pool->DeviceInfo());
    // No texture until a GPU user needs one.
    EXPECT_EQ(textures, CmD3D11Faults::LiveTextureCount());
}

TEST_F(DxSurfacePoolTest, EightThreadsTakeAndDropSurfacesWhileTheClockRuns)
{
    CmSimulatedClock clock;
    const uint64_t textures = CmD3D11Faults::LiveTextureCount();
    auto pool = Pool();
    std::weak_ptr<CmLoggingFactory> factory = m_factory;
    m_factory.reset();
    // Surfaces pass between threads, so the last reference often goes on another thread.
    std::mutex lock;
    // Holds at most four surfaces between rounds. The fifth pushes out the oldest, often one taken
    // by another thread.
    std::vector<std::shared_ptr<CmDxSurface>> exchange;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 300; ++i)
                {
                    // Sides of 4, 6 and 8 in turn, shifted by thread, so the threads compete for
                    // the same three shapes: t = 1 and i = 1 give 2 % 3 = 2 and so 8.
                    const uint64_t side = 4 + 2 * static_cast<uint64_t>((t + i) % 3);
                    std::shared_ptr<CmDxSurface> surface = pool->GetSurface(side, side, Bgra, 0, 3);
                    surface->SetFrameId(static_cast<uint64_t>(i));
                    // Declared outside the locked block, so the surface goes back to the pool
                    // after the exchange lock is released and the returns of several threads can
                    // overlap.
                    std::shared_ptr<CmDxSurface> other;
                    {
                        std::lock_guard<std::mutex> guard(lock);
                        exchange.push_back(std::move(surface));
                        if (exchange.size() > 4)
                        {
                            other = std::move(exchange.front());
                            exchange.erase(exchange.begin());
                        }
                    }
                }
            });
    std::thread ticker(
        [&]
        {
            while (!stop.load())
            {
                // Two steps make up the clean-up interval and eight exceed the idle limit, so
                // clean-ups fall between the requests.
                clock.AdvanceMilliseconds(150);
                std::this_thread::yield();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    stop = true;
    ticker.join();
    // Only after the joins, since the threads use this pointer by reference. The four surfaces
    // left in the exchange keep the pool alive until they are cleared.
    pool.reset();
    EXPECT_FALSE(factory.expired());
    exchange.clear();
    EXPECT_TRUE(factory.expired());
    EXPECT_EQ(textures, CmD3D11Faults::LiveTextureCount());
}
