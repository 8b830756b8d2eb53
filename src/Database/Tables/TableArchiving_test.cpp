/*
 * Tests both ways of filling an archive table from a source: the directory copy of ArchiveFrom and
 * the record-wise ArchiveWithPruningFrom. A test creates the columns first, writes media records
 * at chosen seconds after T0, runs the archive, and then compares column records, archiving
 * states, reported progress and the temporary marker. The marker file is the common sign of the
 * outcome: it is gone after a complete run and still there after a stopped one. SmProgress serves
 * as callback, both to record the percentages and to stop a run.
 */
#include "Database/Records/PruningSettings.h"
#include "Database/Tables/DumpTestSupport.h"
#include "Database/Security/SignatureRecord.h"
#include "Database/Storage/DatabaseStorage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace NmDatabase::NmDumpTest
{
namespace
{
const std::string Marker = CmDatabaseStorage::TemporaryMarkerFileName;

// An interval of 0 seconds becomes a zero time span; the tests pass it where no thinning by time
// is wanted.
SmPruningSettings Pruning(bool keepFirstSubRecord, uint64_t intervalSeconds)
{
    SmPruningSettings settings;
    settings.m_keepFirstSubRecord = keepFirstSubRecord;
    settings.m_interval = NmTimeStamp::CmTimeSpan::FromTicks(static_cast<int64_t>(intervalSeconds * Second));
    return settings;
}

// The end is exclusive: Range(0, 9) gives the nine seconds 0 to 8, and Range(5, 5) gives none.
std::vector<uint64_t> Range(uint64_t from, uint64_t to)
{
    std::vector<uint64_t> seconds;
    for (uint64_t second = from; second < to; ++second)
        seconds.push_back(second);
    return seconds;
}

// The seconds (from T0) at which the records begin.
std::vector<uint64_t> Begins(const std::vector<CmRecord>& records)
{
    std::vector<uint64_t> begins;
    for (const CmRecord& record : records)
        begins.push_back((record.GetBeginTime().GetTicks() - T0) / Second);
    return begins;
}

class TableArchivingTest : public ::testing::Test
{
protected:
    // Has to run before WriteMedia, which needs the columns. Without signing the table has three
    // columns, which is what the progress values in thirds rely on.
    void Columns(CmTable& table, bool signing = true)
    {
        table.CreateTableColumns({NmCommon::cistring_t(MediaName), NmCommon::cistring_t(SequenceName),
                                  NmCommon::cistring_t(CommitSequenceName)});
        if (signing)
            table.EnableSigning();
    }

    SmStoredTable m_source{3};
    SmStoredTable m_archive;
    SmProgress m_progress;
};
} // namespace

TEST_F(TableArchivingTest, ACopiedArchiveIsReloadedAndUnmarked)
{
    Columns(*m_source.table);
    WriteMedia(*m_source.table, Range(0, 9));
    EXPECT_TRUE(m_archive.table->ArchiveFrom(*m_source.table, m_progress));
    EXPECT_FALSE(std::filesystem::exists(m_archive.path + "/" + Marker));
    EXPECT_EQ(0u, m_source.table->GetArchivingState());
    EXPECT_EQ(0u, m_archive.table->GetArchivingState());
    EXPECT_EQ(100.0, m_progress.reported.back());
    // The copy works on whole directories, so the same files must exist on both sides once the
    // marker has been removed.
    EXPECT_EQ(FilesBelow(m_source.path), FilesBelow(m_archive.path));
    for (const std::string& name : {MediaName, SequenceName, CommitSequenceName, SignatureName})
        EXPECT_EQ(ColumnRecords(*m_source.table, name), ColumnRecords(*m_archive.table, name)) << name;
}

// A copy that the callback stops, or that cannot start, resets only the states the run set: a
// source busy with another run keeps its state.
TEST_F(TableArchivingTest, FailedAndCancelledCopiesResetOnlyTheirOwnStates)
{
    Columns(*m_source.table);
    WriteMedia(*m_source.table, Range(0, 5));
    // The callback stops the copy part way. ArchiveFrom then returns false instead of throwing,
    // resets both states and skips the unmarking, so the marker stays.
    m_progress.stopAfter = 1;
    EXPECT_FALSE(m_archive.table->ArchiveFrom(*m_source.table, m_progress));
    EXPECT_TRUE(std::filesystem::exists(m_archive.path + "/" + Marker));
    EXPECT_EQ(0u, m_source.table->GetArchivingState());
    EXPECT_EQ(0u, m_archive.table->GetArchivingState());

    SmStoredTable second;
    // These two calls stand for another run in progress. ArchiveFrom fails in its first
    // SetArchivingState(1), before it has noted the source as set, so its cleanup must leave the 1
    // alone.
    m_source.table->SetArchivingState(1);
    m_archive.table->SetArchivingState(2);
    SmProgress progress;
    EXPECT_NE("none", ErrorOf([&] { second.table->ArchiveFrom(*m_source.table, progress); }));
    EXPECT_EQ(1u, m_source.table->GetArchivingState());
    EXPECT_EQ(0u, second.table->GetArchivingState());
    // The other run's tables still refuse a dump writer and a second run.
    EXPECT_NE("none", ErrorOf([&] { m_archive.table->OpenDumpWriter(); }));
    EXPECT_NE("none", ErrorOf([&] { m_source.table->SetArchivingState(1); }));

    // An archive table that is open refuses the copy; the source's state goes back to 0.
    m_source.table->SetArchivingState(0);
    // Here the source's state is set before OpenForRewrite refuses the open table. This checks the
    // cleanup half way through: the source is reset although the destination's state was never
    // set.
    second.table->Open();
    EXPECT_NE("none", ErrorOf([&] { second.table->ArchiveFrom(*m_source.table, progress); }));
    EXPECT_EQ(0u, m_source.table->GetArchivingState());
    second.table->Close();
}

TEST_F(TableArchivingTest, KeepingTheFirstSubRecordWritesOneSubRecordPerMediaRecord)
{
    Columns(*m_source.table, false);
    WriteMedia(*m_source.table, {0, 3, 6}, 3);
    m_archive.table->ArchiveWithPruningFrom(*m_source.table, m_progress, Pruning(true, 0), "live");
    std::vector<CmRecord> records;
    ColumnRecords(*m_archive.table, MediaName, &records);
    ASSERT_EQ(3u, records.size());
    for (size_t i = 0; i < records.size(); ++i)
    {
        // Traced for i = 2: the record begins at second 6, its slice shrinks to seconds 6 to 7
        // around the one sub-record kept, and that sub-record still carries metadata 106 while the
        // record itself has 0.
        const uint64_t begin = 3 * i;
        ASSERT_EQ(1u, records[i].GetNumberOfSubRecords());
        EXPECT_EQ(NmTimeStamp::CmTimeSlice(NmTimeStamp::CmTimeStamp::FromTicks(T0 + begin * Second),
                                           NmTimeStamp::CmTimeStamp::FromTicks(T0 + (begin + 1) * Second)),
                  records[i].GetTimeSlice());
        EXPECT_EQ(0u, records[i].GetMetaData());
        EXPECT_EQ(100 + begin, records[i].GetSubRecords().front().GetMetaData());
    }
    // Pruning touches the media records here; the sequence column must come over unchanged.
    EXPECT_EQ(ColumnRecords(*m_source.table, SequenceName), ColumnRecords(*m_archive.table, SequenceName));
    EXPECT_FALSE(std::filesystem::exists(m_archive.path + "/" + Marker));
    EXPECT_EQ("live", m_archive.table->GetArchiveSource());
    // Progress is reported once per finished column, so three columns give a third, two thirds and
    // 100. An added column would change these values.
    EXPECT_EQ((std::vector<double>{100.0 / 3, 200.0 / 3, 100.0}), m_progress.reported);
}

// One media record per 10 seconds on the grid of the first record; after a gap the grid keeps
// its origin. The signatures cover exactly the kept records, chained one to the next.
TEST_F(TableArchivingTest, IntervalPruningKeepsTheGridAndSignsTheKeptRecordsAgain)
{
    Columns(*m_source.table);
    // Seconds 0 to 24, a gap, then 55 to 65. The second block reaches 65 on purpose: a grid
    // restarted at 55 would keep 65, whereas the grid that starts at 0 keeps 60.
    std::vector<uint64_t> begins = Range(0, 25);
    for (const uint64_t second : Range(55, 66))
        begins.push_back(second);
    WriteMedia(*m_source.table, begins);
    std::vector<CmRecord> sourceSignatures;
    ColumnRecords(*m_source.table, SignatureName, &sourceSignatures);

    m_archive.table->ArchiveWithPruningFrom(*m_source.table, m_progress, Pruning(false, 10), "live");
    std::vector<CmRecord> media;
    ColumnRecords(*m_archive.table, MediaName, &media);
    // 55 is kept as the first record found in the cell from 50 to 60, and 60 opens the next cell.
    EXPECT_EQ((std::vector<uint64_t>{0, 10, 20, 55, 60}), Begins(media));

    std::vector<CmRecord> signatures;
    ColumnRecords(*m_archive.table, SignatureName, &signatures);
    ASSERT_FALSE(signatures.empty());
    EXPECT_LT(signatures.size(), sourceSignatures.size());
    // Holds the hash of the signature before. It is empty for the first signature alone, which
    // must start from the fixed text; ComputeHash then refills it for the next round.
    std::string previous;
    size_t verified = 0;
    for (const CmRecord& record : signatures)
    {
        const auto signature = Signatures::CmSignature::CreateFromRecord(record);
        EXPECT_TRUE(signature->VerifySignature());
        EXPECT_TRUE(previous.empty() ? signature->HasInitialHash("InitialHash") : signature->HasInitialHash(previous));
        signature->ComputeHash(previous);
        // Tries every signature on every kept record and counts the matches. If each of the five
        // records is covered by exactly one signature, the sum is five.
        for (const CmRecord& kept : media)
            verified += signature->VerifyRecord(&kept) ? 1 : 0;
        EXPECT_LE(signature->GetHashes().size(), media.size());
    }
    EXPECT_EQ(media.size(), verified);
}

TEST_F(TableArchivingTest, ARunStopsWhenCancelled)
{
    Columns(*m_source.table, false);
    WriteMedia(*m_source.table, Range(0, 4));
    // Each case uses one way of stopping: the first sets the cancelled flag and puts the stop
    // count out of reach, the second leaves the flag off and stops after one report.
    const struct
    {
        const char* name;
        bool cancelled;
        size_t stopAfter;
    } cases[] = {{"cancelled before a record", true, SIZE_MAX}, {"stopped after a column", false, 1}};
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        // A new archive and a new progress object per case keep the marker and the stop count of
        // one case out of the next.
        SmStoredTable archive;
        SmProgress progress;
        progress.cancelled = test.cancelled;
        progress.stopAfter = test.stopAfter;
        EXPECT_EQ(
            "plain: Operation cancelled!",
            ErrorOf([&]
                    { archive.table->ArchiveWithPruningFrom(*m_source.table, progress, Pruning(false, 0), "live"); }));
        // The exception leaves ArchiveWithPruningFrom before its UnmarkTemporary call, so the
        // unfinished archive stays marked.
        EXPECT_TRUE(std::filesystem::exists(archive.path + "/" + Marker));
    }
}

// A signature that cannot be signed again ends its column with event 4008 on the source, naming
// the column, and the run goes on; a tampered source signature is such a failure.
TEST_F(TableArchivingTest, ASignatureThatCannotBeSignedAgainEndsItsColumn)
{
    const struct
    {
        const char* name;
        std::function<CmRecord(const CmRecord&)> spoil;
    } cases[] = {
        {"tampered hashes",
         [](const CmRecord& record)
         {
             // The hash of the signature's first record changes after it was signed.
             auto signature = Signatures::CmSignature::CreateFromRecord(record);
             const auto first = signature->GetHashes().begin()->first;
             signature->AddHashes({{{first, std::string(64, '0')}}});
             return signature->GetResult();
         }},
        {"unreadable record",
         [](const CmRecord& record)
         {
             return MakeRecord(record.GetBeginTime().GetTicks(), record.GetEndTime().GetTicks(), record.GetMetaData(),
                               "not a signature");
         }},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        SmStoredTable source{3};
        Columns(*source.table);
        WriteMedia(*source.table, Range(0, 12));
        std::vector<CmRecord> stored;
        ColumnRecords(*source.table, SignatureName, &stored);
        // The signature at index 1 gets spoiled, so three are needed: one before it that must
        // survive and one after it that must not be written.
        ASSERT_GE(stored.size(), 3u);
        source.table->Open();
        CmTableColumn* column = source.table->OpenTableColumn(NmCommon::cistring_t(SignatureName));
        // The column is emptied and written again from the saved records, with just the one at
        // index 1 replaced, so the rest of the source stays as it was signed.
        column->RemoveAllRecords();
        CmWriteCursor* writer = column->OpenPlainWriteCursor();
        for (size_t i = 0; i < stored.size(); ++i)
        {
            CmRecord record = i == 1 ? test.spoil(stored[i]) : stored[i];
            writer->AddRecord(record, false, false, 0, false);
        }
        column->CloseWriteCursor(writer);
        source.table->CloseTableColumn(column);
        source.table->Close();

        SmStoredTable archive;
        archive.table->ArchiveWithPruningFrom(*source.table, m_progress, Pruning(false, 0), "live");
        std::vector<CmRecord> signatures;
        ColumnRecords(*archive.table, SignatureName, &signatures);
        // Index 0 was signed again, index 1 failed, and nothing after it was added.
        ASSERT_EQ(1u, signatures.size());
        EXPECT_TRUE(Signatures::CmSignature::CreateFromRecord(signatures[0])->VerifySignature());
        // The failure ends the signature column alone; the media records must all arrive.
        EXPECT_EQ(ColumnRecords(*source.table, MediaName), ColumnRecords(*archive.table, MediaName));
        std::vector<SmEvent> events;
        // The sink may hold other events as well, so the one for the failed signing is picked out
        // by its id.
        for (const SmEvent& event : source.sink.Events())
            if (event.m_eventId == 4008)
                events.push_back(event);
        ASSERT_EQ(1u, events.size());
        EXPECT_EQ(2u, events[0].m_severity);
        EXPECT_EQ(SignatureName, events[0].m_names[3]);
        // A find result of 0 means the text starts with this sentence; whatever follows the blank
        // line is not checked.
        EXPECT_EQ(0u, events[0].m_text.find("Signing records for new archive table failed. Remaining signatures of "
                                            "table will not be generated!\n\n"))
            << events[0].m_text;
        // A lost signature column does not count as a failed run, so the archive is still
        // unmarked.
        EXPECT_FALSE(std::filesystem::exists(archive.path + "/" + Marker));
    }
}
} // namespace NmDatabase::NmDumpTest
