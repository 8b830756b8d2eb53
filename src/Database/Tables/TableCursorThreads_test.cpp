// Two writers and two readers on one table's lock: the writers share the table's write cursor as
// the table hands it out, each to its own columns, while the readers walk the columns; afterwards
// every record reads back and the signature chain verifies, and every record a reader read was
// the one its stamps name.
#include "Database/Tables/TableReadCursor.h"
#include "Database/Tables/TableWriteCursor.h"
#include "Database/Tables/TableCursorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace NmDatabase
{
namespace
{
using namespace NmTableCursorTest;

constexpr uint64_t Batches = 60;
constexpr uint64_t Step = 400 * Ms;

TEST(TableCursorThreads, TwoWritersAndTwoReadersShareTheTablesLock)
{
    SmWriteTable table;
    table.Add("media", MediaName);
    table.Add("data", PlainName);
    table.Add("other", OtherPlainName);
    table.Add("commit", ExtendedColumnName);
    table.Add("signature", SignatureName);
    auto writer = table.Cursor(true);
    CmTableReadCursor::columns_t columns;
    for (const auto& [name, column] : table.byName)
        columns[name] = column;

    std::atomic<uint32_t> writing{2};
    std::atomic<uint64_t> failures{0};
    std::atomic<uint64_t> misread{0};
    const auto write = [&](const std::vector<std::string>& names)
    {
        try
        {
            for (uint64_t i = 0; i < Batches; ++i)
                AddBatch(*writer, names, T0 + i * Step, T0 + (i + 1) * Step);
        }
        catch (const NmError::CmError&)
        {
            ++failures;
        }
        --writing;
    };
    const auto read = [&]
    {
        CmTableReadCursor reader(table.certificate, table.sharedLock);
        try
        {
            reader.Open(columns);
            // Bounded: the readers stop with the writers or after a fixed number of rounds.
            for (uint32_t round = 0; round < 20'000 && writing > 0; ++round)
            {
                const uint32_t column = round % 5;
                if (!(round % 2 == 0 ? reader.MoveLast(column) : reader.MoveFirst(column)))
                    continue;
                std::vector<SmRecordRequest> requests(5);
                reader.GetRecords({0, 1, 2, 3, 4}, requests);
                // Every record read is the one its stamps name, byte for byte.
                for (const char* name : {"media", "data", "other"})
                {
                    const CmRecord* record = requests[reader.GetColumnId(name)].m_record;
                    if (record != nullptr && RecordData(*record) != DataOf(name, record->GetBeginTime().GetTicks()))
                        ++misread;
                }
                for (SmRecordRequest& request : requests)
                    delete request.m_record;
            }
        }
        catch (const NmError::CmError&)
        {
            ++failures;
        }
        reader.Close();
    };
    std::thread first(write, std::vector<std::string>{"media", "data"});
    std::thread second(write, std::vector<std::string>{"other"});
    std::thread third(read);
    std::thread fourth(read);
    first.join();
    second.join();
    third.join();
    fourth.join();
    writer->Close(table.media->GetLastTimeSlice());

    EXPECT_EQ(failures, 0u);
    EXPECT_EQ(misread, 0u);
    for (const char* name : {"media", "data", "other"})
    {
        const std::vector<CmRecord> records = ReadAll(*table.byName[name]);
        ASSERT_EQ(records.size(), Batches) << name;
        for (uint64_t i = 0; i < Batches; ++i)
            EXPECT_EQ(RecordData(records[i]), DataOf(name, T0 + i * Step)) << name;
    }
    size_t covered = 0;
    EXPECT_EQ(VerifyChain(*table.signature, table.media, covered), "");
    EXPECT_GT(covered, Batches / 2);
    EXPECT_EQ(table.sequence->GetNumberOfRecords(true), 1u);
}
} // namespace
} // namespace NmDatabase
