#include "Database/MasterTables/MasterTestSupport.h"
#include "Database/Security/Signature.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

namespace NmDatabase::NmMasterTest
{
namespace
{
using NmTimeStamp::CmTimeSlice;

uint64_t MsOf(const NmTimeStamp::CmTimeStamp& time)
{
    return (time.GetTicks() - T0) / Ms;
}

// Two archives of the video column with a gap between them, and the live table after them.
class ArchiveTableReadCursorTest : public ::testing::Test
{
protected:
    CmMasterFixture master;
    std::shared_ptr<CmArchiveTableReadCursor> cursor;
    uint32_t video = 0;
    uint32_t run = 0;

    void Open()
    {
        cursor = master.OpenCursor();
        video = cursor->GetColumnId(NmCommon::cistring_t(VideoName));
        run = cursor->GetColumnId(NmCommon::cistring_t(RunName));
    }
    void TearDown() override
    {
        if (cursor != nullptr)
            master.CloseCursor(cursor);
    }
};

TEST_F(ArchiveTableReadCursorTest, MovesPreferTheLiveTableAndFailedMovesKeepTheTime)
{
    master.AddArchive("early", {{VideoName, {{0, 10, 1}, {10, 20, 2}}}});
    master.AddArchive("late", {{VideoName, {{40, 50, 3}}}});
    // An archive may hold later records than the live table: MoveLast still takes the live one.
    master.AddArchive("moved", {{VideoName, {{500, 510, 9}}}});
    master.WriteLive(VideoName, {{100, 110, 4}});
    Open();

    EXPECT_FALSE(cursor->MoveFirst(run)) << "no table holds the column";
    EXPECT_EQ(NmTimeStamp::CmTimeStamp(), cursor->GetCurrentTimeStamp()) << "still at its first value";
    EXPECT_TRUE(cursor->MoveLast(video));
    EXPECT_EQ(100u, MsOf(cursor->GetCurrentTimeStamp()));

    // In the gap the nearer archive wins, measured from the end of the one and the begin of the
    // other; an equal distance goes to the later archive.
    for (const auto& [time, expected] : std::vector<std::pair<uint64_t, uint64_t>>{{29, 10}, {30, 40}, {31, 40}})
    {
        EXPECT_TRUE(cursor->MoveTo(video, At(time), 0)) << time;
        EXPECT_EQ(expected, MsOf(cursor->GetCurrentTimeStamp())) << time;
    }
    EXPECT_FALSE(cursor->MoveTo(video, At(5), 1));
    EXPECT_EQ(40u, MsOf(cursor->GetCurrentTimeStamp())) << "a failed move keeps the current time";
    EXPECT_EQ(SliceAt(40, 50), cursor->GetTimeSlice(video)) << "and the column its record";

    // Boundaries are crossed without reopening what the cache holds.
    for (bool more = cursor->MoveFirst(video); more; more = cursor->MoveNext(video))
    {
    }
    const int opens = master.opens;
    for (int pass = 0; pass < 2; ++pass)
    {
        for (bool more = cursor->MoveLast(video); more; more = cursor->MovePrevious(video))
        {
        }
        for (bool more = cursor->MoveFirst(video); more; more = cursor->MoveNext(video))
        {
        }
    }
    EXPECT_EQ(opens, master.opens.load());
}

// The cursor keeps its answer to whether the tables hold a column in time order only while the
// archives and the live table's first record stay: a change between two steps is followed at once.
TEST(ArchiveTableReadCursorOrderTest, AChangeBetweenStepsTurnsTheWalkToTheOrderOfBegins)
{
    const std::vector<std::pair<const char*, std::function<void(CmMasterFixture&)>>> changes{
        {"an archive moved in",
         [](CmMasterFixture& m) {
             m.AddArchive("moved", {{VideoName, {{15, 16, 7}}}});
         }},
        {"an early live record",
         [](CmMasterFixture& m) {
             m.WriteLive(VideoName, {{15, 16, 7}});
         }},
    };
    for (const auto& [what, change] : changes)
    {
        CmMasterFixture master;
        master.AddArchive("archive", {{VideoName, {{0, 10, 1}, {20, 30, 2}}}});
        auto cursor = master.OpenCursor();
        const uint32_t video = cursor->GetColumnId(NmCommon::cistring_t(VideoName));
        ASSERT_TRUE(cursor->MoveFirst(video)) << what;
        ASSERT_TRUE(cursor->MoveNext(video)) << what;
        EXPECT_EQ(20u, MsOf(cursor->GetCurrentTimeStamp())) << what << ": in order";
        ASSERT_TRUE(cursor->MoveFirst(video)) << what;
        change(master);
        ASSERT_TRUE(cursor->MoveNext(video)) << what;
        EXPECT_EQ(15u, MsOf(cursor->GetCurrentTimeStamp())) << what << ": the nearest begin over all tables";
        master.CloseCursor(cursor);
    }
}

// The times a walk from the cursor's record meets, forwards to the end, then back to the first.
std::vector<uint64_t> WalkOn(CmArchiveTableReadCursor& cursor, uint32_t column)
{
    std::vector<uint64_t> times;
    while (cursor.MoveNext(column))
        times.push_back(MsOf(cursor.GetCurrentTimeStamp()));
    for (bool more = cursor.MoveLast(column); more; more = cursor.MovePrevious(column))
        times.push_back(MsOf(cursor.GetCurrentTimeStamp()));
    return times;
}

// A cursor that kept its order answer over a change of the live table walks on as one opened
// after it: over two archives, an archive without records of the column, the live table and
// both ends, in time order or in the order of begins.
TEST(ArchiveTableReadCursorOrderTest, AKeptOrderAnswerWalksAsAFreshCursorAfterALiveChange)
{
    struct SmCase
    {
        const char* what;
        std::vector<SmRec> live;
        std::function<void(CmMasterFixture&)> change;
    };
    const SmCase cases[] = {
        {"a first live record in order",
         {},
         [](CmMasterFixture& m) {
             m.WriteLive(VideoName, {{100, 110, 5}});
         }},
        {"a first live record among the archives",
         {},
         [](CmMasterFixture& m) {
             m.WriteLive(VideoName, {{15, 16, 7}});
         }},
        {"a later live record",
         {{100, 110, 5}},
         [](CmMasterFixture& m) {
             m.WriteLive(VideoName, {{120, 130, 6}});
         }},
        {"the live table emptied, in order", {{100, 110, 5}}, [](CmMasterFixture& m) { m.live->RemoveAllRecords(); }},
        {"the live table emptied, out of order", {{15, 16, 7}}, [](CmMasterFixture& m) { m.live->RemoveAllRecords(); }},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        CmMasterFixture master;
        master.AddArchive("early", {{VideoName, {{0, 10, 1}, {20, 30, 2}}}});
        master.AddArchive("empty", {{VideoName, {}}, {RunName, {{35, 36, 1}}}});
        master.AddArchive("late", {{VideoName, {{40, 50, 3}}}});
        if (!c.live.empty())
            master.WriteLive(VideoName, c.live);
        auto kept = master.OpenCursor();
        const uint32_t video = kept->GetColumnId(NmCommon::cistring_t(VideoName));
        ASSERT_TRUE(kept->MoveFirst(video));
        ASSERT_TRUE(kept->MoveNext(video));
        ASSERT_TRUE(kept->MoveFirst(video));
        c.change(master);
        auto fresh = master.OpenCursor();
        ASSERT_TRUE(fresh->MoveFirst(video));
        EXPECT_EQ(MsOf(fresh->GetCurrentTimeStamp()), MsOf(kept->GetCurrentTimeStamp()));
        EXPECT_EQ(WalkOn(*fresh, video), WalkOn(*kept, video));
        master.CloseCursor(fresh);
        master.CloseCursor(kept);
    }
}

TEST_F(ArchiveTableReadCursorTest, ARunAcrossTablesIsOneRecord)
{
    master.AddArchive("first", {{RunName, {{0, 10, 1}, {10, 30, 2}}}});
    master.AddArchive("middle", {{RunName, {{30, 40, 2}}}});
    master.WriteLive(RunName, {{40, 45, 2}, {50, 60, 3}});
    Open();

    EXPECT_TRUE(cursor->MoveFirst(run));
    EXPECT_TRUE(cursor->MoveNext(run));
    EXPECT_EQ(10u, MsOf(cursor->GetCurrentTimeStamp()));
    EXPECT_EQ(SliceAt(10, 45), cursor->GetTimeSlice(run)) << "joined into the live table";
    EXPECT_TRUE(cursor->MoveNext(run));
    EXPECT_EQ(50u, MsOf(cursor->GetCurrentTimeStamp())) << "the first record after the run";
    EXPECT_TRUE(cursor->MovePrevious(run));
    EXPECT_EQ(10u, MsOf(cursor->GetCurrentTimeStamp())) << "back at the run's begin, in the first table";
    CmTimeSlice previous;
    CmTimeSlice next;
    std::vector<SmRecordRequest> requests(1);
    requests[0].m_previousSlice = &previous;
    requests[0].m_nextSlice = &next;
    cursor->GetRecords({run}, requests);
    const std::unique_ptr<CmRecord> record(requests[0].m_record);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(SliceAt(10, 45), record->GetTimeSlice());
    EXPECT_EQ(SliceAt(0, 10), previous);
    EXPECT_EQ(SliceAt(50, 60), next);
    // The live table's last record ends the column.
    EXPECT_TRUE(cursor->MoveLast(run));
    EXPECT_FALSE(cursor->MoveNext(run));
}

// A run that goes on through many archives is crossed table by table at one depth of the stack,
// however many archives it spans: the browse support is asked at the same depth each time. Its
// register here does not skip the run's pieces (as one whose continuity disagrees with the
// joined run), so every archive is visited.
TEST(ArchiveTableReadCursorDepthTest, ARunOverManyArchivesIsCrossedAtOneStackDepth)
{
    struct SmMeasuredMaster : CmMasterFixture
    {
        uintptr_t lowest = UINTPTR_MAX;
        uintptr_t highest = 0;
        void Note()
        {
            volatile char here = 0;
            const auto at = reinterpret_cast<uintptr_t>(&here);
            lowest = std::min(lowest, at);
            highest = std::max(highest, at);
        }
        std::string GetNextArchiveOfColumn(const std::string& name, const NmCommon::cistring_t& column, bool,
                                           const NmTimeStamp::CmTimeStamp& time) override
        {
            Note();
            return CmMasterFixture::GetNextArchiveOfColumn(name, column, false, time);
        }
        std::string GetPreviousArchiveOfColumn(const std::string& name, const NmCommon::cistring_t& column, bool,
                                               const NmTimeStamp::CmTimeStamp& time) override
        {
            Note();
            return CmMasterFixture::GetPreviousArchiveOfColumn(name, column, false, time);
        }
    } master;
    constexpr uint64_t Archives = 30;
    for (uint64_t k = 0; k < Archives; ++k)
        master.AddArchive("archive" + std::to_string(k), {{RunName, {{k * 10, k * 10 + 10, 7}}}});
    master.WriteLive(RunName, {{Archives * 10, Archives * 10 + 10, 7}});
    const std::shared_ptr<CmArchiveTableReadCursor> cursor = master.OpenCursor();
    const uint32_t run = cursor->GetColumnId(NmCommon::cistring_t(RunName));
    // The run holds the time, so nothing lies before or after it; the search passes every piece.
    EXPECT_FALSE(cursor->MoveTo(run, At(Archives * 10 + 5), 1));
    EXPECT_FALSE(cursor->MoveTo(run, At(5), 3));
    EXPECT_TRUE(cursor->MoveTo(run, At(Archives * 10 + 5), 2));
    EXPECT_EQ(SliceAt(0, Archives * 10 + 10), cursor->GetTimeSlice(run));
    // A few frames of difference; a frame or more per archive would be many kilobytes.
    EXPECT_LT(master.highest - master.lowest, 4096u) << "the stack grew across the archives";
    master.CloseCursor(cursor);
}

TEST_F(ArchiveTableReadCursorTest, StatesAndBadCallsFailWithTheirCodes)
{
    EXPECT_EQ("Table Read Cursor was null",
              [&]
              {
                  try
                  {
                      CmArchiveTableReadCursor(&master.certificateHolder, &master,
                                               std::make_shared<CmOpenTableCache>(&master), master.live.get(), nullptr);
                  }
                  catch (const std::logic_error& error)
                  {
                      return std::string(error.what());
                  }
                  return std::string();
              }());

    master.AddArchive("early", {{VideoName, {{0, 10, 1}}}});
    Open();
    std::vector<SmRecordRequest> two(2);
    two[0].m_record = new CmRecord(MakeRecord(T0, T0 + Ms, 1, "x"));
    EXPECT_EQ("17/I1", CursorCodesOf([&] { cursor->GetRecords({video}, two); }));
    EXPECT_EQ(nullptr, two[0].m_record) << "every record is deleted";
    EXPECT_EQ("8", CursorCodesOf([&] { cursor->MoveFirst(7); })) << "an unknown id is not wrapped";
    EXPECT_EQ("8/3", CursorCodesOf([&] { cursor->GetColumnId(NmCommon::cistring_t("nothing")); }));

    // Deactivated: every moving and reading slot fails, the state queries do not.
    cursor->Deactivate();
    const std::vector<std::pair<std::string, std::function<void()>>> calls = {
        {"10/0", [&] { cursor->MoveFirst(video); }},
        {"11/0", [&] { cursor->MoveLast(video); }},
        {"13/0", [&] { cursor->MoveNext(video); }},
        {"13/0", [&] { cursor->MovePrevious(video); }},
        {"13/0", [&] { cursor->MoveTo(video, At(0), 0); }},
        {"15/0", [&] { cursor->GetTimeSlice(video); }},
        {"16/0", [&] { cursor->GetNumberOfSubRecords(video); }},
        {"17/0", [&] { cursor->GetRecords({video}, two); }},
        {"18/0", [&] { cursor->GetColumnType(video); }},
        {"8/0", [&] { cursor->GetColumnId(NmCommon::cistring_t(VideoName)); }},
        {"", [&] { cursor->GetCurrentTimeStamp(); }},
        {"", [&] { EXPECT_FALSE(cursor->IsActive()); }},
        {"", [&] { EXPECT_TRUE(cursor->IsOpen()); }}};
    for (const auto& [codes, call] : calls)
        EXPECT_EQ(codes, CursorCodesOf(call));

    // Not open: the state check says so; Close still closes the live cursor.
    auto closed = std::make_shared<CmArchiveTableReadCursor>(
        &master.certificateHolder, &master, std::make_shared<CmOpenTableCache>(&master), master.live.get(),
        std::dynamic_pointer_cast<CmTableReadCursor>(master.live->CreateTableReadCursor()));
    EXPECT_EQ("8/1", CursorCodesOf([&] { closed->GetColumnId(NmCommon::cistring_t(VideoName)); }));
    EXPECT_TRUE(closed->Close().empty());
}

// A signed live table: media records whose hashes wait for their signature.
TEST(ArchiveTableReadCursorSignatureTest, AnUnsignedTimeGetsAFreshlySignedRecord)
{
    CmMasterFixture master({MediaName});
    master.live->EnableSigning();
    master.AddArchive("early", {{MediaName, {{0, 10, 1}}}});
    auto handle = master.live->OpenTableWriteCursor();
    NmTableTest::SmTableFixture::AddTo(*master.live, handle, {MediaName}, T0 + 100 * Ms, T0 + 110 * Ms);
    master.live->CloseTableWriteCursor(handle);

    auto cursor = master.OpenCursor();
    const uint32_t media = cursor->GetColumnId(NmCommon::cistring_t(MediaName));
    const uint32_t signature = cursor->GetColumnId(NmCommon::cistring_t(SignatureName));
    std::vector<SmRecordRequest> requests(1);
    // Before the first unsigned hash there is nothing to sign.
    EXPECT_TRUE(cursor->MoveFirst(media));
    cursor->GetRecords({signature}, requests);
    EXPECT_EQ(nullptr, requests[0].m_record);

    EXPECT_TRUE(cursor->MoveLast(media));
    cursor->GetRecords({signature}, requests);
    ASSERT_NE(nullptr, requests[0].m_record);
    std::unique_ptr<CmRecord> record(std::exchange(requests[0].m_record, nullptr));
    const auto signed_ = Signatures::CmSignature::CreateFromRecord(*record);
    EXPECT_TRUE(signed_->VerifySignature());
    EXPECT_TRUE(signed_->HasInitialHash("Unwritten!"));
    std::vector<SmRecordRequest> mediaRequest(1);
    cursor->GetRecords({media}, mediaRequest);
    const std::unique_ptr<CmRecord> mediaRecord(mediaRequest[0].m_record);
    ASSERT_NE(nullptr, mediaRecord);
    EXPECT_TRUE(signed_->VerifyRecord(mediaRecord.get()));

    // A certificate applied meanwhile signs the next record; a holder without one fails.
    master.certificateHolder = std::make_shared<Signatures::CmCertificate>();
    EXPECT_THROW(cursor->GetRecords({signature}, requests), std::logic_error);
    EXPECT_EQ(nullptr, requests[0].m_record);
    master.CloseCursor(cursor);
}
} // namespace
} // namespace NmDatabase::NmMasterTest
