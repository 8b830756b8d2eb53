/*
 * Builds an archive with data in one column and live records in another, then reads the archived
 * column both directly and through the master cursor, printing counts, positions and errors on the
 * way. It asserts that the video column has a first record and that a request for the other column
 * yields a record.
 */
#include "Database/Archive/Master/MasterTestSupport.h"

#include <gtest/gtest.h>

namespace NmDatabase::NmMasterTest
{
namespace
{
using NmTimeStamp::CmTimeSlice;

TEST(ArchiveTableReadCursorTest, Debug)
{
    CmMasterFixture master;
    master.AddArchive("archive0", {{RunName, {{0, 12, 7}, {12, 20, 8}}}});
    {
        auto t = master.MakeTable("x");
        t->Open();
        auto handle = t->OpenTableWriteCursorWithoutIntegrity();
        const NmCommon::cistring_t id = t->GetColumnId(handle, NmCommon::cistring_t(RunName));
        CmRecord record = MakeRecord(T0, T0 + 10 * Ms, 5, "abc");
        t->AddRecords(handle, {id}, {{&record, 0}}, 0);
        CmTableColumn* column = t->OpenTableColumn(NmCommon::cistring_t(RunName));
        // The counts are taken on both sides of closing the write cursor, so the output shows what
        // the close changes.
        std::cout << "in x before close " << column->GetNumberOfRecords(false) << "/" << column->GetNumberOfRecords(true) << std::endl;
        t->CloseTableWriteCursor(handle);
        std::cout << "in x after close " << column->GetNumberOfRecords(false) << "/" << column->GetNumberOfRecords(true) << std::endl;
        t->CloseTableColumn(column);
        t->Close();
    }
    master.WriteLive(VideoName, {{30, 40, 1}});
    {
        std::shared_ptr<NmInterface::ImTable> t;
        master.OpenTable(t, "archive0");
        CmTableColumn* column = t->OpenTableColumn(NmCommon::cistring_t(RunName));
        CmReadCursor* c = column->OpenReadCursor(false);
        std::cout << "direct " << c->MoveTo(At(0), Nearest) << " n=" << column->GetNumberOfRecords(false) << "/" << column->GetNumberOfRecords(true) << " type " << column->GetColumnType() << std::endl;
        std::cout << master.GetNearestArchiveOfColumn("camera", NmCommon::cistring_t(RunName), At(0), CmTimeSlice()) << std::endl;
        // Released in the reverse order of opening: cursor, column, table.
        column->CloseReadCursor(c);
        t->CloseTableColumn(column);
        master.CloseTable(t);
    }
    auto cursor = master.OpenCursor();
    const uint32_t video = cursor->GetColumnId(NmCommon::cistring_t(VideoName));
    const uint32_t run = cursor->GetColumnId(NmCommon::cistring_t(RunName));
    EXPECT_TRUE(cursor->MoveFirst(video));
    std::vector<SmRecordRequest> requests(1);
    // MoveFirst was called for video alone; run is asked for its record without a move of its own.
    cursor->GetRecords({run}, requests);
    EXPECT_NE(nullptr, requests[0].m_record);
    // A CmError here is printed and does not fail the test.
    try { cursor->GetTimeSlice(run); } catch (const NmError::CmError& e) { std::cout << e.GetDescription() << std::endl; }
    // GetRecords leaves the record to the caller, so the test deletes it, here before the cursor
    // closes.
    delete requests[0].m_record;
    master.CloseCursor(cursor);
}
} // namespace
} // namespace NmDatabase::NmMasterTest
