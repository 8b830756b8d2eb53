/*
 * Checks the section and its two holders with real threads, then the trace events that sections
 * write. Whether a section is free is asked from a second thread, since the owner can enter again
 * at will. The tracing tests share a fixture that keeps a session and one registration of the
 * provider; they enable the session, use a section and compare the recorded event ids in order.
 */
#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "Primitives/Common/PrimitivesTracing.h"
#include "Primitives/Thread/TracingRegistration.h"

#include "Platform/Trace/TraceSession.h"
#include "Primitives/Common/Error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace NmThread;

namespace
{
// Reads the raw bytes of an event field as a number in the machine's byte order. The field must
// hold at least eight bytes.
uint64_t Address(const std::string& field)
{
    uint64_t value = 0;
    std::memcpy(&value, field.data(), sizeof value);
    return value;
}

// The session exists before the provider is registered and outlasts it: the destructor's body
// unregisters first, and members are destroyed after it.
class TracedSectionTest : public testing::Test
{
protected:
    TracedSectionTest()
        : m_session(PrimitivesProviderGuid)
    {
        RegisterPrimitivesTracing();
    }
    ~TracedSectionTest() override { UnregisterPrimitivesTracing(); }

    std::vector<uint16_t> Ids() const
    {
        std::vector<uint16_t> ids;
        for (const auto& e : m_session.Events())
            ids.push_back(e.descriptor.id);
        return ids;
    }

    NmPlatform::CmTraceSession m_session;
};
} // namespace

TEST(CriticalSection, IsRecursiveAndExclusive)
{
    CmCriticalSection section("Test");
    section.Enter();
    section.Enter();
    section.Leave();
    std::atomic<bool> entered{false};
    std::thread other(
        [&]
        {
            section.Enter();
            entered = true;
            section.Leave();
        });
    // One Leave for two Enters keeps the section held, so the other thread must still be blocked
    // after this pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered);
    section.Leave();
    other.join();
    EXPECT_TRUE(entered);
}

// Many threads entering at once, some again inside, some by a try: no two hold the section, no
// entry is lost, and no thread sleeps through the last leave (the test would hang).
TEST(CriticalSection, ExcludesAndWakesUnderContention)
{
    CmCriticalSection section;
    constexpr int Threads = 8;
    constexpr int Entries = 20000;
    // Plain integers on purpose: the section alone protects them, so two threads inside at once
    // could show up as a wrong count.
    int inside = 0;
    int64_t total = 0;
    std::atomic<int> tried{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < Entries; ++i)
                {
                    // About one entry in seven is a try, shifted by thread: i = 0, 7, 14 for
                    // thread 0 and i = 6, 13, 20 for thread 1.
                    const bool byTry = (i + t) % 7 == 0;
                    // The comma expression enters and yields false, so the entry is skipped just
                    // when a try failed.
                    if (byTry ? !section.TryEnter() : (section.Enter(), false))
                        continue;
                    tried += byTry ? 1 : 0;
                    // The second, recursive entry; the two Leaves at the end of the round match
                    // both.
                    section.Enter();
                    EXPECT_EQ(1, ++inside);
                    ++total;
                    // Held now and then far longer than waiters spin, so that they fall asleep.
                    if (i % 512 == 0)
                    {
                        std::atomic<int> spins{0};
                        while (spins.load(std::memory_order_relaxed) < 20000)
                            spins.store(spins.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
                    }
                    --inside;
                    section.Leave();
                    section.Leave();
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    // Blocking entries must all be counted: of 160,000 rounds 22,858 are tries, which leaves
    // 137,142. Tries depend on timing, so those that succeeded are added from `tried`.
    int64_t expected = 0;
    for (int t = 0; t < Threads; ++t)
        for (int i = 0; i < Entries; ++i)
            expected += (i + t) % 7 == 0 ? 0 : 1;
    EXPECT_EQ(expected + tried, total);
    // Succeeds if no other thread kept an entry.
    EXPECT_TRUE(section.TryEnter());
    section.Leave();
}

// A try takes a section that is free or already this thread's, and never waits for another's.
TEST(CriticalSection, TryEnterTakesOnlyAFreeOrOwnSection)
{
    CmCriticalSection section;
    // Each call tries from a new thread, because a try by the owner succeeds however often it
    // already holds the section. The locker starts without entering and leaves at its end if the
    // try took the section.
    const auto otherTakes = [&section]
    {
        bool took = false;
        std::thread(
            [&]
            {
                CmCriticalSectionLocker locker(section, false, true);
                took = locker.TryLock();
                EXPECT_EQ(took, locker.IsHeld());
            })
            .join();
        return took;
    };
    ASSERT_TRUE(section.TryEnter());
    ASSERT_TRUE(section.TryEnter());
    EXPECT_FALSE(otherTakes());
    section.Leave();
    // Two tries succeeded above, so after one Leave the section is still held.
    EXPECT_FALSE(otherTakes());
    section.Leave();
    EXPECT_TRUE(otherTakes());
    // The other thread's locker left what it took.
    EXPECT_TRUE(otherTakes());
}

TEST(CriticalSectionScope, EntersOrReleasesForTheScope)
{
    CmCriticalSection section;
    std::atomic<int> counter{0};
    // Enters from another thread and joins it. On a section held by the caller this would hang, so
    // coming back at all shows that the section was free.
    auto tryCount = [&]
    {
        std::thread t(
            [&]
            {
                CmCriticalSectionScope scope(section, true);
                ++counter;
            });
        t.join();
    };
    section.Enter();
    {
        // Gives up the single entry made above and takes it again at the end of the block, which
        // the Leave after the block then returns.
        CmCriticalSectionScope release(section, false);
        tryCount(); // free inside the releasing scope
        EXPECT_EQ(1, counter);
    }
    section.Leave();

    {
        CmCriticalSectionScope scope(section, true);
        CmCriticalSectionScope copy(scope); // held twice now
        // The holds go from 2 to 1 and back to 2; the two destructors then bring them to 0.
        // Entries are merely counted, so it does not matter which holder made them.
        section.Leave();
        section.Enter();
    }
    tryCount(); // both copies left
    EXPECT_EQ(2, counter);
}

TEST(CriticalSectionLocker, LeavesOnlyWhenHeldAndTold)
{
    CmCriticalSection section;
    {
        CmCriticalSectionLocker locker(section, true, true);
        EXPECT_TRUE(locker.IsHeld());
        // Unlock and Lock leave one entry held, which the destructor gives back. The thread
        // started after the block would hang if it did not.
        locker.Unlock();
        locker.Lock();
    }
    std::thread([&] { CmCriticalSectionScope s(section, true); }).join();

    {
        // Neither enters at the start nor leaves at the end: the entry made by Lock passes to this
        // thread, which returns it with the Leave further down.
        CmCriticalSectionLocker handOver(section, false, false);
        handOver.Lock();
    }
    // Still held by this thread: the hand-over locker did not leave.
    std::atomic<bool> entered{false};
    std::thread other(
        [&]
        {
            section.Enter();
            entered = true;
            section.Leave();
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered);
    section.Leave();
    other.join();
    EXPECT_TRUE(entered);
}

TEST_F(TracedSectionTest, VerboseSessionSeesEveryOperationInOrder)
{
    m_session.Enable(5, 0x3);
    // Kept as a number, because it is compared after the section is gone.
    uintptr_t address;
    {
        CmCriticalSection section("RuvevOv::Table");
        address = reinterpret_cast<uintptr_t>(&section);
        section.Enter();
        section.Enter();
        section.Leave();
        section.Leave();
    }
    const auto events = m_session.Events();
    // Each Enter writes 102 before it takes the section and 103 once it has it, each Leave writes
    // 105, and 100 and 101 frame the section's life.
    EXPECT_EQ((std::vector<uint16_t>{100, 102, 103, 102, 103, 105, 105, 101}), Ids());
    for (const auto& e : events)
        EXPECT_EQ(address, Address(e.fields[0]));
    // The length is given because the field includes the terminating zero: 14 characters and the
    // zero make 15. Without it the string would end before the zero.
    EXPECT_EQ(std::string("RuvevOv::Table\0", 15), events[0].fields[1]);
    EXPECT_EQ(1u, events[1].fields.size()); // 102: address only
    EXPECT_EQ(std::string("RuvevOv::Table\0", 15), events[2].fields[1]);
    EXPECT_EQ(5, events[2].descriptor.level);
    EXPECT_EQ(1, events[2].descriptor.task);
}

TEST_F(TracedSectionTest, UnnamedSectionReportsNull)
{
    m_session.Enable(5, 0x1);
    {
        CmCriticalSection section;
        section.Enter();
        section.Leave();
    }
    const auto events = m_session.Events();
    // The five are 100, 102, 103, 105 and 101. The ones checked at 0, 2 and 4 carry a name; 102 at
    // 1 has the address alone.
    ASSERT_EQ(5u, events.size());
    EXPECT_EQ(std::string("NULL\0", 5), events[0].fields[1]);
    EXPECT_EQ(std::string("NULL\0", 5), events[2].fields[1]);
    EXPECT_EQ(std::string("NULL\0", 5), events[4].fields[1]);
}

TEST_F(TracedSectionTest, LevelAndKeywordsSelectTheClasses)
{
    // Bit 0x1 selects the section events and 0x2 the event with id 1 that creating an error
    // writes. Level 4 is enough for 100 and 101, while entry and exit need 5. Level 0 sets no
    // limit, so the error event passes in the last case.
    struct
    {
        uint8_t level;
        uint64_t matchAny;
        std::vector<uint16_t> ids;
    } const cases[] = {
        {4, 0x1, {100, 101}},
        {5, 0x3, {100, 102, 103, 105, 101, 1}},
        {0, 0x2, {1}},
    };
    for (const auto& c : cases)
    {
        m_session.Clear();
        m_session.Enable(c.level, c.matchAny);
        {
            CmCriticalSection section;
            section.Enter();
            section.Leave();
        }
        // Created after the section is gone, so its event comes last in the expected list.
        NmError::CmError probe("L", "M");
        EXPECT_EQ(c.ids, Ids()) << int(c.level) << " " << c.matchAny;
    }
    m_session.Disable();
    m_session.Clear();
    CmCriticalSection quiet;
    EXPECT_TRUE(Ids().empty());
}

TEST_F(TracedSectionTest, RegistrationIsCounted)
{
    // The fixture holds one registration.
    EXPECT_TRUE(g_primitivesTraceProvider.IsRegistered());
    // From here the count runs 2, 1, 0, stays 0 at the extra call, then 1, 0 and 1 again. It has
    // to end at 1, which the fixture's destructor takes back.
    RegisterPrimitivesTracing();
    UnregisterPrimitivesTracing();
    EXPECT_TRUE(g_primitivesTraceProvider.IsRegistered());
    UnregisterPrimitivesTracing();
    EXPECT_FALSE(g_primitivesTraceProvider.IsRegistered());
    UnregisterPrimitivesTracing(); // at zero: nothing changes
    EXPECT_EQ(0u, g_primitivesTraceProvider.GetRegistrationCount());
    RegisterPrimitivesTracing();
    EXPECT_TRUE(g_primitivesTraceProvider.IsRegistered());

    // Unregistered, a session enabling the provider reaches nothing.
    UnregisterPrimitivesTracing();
    m_session.Enable(5, 0x3);
    {
        CmCriticalSection section;
    }
    EXPECT_TRUE(Ids().empty());
    RegisterPrimitivesTracing(); // registering with a session on enables at once
    m_session.Clear();           // (the registration lock's own leave event)
    {
        CmCriticalSection section;
    }
    // The section is neither entered nor left, so its construction and destruction are all there
    // is to see.
    EXPECT_EQ((std::vector<uint16_t>{100, 101}), Ids());
}
