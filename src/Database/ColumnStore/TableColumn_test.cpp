// The table column's opening, closing, cursors and fatal-error latch, and what its write cursor
// leaves in the files, read back by python (testdata's columnfmt.py).
#include "Database/ColumnStore/TableColumnTestSupport.h"
#include "Database/ColumnStore/WriteCursor.h"

#include "Platform/FileSystem/FileFaults.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <utility>

using namespace NmDatabase;
using namespace NmDatabase::NmColumnStoreTest;

namespace
{
// Every record time in the tests is an offset from this fixed instant, so expected begins, ends
// and index lines can be computed instead of read from a clock.
constexpr uint64_t T0 = NmTimeStamp::CmTimeStamp::TicksAt1970 + 5'000'000'000;

// Takes the same offsets that the records use: At(300) is the begin of record 3, and At(350) is
// its end.
NmTimeStamp::CmTimeStamp At(uint64_t offset)
{
    return NmTimeStamp::CmTimeStamp::FromTicks(T0 + offset);
}

// Record i every 100 ticks, 50 long, with `size` bytes.
// Bytes enough for a record to go to its block file at once rather than gather with others.
constexpr size_t Unbuffered = 70'000;

// The number alone fixes a record's times, metadata and content, so a test can tell from a time
// slice or the metadata which record it got back. Record 3 runs from T0 + 300 to T0 + 350, carries
// metadata 3 and holds "dddddddddd". The gap of 50 ticks before the next record keeps neighbours
// from touching, so the cursor never skips one for overlapping.
CmRecord Numbered(uint64_t i, size_t size = 10)
{
    return MakeRecord(T0 + i * 100, T0 + i * 100 + 50, i, std::string(size, static_cast<char>('a' + i % 26)));
}

// The range is half open: 0 to 3 adds records 0, 1 and 2, and equal bounds add nothing. Records
// must reach a column in ascending time, so successive calls on one column have to continue with
// higher numbers.
void Append(CmWriteCursor& cursor, uint64_t from, uint64_t to, size_t size = 10)
{
    for (uint64_t i = from; i < to; ++i)
    {
        CmRecord record = Numbered(i, size);
        // The first flag marks a record as open, and the last commits it at once. With the last
        // one false, a column that is buffering holds the record back until CommitRecords.
        cursor.AddRecord(record, false, false, 0, true);
    }
}

// Opens the column, appends records `from` to `to` and closes it again.
void AppendClosed(CmTableColumn& column, uint64_t from, uint64_t to)
{
    // With equal bounds this still opens and closes a write cursor, which is how a test gets a
    // closed column that has index files but no records.
    column.Open();
    CmWriteCursor* writer = column.OpenWriteCursor();
    Append(*writer, from, to);
    column.CloseWriteCursor(writer);
    column.Close();
}

// Another column's files, records 20 to 25, take the folder's place while the column lets go of it.
void HandOverOtherFiles(CmTableColumn& column, SmTableColumnFixture& fixture)
{
    // The source column has to be closed before the copy, since closing it is what completes its
    // index files. The handover object carries the column's state from the prepare call to the
    // finish call, and the folder may be replaced only between the two. Records 20 to 24 share no
    // number with those the callers wrote before, so stale answers stand out.
    SmTableColumnFixture other;
    CmTableColumn& source = other.Attach();
    AppendClosed(source, 20, 25);
    SmColumnHandover handover;
    column.PrepareForHandover(handover);
    std::filesystem::remove_all(fixture.Path());
    std::filesystem::copy(other.Path(), fixture.Path());
    column.FinishHandover(handover);
}

// Per index file, the elements python finds in it: "sindex0.idx" -> its element lines.
std::map<std::string, std::vector<std::string>> IndexElements(const std::string& path)
{
    std::map<std::string, std::vector<std::string>> files;
    std::istringstream lines(ColumnFormat("column " + NmTestSupport::ShellQuoted(path)));
    std::string line;
    std::string current;
    while (std::getline(lines, line))
    {
        // Searching backwards from position 0 can match only at the start of the line, so this
        // tests for the indent without scanning the rest.
        if (line.rfind("  ", 0) != 0)
            current = line.substr(0, line.find(' '));
        else if (line.find("records") == std::string::npos && line.find("marker") == std::string::npos)
            files[current].push_back(line.substr(2));
    }
    return files;
}

TEST(ColumnWriteCursor, StartsBlocksAndSecondaryIndexesAtTheirLimits)
{
    // A block grows by the stored size of a record, which is header, content and padding together,
    // so the byte limits and the expected sizes are built from that and not from the 10 bytes of
    // content.
    const uint64_t stored10 = CmRecord::HeaderSize + 10 + CmRecord::PaddingLength(10);
    struct SmCase
    {
        const char* what;
        uint64_t maxRecords;
        uint64_t maxBytes;
        std::vector<size_t> sizes;
        // Compound elements as python prints them: block, data size.
        std::vector<std::string> compound;
    };
    // Both limits are inclusive: with 3 records per block the fourth starts block 1, and with room
    // for exactly two stored records the third does. A record larger than the whole limit is not
    // refused but gets a block to itself, and the next record starts another. The cursor moves on
    // even from a block that is still empty, so an oversized first record leaves block 0 with 0
    // bytes and goes into block 1.
    const SmCase cases[] = {
        {"one record", 2000, 16777216, {10}, {"0 " + std::to_string(stored10)}},
        {"records per block",
         3,
         16777216,
         {10, 10, 10, 10},
         {"0 " + std::to_string(3 * stored10), "1 " + std::to_string(stored10)}},
        {"block bytes",
         2000,
         2 * stored10,
         {10, 10, 10},
         {"0 " + std::to_string(2 * stored10), "1 " + std::to_string(stored10)}},
        {"too large alone",
         2000,
         100,
         {10, 200, 10},
         {"0 " + std::to_string(stored10),
          "1 " + std::to_string(CmRecord::HeaderSize + 200 + CmRecord::PaddingLength(200)),
          "2 " + std::to_string(stored10)}},
        {"too large first",
         2000,
         100,
         {200},
         {"0 0", "1 " + std::to_string(CmRecord::HeaderSize + 200 + CmRecord::PaddingLength(200))}},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        SmTableColumnFixture fixture;
        fixture.settings.m_maxRecordsPerBlock = c.maxRecords;
        fixture.settings.m_maxBlockDataSize = c.maxBytes;
        CmTableColumn& column = fixture.Attach();
        column.Open();
        CmWriteCursor* cursor = column.OpenWriteCursor();
        for (size_t i = 0; i < c.sizes.size(); ++i)
            Append(*cursor, i, i + 1, c.sizes[i]);
        // The indexes have to be closed before python reads them, so that the last block's size is
        // in the compound index.
        column.CloseWriteCursor(cursor);
        column.Close();
        std::vector<std::string> compound;
        auto files = IndexElements(fixture.Path());
        for (const std::string& element : files["cindex.idx"])
        {
            // A compound element has more fields than these two. The block and its data size
            // suffice to show where the cursor moved on to a new block.
            std::istringstream fields(element);
            std::string block;
            std::string size;
            fields >> block >> size;
            compound.push_back(block + " " + size);
        }
        EXPECT_EQ(c.compound, compound);
    }
}

TEST(ColumnWriteCursor, ASecondaryIndexHolds2001ElementsAndTheFirstStartsAtZero)
{
    SmTableColumnFixture fixture;
    CmTableColumn& column = fixture.Attach();
    // Records 0 to 2000 go into the first index and record 2001 starts the second, so the primary
    // index ends up with two elements, one for each secondary index.
    AppendClosed(column, 0, 2002);
    auto files = IndexElements(fixture.Path());
    // This has to stop the test on failure, because the last check reads element 0 of the same
    // list.
    ASSERT_EQ(2001u, files["sindex0.idx"].size());
    EXPECT_EQ(1u, files["sindex1.idx"].size());
    EXPECT_EQ(2u, files["pindex.idx"].size());
    const uint64_t stored = CmRecord::HeaderSize + 10 + CmRecord::PaddingLength(10);
    EXPECT_EQ(std::to_string(T0) + " " + std::to_string(T0 + 50) + " 0 0 0 " + std::to_string(stored) + " 0",
              files["sindex0.idx"][0]);
}

// A full secondary index is written closed only over records on the disk: the record that starts
// the next one checkpoints first, unless a flush since the last record already did. Records 0 to
// 2000 fill the first index (the last one in block 1); the sync failures of block 1 and the
// compound index show whether record 2001 asked for a checkpoint.
TEST(ColumnWriteCursor, StartingASecondaryIndexCheckpointsOnlyWhatNoFlushCovered)
{
    struct SmCase
    {
        const char* what;
        // The count of records added before the flush; the rest up to 2001 follow after it. With
        // 2001 the second append is empty and the flush covers the whole first index. With 2000,
        // record 2000 is still unflushed when record 2001 arrives.
        uint64_t flushedUpTo;
        bool checkpointed;
    };
    const SmCase cases[] = {
        {"flushed after the index's last record", 2001, false},
        {"a record added since the last flush", 2000, true},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        NmPlatform::CmFileFaultScope faults;
        SmTableColumnFixture fixture;
        CmTableColumn& column = fixture.Attach();
        column.Open();
        CmWriteCursor* cursor = column.OpenWriteCursor();
        Append(*cursor, 0, c.flushedUpTo);
        cursor->Flush();
        Append(*cursor, c.flushedUpTo, 2001);
        const std::string block = fixture.Path() + "/block1.blk";
        const std::string compound = fixture.Path() + "/cindex.idx";
        // Each injection fails one sync, so a count still pending afterwards means that the file
        // was not synced. A checkpoint syncs the block before the compound index: the block's
        // failure ends it there, which is why the compound index's failure is left over in both
        // cases.
        NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Sync, block, EIO);
        NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Sync, compound, EIO);
        const std::string codes = CodesOf([&] { Append(*cursor, 2001, 2002); });
        EXPECT_EQ(c.checkpointed ? 0u : 1u, NmPlatform::CmFileFaults::Pending(NmPlatform::EmFileCall::Sync, block));
        EXPECT_EQ(1u, NmPlatform::CmFileFaults::Pending(NmPlatform::EmFileCall::Sync, compound));
        // The leftover failures have to go before the cursor closes, since the close syncs these
        // files too and would use them up.
        NmPlatform::CmFileFaults::Clear();
        EXPECT_EQ(c.checkpointed, column.HasFatalError()) << codes;
        column.CloseWriteCursor(cursor);
        column.Close();
        // A failed checkpoint latches the fatal error and record 2001 is not kept, so the reopened
        // column has the 2001 records numbered 0 to 2000. Without a checkpoint nothing fails and
        // record 2001 is the 2002nd.
        CmTableColumn& again = fixture.Attach();
        again.Open();
        EXPECT_EQ(c.checkpointed ? 2001u : 2002u, again.GetNumberOfRecords(true));
        again.Close();
    }
}

// A write cursor opening on a closed compound index in the current form finds on the disk the
// very checkpoint it would write: the file stays as it stands, neither marked open nor written
// again, and only its folder is synced, as that first checkpoint's would be. The file's sync
// failures left over show that it was not written; a failed folder sync fails the open.
TEST(ColumnWriteCursor, OpeningOnAClosedCompoundIndexKeepsItAsItsCheckpoint)
{
    struct SmCase
    {
        const char* what;
        uint64_t records;
        uint32_t folderFailures;
        bool opened;
    };
    const SmCase cases[] = {
        {"closed with records", 5, 0, true},
        {"closed and empty", 0, 0, true},
        {"its folder sync fails", 5, 1, false},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        SmTableColumnFixture fixture;
        CmTableColumn& column = fixture.Attach();
        // The case with 0 records makes a column that was opened for writing and closed without
        // any record, so its compound index is closed but empty.
        AppendClosed(column, 0, c.records);
        const std::string compound = fixture.Path() + "/cindex.idx";
        // The bytes are taken before the second open, so that a rewrite or a mark as open would
        // show up as a difference.
        const std::string closed = ReadBytes(compound);

        CmTableColumn& again = fixture.Attach();
        again.Open();
        NmPlatform::CmFileFaultScope faults;
        NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Sync, compound, EIO);
        // With a count of 0 no folder sync fails. With 1, the failure is used up by the open,
        // which proves that the folder was synced.
        NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::SyncDirectory, fixture.Path(), EIO, c.folderFailures);
        CmWriteCursor* reopened = nullptr;
        const std::string codes = CodesOf([&] { reopened = again.OpenWriteCursor(); });
        EXPECT_EQ(c.opened, reopened != nullptr) << codes;
        EXPECT_EQ(1u, NmPlatform::CmFileFaults::Pending(NmPlatform::EmFileCall::Sync, compound));
        EXPECT_EQ(0u, NmPlatform::CmFileFaults::Pending(NmPlatform::EmFileCall::SyncDirectory, fixture.Path()));
        NmPlatform::CmFileFaults::Clear();
        // This holds for the failed open as well: the compound index is left untouched whether or
        // not the folder sync succeeds.
        EXPECT_EQ(closed, ReadBytes(compound));
        if (reopened == nullptr)
            continue;
        // Keeping the old file must not stop the cursor from continuing after it: 5 records and 3
        // more have to give 8 on the next open, and an empty column has to give 3.
        Append(*reopened, c.records, c.records + 3);
        again.CloseWriteCursor(reopened);
        again.Close();
        CmTableColumn& last = fixture.Attach();
        last.Open();
        EXPECT_EQ(c.records + 3, last.GetNumberOfRecords(true));
        last.Close();
    }
}

// The function answers whether a record of the stored size would take the block past the limit.
// Reaching the limit exactly still fits: 16777216 - 100 plus 100 is not too full, while one byte
// more is. Above the 32-bit range the setting no longer counts, so Max32 - 99 plus 100 is too full
// although the setting is 8 GiB. The case with Max32 twice has a sum that 32-bit arithmetic would
// wrap.
TEST(ColumnWriteCursor, BlockLimitNeverPassesTheOffsetsOfTheIndexes)
{
    constexpr uint64_t Max32 = std::numeric_limits<uint32_t>::max();
    struct SmCase
    {
        uint64_t dataSize;
        uint64_t stored;
        uint64_t maximum;
        bool full;
    };
    const SmCase cases[] = {
        {0, 100, 16777216, false},
        {16777216 - 100, 100, 16777216, false},
        {16777216 - 99, 100, 16777216, true},
        // A setting of 4 GiB or more is held to what a 32-bit offset reaches.
        {Max32 - 100, 100, uint64_t{1} << 33, false},
        {Max32 - 99, 100, uint64_t{1} << 33, true},
        {Max32, Max32, ~uint64_t{0}, true},
        {0, Max32, ~uint64_t{0}, false},
    };
    for (const SmCase& c : cases)
        EXPECT_EQ(c.full, BlockTooFullFor(c.dataSize, c.stored, c.maximum))
            << c.dataSize << " + " << c.stored << " within " << c.maximum;
}

TEST(ColumnWriteCursor, RefusesAndSkipsAsTheWritePathExpects)
{
    SmTableColumnFixture fixture;
    CmTableColumn& column = fixture.Attach();
    column.Open();
    CmWriteCursor* cursor = column.OpenWriteCursor();
    // A record that ends before it begins is an error to the caller, unlike the overlapping
    // records further down, which are skipped with an event and without an error.
    CmRecord backwards = MakeRecord(T0 + 10, T0 + 5, 0, "x");
    EXPECT_EQ("9/5", CodesOf([&] { cursor->AddRecord(backwards, false, false, 0, true); }));
    Append(*cursor, 0, 3);
    // A zero-length record and one that begins where it ends; one before the latest's end.
    CmRecord zero = MakeRecord(T0 + 1000, T0 + 1000, 7, "");
    // The zero-length record at T0 + 1000 is accepted. This one begins at that same tick and is
    // skipped as matching, and the next begins one tick before it and is skipped as earlier. Three
    // numbered records and the zero-length one make the 4 that are counted.
    CmRecord matching = MakeRecord(T0 + 1000, T0 + 1010, 8, "y");
    CmRecord early = MakeRecord(T0 + 999, T0 + 1010, 9, "z");
    EXPECT_EQ("", CodesOf([&] { cursor->AddRecord(zero, false, false, 0, true); }));
    EXPECT_EQ("", CodesOf([&] { cursor->AddRecord(matching, false, false, 0, true); }));
    EXPECT_EQ("", CodesOf([&] { cursor->AddRecord(early, false, false, 0, true); }));
    EXPECT_EQ(4u, column.GetNumberOfRecords(true));
    std::vector<std::string> texts;
    for (const auto& event : fixture.recordingTable.events)
        texts.push_back(std::to_string(event.id) + " " + std::to_string(event.severity) + " " +
                        event.text.substr(0, 16));
    // The first committed record's begin and the last's end, in milliseconds, once per cursor.
    const std::string warning =
        std::to_string(At(0).GetMilliseconds()) + "," + std::to_string(At(50).GetMilliseconds());
    ASSERT_EQ(3u, texts.size());
    EXPECT_EQ("8004 4 " + warning.substr(0, 16), texts[0]);
    EXPECT_EQ(warning, fixture.recordingTable.events[0].text);
    EXPECT_EQ("7001 1 Ignoring record!", texts[1]);
    const std::string ignoring = "Ignoring record! It could not be added to column " + ColumnName + " of table table";
    EXPECT_EQ(ignoring, fixture.recordingTable.events[1].text.substr(0, ignoring.size()));
    EXPECT_NE(std::string::npos, fixture.recordingTable.events[1].text.find("that matches both"));
    EXPECT_NE(std::string::npos, fixture.recordingTable.events[2].text.find("that was earlier"));
    EXPECT_EQ(ColumnName, fixture.recordingTable.events[1].source);
    // Flush without a block does nothing; an inactive cursor refuses.
    cursor->Flush();
    // The backwards record now fails with 9/0 instead of 9/5, so the cursor tests whether it is
    // active before it looks at the record's times.
    cursor->Deactivate();
    EXPECT_EQ("8/0", CodesOf([&] { cursor->Flush(); }));
    EXPECT_EQ("9/0", CodesOf([&] { cursor->AddRecord(backwards, false, false, 0, true); }));
    column.CloseWriteCursor(cursor);
    column.Close();
}

TEST(ColumnWriteCursor, OpenRecordsBecomeOneRecordAndExtensionsMoveTheEnd)
{
    {
        SmTableColumnFixture fixture(OpenEndedColumnName);
        CmTableColumn& column = fixture.Attach();
        column.Open();
        CmWriteCursor* cursor = column.OpenWriteCursor();
        CmRecord close0 = MakeRecord(T0, T0 + 5, 1, "");
        cursor->AddRecord(close0, false, false, 0, true);
        EXPECT_EQ(0u, column.GetNumberOfRecords(true)) << "a close without an open writes nothing";
        // On this column an open record is held until one that is not open closes it. The three
        // calls become one record from the first open's begin, T0 + 100, to the close's end, T0 +
        // 300; the second open neither ends the first nor starts a record of its own. The metadata
        // is the begin in milliseconds and not the 1 that the record was made with.
        CmRecord open1 = MakeRecord(T0 + 100, T0 + 150, 1, "o");
        CmRecord open2 = MakeRecord(T0 + 200, T0 + 250, 2, "p");
        CmRecord close3 = MakeRecord(T0 + 300, T0 + 300, 3, "");
        cursor->AddRecord(open1, true, false, 0, true);
        cursor->AddRecord(open2, true, false, 0, true);
        cursor->AddRecord(close3, false, false, 0, true);
        column.CloseWriteCursor(cursor);
        CmReadCursor* reader = column.OpenReadCursor(true);
        ASSERT_TRUE(reader->MoveFirst());
        NmTimeStamp::CmTimeSlice slice;
        reader->GetTimeSlice(slice);
        EXPECT_EQ(T0 + 100, slice.GetBegin().GetTicks());
        EXPECT_EQ(T0 + 300, slice.GetEnd().GetTicks());
        EXPECT_EQ(static_cast<uint64_t>(At(100).GetMilliseconds()), reader->GetMetaData());
        EXPECT_FALSE(reader->MoveNext());
        column.CloseReadCursor(reader);
        column.Close();
    }
    {
        SmTableColumnFixture fixture(ExtendedColumnName);
        CmTableColumn& column = fixture.Attach();
        column.Open();
        CmWriteCursor* cursor = column.OpenWriteCursor();
        // The last record is number 1, ending at T0 + 150. Extending it to T0 + 120 is ignored
        // because an end never moves back, and T0 + 400 is taken. The largest tick value means
        // that the end is open, which is stored as an end equal to the begin.
        Append(*cursor, 0, 2);
        cursor->ExtendRecord(At(120));
        EXPECT_EQ(T0 + 150, column.GetTimeSlices().GetLastRecordTimeSlice().GetEnd().GetTicks()) << "not later";
        cursor->ExtendRecord(At(400));
        EXPECT_EQ(T0 + 400, column.GetTimeSlices().GetLastRecordTimeSlice().GetEnd().GetTicks());
        cursor->ExtendRecord(NmTimeStamp::CmTimeStamp::FromTicks(~uint64_t{0}));
        EXPECT_EQ(Ticks(T0 + 100, T0 + 100), column.GetTimeSlices().GetLastRecordTimeSlice()) << "open-ended";
        column.CloseWriteCursor(cursor);
        column.Close();
        // The status starts as a failure, so a python run that does not set it cannot pass for a
        // success.
        int status = -1;
        const std::string records = ColumnFormat("read " + NmTestSupport::ShellQuoted(fixture.Path()), &status);
        EXPECT_EQ(0, status) << records;
        EXPECT_NE(std::string::npos, records.find(std::to_string(T0 + 100) + " " + std::to_string(T0 + 100) + " 1 0"))
            << records;
    }
}

TEST(ColumnWriteCursor, AFailedBlockWriteLatchesTheFatalError)
{
    NmPlatform::CmFileFaultScope faults;
    SmTableColumnFixture fixture;
    CmTableColumn& column = fixture.Attach();
    column.Open();
    CmWriteCursor* cursor = column.OpenWriteCursor();
    Append(*cursor, 0, 2);
    cursor->Flush();
    // The failure count is far above what one write needs, so the block file keeps failing until
    // the faults are cleared.
    NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Write, fixture.Path() + "/block0.blk", EIO, 100);
    // A record of this size is written to the block file within AddRecord. A small one could be
    // gathered and would fail only at a later flush, outside the call under test.
    CmRecord record = Numbered(5, Unbuffered);
    EXPECT_EQ("9", CodesOf([&] { cursor->AddRecord(record, false, false, 0, true); }).substr(0, 1));
    // From here the file could be written again, so the refusals below come from the latched error
    // and not from the disk. The latch covers adding through the open cursor, reading the first
    // time slice and opening a cursor of either kind.
    NmPlatform::CmFileFaults::Clear();
    ASSERT_TRUE(column.HasFatalError());
    CmRecord later = Numbered(6);
    EXPECT_EQ("9/6", CodesOf([&] { cursor->AddRecord(later, false, false, 0, true); }));
    EXPECT_EQ("14/1", CodesOf([&] { column.GetFirstTimeSlice(); }));
    EXPECT_EQ("4", CodesOf([&] { column.OpenReadCursor(true); }));
    EXPECT_EQ("6", CodesOf([&] { column.OpenWriteCursor(); }));
    try
    {
        cursor->AddRecord(later, false, false, 0, true);
    }
    catch (const NmError::CmError& error)
    {
        ASSERT_NE(nullptr, error.GetInnerError());
        ASSERT_NE(nullptr, error.GetInnerError()->GetInnerError());
        EXPECT_EQ("Fatal error occurred while adding record to write cursor!",
                  error.GetInnerError()->GetInnerError()->GetMessage());
    }
    // The last close of a fatal column deletes the primary index; the next open repairs it.
    column.CloseWriteCursor(cursor);
    column.Close();
    EXPECT_FALSE(std::filesystem::exists(fixture.Path() + "/pindex.idx"));
    // The two records flushed before the failure survive the repair. The record whose write failed
    // is gone, and the repaired column starts without the latched error.
    CmTableColumn& again = fixture.Attach();
    again.Open();
    EXPECT_FALSE(again.HasFatalError());
    EXPECT_EQ(2u, again.GetNumberOfRecords(true));
    again.Close();
}

TEST(TableColumn, CountsOpensAndSharesItsWriteCursor)
{
    SmTableColumnFixture fixture;
    CmTableColumn& column = fixture.Attach();
    column.Open();
    EXPECT_EQ(NmTimeStamp::CmTimeSlice(), column.GetFirstTimeSlice()) << "an empty column";
    // Asking whether a repair is needed is an error while the column is open; further down the
    // same question is answered once the column is closed.
    EXPECT_EQ("3", CodesOf([&] { column.NeedsRepair(); }));
    // Opens are counted, so one close after two opens leaves the column open.
    column.Open();
    column.Close();
    EXPECT_TRUE(column.IsOpen());
    // The second open returns the same cursor and counts it, so closing it through one pointer
    // leaves it usable through the other. The second close is left to the column, whose last close
    // also ends the cursor and writes its indexes.
    CmWriteCursor* first = column.OpenWriteCursor();
    CmWriteCursor* second = column.OpenWriteCursor();
    EXPECT_EQ(first, second);
    Append(*first, 0, 3);
    column.CloseWriteCursor(second);
    EXPECT_TRUE(first->IsOpen());
    Append(*first, 3, 5);
    column.Close();
    EXPECT_FALSE(column.IsOpen());
    // The last close wrote every index: a fresh open needs no repair.
    EXPECT_FALSE(column.NeedsRepair());
    column.Open();
    EXPECT_EQ(5u, column.GetNumberOfRecords(false));
    EXPECT_EQ(Ticks(T0, T0 + 50), column.GetFirstTimeSlice());
    EXPECT_EQ(Ticks(T0 + 400, T0 + 450), column.GetLastTimeSlice());
    // After this, opening either cursor fails, and so does opening the column itself, although it
    // was open and healthy a moment before.
    column.Deactivate();
    EXPECT_EQ("5/0", CodesOf([&] { column.OpenReadCursor(true); }));
    EXPECT_EQ("7/0", CodesOf([&] { column.OpenWriteCursor(); }));
    EXPECT_EQ("10/0", CodesOf([&] { column.Open(); }));
}

// The write cursor's close writes each index back over its file: the folder sync of the first
// stands for the others, since none of them makes or removes a name, while a failed one is made
// again by the next. Counted with the folder's sync failures: those left over were never asked.
TEST(TableColumn, ClosingSyncsTheFolderOnceForIndexesWrittenOver)
{
    struct SmCase
    {
        const char* what;
        // How many folder syncs succeed before the failures begin. In the first case one succeeds
        // and the next five would fail, but all five are left over because no second sync is made.
        // In the second case the syncs fail from the start, and the three indexes use up the three
        // failures.
        uint32_t skip;
        uint32_t failures;
        uint32_t leftOver;
        bool written;
    };
    const std::vector<SmCase> cases = {
        {"one sync for every index", 1, 5, 5, true},
        {"each close after a failed sync syncs again", 0, 3, 0, false},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        SmTableColumnFixture fixture;
        CmTableColumn& column = fixture.Attach();
        column.Open();
        CmWriteCursor* cursor = column.OpenWriteCursor();
        Append(*cursor, 0, 5);
        const std::string folder = column.GetPath();
        uint32_t indexes = 0;
        // The second case's failure count relies on there being exactly three index files, so the
        // number is confirmed first.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            indexes += entry.path().extension() == ".idx" ? 1 : 0;
        ASSERT_EQ(3u, indexes) << "a secondary, the compound and the primary index";
        // The faults are set up after the records are written, so the syncs of opening and
        // appending are neither counted nor failed.
        NmPlatform::CmFileFaultScope faults;
        NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::SyncDirectory, folder, EIO, c.failures, c.skip);
        bool written = true;
        try
        {
            column.CloseWriteCursor(cursor);
        }
        catch (const CmWriteCursorError&)
        {
            written = false;
        }
        EXPECT_EQ(c.written, written);
        EXPECT_EQ(c.leftOver, NmPlatform::CmFileFaults::Pending(NmPlatform::EmFileCall::SyncDirectory, folder));
        NmPlatform::CmFileFaults::Clear();
        column.Close();
        // A close that failed promises nothing about the indexes, so the check for a repair is
        // made only where they were written.
        if (c.written)
        {
            EXPECT_FALSE(column.NeedsRepair());
            column.Open();
            EXPECT_EQ(5u, column.GetNumberOfRecords(false));
            column.Close();
        }
    }
}

TEST(TableColumn, NotWritableAndCancelledRepairsFailTheirOpen)
{
    SmTableColumnFixture fixture;
    CmTableColumn& column = fixture.Attach();
    column.Open();
    CmWriteCursor* cursor = column.OpenWriteCursor();
    Append(*cursor, 0, 3);
    column.Close();
    // A bank that is not writable still lets the column open for reading; it is the write cursor
    // that is refused.
    fixture.bank->SetWritable(false);
    column.Open();
    EXPECT_EQ("7/3", CodesOf([&] { column.OpenWriteCursor(); }));
    column.Close();
    fixture.bank->SetWritable(true);
    // Without its primary index the column has to be repaired on the next open, and the repair is
    // what looks at the cancelled flag. The flag is set beforehand, so the cancellation does not
    // depend on timing.
    std::filesystem::remove(fixture.Path() + "/pindex.idx");
    SmRepairInfo info;
    info.m_cancelled = true;
    try
    {
        column.Open(info);
        ADD_FAILURE() << "a cancelled repair opened the column";
    }
    catch (const NmError::CmError& error)
    {
        EXPECT_EQ("10/9", Codes(error));
        // The message of the cancellation sits at the bottom of the chain of inner errors, so the
        // chain is followed to its end.
        const NmError::CmError* inner = &error;
        while (inner->GetInnerError() != nullptr)
            inner = inner->GetInnerError();
        EXPECT_EQ("Operation was cancelled!", inner->GetMessage());
    }
    // The failed open must not count as one. The plain open that follows runs the repair again,
    // this time to its end, and finds the three records.
    EXPECT_FALSE(column.IsOpen());
    column.Open();
    EXPECT_EQ(3u, column.GetNumberOfRecords(true));
    column.Close();
}

TEST(TableColumn, HandlingTheFatalErrorRepairsAndPutsTheCursorsBack)
{
    NmPlatform::CmFileFaultScope faults;
    SmTableColumnFixture fixture;
    CmTableColumn& column = fixture.Attach();
    // The column is opened twice so that the end of the test can show that handling the error
    // keeps the count: two closes are needed before it is closed.
    column.Open();
    column.Open();
    CmWriteCursor* cursor = column.OpenWriteCursor();
    Append(*cursor, 0, 10);
    cursor->Flush();
    CmReadCursor* reader = column.OpenReadCursor(true);
    // The reader is placed on record 3, away from both ends, so that a cursor merely reset to the
    // first or last record would be noticed.
    ASSERT_TRUE(reader->MoveTo(At(300), Nearest));
    NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Write, fixture.Path() + "/block0.blk", EIO, 100);
    CmRecord record = Numbered(10, Unbuffered);
    EXPECT_NE("", CodesOf([&] { cursor->AddRecord(record, false, false, 0, true); }));
    NmPlatform::CmFileFaults::Clear();
    // The latch also stops readers that were open before the error, even though the write that
    // failed was not theirs.
    EXPECT_EQ("10/4", CodesOf([&] { reader->MoveFirst(); }));

    column.HandleFatalError();
    EXPECT_FALSE(column.HasFatalError());
    // The first event is the write cursor's note of its first committed record, so it is left out
    // of the count. Handling the error adds two more: 2007 when it begins and 2009 when it has
    // succeeded.
    ASSERT_EQ(2u, fixture.recordingTable.events.size() - 1);
    const auto& handling = fixture.recordingTable.events[1];
    EXPECT_EQ(2007u, handling.id);
    EXPECT_EQ(1u, handling.severity);
    const std::string heading = "Handling fatal error of column '" + ColumnName + "' of table 'table'!\n\n";
    EXPECT_EQ(heading, handling.text.substr(0, heading.size()));
    EXPECT_EQ(2009u, fixture.recordingTable.events[2].id);
    EXPECT_EQ(0u, fixture.recordingTable.events[2].severity);
    // The reader is back on its record, the writer writes again, both opens of the column stand.
    ASSERT_TRUE(reader->IsValid());
    NmTimeStamp::CmTimeSlice slice;
    reader->GetTimeSlice(slice);
    EXPECT_EQ(Ticks(T0 + 300, T0 + 350), slice);
    EXPECT_EQ(3u, ReadRecord(*reader)->GetMetaData());
    // The pointers handed out before the error are used again here. Record 10 was lost with the
    // failed write, so adding it anew together with record 11 gives 12 records.
    Append(*cursor, 10, 12);
    EXPECT_EQ(12u, column.GetNumberOfRecords(true));
    column.Close();
    EXPECT_TRUE(column.IsOpen());
    column.Close();
    EXPECT_FALSE(column.IsOpen());

    // Handling fails on a deactivated column: the latched error stays and 2008 tells.
    CmTableColumn& second = fixture.Attach();
    second.Open();
    CmWriteCursor* writer = second.OpenWriteCursor();
    NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Write, fixture.Path() + "/block0.blk", EIO, 100);
    // Number 20 lies after everything already stored, so the cursor tries to write it instead of
    // skipping it as too early.
    CmRecord failing = Numbered(20, Unbuffered);
    EXPECT_NE("", CodesOf([&] { writer->AddRecord(failing, false, false, 0, true); }));
    NmPlatform::CmFileFaults::Clear();
    second.Deactivate();
    const size_t before = fixture.recordingTable.events.size();
    EXPECT_EQ("21/0", CodesOf([&] { second.HandleFatalError(); }));
    ASSERT_EQ(before + 1, fixture.recordingTable.events.size());
    EXPECT_EQ(2008u, fixture.recordingTable.events.back().id);
    EXPECT_EQ(3u, fixture.recordingTable.events.back().severity);
}

// The column's opening, its first readers and its seeks share what they read of the index files;
// a reader opened after any change of the open column's records still sees the change: a writer's
// append, a cut, an emptying, a repair after a fatal error, and a handover that brought other
// files into the column's folder.
TEST(TableColumn, AReaderAfterAChangeOfTheOpenColumnSeesIt)
{
    // Ten records, 0 to 9, are on the disk before each change. The column is read once before the
    // change so that what it shares of the index files is already filled; a change that failed to
    // drop it would give the second reader the old records.
    NmPlatform::CmFileFaultScope faults;
    const auto range = [](uint64_t from, uint64_t to)
    {
        std::vector<uint64_t> numbers;
        for (uint64_t i = from; i < to; ++i)
            numbers.push_back(i);
        return numbers;
    };
    // The cut up to At(250) takes records 0 to 2, since record 2 ends exactly there, and leaves 3
    // to 9. In the repaired case record 10 is flushed before the failure and survives, while
    // record 11 is lost, so 0 to 10 remain.
    struct SmCase
    {
        const char* name;
        std::function<void(CmTableColumn&, SmTableColumnFixture&)> change;
        std::vector<uint64_t> seen;
    };
    const SmCase cases[] = {
        {"appended",
         [](CmTableColumn& column, SmTableColumnFixture&)
         {
             CmWriteCursor* writer = column.OpenWriteCursor();
             Append(*writer, 10, 12);
             column.CloseWriteCursor(writer);
         },
         range(0, 12)},
        {"cut",
         [](CmTableColumn& column, SmTableColumnFixture&)
         { column.RemoveRecordsInTimeSlice(At(0), At(250), false, true, false); },
         range(3, 10)},
        {"emptied", [](CmTableColumn& column, SmTableColumnFixture&) { column.RemoveAllRecords(); }, {}},
        {"repaired after a fatal error",
         [](CmTableColumn& column, SmTableColumnFixture& fixture)
         {
             CmWriteCursor* writer = column.OpenWriteCursor();
             Append(*writer, 10, 11);
             writer->Flush();
             NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Write, fixture.Path() + "/block0.blk", EIO, 100);
             CmRecord record = Numbered(11, Unbuffered);
             EXPECT_NE("", CodesOf([&] { writer->AddRecord(record, false, false, 0, true); }));
             NmPlatform::CmFileFaults::Clear();
             column.HandleFatalError();
             // The writer opened before the error is still the column's cursor after the repair,
             // so it has to be closed here as usual.
             column.CloseWriteCursor(writer);
         },
         range(0, 11)},
        {"handed over",
         [](CmTableColumn& column, SmTableColumnFixture& fixture) { HandOverOtherFiles(column, fixture); },
         range(20, 25)},
    };
    for (const SmCase& entry : cases)
    {
        SmTableColumnFixture fixture;
        AppendClosed(fixture.Attach(), 0, 10);
        CmTableColumn& column = fixture.Attach();
        column.Open();
        ASSERT_EQ(range(0, 10), Visible(column, false)) << entry.name;
        entry.change(column, fixture);
        EXPECT_EQ(entry.seen, Visible(column, false)) << entry.name;
        EXPECT_EQ(entry.seen.size(), column.GetNumberOfRecords(true)) << entry.name;
        column.Close();
    }
}
// What the first record read says, or the codes of its error.
std::string FirstRecordOf(CmTableColumn& column)
{
    std::string answer;
    const std::string codes = CodesOf(
        [&]
        {
            const NmTimeStamp::CmTimeSlice first = column.GetFirstTimeSlice();
            answer = first.IsValid() ? std::to_string(first.GetBegin().GetTicks() - T0) + " " +
                                           std::to_string(first.GetEnd().GetTicks() - T0)
                                     : "none";
        });
    return codes.empty() ? answer : "error " + codes;
}

// A reader may keep the first record's answer while the column's change count stands: every
// change of that answer, or of its error, moves the count first; reads leave it.
TEST(TableColumn, ItsChangeCountMovesWithEveryChangeOfItsFirstRecord)
{
    NmPlatform::CmFileFaultScope faults;
    // The flush comes first so that the records already added are on the disk, and the failure
    // then costs only record 11. That number lies after any record the cases have added, so it is
    // not skipped as too early.
    const auto failWrite = [](CmWriteCursor& writer, SmTableColumnFixture& fixture)
    {
        writer.Flush();
        NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Write, fixture.Path() + "/block0.blk", EIO, 100);
        CmRecord record = Numbered(11, Unbuffered);
        EXPECT_NE("", CodesOf([&] { writer.AddRecord(record, false, false, 0, true); }));
        NmPlatform::CmFileFaults::Clear();
    };
    struct SmCase
    {
        const char* name;
        // Records 0 to 9 are written first, buffered ones stay so; a latched column failed a
        // write after them.
        bool empty;
        bool buffered;
        bool latched;
        // The writer stays open unless the change closes it and says so.
        std::function<void(CmTableColumn&, CmWriteCursor*&, SmTableColumnFixture&)> change;
        bool changes;
    };
    // Each case is picked so that the first record's answer really differs, or for the control
    // stays the same. Cutting turns "0 50" into "300 350", emptying into "none", and a handover
    // into "2000 2050". Buffered records do not show in the answer until they are committed.
    // Latching the error and handling it are separate cases, as one brings the error and the other
    // takes it away.
    const SmCase cases[] = {
        {"first record written", true, false, false,
         [](CmTableColumn&, CmWriteCursor*& writer, SmTableColumnFixture&) { Append(*writer, 0, 1); }, true},
        {"buffered records committed", false, true, false,
         [](CmTableColumn& column, CmWriteCursor*&, SmTableColumnFixture&) { column.CommitRecords(At(0)); }, true},
        {"cut at the front", false, false, false,
         [](CmTableColumn& column, CmWriteCursor*&, SmTableColumnFixture&)
         { column.RemoveRecordsInTimeSlice(At(0), At(250), false, true, false); },
         true},
        {"emptied", false, false, false,
         [](CmTableColumn& column, CmWriteCursor*&, SmTableColumnFixture&) { column.RemoveAllRecords(); }, true},
        {"fatal error latched", false, false, false,
         [&](CmTableColumn&, CmWriteCursor*& writer, SmTableColumnFixture& fixture) { failWrite(*writer, fixture); },
         true},
        {"fatal error handled", false, false, true,
         [](CmTableColumn& column, CmWriteCursor*&, SmTableColumnFixture&) { column.HandleFatalError(); }, true},
        {"deactivated", false, false, false,
         [](CmTableColumn& column, CmWriteCursor*&, SmTableColumnFixture&) { column.Deactivate(); }, true},
        {"handed over", false, false, false,
         [](CmTableColumn& column, CmWriteCursor*& writer, SmTableColumnFixture& fixture)
         {
             // No writer may be left open over files that are about to be replaced. The pointer is
             // cleared in the same step, so the cursor is not closed a second time after the
             // change.
             column.CloseWriteCursor(std::exchange(writer, nullptr));
             HandOverOtherFiles(column, fixture);
         },
         true},
        // Controls: reads and a later record leave the first record and the count.
        {"read", false, false, false,
         [](CmTableColumn& column, CmWriteCursor*&, SmTableColumnFixture&)
         {
             column.GetFirstTimeSlice();
             column.GetLastTimeSlice();
             column.GetNumberOfRecords(true);
             EXPECT_EQ(10u, Visible(column, true).size());
             CmReadCursor* reader = column.OpenReadCursor(false);
             reader->MoveFirst();
             reader->IsFirstRecord();
             reader->IsLastRecord();
             column.CloseReadCursor(reader);
         },
         false},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SmTableColumnFixture fixture;
        CmTableColumn& column = fixture.Attach();
        column.Open();
        CmWriteCursor* writer = column.OpenWriteCursor();
        if (c.buffered)
            column.BeginBufferingRecords();
        for (uint64_t i = 0; i < (c.empty ? 0 : 10); ++i)
        {
            CmRecord record = Numbered(i);
            writer->AddRecord(record, false, false, 0, !c.buffered);
        }
        if (c.latched)
            failWrite(*writer, fixture);
        // The count is taken before the first record is read, so if that reading itself moved the
        // count, the control case would fail.
        const uint64_t before = column.GetChangeCount();
        const std::string first = FirstRecordOf(column);
        c.change(column, writer, fixture);
        // The answer is checked as well as the count, so a case whose change had no effect on the
        // first record cannot pass merely because the count moved.
        EXPECT_EQ(c.changes, FirstRecordOf(column) != first) << first;
        EXPECT_EQ(c.changes, column.GetChangeCount() != before);
        // A deactivated column is not closed here, and the handover case has no writer left to
        // close.
        if (column.IsActive())
        {
            if (writer != nullptr)
                column.CloseWriteCursor(writer);
            column.Close();
        }
    }
}
} // namespace
