/*
 * Exercises a table's record buffer through the shared support fixture: what a commit takes over,
 * what a removal leaves, and when buffered records keep the table open. The usual path is to open
 * the table, set the prebuffer mode, begin buffering, add records through a write cursor, then
 * commit, clear or remove and read the columns back. The buffering tests give times as seconds
 * before a simulated clock that stands still, so expected record begins compare exactly. The last
 * test covers breaks in the commit sequence and counts its times from T0 instead.
 */
#include "Database/Tables/TableTestSupport.h"
#include "Database/Tables/TableTime.h"

#include "Platform/Clock/SimulatedClock.h"

#include <gtest/gtest.h>

namespace NmDatabase::NmTableTest
{
namespace
{
constexpr uint64_t Second = 1000 * Ms;

// Adds time helpers and column readers to the support fixture. Some tests also create separate
// SmTableFixture objects; those share this clock's notion of now, because Ago is still taken from
// here.
class TableBufferingTest : public ::testing::Test, public SmTableFixture
{
protected:
    // Ticks `seconds` before the (simulated, standing) current time.
    uint64_t Ago(uint64_t seconds) const { return m_now - seconds * Second; }
    // Returns the begin ticks of the committed records. The column is closed again before
    // returning, so the helper leaves no extra open reference that would keep the column or table
    // in use.
    std::vector<uint64_t> Committed(const std::string& name)
    {
        CmTableColumn& column = Column(name);
        std::vector<uint64_t> seen = Visible(column, false);
        table->CloseTableColumn(column);
        return seen;
    }
    // Like Committed, but the true flag makes buffered records count as well, which is what a test
    // needs when it never commits.
    std::vector<uint64_t> All(const std::string& name)
    {
        CmTableColumn& column = Column(name);
        std::vector<uint64_t> seen = Visible(column, true);
        table->CloseTableColumn(column);
        return seen;
    }

    // Must stay declared before m_now: members are initialised in declaration order, and m_now has
    // to read the time of the simulated clock, not of the real one.
    NmPlatform::CmSimulatedClock m_clock;
    uint64_t m_now = NmTableTime::Now().GetTicks();
};

TEST_F(TableBufferingTest, CommitWithoutBufferedRecordsChangesNothing)
{
    Columns({MediaName, CommitSequenceName});
    table->Open();
    // Buffering was never begun here, so there is nothing to take over: the call answers false and
    // the commit sequence stays at zero records.
    EXPECT_FALSE(table->CommitRecords(NmTimeStamp::CmTimeStamp::FromTicks(Ago(10)), false, false));
    CmTableColumn& sequence = Column(CommitSequenceName);
    EXPECT_EQ(0u, sequence.GetNumberOfRecords(false));
    table->CloseTableColumn(sequence);
    table->Close();
}

// Without a media column the buffer time bounds how far back a commit reaches.
TEST_F(TableBufferingTest, CommitWithoutMediaColumnKeepsTheBufferTime)
{
    const struct
    {
        // With 5 seconds, the record from 60 to 59 seconds ago lies outside the buffer time and is
        // not committed, while the one from 2 to 1 seconds ago is. With 0 there is no such bound
        // and both are committed.
        uint64_t bufferSeconds;
        std::vector<uint64_t> committed;
    } cases[] = {{5, {Ago(2)}}, {0, {Ago(60), Ago(2)}}};
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.bufferSeconds);
        // A fresh table per case, since records committed in the first case would otherwise show
        // up in the second.
        SmTableFixture fixture;
        fixture.Columns({PlainName});
        fixture.table->Open();
        fixture.table->SetPrebufferMode(1, NmTimeStamp::CmTimeSpan::FromTicks(test.bufferSeconds * Second));
        fixture.table->BeginBufferingRecords();
        EXPECT_TRUE(fixture.table->IsBuffering());
        auto handle = fixture.table->OpenTableWriteCursor();
        fixture.Add(handle, {PlainName}, Ago(60), Ago(59));
        fixture.Add(handle, {PlainName}, Ago(2), Ago(1));
        EXPECT_TRUE(fixture.table->HasBufferedRecords());
        // The commit starts 600 seconds back, earlier than both records, so a record missing
        // afterwards can only have been dropped by the buffer time.
        EXPECT_TRUE(fixture.table->CommitRecords(NmTimeStamp::CmTimeStamp::FromTicks(Ago(600)), true, false));
        CmTableColumn& column = fixture.Column(PlainName);
        EXPECT_EQ(test.committed, Visible(column, false));
        fixture.table->CloseTableColumn(column);
        fixture.table->CloseTableWriteCursor(handle);
        fixture.table->Close();
    }
}

// The commit sequence follows the media column's committed records, not an earlier record of
// another column.
TEST_F(TableBufferingTest, CommitExtendsTheCommitSequenceToTheMediaColumn)
{
    Columns({MediaName, PlainName, CommitSequenceName});
    table->Open();
    table->SetPrebufferMode(1, NmTimeStamp::CmTimeSpan::FromTicks(5 * Second));
    table->BeginBufferingRecords();
    auto handle = table->OpenTableWriteCursorWithoutIntegrity();
    // This record begins at 52 seconds ago, two seconds before the media record. If the sequence
    // followed the earliest record of any column, its last slice would begin at 52 and not at the
    // expected 50.
    Add(handle, {PlainName}, Ago(52), Ago(40));
    Add(handle, {MediaName}, Ago(50), Ago(49));
    EXPECT_TRUE(table->CommitRecords(NmTimeStamp::CmTimeStamp::FromTicks(Ago(200)), true, false));
    table->CloseTableWriteCursor(handle);
    // Committing has ended the buffering; the test makes no separate call for it.
    EXPECT_FALSE(table->IsBuffering());
    CmTableColumn& sequence = Column(CommitSequenceName);
    EXPECT_EQ(Ago(50), sequence.GetLastTimeSlice().GetBegin().GetTicks());
    table->CloseTableColumn(sequence);
    EXPECT_EQ(std::vector<uint64_t>{Ago(50)}, Committed(MediaName));
    table->Close();
}

TEST_F(TableBufferingTest, KeepOpenHoldsOneReference)
{
    Columns({MediaName});
    table->Open();
    table->KeepOpen(true);
    // The second call must not take a second reference. After Close gives back the one from Open,
    // a single KeepOpen(false) has to be enough to close the table.
    table->KeepOpen(true);
    EXPECT_TRUE(table->IsKeptOpen());
    table->Close();
    EXPECT_TRUE(table->IsOpen());
    table->KeepOpen(false);
    EXPECT_FALSE(table->IsOpen());
    EXPECT_FALSE(table->IsKeptOpen());

    // Clearing the buffer gives the reference back once nothing is buffered.
    table->Open();
    // A zero time span sets no limit on age, so the record from 20 seconds ago stays buffered
    // until ClearBuffer.
    table->SetPrebufferMode(1, NmTimeStamp::CmTimeSpan());
    table->BeginBufferingRecords();
    auto handle = table->OpenTableWriteCursor();
    Add(handle, {MediaName}, Ago(20), Ago(19));
    table->KeepOpen(true);
    // Gives back the reference of Open. From here the table is held by KeepOpen alone, so the
    // ClearBuffer below is what closes it.
    table->Close();
    EXPECT_TRUE(table->IsOpen());
    EXPECT_TRUE(table->HasBufferedRecords());
    table->ClearBuffer(false);
    EXPECT_FALSE(table->HasBufferedRecords());
    EXPECT_FALSE(table->IsOpen());
}

// Holds of a split that hands buffered records over: the table stays open through every hold,
// and after the last for as long as records are buffered, unless the mark was dropped.
TEST_F(TableBufferingTest, PendingHoldsKeepTheTableOpenForItsBufferedRecords)
{
    // With records buffered, the table outlives its last hold. With none buffered, or with the
    // mark dropped by SetHasPendingRecords(false), the last release closes it.
    const struct
    {
        const char* label;
        bool buffered;
        bool dropMark;
        bool openAfterHolds;
    } cases[] = {
        {"buffered records keep it", true, false, true},
        {"nothing buffered", false, false, false},
        {"mark dropped", true, true, false},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.label);
        SmTableFixture fixture;
        fixture.Columns({MediaName});
        CmTable& pending = *fixture.table;
        pending.Open();
        pending.SetPrebufferMode(1, NmTimeStamp::CmTimeSpan());
        pending.BeginBufferingRecords();
        auto handle = pending.OpenTableWriteCursor();
        if (test.buffered)
            fixture.Add(handle, {MediaName}, Ago(20), Ago(19));
        // Marking twice takes two holds, and each needs its own ReleasePendingHold. Dropping the
        // mark further down does not take the holds away, which is why the table is still open
        // after the first release in every case.
        pending.SetHasPendingRecords(true);
        pending.SetHasPendingRecords(true);
        EXPECT_TRUE(pending.IsKeptOpen());
        if (test.dropMark)
            pending.SetHasPendingRecords(false);
        pending.Close();
        pending.ReleasePendingHold();
        EXPECT_TRUE(pending.IsOpen()) << "one hold is left";
        pending.ReleasePendingHold();
        pending.ReleasePendingHold(); // one too many changes nothing
        EXPECT_EQ(test.openAfterHolds, pending.IsOpen());
        EXPECT_EQ(test.openAfterHolds, pending.IsKeptOpen());
        EXPECT_FALSE(pending.IsBuffering());
        if (test.openAfterHolds)
        {
            // Removing the buffered records takes away the last reason to stay open, so the table
            // closes without a further Close.
            pending.ClearBuffer(false);
            EXPECT_FALSE(pending.IsOpen());
        }
    }
}

TEST_F(TableBufferingTest, ColumnsCreatedWhileBufferingBufferUnlessTheyKeepTheSequenceOrSignatures)
{
    Columns({MediaName});
    table->Open();
    table->BeginBufferingRecords();
    // The commit sequence and signature columns must write straight through even while the table
    // buffers; a plain column created in that state starts buffering at once.
    const struct
    {
        const std::string& name;
        bool buffers;
    } cases[] = {{PlainName, true}, {CommitSequenceName, false}, {SignatureName, false}};
    for (const auto& test : cases)
    {
        // CreateTableColumn hands out the interface type, and the buffering state is only
        // reachable through the concrete column.
        CmTableColumn* column = dynamic_cast<CmTableColumn*>(table->CreateTableColumn(NmCommon::cistring_t(test.name)));
        ASSERT_NE(nullptr, column);
        EXPECT_EQ(test.buffers, column->GetTimeSlices().IsBuffering()) << test.name;
        table->CloseTableColumn(column);
    }
    table->Close();
}

TEST_F(TableBufferingTest, PrebufferModeChangesAnswerWhetherAnythingChanged)
{
    const NmTimeStamp::CmTimeSpan ten = NmTimeStamp::CmTimeSpan::FromTicks(10 * Second);
    EXPECT_TRUE(table->SetPrebufferMode(1, ten));
    EXPECT_EQ(1u, table->GetPrebufferMode());
    // Same mode and same span as before, so the answer is false. Changing the span alone, as in
    // the next call, counts as a change.
    EXPECT_FALSE(table->SetPrebufferMode(1, ten));
    EXPECT_TRUE(table->SetPrebufferMode(1, ten + ten));
    EXPECT_EQ(ten + ten, table->GetBufferedTimeSpan());
    EXPECT_TRUE(table->SetPrebufferMode(2, ten));
    EXPECT_EQ(2u, table->GetPrebufferMode());
    // Mode 0 keeps no buffered time: the span reads back as zero although ten seconds were passed.
    EXPECT_TRUE(table->SetPrebufferMode(0, ten));
    EXPECT_EQ(NmTimeStamp::CmTimeSpan(), table->GetBufferedTimeSpan());
    // Mode 7 is not taken over as it stands; it reads back as 0.
    EXPECT_TRUE(table->SetPrebufferMode(7, ten));
    EXPECT_EQ(0u, table->GetPrebufferMode());
}

// A buffered media record across the begin of the removal stays whole, and with it what the
// other columns hold there.
TEST_F(TableBufferingTest, RemovingBufferedRecordsKeepsMediaRecordsWhole)
{
    Columns({MediaName, PlainName});
    table->Open();
    table->SetPrebufferMode(1, NmTimeStamp::CmTimeSpan());
    table->BeginBufferingRecords();
    auto handle = table->OpenTableWriteCursor();
    Add(handle, {MediaName, PlainName}, Ago(30), Ago(20));
    Add(handle, {MediaName, PlainName}, Ago(20), Ago(10));
    // The removal begins at 25 seconds ago, inside the record from 30 to 20. That record survives
    // uncut in both columns, and the one from 20 to 10 goes.
    table->RemoveBufferedRecordsInTimeSlice(NmTimeStamp::CmTimeStamp::FromTicks(Ago(25)), NmTableTime::Latest());
    EXPECT_EQ(std::vector<uint64_t>{Ago(30)}, All(MediaName));
    EXPECT_EQ(std::vector<uint64_t>{Ago(30)}, All(PlainName));
    table->CloseTableWriteCursor(handle);

    table->RemoveAllRecords();
    EXPECT_TRUE(All(MediaName).empty());
    table->Close();
}
// A break ends the open commit sequence at its time: a record after it starts a new sequence, a
// break before the sequence began changes nothing, and a table without a sequence has none to
// end.
TEST(TableBreakSequence, EndsTheOpenCommitSequenceAtItsTime)
{
    const auto at = [](uint64_t ms) { return T0 + ms * Ms; };
    struct SmCase
    {
        const char* what;
        bool withSequence;
        uint64_t breakMs;
        std::vector<NmTimeStamp::CmTimeSlice> sequence;
    };
    // The records run from 100 to 110 and from 200 to 210. A break at 150 stretches the first
    // sequence to 150, past its record's end, and the next one starts at 200. A break at 50
    // precedes the sequence, which then runs unbroken from 100 to 210.
    const std::vector<SmCase> cases = {
        {"between two records", true, 150, {Ticks(at(100), at(150)), Ticks(at(200), at(210))}},
        {"before the sequence began", true, 50, {Ticks(at(100), at(210))}},
        {"without a commit sequence", false, 150, {}},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        SmTableFixture fixture;
        fixture.Columns(c.withSequence ? std::vector<std::string>{MediaName, CommitSequenceName}
                                       : std::vector<std::string>{MediaName});
        fixture.table->Open();
        auto handle = fixture.table->OpenTableWriteCursor();
        fixture.Add(handle, {MediaName}, at(100), at(110));
        // The break comes between the two writes on the same open cursor, so it has to act on the
        // sequence that the first record opened.
        fixture.table->BreakSequence(NmTimeStamp::CmTimeStamp::FromTicks(at(c.breakMs)));
        fixture.Add(handle, {MediaName}, at(200), at(210));
        fixture.table->CloseTableWriteCursor(handle);
        // Stays empty when the table has no commit sequence column, which matches the empty
        // expectation of that case; the call to BreakSequence must still go through without an
        // error.
        std::vector<NmTimeStamp::CmTimeSlice> sequence;
        if (c.withSequence)
        {
            CmTableColumn& column = fixture.Column(CommitSequenceName);
            for (const CmRecord& record : ReadAll(column))
                sequence.push_back(record.GetTimeSlice());
            fixture.table->CloseTableColumn(column);
        }
        EXPECT_EQ(c.sequence, sequence);
        fixture.table->Close();
    }
}
} // namespace
} // namespace NmDatabase::NmTableTest
