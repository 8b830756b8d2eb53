/*
 * Drives the split decision and both coordinators with tables of fixed size and duration, so no
 * database is needed. Split functions only count, record their order or throw, which shows when a
 * strategy ran them. The slot count is set through the option text: "0" forces every split to be
 * postponed unless the table is at twice a limit, and "absent" gives the default single slot. The
 * last test adds real threads.
 */
#include "Database/MasterTables/TableSplitStrategy.h"

#include "TestSupport/RefusingTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace NmDatabase
{
namespace
{
using NmTimeStamp::CmTimeSpan;

// A table with a fixed size and covered time.
class CmSizedTable : public NmTableTest::CmRefusingTable
{
public:
    // Answers the three questions that IsTableSplitDue asks of a table.
    CmSizedTable(bool hasRecords, uint64_t size, CmTimeSpan duration)
        : m_hasRecords(hasRecords)
        , m_size(size)
        , m_duration(duration)
    {
    }
    bool HasRecords() override { return m_hasRecords; }
    uint64_t GetSize() override { return m_size; }
    CmTimeSpan GetDuration() override { return m_duration; }

    bool m_hasRecords;
    uint64_t m_size;
    CmTimeSpan m_duration;
};

SmTableSplitSettings Settings(const std::string& maximumConcurrent, uint64_t sizeLimit = 0,
                              CmTimeSpan timeLimit = CmTimeSpan())
{
    SmTableSplitSettings settings;
    // "absent" leaves the option out altogether, which differs from "" that sets it to an empty
    // text.
    if (maximumConcurrent != "absent")
        settings.m_options["maxconcurrent"] = maximumConcurrent;
    settings.m_sizeLimit = sizeLimit;
    settings.m_timeLimit = timeLimit;
    return settings;
}

const CmTimeSpan Hour(0, 1, 0, 0);
} // namespace

TEST(TableSplitStrategyTest, SplitIsDueAtEitherLimitOfATableWithData)
{
    struct SmCase
    {
        bool hasRecords;
        uint64_t size;
        CmTimeSpan duration;
        uint64_t sizeLimit;
        CmTimeSpan timeLimit;
        bool due;
    };
    // Both limits count as reached when met exactly: size 100 of 100 is due, 99 is not. The fourth
    // case is short on size and due by time alone; the fifth falls short of the hour by the
    // smallest step used here.
    const SmCase cases[] = {
        {false, 500, Hour + Hour, 100, Hour, false}, // no data, whatever it claims
        {true, 100, CmTimeSpan(), 100, CmTimeSpan(), true},
        {true, 99, CmTimeSpan(), 100, CmTimeSpan(), false},
        {true, 99, Hour, 100, Hour, true},
        {true, 99, Hour - CmTimeSpan(0, 0, 0, 0, 1), 100, Hour, false},
        {true, UINT64_MAX, Hour * 1000, 0, CmTimeSpan(), false}, // both limits off
    };
    for (const SmCase& c : cases)
    {
        CmSizedTable table(c.hasRecords, c.size, c.duration);
        EXPECT_EQ(c.due, IsTableSplitDue(table, c.sizeLimit, c.timeLimit)) << c.size << " " << c.sizeLimit;
    }
}

TEST(TableSplitStrategyTest, StrategyNumberChoosesTheCoordinator)
{
    SmTableSplitSettings settings;
    settings.m_strategy = 0;
    // The temporary shared pointer lives until the end of the statement, long enough for the cast
    // to look at its object.
    EXPECT_NE(nullptr, dynamic_cast<NoSpreadTableSplitCoordinator*>(CreateTableSplitCoordinator(settings).get()));
    settings.m_strategy = 1;
    EXPECT_NE(nullptr, dynamic_cast<SerializeTableSplitCoordinator*>(CreateTableSplitCoordinator(settings).get()));
    settings.m_strategy = 2;
    try
    {
        CreateTableSplitCoordinator(settings);
        FAIL() << "strategy 2 was accepted";
    }
    catch (const std::logic_error& error)
    {
        EXPECT_STREQ("Unknown strategy", error.what());
    }
}

TEST(TableSplitStrategyTest, MaximumConcurrentReadsAsStoiAndKeepsTheLowSixteenBits)
{
    // Leading spaces, a plus sign and trailing text are accepted, so "  +7 splits" is 7. 65536 has
    // only zero bits in its low sixteen and gives 0 slots. 2147483648 is one more than a 32-bit
    // int holds, so it falls back to 1, as does text without digits.
    const std::pair<std::string, size_t> cases[] = {
        {"absent", 1},   {"0", 0},      {"3", 3},     {"  +7 splits", 7}, {"no digits", 1},
        {"70000", 4464}, {"-1", 65535}, {"65536", 0}, {"2147483648", 1},  {"", 1},
    };
    for (const auto& [text, slots] : cases)
        EXPECT_EQ(slots, SerializeTableSplitCoordinator(Settings(text)).GetSlotCount()) << "'" << text << "'";
    SmTableSplitSettings other = Settings("absent");
    other.m_options["MaxConcurrent"] = "5";
    EXPECT_EQ(1u, SerializeTableSplitCoordinator(other).GetSlotCount()) << "the key matches with case";
}

TEST(TableSplitStrategyTest, NoSpreadSplitsExactlyWhenWanted)
{
    NoSpreadTableSplitCoordinator coordinator;
    const auto strategy = coordinator.CreateStrategy();
    // Size and duration are zero, so the split below can come only from the wanted flag; this
    // strategy looks at no limit.
    CmSizedTable table(true, 0, CmTimeSpan());
    int splits = 0;
    strategy->HandleSplit(&table, false, [&](NmInterface::ImTable*) { ++splits; });
    EXPECT_EQ(0, splits);
    strategy->HandleSplit(&table, true,
                          [&](NmInterface::ImTable* split)
                          {
                              EXPECT_EQ(&table, split);
                              ++splits;
                          });
    EXPECT_EQ(1, splits);
}

TEST(TableSplitStrategyTest, BusySlotPostponesTheSplitUntilALaterCall)
{
    SerializeTableSplitCoordinator coordinator(Settings("absent", 1000, Hour));
    const auto first = coordinator.CreateStrategy();
    const auto second = coordinator.CreateStrategy();
    // Exactly at both limits and below twice either of them, so each split here must go through
    // the single slot.
    CmSizedTable table(true, 1000, Hour);
    std::vector<std::string> order;
    first->HandleSplit(&table, true,
                       [&](NmInterface::ImTable*)
                       {
                           order.push_back("first begins");
                           // Called from inside the first split, while its slot is taken: "early"
                           // must not run. The call returns at once instead of waiting, since the
                           // coordinator's lock is not held during a split.
                           second->HandleSplit(&table, true, [&](NmInterface::ImTable*) { order.push_back("early"); });
                           order.push_back("first ends");
                       });
    EXPECT_EQ(1u, dynamic_cast<SerializeTableSplitStrategy&>(*second).GetPendingCount());
    // Nothing wanted now, but the postponed split is retried and gets the free slot.
    second->HandleSplit(&table, false, [&](NmInterface::ImTable*) { order.push_back("second"); });
    EXPECT_EQ((std::vector<std::string>{"first begins", "first ends", "second"}), order);
    EXPECT_EQ(0u, dynamic_cast<SerializeTableSplitStrategy&>(*second).GetPendingCount());
    second->HandleSplit(&table, false, [&](NmInterface::ImTable*) { order.push_back("again"); });
    // The count still being 3 means "again" was not added: the successful retry had cleared the
    // pending count.
    EXPECT_EQ(3u, order.size()) << "nothing pending, nothing wanted";
}

TEST(TableSplitStrategyTest, WithoutSlotsOnlyTwiceTheLimitSplits)
{
    struct SmCase
    {
        uint64_t sizeLimit;
        CmTimeSpan timeLimit;
        uint64_t size;
        CmTimeSpan duration;
        bool splits;
    };
    // With no slots, a split can happen only on the path for twice the limit. Limit 100 therefore
    // holds at 199 and splits at 200, and one hour holds until just before two. In the last case
    // the doubled size limit would wrap to a smaller number if it were not capped.
    const SmCase cases[] = {
        {100, CmTimeSpan(), 199, CmTimeSpan(), false},
        {100, CmTimeSpan(), 200, CmTimeSpan(), true},
        {0, Hour, 0, Hour + Hour - CmTimeSpan(0, 0, 0, 0, 1), false},
        {0, Hour, 0, Hour + Hour, true},
        {0, CmTimeSpan(), UINT64_MAX, Hour * 100, false},           // both limits off: only ever a slot
        {UINT64_MAX, CmTimeSpan(), UINT64_MAX, CmTimeSpan(), true}, // twice the largest stays the largest
    };
    for (const SmCase& c : cases)
    {
        SerializeTableSplitCoordinator coordinator(Settings("0", c.sizeLimit, c.timeLimit));
        const auto strategy = coordinator.CreateStrategy();
        // The pending count is not part of the interface, so the concrete strategy is needed to
        // read it.
        auto& serialize = dynamic_cast<SerializeTableSplitStrategy&>(*strategy);
        CmSizedTable table(true, c.size, c.duration);
        bool split = false;
        strategy->HandleSplit(&table, true, [&](NmInterface::ImTable*) { split = true; });
        EXPECT_EQ(c.splits, split) << c.size << " " << c.sizeLimit;
        // A split that did not run must have been postponed, not forgotten: one call leaves a
        // count of one.
        EXPECT_EQ(c.splits ? 0u : 1u, serialize.GetPendingCount());
    }
}

TEST(TableSplitStrategyTest, AFailedSplitGivesItsSlotBack)
{
    // Both limits are off, so the split cannot bypass the slot that is under test.
    SerializeTableSplitCoordinator coordinator(Settings("1"));
    const auto strategy = coordinator.CreateStrategy();
    CmSizedTable table(true, 0, CmTimeSpan());
    EXPECT_THROW(strategy->HandleSplit(
                     &table, true, [](NmInterface::ImTable*) { throw NmError::CmError(QM_LOCATION, "split failed"); }),
                 NmError::CmError);
    // The failed split is not kept for a retry; the count was cleared before it ran.
    EXPECT_EQ(0u, dynamic_cast<SerializeTableSplitStrategy&>(*strategy).GetPendingCount());
    // There is only one slot, so getting it here proves that the failed split returned it.
    const SerializeTableSplitCoordinator::slot_t slot = coordinator.RequestSlot();
    EXPECT_TRUE(slot.first);
    SerializeTableSplitCoordinator::ReleaseSlot(slot);
    strategy->ResetPending();
}

TEST(TableSplitStrategyTest, ResetPendingForgetsAPostponedSplit)
{
    // No slot can ever be had, so the wanted split is certain to be postponed.
    SerializeTableSplitCoordinator coordinator(Settings("0"));
    const auto strategy = coordinator.CreateStrategy();
    CmSizedTable table(true, 0, CmTimeSpan());
    strategy->HandleSplit(&table, true, [](NmInterface::ImTable*) {});
    EXPECT_EQ(1u, dynamic_cast<SerializeTableSplitStrategy&>(*strategy).GetPendingCount());
    strategy->ResetPending();
    EXPECT_EQ(0u, dynamic_cast<SerializeTableSplitStrategy&>(*strategy).GetPendingCount());
}

// Eight tables, each on its own thread, all wanting a split through one slot: every one splits,
// never two at once.
TEST(TableSplitStrategyTest, EightTablesShareOneSlot)
{
    SerializeTableSplitCoordinator coordinator(Settings("absent"));
    std::atomic<int> running{0};
    // The highest number of splits seen running at the same moment.
    std::atomic<int> most{0};
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&]
            {
                // A strategy for each thread, since its pending count is a plain integer; only the
                // coordinator is shared.
                const auto strategy = coordinator.CreateStrategy();
                CmSizedTable table(true, 0, CmTimeSpan());
                bool split = false;
                // A split is wanted only on the first pass. After that the loop depends on the
                // strategy remembering it, and would never end if a postponed split were lost.
                for (bool wanted = true; !split; wanted = false)
                {
                    strategy->HandleSplit(&table, wanted,
                                          [&](NmInterface::ImTable*)
                                          {
                                              const int now = ++running;
                                              // Raises `most` to `now` without losing a higher
                                              // value from another thread. A failed exchange
                                              // reloads `seen`; after a successful one the next
                                              // attempt fails, loads `now` into `seen` and ends
                                              // the loop.
                                              for (int seen = most.load(); now > seen;)
                                                  most.compare_exchange_weak(seen, now);
                                              // Gives other threads a chance to run while the slot
                                              // is taken, so that an overlap would be noticed.
                                              std::this_thread::yield();
                                              --running;
                                              split = true;
                                          });
                    // Lets the thread that holds the slot finish instead of spinning against it.
                    if (!split)
                        std::this_thread::yield();
                }
                ++done;
            });
    // The threads use the coordinator and counters by reference, so they must end before these go
    // out of scope and before the totals are read.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(8, done.load());
    EXPECT_EQ(1, most.load());
}
} // namespace NmDatabase
