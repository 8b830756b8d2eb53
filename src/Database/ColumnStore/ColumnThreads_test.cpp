// Threads on one column at once. One writer, four readers and a failing block write: the fatal
// error latches for every cursor, HandleFatalError clears it under their feet, and afterwards
// every acknowledged record reads back. A writer buffering and committing, readers of committed
// records and a thread removing outdated buffered records: the readers never see a buffered
// record and every committed one stays.
#include "Database/ColumnStore/TableColumnTestSupport.h"

#include "Platform/FileSystem/FileFaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <random>
#include <thread>

using namespace NmDatabase;
using namespace NmDatabase::NmColumnStoreTest;

namespace
{
constexpr uint64_t T0 = NmTimeStamp::CmTimeStamp::TicksAt1970 + 11'000'000'000;
constexpr uint64_t Records = 600;
constexpr uint32_t Readers = 4;

TEST(ColumnThreads, ReadersAndAWriterLiveThroughAHandledFatalError)
{
    NmPlatform::CmFileFaultScope faults;
    SmTableColumnFixture fixture;
    CmTableColumn& column = fixture.Attach();
    column.Open();
    CmWriteCursor* writer = column.OpenWriteCursor();
    std::atomic<uint64_t> added{0};
    std::atomic<uint64_t> acknowledged{0};
    std::atomic<bool> injected{false};
    std::atomic<bool> handled{false};
    std::atomic<uint64_t> refusals{0};
    // The writer's first refused record and what was acknowledged by then.
    uint64_t firstRefused = Records;
    uint64_t acknowledgedThen = Records;

    std::atomic<bool> written{false};
    // A latched fatal error refuses new read cursors: the readers open theirs before it comes.
    std::atomic<uint32_t> opened{0};
    std::thread writing(
        [&]
        {
            for (uint64_t i = 0; i < Records; ++i)
            {
                // The failure comes in the middle of the writing, once it is in place.
                if (i == Records / 3)
                    injected.wait(false);
                CmRecord record = MakeRecord(T0 + i * 100, T0 + i * 100 + 60, i, std::string(50 + i % 200, 'w'));
                try
                {
                    writer->AddRecord(record, false, false, 0, true);
                    added = i + 1;
                    added.notify_all();
                    if (i % 10 == 9)
                    {
                        writer->Flush();
                        acknowledged = i + 1;
                    }
                }
                catch (const NmError::CmError&)
                {
                    ++refusals;
                    if (firstRefused == Records)
                    {
                        firstRefused = i;
                        acknowledgedThen = acknowledged;
                    }
                    // A refusal means the error is latched: it is handled before the writer goes on.
                    handled.wait(false);
                }
            }
            written = true;
        });
    std::vector<std::thread> readers;
    for (uint32_t r = 0; r < Readers; ++r)
        readers.emplace_back(
            [&, r]
            {
                CmReadCursor* cursor = column.OpenReadCursor(true);
                ++opened;
                opened.notify_all();
                std::mt19937 random(r);
                for (uint32_t i = 0; i < 400; ++i)
                {
                    try
                    {
                        const uint64_t upTo = added.load() + 1;
                        if (cursor->MoveTo(NmTimeStamp::CmTimeStamp::FromTicks(T0 + (random() % upTo) * 100), Nearest))
                            ReadRecord(*cursor);
                        if (random() % 2 == 0)
                            cursor->MoveNext();
                    }
                    catch (const NmError::CmError&)
                    {
                        ++refusals;
                    }
                }
                column.CloseReadCursor(cursor);
            });
    std::thread failing(
        [&]
        {
            for (uint64_t seen = added; seen < Records / 3; seen = added)
                added.wait(seen);
            for (uint32_t seen = opened; seen < Readers; seen = opened)
                opened.wait(seen);
            NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Write, fixture.Path() + "/block0.blk", EIO);
            injected = true;
            injected.notify_all();
            // The writer's next flush, or a reader's read of a record still gathering, meets the
            // failing write; a writer that got through without it ends the wait too.
            while (!column.HasFatalError() && !written)
                std::this_thread::yield();
            try
            {
                column.HandleFatalError();
            }
            catch (const NmError::CmError& error)
            {
                ADD_FAILURE() << error.GetDescription();
            }
            handled = true;
            handled.notify_all();
        });
    writing.join();
    for (std::thread& reader : readers)
        reader.join();
    failing.join();

    EXPECT_TRUE(handled);
    EXPECT_FALSE(column.HasFatalError());
    EXPECT_GT(refusals.load(), 0u) << "the fatal error never reached a cursor";
    column.CloseWriteCursor(writer);
    column.Close();
    column.Open();
    CmReadCursor* cursor = column.OpenReadCursor(true);
    std::vector<uint64_t> ids;
    for (bool more = cursor->MoveFirst(); more; more = cursor->MoveNext())
        ids.push_back(cursor->GetMetaData());
    column.CloseReadCursor(cursor);
    column.Close();
    for (size_t i = 1; i < ids.size(); ++i)
        EXPECT_LT(ids[i - 1], ids[i]);
    // Only records added after the last acknowledgement before the failure may be missing: those
    // still gathering when the write failed, and the record refused. A reader reading a gathered
    // record may meet the failing write instead; the writer is then never refused, and its
    // gathered records go out when the handling closes it, so every acknowledged one is there.
    const uint64_t mayLackFrom = firstRefused < Records ? acknowledgedThen : acknowledged.load();
    for (uint64_t i = 0; i < Records; ++i)
    {
        const bool kept = std::binary_search(ids.begin(), ids.end(), i);
        EXPECT_TRUE(kept || (i >= mayLackFrom && i <= firstRefused)) << i;
    }
}

TEST(ColumnThreads, CommittedReadersNeverSeeBufferedRecordsWhileOutdatedOnesGo)
{
    SmTableColumnFixture fixture;
    fixture.settings.m_maxRecordsPerBlock = 8;
    CmTableColumn& column = fixture.Attach();
    column.Open();
    CmWriteCursor* writer = column.OpenWriteCursor();
    constexpr uint64_t Cycles = 24;
    constexpr uint64_t PerCycle = 20;
    // Cycles lie 2 s apart, so each forms its own buffered run; odd ones are never committed and
    // carry this mark in their meta data.
    constexpr uint64_t CycleTicks = 20'000'000;
    constexpr uint64_t Uncommitted = uint64_t{1} << 40;
    std::atomic<uint64_t> written{0};
    std::atomic<bool> done{false};
    std::atomic<uint64_t> seenBuffered{0};

    std::thread writing(
        [&]
        {
            for (uint64_t cycle = 0; cycle < Cycles; ++cycle)
            {
                column.BeginBufferingRecords();
                const uint64_t start = T0 + cycle * CycleTicks;
                for (uint64_t i = 0; i < PerCycle; ++i)
                {
                    const uint64_t id = cycle * PerCycle + i + (cycle % 2 == 1 ? Uncommitted : 0);
                    CmRecord record = MakeRecord(start + i * 1000, start + i * 1000 + 500, id, "w");
                    writer->AddRecord(record, false, false, 0, false);
                }
                if (cycle % 2 == 0)
                    column.CommitRecords(NmTimeStamp::CmTimeStamp::FromTicks(start));
                written = cycle + 1;
            }
            done = true;
        });
    std::thread removing(
        [&]
        {
            // A pass after each cycle the writer finished, the last one after it is done; bounded
            // by the spins.
            uint64_t seen = 0;
            for (uint64_t spin = 0; spin < 100'000'000; ++spin)
            {
                const bool last = done;
                const uint64_t cycles = written.load();
                if (cycles > 2 && cycles != seen)
                {
                    column.RemoveOutdatedBufferedRecordsOnNonMaster(
                        NmTimeStamp::CmTimeStamp::FromTicks(T0 + (cycles - 2) * CycleTicks));
                    seen = cycles;
                }
                if (last)
                    break;
                std::this_thread::yield();
            }
        });
    std::vector<std::thread> readers;
    for (uint32_t r = 0; r < 3; ++r)
        readers.emplace_back(
            [&, r]
            {
                CmReadCursor* cursor = column.OpenReadCursor(false);
                std::mt19937 random(r);
                for (uint32_t i = 0; i < 150; ++i)
                {
                    const uint64_t upTo = written.load() + 1;
                    bool on = cursor->MoveTo(NmTimeStamp::CmTimeStamp::FromTicks(T0 + (random() % upTo) * CycleTicks),
                                             Nearest);
                    for (uint32_t step = 0; on && step < 10; ++step, on = cursor->MoveNext())
                        if (cursor->GetMetaData() >= Uncommitted)
                            ++seenBuffered;
                }
                column.CloseReadCursor(cursor);
            });
    writing.join();
    removing.join();
    for (std::thread& reader : readers)
        reader.join();

    EXPECT_EQ(0u, seenBuffered.load());
    EXPECT_FALSE(column.HasFatalError());
    std::vector<uint64_t> committed;
    CmReadCursor* cursor = column.OpenReadCursor(false);
    for (bool more = cursor->MoveFirst(); more; more = cursor->MoveNext())
        committed.push_back(cursor->GetMetaData());
    column.CloseReadCursor(cursor);
    std::vector<uint64_t> expected;
    for (uint64_t cycle = 0; cycle < Cycles; cycle += 2)
        for (uint64_t i = 0; i < PerCycle; ++i)
            expected.push_back(cycle * PerCycle + i);
    EXPECT_EQ(expected, committed);
    EXPECT_EQ(PerCycle, column.GetTimeSlices().GetBufferedRecords()) << "only the newest cycle is not outdated";
    column.CloseWriteCursor(writer);
    column.Close();
    int status = 0;
    const std::string read = ColumnFormat("read " + NmTestSupport::ShellQuoted(fixture.Path()), &status);
    EXPECT_EQ(0, status) << read;
}
} // namespace
