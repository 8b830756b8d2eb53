#include "Database/Tables/TableWriteCursor.h"

#include "Database/Tables/TableReadCursor.h"
#include "Database/Tables/TableCursorTestSupport.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"
#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace NmDatabase
{
namespace
{
using namespace NmTableCursorTest;

// Whether a column write cursor is still open on the column besides the one opened here.
bool WriterLeftOpen(CmTableColumn& column)
{
    // The column frees its write cursor at the last close: count down past our own open first.
    CmWriteCursor* cursor = column.OpenWriteCursor();
    cursor->Close(false);
    const bool open = cursor->IsOpen();
    cursor->Open();
    column.CloseWriteCursor(cursor);
    return open;
}

NmTimeStamp::CmTimeSlice Slice(uint64_t begin, uint64_t end)
{
    return Ticks(begin, end);
}

TEST(TableWriteCursor, NamesAndSizesAreCheckedBeforeTheFirstRecordIsWritten)
{
    SmWriteTable table;
    CmTableColumn& video = table.Add("Video", PlainName);
    table.Add("Audio", OtherPlainName);
    auto cursor = table.Cursor(false);
    EXPECT_EQ(cursor->GetColumnId("VIDEO").str(), "Video");

    CmRecord first = MakeRecord(T0, T0 + Ms, 0, "first");
    CmRecord second = MakeRecord(T0, T0 + Ms, 0, "second");
    const std::vector<std::pair<std::function<void()>, const char*>> cases = {
        {[&] { cursor->GetColumnId("Meta"); }, "8/3"},
        {[&] {
             cursor->AddRecords({"Video", "Audio"}, {{&first, 0}}, 1);
         },
         "9/I1"},
        {[&] {
             cursor->AddRecords({"Video", "Meta"}, {{&first, 0}, {&second, 0}}, 1);
         },
         "9/8/3"},
    };
    for (const auto& [call, codes] : cases)
        EXPECT_EQ(CursorCodesOf(call), codes);
    EXPECT_EQ(video.GetNumberOfRecords(true), 0u);

    // A second open is refused and lets every column write cursor go.
    EXPECT_EQ(CursorCodesOf([&] { cursor->Open(table.byName, {}); }), "5/2");
    EXPECT_TRUE(!cursor->IsOpen());
    EXPECT_TRUE(!WriterLeftOpen(video));
    EXPECT_EQ(CursorCodesOf([&] { cursor->GetColumnId("Video"); }), "8/1");
    EXPECT_EQ(CursorCodesOf([&] { cursor->AddRecords({}, {}, 1); }), "9/1");
    EXPECT_TRUE(cursor->Close({}).empty());

    cursor->Open(table.byName, {});
    cursor->Deactivate();
    EXPECT_EQ(CursorCodesOf([&] { cursor->AddRecords({"Video"}, {{&first, 0}}, 1); }), "9/0");
    EXPECT_EQ(cursor->Close({}).size(), 2u);
    EXPECT_TRUE(!WriterLeftOpen(video));
    EXPECT_EQ(CursorCodesOf([&] { cursor->Open(table.byName, {}); }), "5/0");
}

TEST(TableWriteCursor, AFailingThirdColumnClosesTheFirstTwoAgain)
{
    SmWriteTable table;
    CmTableColumn& a = table.Add("a", PlainName);
    CmTableColumn& b = table.Add("b", OtherPlainName);
    table.Add("c", MediaName).Deactivate();
    CmTableWriteCursor cursor(table.certificate, 1, &table.tableLock, &table.buffering, &table.media, &table.sequence,
                              &table.signature, true);
    EXPECT_EQ(CursorCodesOf([&] { cursor.Open(table.byName, {}); }), "5/W7/C0");
    EXPECT_TRUE(!cursor.IsOpen());
    EXPECT_TRUE(!WriterLeftOpen(a));
    EXPECT_TRUE(!WriterLeftOpen(b));
}

TEST(TableWriteCursor, RecordsReadBackByteForByteThroughTheTableReadCursor)
{
    SmWriteTable table;
    table.Add("A", PlainName);
    table.Add("B", OtherPlainName);
    table.Add("C", MediaName);
    constexpr uint64_t Batches = 13;
    {
        auto cursor = table.Cursor(false);
        for (uint64_t i = 0; i < Batches; ++i)
            AddBatch(*cursor, {"A", "B", "C"}, T0 + i * 10 * Ms, T0 + (i * 10 + 7) * Ms);
        EXPECT_EQ(cursor->Close({}).size(), 3u);
    }
    // Four records a block: every column spans several block files.
    EXPECT_TRUE(std::filesystem::exists(table.ColumnPath(MediaName) + "/block3.blk"));

    CmTableReadCursor::columns_t columns;
    for (const auto& [name, column] : table.byName)
        columns[name] = column;
    CmTableReadCursor reader(table.certificate, table.sharedLock);
    reader.Open(columns);
    uint64_t read = 0;
    for (bool more = reader.MoveFirst(0); more; more = reader.MoveNext(0), ++read)
    {
        std::vector<SmRecordRequest> requests(3);
        reader.GetRecords({0, 1, 2}, requests);
        const uint64_t begin = T0 + read * 10 * Ms;
        for (size_t c = 0; c < 3; ++c)
        {
            std::unique_ptr<CmRecord> record(requests[c].m_record);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(RecordData(*record), DataOf(std::string(1, static_cast<char>('A' + c)), begin));
            EXPECT_EQ(record->GetTimeSlice(), Slice(begin, begin + 7 * Ms));
        }
    }
    EXPECT_EQ(read, Batches);
    reader.Close();
}

// Media records of 400 ms back to back: with an interval of one second, each signature takes
// three records' hashes once a fourth has come.
constexpr uint64_t Step = 400 * Ms;

struct SmIntegrityCase
{
    const char* what;
    bool integrity;
    bool buffering;
    bool withMediaColumn;
    const char* written; // the column written, by its name in the table
    size_t signatures;
    size_t pendingHashes;
    size_t sequenceRecords;
};

TEST(TableWriteCursor, IntegrityHashesSignsAndMovesTheCommitSequenceOnlyWhereItApplies)
{
    const std::vector<SmIntegrityCase> cases = {
        {"media with integrity", true, false, true, "media", 3, 1, 1},
        {"no integrity", false, false, true, "media", 0, 0, 0},
        {"buffering", true, true, true, "media", 3, 1, 0},
        {"data beside a media column", true, false, true, "data", 0, 0, 0},
        {"data without a media column", true, false, false, "data", 0, 0, 1},
        {"a sequence column", true, false, false, "sequence", 0, 0, 0},
    };
    for (const SmIntegrityCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        SmWriteTable table;
        if (c.withMediaColumn)
            table.Add("media", MediaName);
        table.Add("data", PlainName);
        table.Add("sequence", OpenEndedColumnName);
        table.Add("commit", ExtendedColumnName);
        table.Add("signature", SignatureName);
        table.buffering = c.buffering;
        auto cursor = table.Cursor(c.integrity);
        for (uint64_t i = 0; i < 10; ++i)
            AddBatch(*cursor, {c.written}, T0 + i * Step, T0 + (i + 1) * Step);
        cursor->Close({});

        EXPECT_EQ(table.signature->GetNumberOfRecords(true), c.signatures);
        if (table.media != nullptr)
        {
            std::list<std::list<Signatures::SmTimeRangeEntry>> pending;
            table.media->GetRecordHashes(pending);
            EXPECT_EQ(pending.size(), c.pendingHashes);
            size_t covered = 0;
            EXPECT_EQ(VerifyChain(*table.signature, table.media, covered), "");
            EXPECT_EQ(covered, 3 * c.signatures);
        }
        EXPECT_EQ(table.sequence->GetNumberOfRecords(true), c.sequenceRecords);
        if (c.sequenceRecords == 1)
        {
            // One open-ended record from the first record on.
            EXPECT_EQ(table.sequence->GetLastRecordTimeSlice(), Slice(T0, T0));
        }
    }
}

TEST(TableWriteCursor, SignedHashesAreThoseOfTheRecordDataByAnotherTool)
{
    SmWriteTable table;
    table.Add("media", MediaName);
    table.Add("signature", SignatureName);
    {
        auto cursor = table.Cursor(true);
        for (uint64_t i = 0; i < 4; ++i)
            AddBatch(*cursor, {"media"}, T0 + i * Step, T0 + (i + 1) * Step);
        cursor->Close({});
    }
    const std::vector<CmRecord> signatures = ReadAll(*table.signature);
    ASSERT_EQ(signatures.size(), 1u);
    const auto signature = Signatures::CmSignature::CreateFromRecord(signatures[0]);
    const NmTestSupport::CmTempDirectory directory;
    std::ostringstream script;
    script << "import hashlib\n";
    for (uint64_t i = 0; i < 3; ++i)
    {
        const std::string path = directory / std::to_string(i);
        std::ofstream(path, std::ios::binary) << DataOf("media", T0 + i * Step);
        script << "print(hashlib.sha256(open('" << path << "', 'rb').read()).hexdigest().upper())\n";
    }
    const std::string scriptPath = directory / "hashes.py";
    std::ofstream(scriptPath) << script.str();
    std::istringstream answers(
        NmTestSupport::CommandOutput(NmTestSupport::PythonCommand() + " " + NmTestSupport::ShellQuoted(scriptPath)));
    Signatures::HashMap expected;
    for (uint64_t i = 0; i < 3; ++i)
        std::getline(answers, expected[Slice(T0 + i * Step, T0 + (i + 1) * Step)]);
    EXPECT_EQ(signature->GetHashes(), expected);
}

TEST(TableWriteCursor, AFailedSignatureAppendLeavesTheChainOnTheLastSignatureWritten)
{
    NmPlatform::CmFileFaultScope faults;
    SmWriteTable table;
    table.Add("media", MediaName);
    table.Add("signature", SignatureName);
    auto cursor = table.Cursor(true);
    const auto write = [&](uint64_t from, uint64_t to)
    {
        for (uint64_t i = from; i < to; ++i)
            AddBatch(*cursor, {"media"}, T0 + i * Step, T0 + (i + 1) * Step);
    };
    write(0, 4);
    ASSERT_EQ(table.signature->GetNumberOfRecords(true), 1u);
    const std::string firstHash = table.media->GetLastSignature();

    NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Write, table.ColumnPath(SignatureName) + "/block0.blk",
                                     EIO, 100);
    EXPECT_EQ(CursorCodesOf([&] { write(4, 7); }), "");
    NmPlatform::CmFileFaults::Clear();
    EXPECT_EQ(table.media->GetLastSignature(), firstHash);
    EXPECT_EQ(table.media->GetNumberOfRecords(true), 7u);

    table.signature->HandleFatalError();
    write(7, 10);
    cursor->Close({});
    // The second signature's hashes are lost; the third links to the first.
    EXPECT_EQ(table.signature->GetNumberOfRecords(true), 2u);
    size_t covered = 0;
    EXPECT_EQ(VerifyChain(*table.signature, table.media, covered), "");
    EXPECT_EQ(covered, 6u);
}

TEST(TableWriteCursor, TheCommitSequenceFollowsTheOpensAndClosesOfTheCursor)
{
    SmWriteTable table;
    table.Add("media", MediaName);
    table.Add("commit", ExtendedColumnName);
    const auto session = [&](uint64_t from, uint64_t to, const NmTimeStamp::CmTimeSlice& closing)
    {
        auto cursor = table.Cursor(true, 1, table.media->GetLastTimeSlice());
        for (uint64_t i = from; i < to; ++i)
            AddBatch(*cursor, {"media"}, T0 + i * Step, T0 + (i + 1) * Step);
        cursor->Close(closing);
    };
    // Each step: the session, then the commit sequence as its records' slices.
    session(0, 3, Slice(T0, T0 + 3 * Step));
    EXPECT_EQ(ReadAll(*table.sequence).back().GetTimeSlice(), Slice(T0, T0 + 3 * Step));
    // The closed sequence stays closed at the next open; the next record starts a new one, which
    // an invalid slice at the close leaves open-ended.
    session(5, 6, {});
    const std::vector<CmRecord> records = ReadAll(*table.sequence);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].GetTimeSlice(), Slice(T0, T0 + 3 * Step));
    EXPECT_EQ(table.sequence->GetLastRecordTimeSlice(), Slice(T0 + 5 * Step, T0 + 5 * Step));
    // The next open ends it at the media column's end.
    table.Cursor(true, 1, table.media->GetLastTimeSlice())->Close({});
    EXPECT_EQ(table.sequence->GetLastRecordTimeSlice(), Slice(T0 + 5 * Step, T0 + 6 * Step));
}

// A media record refused for its time (it begins before the latest one ends) is not written, and
// the commit sequence stays where the written records put it.
TEST(TableWriteCursor, ARefusedMediaRecordLeavesTheCommitSequence)
{
    SmWriteTable table;
    table.Add("media", MediaName);
    table.Add("commit", ExtendedColumnName);
    auto cursor = table.Cursor(true, 1, table.media->GetLastTimeSlice());
    AddBatch(*cursor, {"media"}, T0 + 2 * Step, T0 + 3 * Step);
    const NmTimeStamp::CmTimeSlice before = table.sequence->GetLastRecordTimeSlice();
    ASSERT_TRUE(before.IsValid());
    AddBatch(*cursor, {"media"}, T0, T0 + Step);
    EXPECT_EQ(1u, ReadAll(*table.media).size());
    EXPECT_EQ(before, table.sequence->GetLastRecordTimeSlice());
    EXPECT_EQ(1u, ReadAll(*table.sequence).size());
    cursor->Close(table.media->GetLastTimeSlice());
}

// After a first media record, a second one the column keeps or refuses for its time: the commit
// sequence is the one a table that got only the kept records has.
TEST(TableWriteCursor, TheCommitSequenceFollowsOnlyTheMediaRecordsTheColumnKeeps)
{
    struct SmCase
    {
        const char* name;
        uint64_t firstBegin, firstEnd, secondBegin, secondEnd;
        bool kept;
    };
    const SmCase cases[] = {
        {"begins before the latest ends", 2, 3, 0, 1, false},
        {"begins inside the latest", 2, 4, 3, 5, false},
        {"begins at the end of an empty latest", 2, 2, 2, 3, false},
        {"begins at the end of the latest", 2, 3, 3, 4, true},
        {"begins after an empty latest", 2, 2, 3, 4, true},
        {"equals an empty latest after a gap", 2, 3, 5, 5, true},
    };
    const auto sequenceOf = [](const std::vector<std::pair<uint64_t, uint64_t>>& batches)
    {
        SmWriteTable table;
        table.Add("media", MediaName);
        table.Add("commit", ExtendedColumnName);
        auto cursor = table.Cursor(true, 1, table.media->GetLastTimeSlice());
        for (const auto& [begin, end] : batches)
            AddBatch(*cursor, {"media"}, T0 + begin * Step, T0 + end * Step);
        std::vector<NmTimeStamp::CmTimeSlice> slices;
        for (const CmRecord& record : ReadAll(*table.sequence))
            slices.push_back(record.GetTimeSlice());
        const size_t media = ReadAll(*table.media).size();
        cursor->Close({});
        return std::make_pair(media, slices);
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto both = sequenceOf({{c.firstBegin, c.firstEnd}, {c.secondBegin, c.secondEnd}});
        std::vector<std::pair<uint64_t, uint64_t>> kept = {{c.firstBegin, c.firstEnd}};
        if (c.kept)
            kept.emplace_back(c.secondBegin, c.secondEnd);
        EXPECT_EQ(both.first, kept.size());
        EXPECT_EQ(both.second, sequenceOf(kept).second);
    }
}

// The records of `copy` read back by the column of a table over it, repaired as after a crash.
std::vector<uint64_t> BeginsAfterACrash(const std::string& columnPath)
{
    SmWriteTable crashed;
    std::filesystem::remove_all(crashed.ColumnPath(MediaName));
    std::filesystem::copy(columnPath, crashed.ColumnPath(MediaName), std::filesystem::copy_options::recursive);
    std::vector<uint64_t> begins;
    for (const CmRecord& record : ReadAll(crashed.Add("media", MediaName)))
        begins.push_back(record.GetBeginTime().GetTicks());
    crashed.Reset();
    return begins;
}

// An acknowledged batch is on the disk once the checkpoint interval has passed: the batch after
// it writes the blocks and the sizes a repair trusts, and so does the server's timer in a pause
// (FlushIfDue). A copy of the column taken while the cursor writes is what a crash leaves.
TEST(TableWriteCursor, BatchesAcknowledgedAnIntervalAgoSurviveACrash)
{
    NmPlatform::CmSimulatedClock clock;
    SmWriteTable table;
    table.Add("media", MediaName);
    const std::string column = table.ColumnPath(MediaName);
    auto cursor = table.Cursor(false);
    const uint64_t step = 40 * Ms;
    AddBatch(*cursor, {"media"}, T0, T0 + step);
    clock.AdvanceMilliseconds(RecordFlushInterval - 1);
    AddBatch(*cursor, {"media"}, T0 + step, T0 + 2 * step);
    EXPECT_EQ(std::vector<uint64_t>{}, BeginsAfterACrash(column)) << "the interval has not passed";
    clock.AdvanceMilliseconds(1);
    AddBatch(*cursor, {"media"}, T0 + 2 * step, T0 + 3 * step);
    AddBatch(*cursor, {"media"}, T0 + 3 * step, T0 + 4 * step);
    EXPECT_EQ(std::vector<uint64_t>({T0, T0 + step, T0 + 2 * step}), BeginsAfterACrash(column));
    cursor->FlushIfDue(RecordFlushInterval);
    EXPECT_EQ(std::vector<uint64_t>({T0, T0 + step, T0 + 2 * step}), BeginsAfterACrash(column))
        << "a pause as long as the interval has not passed";
    clock.AdvanceMilliseconds(RecordFlushInterval);
    cursor->FlushIfDue(RecordFlushInterval);
    EXPECT_EQ(std::vector<uint64_t>({T0, T0 + step, T0 + 2 * step, T0 + 3 * step}), BeginsAfterACrash(column));
    cursor->Close(table.media->GetLastTimeSlice());
}
// A sequence column keeps periods: an open record begins one and the next close record ends it.
// A close with none open and an open while one is open are ignored; a period still open when the
// last cursor closes ends at the table's end, and the next cursor goes on after it.
TEST(TableWriteCursor, SequenceRecordsComeBackAsPeriods)
{
    SmWriteTable table;
    table.Add("media", MediaName);
    CmTableColumn& sequence = table.Add("sequence", OpenEndedColumnName);
    table.recordingTable.endTime = NmTimeStamp::CmTimeStamp::FromTicks(T0 + 32 * Step);
    const auto write = [&](CmTableWriteCursor& cursor, const std::vector<std::pair<uint64_t, uint8_t>>& writes)
    {
        for (const auto& [at, open] : writes)
        {
            CmRecord record = MakeRecord(T0 + at * Step, T0 + (at + 1) * Step, at, DataOf("s", at));
            std::vector<SmRecordToAdd> toAdd = {{&record, open}};
            cursor.AddRecords({cursor.GetColumnId("sequence")}, toAdd, 1);
        }
    };
    auto cursor = table.Cursor(true);
    write(*cursor, {{0, 1}, {3, 1}, {5, 0}, {10, 1}, {12, 0}, {20, 0}, {30, 1}});
    AddBatch(*cursor, {"media"}, T0 + 31 * Step, T0 + 32 * Step);
    cursor->Close({});
    cursor = table.Cursor(true);
    write(*cursor, {{40, 1}, {45, 0}});
    cursor->Close({});

    std::vector<std::pair<uint64_t, uint64_t>> periods;
    for (const CmRecord& record : ReadAll(sequence))
        periods.emplace_back((record.GetBeginTime().GetTicks() - T0) / Step,
                             (record.GetEndTime().GetTicks() - T0) / Step);
    const std::vector<std::pair<uint64_t, uint64_t>> expected = {{0, 5}, {10, 12}, {30, 32}, {40, 45}};
    EXPECT_EQ(expected, periods);
}
} // namespace
} // namespace NmDatabase
