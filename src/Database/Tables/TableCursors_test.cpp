#include "Database/Tables/TableCursorTestSupport.h"
#include "Database/Tables/TableTestSupport.h"

#include "Primitives/Thread/CriticalSectionScope.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace NmDatabase::NmTableTest
{
namespace
{
class TableCursorsTest : public ::testing::Test, public SmTableFixture
{
protected:
    // How often the column is open now, counted by closing it until it is closed and opening
    // it again as often.
    uint32_t OpenCount(const std::string& name)
    {
        CmTableColumn& column = Column(name);
        uint32_t count = 0;
        while (column.IsOpen())
        {
            column.Close();
            ++count;
        }
        for (uint32_t i = 0; i < count; ++i)
            column.Open();
        table->CloseTableColumn(column);
        return count - 1;
    }
};

TEST_F(TableCursorsTest, WritersShareOneWriteCursor)
{
    Columns({MediaName, PlainName});
    table->Open();
    auto first = table->OpenTableWriteCursor();
    auto second = table->OpenTableWriteCursorWithoutIntegrity();
    EXPECT_EQ(first, second);
    Add(second, {MediaName, PlainName}, T0, T0 + Ms);
    table->CloseTableWriteCursor(first);
    // Still the current cursor for the second writer.
    Add(second, {MediaName}, T0 + Ms, T0 + 2 * Ms);
    table->CloseTableWriteCursor(second);

    const std::string wrong = "integrity 2: ";
    NmInterface::ImTable::write_cursor_handle_t stale = first;
    for (const auto& work :
         std::vector<std::function<void()>>{[&] { table->CloseTableWriteCursor(stale); },
                                            [&] { table->AddRecords(stale, {}, {}, 0); },
                                            [&] { table->GetColumnId(stale, NmCommon::cistring_t(MediaName)); }})
    {
        const std::string error = ErrorOf(work);
        EXPECT_EQ(0u, error.find(wrong)) << error;
        EXPECT_NE(std::string::npos, error.find("Wrong cursor ID provided")) << error;
    }
    auto other = table->OpenTableWriteCursor();
    EXPECT_NE(std::string::npos, ErrorOf([&] { table->CloseTableWriteCursor(nullptr); }).find("Wrong cursor ID"));
    table->CloseTableWriteCursor(other);
    CmTableColumn& media = Column(MediaName);
    EXPECT_EQ(2u, media.GetNumberOfRecords(false));
    table->CloseTableColumn(media);
    table->Close();
}

TEST_F(TableCursorsTest, ReadCursorsOpenEveryColumnOnceForThemselves)
{
    Columns({MediaName, PlainName, OtherPlainName});
    table->Open();
    auto handle = table->OpenTableWriteCursorWithoutIntegrity();
    Add(handle, {MediaName, PlainName}, T0, T0 + Ms);
    table->CloseTableWriteCursor(handle);
    const uint32_t before = OpenCount(PlainName);

    auto cursor = table->OpenTableReadCursor(nullptr);
    EXPECT_EQ(before + 1, OpenCount(PlainName));
    EXPECT_TRUE(cursor->MoveFirst(cursor->GetColumnId(NmCommon::cistring_t(MediaName))));
    EXPECT_TRUE(table->CloseTableReadCursor(cursor));
    EXPECT_EQ(before, OpenCount(PlainName));

    // A cursor the table never opened is closed and not found.
    auto stranger = table->CreateTableReadCursor();
    EXPECT_FALSE(table->CloseTableReadCursor(stranger));
    EXPECT_EQ(before, OpenCount(PlainName));

    // The last close closes the cursors still open.
    auto left = table->OpenTableReadCursor(nullptr);
    auto writer = table->OpenTableWriteCursor();
    table->Close();
    EXPECT_FALSE(left->IsOpen());
    EXPECT_FALSE(table->IsOpen());
    table->Open();
    EXPECT_NE(std::string::npos, ErrorOf([&] { table->CloseTableWriteCursor(writer); }).find("Wrong cursor ID"));
    table->Close();
}

TEST_F(TableCursorsTest, DeactivateReachesTheCursors)
{
    Columns({MediaName});
    table->Open();
    auto reader = table->OpenTableReadCursor(nullptr);
    auto writer = table->OpenTableWriteCursor();
    table->Deactivate();
    EXPECT_FALSE(reader->IsActive());
    const std::string error = ErrorOf([&] { Add(writer, {MediaName}, T0, T0 + Ms); });
    EXPECT_NE("none", error);
    table->Close();
}

// Clients may drop a read cursor after its table is gone, closed by them or left open and
// deactivated: the table closes what is left when it goes, and the cursor can still be asked.
TEST_F(TableCursorsTest, ReadCursorsOutliveTheirTable)
{
    Columns({MediaName});
    for (const bool closeFirst : {true, false})
    {
        SCOPED_TRACE(closeFirst ? "closed" : "open");
        table->Open();
        auto reader = table->OpenTableReadCursor(nullptr);
        if (closeFirst)
            table->CloseTableReadCursor(reader);
        table->Deactivate();
        table.reset();
        EXPECT_FALSE(reader->IsOpen());
        EXPECT_EQ(closeFirst, reader->IsActive());
        std::list<std::string> names;
        EXPECT_EQ(closeFirst ? "18/1" : "18/0",
                  NmTableCursorTest::CursorCodesOf([&] { reader->GetColumnNamesOfType(1, names); }));
        reader.reset();
        MakeTable();
    }
}

// A writer that comes while another thread holds the table and lets the write cursor go meets
// the handle check only once it has the lock, and so is told the handle is wrong instead of
// using the freed cursor.
TEST_F(TableCursorsTest, HandleIsCheckedUnderTheTableLock)
{
    Columns({MediaName});
    table->Open();
    auto handle = table->OpenTableWriteCursorWithoutIntegrity();
    std::atomic<bool> started{false};
    std::string error;
    {
        NmThread::CmCriticalSectionScope scope(table->GetLock(), true);
        std::thread writer(
            [&]
            {
                started = true;
                error = ErrorOf([&] { Add(handle, {MediaName}, T0, T0 + Ms); });
            });
        while (!started)
            std::this_thread::yield();
        // Time for the writer to reach the lock; a writer that is late only makes the test pass
        // without proving anything, never fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        table->CloseTableWriteCursor(handle);
        {
            NmThread::CmCriticalSectionScope release(table->GetLock(), false);
            writer.join();
        }
    }
    EXPECT_NE(std::string::npos, error.find("Wrong cursor ID provided")) << error;
    table->Close();
}
} // namespace
} // namespace NmDatabase::NmTableTest
