// Eight threads on one table: two writers that take and give back the shared write cursor for
// every batch, three readers with their own read cursors, one thread asking the table about its
// columns and opening and closing it, one committing and clearing, and one that deactivates the
// table while the others work. Every loop is bounded; afterwards what the writers saw accepted
// reads back from a table built anew over the same table bank.
#include "Database/Core/IServerTableReadCursor.h"
#include "Database/Tables/TableTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace NmDatabase::NmTableTest
{
namespace
{
constexpr uint64_t Batches = 40;

TEST(TableThreads, TableOperationsCursorsAndDeactivationShareTheTableLock)
{
    SmTableFixture fixture;
    CmTable& table = *fixture.table;
    fixture.Columns({MediaName, PlainName, OtherPlainName});
    table.Open();

    std::atomic<uint64_t> progress{0};
    std::mutex acceptedMutex;
    std::vector<std::pair<std::string, uint64_t>> accepted;
    const auto write = [&](const std::vector<std::string>& names, uint64_t offset)
    {
        for (uint64_t i = 0; i < Batches; ++i)
        {
            const uint64_t begin = T0 + (2 * i + offset) * Ms;
            try
            {
                auto handle = table.OpenTableWriteCursorWithoutIntegrity();
                try
                {
                    fixture.Add(handle, names, begin, begin + Ms);
                }
                catch (const NmError::CmError&)
                {
                    table.CloseTableWriteCursor(handle);
                    throw;
                }
                table.CloseTableWriteCursor(handle);
                std::lock_guard<std::mutex> lock(acceptedMutex);
                for (const std::string& name : names)
                    accepted.emplace_back(name, begin);
            }
            catch (const NmError::CmError&)
            {
                // Refused once the table was deactivated.
            }
            ++progress;
        }
    };
    const auto read = [&]
    {
        for (uint32_t round = 0; round < Batches; ++round)
        {
            try
            {
                auto cursor = table.OpenTableReadCursor(nullptr);
                try
                {
                    const uint32_t media = cursor->GetColumnId(NmCommon::cistring_t(MediaName));
                    for (bool on = cursor->MoveFirst(media); on; on = cursor->MoveNext(media))
                    {
                    }
                }
                catch (const NmError::CmError&)
                {
                }
                table.CloseTableReadCursor(cursor);
            }
            catch (const NmError::CmError&)
            {
            }
        }
    };
    const auto ask = [&]
    {
        for (uint32_t round = 0; round < Batches; ++round)
        {
            try
            {
                table.Open();
                table.GetColumnNames();
                table.GetColumnInformation();
                table.HasBufferedRecords();
                table.GetTableTimeSlice();
                table.Close();
            }
            catch (const NmError::CmError&)
            {
            }
        }
    };
    const auto commit = [&]
    {
        for (uint32_t round = 0; round < Batches; ++round)
        {
            try
            {
                table.CommitRecords(NmTimeStamp::CmTimeStamp::FromTicks(T0), false, false);
                table.ClearBuffer(false);
            }
            catch (const NmError::CmError&)
            {
            }
        }
    };
    const auto deactivate = [&]
    {
        // Once half of the batches went by; the writers always move on, so this ends.
        while (progress < Batches)
            std::this_thread::yield();
        table.Deactivate();
    };

    std::vector<std::thread> threads;
    threads.emplace_back(write, std::vector<std::string>{MediaName, PlainName}, 0);
    threads.emplace_back(write, std::vector<std::string>{OtherPlainName}, 1);
    for (int i = 0; i < 3; ++i)
        threads.emplace_back(read);
    threads.emplace_back(ask);
    threads.emplace_back(commit);
    threads.emplace_back(deactivate);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(table.IsActive());
    table.Close();

    fixture.bank->SetWritable(true);
    fixture.Restart();
    fixture.table->Open();
    std::map<std::string, std::set<uint64_t>> stored;
    for (const std::string& name : {MediaName, PlainName, OtherPlainName})
    {
        CmTableColumn& column = fixture.Column(name);
        for (const CmRecord& record : ReadAll(column))
        {
            stored[name].insert(record.GetBeginTime().GetTicks());
            EXPECT_EQ(DataOf(name, record.GetBeginTime().GetTicks()), RecordData(record));
        }
        fixture.table->CloseTableColumn(column);
    }
    fixture.table->Close();
    EXPECT_FALSE(accepted.empty());
    for (const auto& [name, begin] : accepted)
        EXPECT_EQ(1u, stored[name].count(begin)) << name << " at " << begin;
}
} // namespace
} // namespace NmDatabase::NmTableTest
