/*
 * Checks a CmColumnBank through the files it leaves on disk and through what its parent is told.
 * Most tests take a bank from SmColumnFixture, change it, then compare three views that have to
 * agree: the bytes on disk, the bank's own count and the sum charged to the recording parent. The
 * later tests cover reuse: a stream or index image kept from one read must serve the next read,
 * but not once the file has changed through the bank. The last test replays a block rewrite with
 * the power cut at each change.
 */
#include "Database/ColumnStore/ColumnBank.h"

#include "Database/ColumnStore/ColumnStoreTestSupport.h"
#include "Database/ColumnStore/SecondaryTableFile.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/HardStop.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"

#include "TestSupport/Command.h"
#include "TestSupport/CrashRun.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>

using namespace NmDatabase;
using namespace NmDatabase::NmColumnStoreTest;

namespace
{
// Errors of the bank come wrapped: what() gives the general message and the inner error the cause.
// An error without an inner one gives an empty string here, so a comparison fails in the test
// instead of a null pointer being followed.
std::string InnerMessage(const NmError::CmError& error)
{
    return error.GetInnerError() != nullptr ? error.GetInnerError()->GetMessage() : std::string();
}

// "size blocks" of a file as stat, a tool the column store did not write, reports them.
std::pair<uint64_t, uint64_t> SizeAndBlocks(const std::string& path)
{
    // The path is quoted because the command goes through a shell. If stat prints nothing usable,
    // the extraction fails and both numbers stay 0, which the size checks then report.
    std::istringstream fields(NmTestSupport::CommandOutput("stat -c '%s %b' " + NmTestSupport::ShellQuoted(path)));
    uint64_t size = 0;
    uint64_t blocks = 0;
    fields >> size >> blocks;
    return {size, blocks};
}
} // namespace

TEST(ColumnBank, DirectoryNamesGiveColumnTypes)
{
    // The first two entries differ only in letter case and must give the same type. The last two
    // are well-formed names that the bank does not know: they give 0 and do not throw.
    const std::pair<const char*, uint32_t> cases[] = {
        {"7ea9b53b-749e-420b-891b-43b238f6144e", 1}, {"7EA9B53B-749E-420B-891B-43B238F6144E", 1},
        {"8b742df9-5ba1-49df-ace1-66e54f5dc295", 3}, {"908d3e34-3510-4372-9e3f-20c53b92490a", 2},
        {"f3f39289-0372-410d-8936-802b1e627567", 4}, {"2df16e48-06be-11e1-a0ff-e1314924019b", 0},
        {"a127be95-b3ed-4f0b-999b-07efe8d16f9f", 0},
    };
    for (const auto& [name, type] : cases)
        EXPECT_EQ(type, CmColumnBank::DetermineColumnType(name)) << name;
    // Malformed names throw instead of giving 0: plain text, a name one character short at its
    // end, and an empty one. A caller can therefore tell an unknown column type from a directory
    // that is no column at all.
    for (const char* name : {"notacolumn", "7ea9b53b-749e-420b-891b-43b238f6144", ""})
    {
        try
        {
            // The line after this call is reached only when nothing was thrown. The try block
            // stands in for EXPECT_THROW because the message and the error type are checked as
            // well.
            CmColumnBank::DetermineColumnType(name);
            ADD_FAILURE() << name;
        }
        catch (const CmDatabaseError& error)
        {
            EXPECT_STREQ("Unknown column name", error.what());
            EXPECT_EQ(0u, error.GetErrorType());
        }
    }
}

TEST(ColumnBank, OpenNewMakesTwoEmptyIndexesOrRefusesAnExistingDirectory)
{
    // NewColumn gives a bank that is already open on a freshly made directory, while Bank, used
    // further down, gives one that is not open yet.
    SmColumnFixture fixture;
    auto bank = fixture.NewColumn();
    EXPECT_TRUE(bank->IsOpen());
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(fixture.ColumnPath()))
    {
        names.push_back(entry.path().filename().string());
        EXPECT_EQ(12u, entry.file_size()) << names.back();
    }
    // A directory iterator returns its entries in no particular order, so the names are sorted
    // before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"cindex.idx", "pindex.idx"}), names);
    // Two index files of 12 bytes each make 24. The bank's count and the parent's charge must
    // match, since the table bank adds up only what it is told.
    EXPECT_EQ(24u, bank->GetUsedBytes());
    EXPECT_EQ(24, fixture.parent.allocated);
    // The length 12 is given explicitly because the literal holds zero bytes; without it the
    // string would end after the four 0xff bytes.
    EXPECT_EQ(std::string("\xff\xff\xff\xff\0\0\0\0CLOS", 12), ReadBytes(fixture.ColumnPath() + "/cindex.idx"));

    // A second bank object on the same directory. Its OpenNew must fail before it charges
    // anything: the parent stays at 24 instead of going to 48, and the bank stays closed.
    auto again = fixture.Bank();
    try
    {
        again->OpenNew(true, fixture.settings);
        ADD_FAILURE();
    }
    catch (const NmError::CmError& error)
    {
        EXPECT_STREQ("Column directory already exist", error.what());
    }
    EXPECT_FALSE(again->IsOpen());
    EXPECT_EQ(24, fixture.parent.allocated);
}

TEST(ColumnBank, OpenChargesTheFilesAndRefusesASecondOpen)
{
    SmColumnFixture fixture;
    std::filesystem::create_directory(fixture.ColumnPath());
    // Three files of 100 bytes. The two block names differ only in case, so the expected 300 needs
    // a file system that tells them apart; they also show that the upper case extension is
    // counted.
    for (const char* name : {"pindex.idx", "block3.blk", "Block3.BLK"})
        WriteBytes(fixture.ColumnPath() + "/" + name, std::string(100, 'x'));
    SmRecordingLogger logger;
    auto bank = CmColumnBank::CreateAndOpen(NmFile::CmDirectory(fixture.table.Path().string()), ColumnName,
                                            fixture.lock, fixture.parent, true, logger);
    EXPECT_EQ(300u, bank->GetUsedBytes());
    EXPECT_EQ(300, fixture.parent.allocated);
    // The three files reach the parent as one propagated allocation, not as one for each file.
    EXPECT_EQ(1, fixture.parent.propagatedAllocations);
    try
    {
        // A second Open on an open bank must be refused before the files are counted again,
        // otherwise the used bytes would go from 300 to 600.
        bank->Open(true, logger);
        ADD_FAILURE();
    }
    catch (const NmError::CmError& error)
    {
        EXPECT_STREQ("Error opening bank!", error.what());
        EXPECT_EQ("An already open bank cannot be opened!", InnerMessage(error));
    }
    EXPECT_EQ(300u, bank->GetUsedBytes());
}

TEST(ColumnBank, ASubfolderStopsTheProcessAfterTheFatalLine)
{
    SmColumnFixture fixture;
    std::filesystem::create_directories(fixture.ColumnPath() + "/inner");
    SmRecordingLogger logger;
    // While this scope lives, a hard stop comes back as an exception that the test can catch. It
    // has to exist before Open is called, or the stop would take the test process with it.
    NmDatabase::CmHardStopFaultScope hardStops;
    auto bank = fixture.Bank();
    try
    {
        bank->Open(true, logger);
        ADD_FAILURE();
    }
    catch (const NmError::CmError& error)
    {
        EXPECT_STREQ("Error opening bank!", error.what());
        EXPECT_EQ("Corrupt disk structure detected", InnerMessage(error));
    }
    // Exactly one fatal line is expected, and its text is compared in full, including the space at
    // its end.
    ASSERT_EQ(1u, logger.fatal.size());
    EXPECT_EQ("The folder '" + fixture.ColumnPath() +
                  "' contains subfolders. This indicates a corrupt file system. Hard stop required. ",
              logger.fatal[0]);
    // The failed open leaves nothing behind: the bank is closed and the parent was charged
    // nothing.
    EXPECT_FALSE(bank->IsOpen());
    EXPECT_EQ(0, fixture.parent.allocated);
}

TEST(ColumnBank, RemovingATimeSliceTrimsOnlyTheEnds)
{
    const struct
    {
        uint64_t begin;
        uint64_t end;
        bool leavesRange;
        uint64_t leftBegin;
        uint64_t leftEnd;
    } cases[] = {{5, 8, true, 0, 10}, {0, 3, true, 3, 10}, {8, 12, true, 0, 8}, {0, 10, false, 0, 0}};
    // The bank holds a single range, so a hole cannot be expressed. From 0-10, removing 5-8
    // changes nothing, removing 0-3 leaves 3-10, removing 8-12 leaves 0-8 although it reaches past
    // the end, and removing 0-10 leaves no range.
    for (const auto& c : cases)
    {
        SmColumnFixture fixture;
        auto bank = fixture.Bank();
        bank->AddTimeSlice(Ticks(0, 10));
        bank->RemoveTimeSlice(Ticks(c.begin, c.end));
        EXPECT_EQ(c.leavesRange, bank->HasTimeRange()) << c.begin << "-" << c.end;
        // Without a range there is no slice to compare, so the last case stops at HasTimeRange.
        if (c.leavesRange)
        {
            EXPECT_EQ(Ticks(c.leftBegin, c.leftEnd), bank->GetTimeSlice()) << c.begin << "-" << c.end;
        }
        // The parent is asked to recalculate once in each case, even where the removal left the
        // range as it was. The one extension it saw comes from AddTimeSlice; a removal reports
        // none.
        EXPECT_EQ(1u, fixture.parent.recalculations);
        EXPECT_EQ(1u, fixture.parent.extended.size());
    }
}

TEST(ColumnBank, CacheInformationComesBackAsItWent)
{
    SmColumnFixture fixture;
    auto bank = fixture.Bank();
    bank->AllocateFileSpace(4096, true);
    // The cache keeps four times for two records: the range gives the first record's begin and the
    // last record's end, and the two setters below give the inner edges. The first record thus
    // spans 1'000'000 to 1'000'040 and the last 1'999'960 to 2'000'000.
    bank->AddTimeSlice(
        NmTimeStamp::CmTimeSlice(NmTimeStamp::CmTimeStamp(1'000'000), NmTimeStamp::CmTimeStamp(2'000'000)));
    bank->SetFirstRecordMetaData(11);
    bank->SetLastRecordMetaData(22);
    bank->SetFirstRecordEnd(NmTimeStamp::CmTimeStamp(1'000'040));
    bank->SetLastRecordBegin(NmTimeStamp::CmTimeStamp(1'999'960));
    const SmColumnCacheInformation cached = bank->GetCacheInformation();
    EXPECT_EQ(ColumnName, cached.m_name);
    EXPECT_TRUE(cached.m_valid);
    EXPECT_EQ(4096u, cached.m_size);
    EXPECT_EQ(1'000'000, cached.m_beginTime);
    EXPECT_EQ(2'000'000, cached.m_endTime);
    EXPECT_EQ(1'999'960, cached.m_beginTimeLastRecord);
    EXPECT_EQ(1'000'040, cached.m_endTimeFirstRecord);

    // A parent of its own for the restored bank, so that the charges and extensions made by the
    // first bank do not mix with what the restore reports.
    SmRecordingParent otherParent;
    auto restored = CmColumnBank::CreateFromCache(NmFile::CmDirectory(fixture.table.Path().string()), ColumnName,
                                                  fixture.lock, otherParent, true, cached);
    EXPECT_TRUE(restored->IsOpen());
    const SmColumnSummary summary = restored->GetColumnSummary();
    EXPECT_TRUE(summary.m_hasRecords);
    EXPECT_EQ(11u, summary.m_firstRecordMetaData);
    EXPECT_EQ(22u, summary.m_lastRecordMetaData);
    EXPECT_EQ(NmTimeStamp::CmTimeSlice(NmTimeStamp::CmTimeStamp(1'000'000), NmTimeStamp::CmTimeStamp(1'000'040)),
              summary.m_firstRecord);
    EXPECT_EQ(NmTimeStamp::CmTimeSlice(NmTimeStamp::CmTimeStamp(1'999'960), NmTimeStamp::CmTimeStamp(2'000'000)),
              summary.m_lastRecord);
    EXPECT_EQ(4096u, restored->GetUsedBytes());
    // The cached size is the column's own; the table bank counts it from its own entry.
    EXPECT_EQ(0, otherParent.allocated);
    // Unlike the size, the time range is reported to the parent on a restore.
    EXPECT_EQ(1u, otherParent.extended.size());
}

TEST(ColumnBank, ACacheEntryWithoutBeginOrRangeLeavesNoRange)
{
    SmColumnFixture fixture;
    // A column that never had records writes no placeholder times for its range.
    const SmColumnCacheInformation empty = fixture.Bank()->GetCacheInformation();
    EXPECT_FALSE(empty.m_valid);
    EXPECT_EQ(SmColumnCacheInformation::NoTime, empty.m_beginTime);
    EXPECT_EQ(SmColumnCacheInformation::NoTime, empty.m_endTime);

    // An entry with an end of 5000 but no begin. Half a range must count as none, or the column
    // would claim records and the parent's range would grow from a time that was never known.
    SmColumnCacheInformation beginMissing;
    beginMissing.m_endTime = 5000;
    for (const SmColumnCacheInformation& entry : {empty, beginMissing})
    {
        auto bank = fixture.Bank();
        bank->ApplyCacheInformation(entry);
        EXPECT_FALSE(bank->HasTimeRange());
        EXPECT_FALSE(bank->GetColumnSummary().m_hasRecords);
    }
    EXPECT_TRUE(fixture.parent.extended.empty());
}

TEST(ColumnBank, ExchangeSwapsBytesRangesAndRecordInformation)
{
    SmColumnFixture fixture;
    SmRecordingParent otherParent;
    auto mine = fixture.Bank();
    // Each bank has its own parent but both share one lock, so the test can see that the exchange
    // corrects both parents' charges.
    auto theirs = std::make_unique<CmColumnBank>(NmFile::CmDirectory(fixture.ColumnPath("other")), fixture.lock,
                                                 otherParent, true);
    mine->AllocateFileSpace(100, true);
    mine->AddTimeSlice(Ticks(10, 20));
    mine->SetLastRecordMetaData(7);
    theirs->AllocateFileSpace(30, true);
    // Both parents are settled by the exchange: the first goes from 100 to 30, the second from 30
    // to 100. The range and the record metadata move along, and the new owner's parent is told of
    // the range 10-20 it now has to cover.
    mine->ExchangeContents(*theirs);
    EXPECT_EQ(30u, mine->GetUsedBytes());
    EXPECT_EQ(100u, theirs->GetUsedBytes());
    EXPECT_EQ(30, fixture.parent.allocated);
    EXPECT_EQ(100, otherParent.allocated);
    EXPECT_FALSE(mine->HasTimeRange());
    EXPECT_EQ(Ticks(10, 20), theirs->GetTimeSlice());
    EXPECT_EQ(Ticks(10, 20), otherParent.extended.back());
    EXPECT_EQ(0u, mine->GetLastRecordMetaData());
    EXPECT_EQ(7u, theirs->GetLastRecordMetaData());
}

TEST(ColumnBank, BlockFilesAreReservedWhenMadeAndCutBackAtClose)
{
    SmColumnFixture fixture;
    // Reserves 1 MiB (1 << 20 bytes) for index 0 of the preallocation sizes, the one that the
    // calls below select with their first 0.
    fixture.settings.m_blockPreallocationSize[0] = 1 << 20;
    auto bank = fixture.NewColumn();
    // The new column's index files are already charged, so all later charges are compared relative
    // to this value.
    const int64_t before = fixture.parent.allocated;
    ImBlockFileStorage::stream_t stream;
    bank->CreateBlockFile(stream, 0, 0, fixture.settings, *bank);
    ASSERT_TRUE(stream);
    const std::string path = bank->GetBlockFile(0).GetPath();
    const auto [size, blocks] = SizeAndBlocks(path);
    EXPECT_EQ(1u << 20, size);
    // Reserved, not a hole: a full disk shows now rather than in the middle of a record.
    EXPECT_GE(blocks * 512, 1u << 20);
    EXPECT_EQ(before + (1 << 20), fixture.parent.allocated);

    const std::string records(1000, 'r');
    stream->Write(records.data(), records.size(), NmCommon::ImStreamTypes::mode_default);
    // The close gets the number of bytes that hold records and cuts the file there: 1048576 bytes
    // become 1000, and the parent's charge falls with them. The stream is released as well.
    bank->CloseBlockFile(stream, 0, records.size(), fixture.settings, *bank);
    EXPECT_FALSE(stream);
    EXPECT_EQ(1000u, SizeAndBlocks(path).first);
    EXPECT_EQ(records, ReadBytes(path));
    EXPECT_EQ(before + 1000, fixture.parent.allocated);

    // Appending reserves the preallocation again and charges only the growth.
    bank->OpenBlockFileForAppend(stream, 0, 0, fixture.settings, *bank);
    EXPECT_EQ(1u << 20, SizeAndBlocks(path).first);
    EXPECT_EQ(before + (1 << 20), fixture.parent.allocated);
    stream.Release();

    // The stream was let go without CloseBlockFile, so the reservation is still charged. The
    // truncation must bring the charge from 1048576 down to 500.
    bank->TruncateBlockFile(0, 500, *bank);
    EXPECT_EQ(500u, SizeAndBlocks(path).first);
    EXPECT_EQ(before + 500, fixture.parent.allocated);
    bank->DeleteBlockFileIfExists(0, *bank);
    // The second call finds no file. It must neither throw nor give the 500 bytes back twice,
    // which would leave the parent below its starting value.
    bank->DeleteBlockFileIfExists(0, *bank);
    EXPECT_FALSE(bank->BlockFileExists(0));
    EXPECT_EQ(before, fixture.parent.allocated);
}

// The close that cuts the preallocated tail syncs the file once, bytes and length together; a
// failure of that sync reaches the writer. Counted with the block's sync failures: one that goes
// ahead, then one that is left over when nothing asked for a second sync.
TEST(ColumnBank, ClosingABlockSyncsItsBytesAndCutOnce)
{
    // skip is the number of syncs that go ahead before the injected failure, and leftOver the
    // number of failures still waiting afterwards. With skip 1, the close succeeds and one failure
    // stays pending, which proves that there was no second sync. With skip 0, the first sync
    // fails, so the failure is used up and the close throws.
    struct SmCase
    {
        const char* what;
        uint32_t skip;
        bool closed;
        uint32_t leftOver;
    };
    const SmCase cases[] = {
        {"one sync", 1, true, 1},
        {"the sync fails", 0, false, 0},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        SmColumnFixture fixture;
        fixture.settings.m_blockPreallocationSize[0] = 1 << 20;
        auto bank = fixture.NewColumn();
        ImBlockFileStorage::stream_t stream;
        bank->CreateBlockFile(stream, 0, 0, fixture.settings, *bank);
        const std::string path = bank->GetBlockFile(0).GetPath();
        const std::string records(1000, 'r');
        stream->Write(records.data(), records.size(), NmCommon::ImStreamTypes::mode_default);
        NmPlatform::CmFileFaultScope faults;
        // Set up only after the block was created and written, so that the skip counts the syncs
        // of the close alone.
        NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Sync, path, EIO, 1, c.skip);
        bool closed = true;
        try
        {
            bank->CloseBlockFile(stream, 0, records.size(), fixture.settings, *bank);
        }
        catch (const NmError::CmError&)
        {
            closed = false;
        }
        EXPECT_EQ(c.closed, closed);
        // The stream is released even when the close throws, so a writer cannot go on with a
        // stream whose sync failed.
        EXPECT_FALSE(stream);
        EXPECT_EQ(c.leftOver, NmPlatform::CmFileFaults::Pending(NmPlatform::EmFileCall::Sync, path));
        // Takes back a failure that is still pending before the file is looked at again.
        NmPlatform::CmFileFaults::Clear();
        // Only the first 1000 bytes are compared, because after a failed sync the test makes no
        // demand on the file's length. The length is checked below for the close that succeeded.
        EXPECT_EQ(records, ReadBytes(path).substr(0, records.size()));
        if (c.closed)
        {
            EXPECT_EQ(1000u, SizeAndBlocks(path).first);
        }
    }
}

TEST(ColumnBank, WithoutPreallocationBlocksStartEmptyAndKeepTheirLength)
{
    SmColumnFixture fixture;
    // Sleeps move this clock forward instead of holding up the test, should the bank wait and try
    // again when the file already exists.
    NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
    fixture.settings.m_preallocateBlockFiles = false;
    fixture.settings.m_truncateBlockFiles = false;
    auto bank = fixture.NewColumn();
    const int64_t before = fixture.parent.allocated;
    EXPECT_EQ(0u, bank->GetPreallocationSize(4, fixture.settings));
    ImBlockFileStorage::stream_t stream;
    // The 4 selects the preallocation size and the 2 is the block number; the close and the size
    // query below use only the 2.
    bank->CreateBlockFile(stream, 4, 2, fixture.settings, *bank);
    const std::string records(64, 'r');
    stream->Write(records.data(), records.size(), NmCommon::ImStreamTypes::mode_default);
    // The close names 10 bytes of records, but with truncation switched off the file keeps the 64
    // that were written. With no reservation and no cut, neither call changes the parent's charge.
    bank->CloseBlockFile(stream, 2, 10, fixture.settings, *bank);
    EXPECT_EQ(64u, bank->GetBlockFileSize(2));
    EXPECT_EQ(before, fixture.parent.allocated);
    try
    {
        // Block 2 is already there, and creating it again must throw instead of emptying the
        // existing file.
        bank->CreateBlockFile(stream, 4, 2, fixture.settings, *bank);
        ADD_FAILURE();
    }
    catch (const NmError::CmError&)
    {
    }
}

namespace
{
void WriteBlock(CmColumnBank& bank, const SmServerParameters& settings, const std::string& records)
{
    ImBlockFileStorage::stream_t stream;
    bank.CreateBlockFile(stream, 0, 0, settings, bank);
    stream->Write(records.data(), records.size(), NmCommon::ImStreamTypes::mode_default);
    bank.CloseBlockFile(stream, 0, records.size(), settings, bank);
}

// What a read stream of the block reads at the start: `size` bytes or fewer.
std::string ReadBlockStart(ImBlockFileStorage::stream_t& stream, uint64_t size)
{
    // The buffer is cut to what ReadAt returned, so a file shorter than asked for gives a shorter
    // string and not one padded with zero bytes. The comparisons below therefore check the length
    // too.
    std::string bytes(size, '\0');
    bytes.resize(stream->ReadAt(0, bytes.data(), size));
    return bytes;
}
} // namespace

// A block's read stream stays open after its reader let go, and serves the next reader; any
// change of the file through the bank, and the column letting go of its files, closes it, so that
// no reader ever reads a file that was replaced, cut or removed since.
TEST(ColumnBank, AKeptBlockStreamNeverOutlivesItsFile)
{
    // The two contents differ in letter and in length, so a stale stream shows itself whether the
    // file was replaced, shortened or overwritten in part.
    const std::string oldRecords(300, 'o');
    const std::string newRecords(120, 'n');
    struct SmCase
    {
        const char* name;
        std::function<void(CmColumnBank&, SmColumnFixture&)> change;
        std::string expected;
    };
    const SmCase cases[] = {
        {"nothing changed", [](CmColumnBank&, SmColumnFixture&) {}, oldRecords},
        {"rewritten by a cut",
         [&](CmColumnBank& bank, SmColumnFixture& fixture)
         {
             ImBlockFileStorage::output_stream_t output;
             bank.CreateTemporaryBlockFile(output, 0, 0, fixture.settings);
             output->Write(newRecords.data(), newRecords.size(), NmCommon::ImStreamTypes::mode_default);
             // The temporary file's stream is let go before the file takes the block's place.
             output.Release();
             bank.ReplaceBlockFileWithTemporary(0, newRecords.size(), bank);
         },
         newRecords},
        {"removed and made again",
         [&](CmColumnBank& bank, SmColumnFixture& fixture)
         {
             bank.DeleteBlockFile(0, bank);
             WriteBlock(bank, fixture.settings, newRecords);
         },
         newRecords},
        {"removed if there and made again",
         [&](CmColumnBank& bank, SmColumnFixture& fixture)
         {
             bank.DeleteBlockFileIfExists(0, bank);
             WriteBlock(bank, fixture.settings, newRecords);
         },
         newRecords},
        {"cut at the end", [](CmColumnBank& bank, SmColumnFixture&) { bank.TruncateBlockFile(0, 100, bank); },
         oldRecords.substr(0, 100)},
        {"appended to",
         [&](CmColumnBank& bank, SmColumnFixture& fixture)
         {
             ImBlockFileStorage::stream_t stream;
             bank.OpenBlockFileForAppend(stream, 0, 0, fixture.settings, bank);
             // Goes back to the start to overwrite in place: 120 new bytes followed by the
             // remaining 180 old ones. The close is told 300, so the length stays as it was.
             stream->Seek(0, NmFile::ImSeekableStream::seek_begin);
             stream->Write(newRecords.data(), newRecords.size(), NmCommon::ImStreamTypes::mode_default);
             bank.CloseBlockFile(stream, 0, oldRecords.size(), fixture.settings, bank);
         },
         newRecords + oldRecords.substr(newRecords.size())},
        {"replaced after the column let go",
         [&](CmColumnBank& bank, SmColumnFixture& fixture)
         {
             // The rename happens without the bank's knowledge, so it must come after the release.
             // A stream still open would go on reading the old file, which stays readable through
             // its open handle after another file took over its name.
             bank.ReleaseKeptStreams();
             const std::string path = bank.GetBlockFile(0).GetPath();
             WriteBytes(fixture.ColumnPath() + "/other", newRecords);
             std::filesystem::rename(fixture.ColumnPath() + "/other", path);
         },
         newRecords},
    };
    for (const SmCase& entry : cases)
    {
        SmColumnFixture fixture;
        fixture.settings.m_preallocateBlockFiles = false;
        auto bank = fixture.NewColumn();
        WriteBlock(*bank, fixture.settings, oldRecords);
        ImBlockFileStorage::stream_t stream;
        bank->OpenBlockFileStream(stream, 0, 0, fixture.settings);
        // Kept only to compare addresses later; ownership stays with the stream.
        const NmFile::ImFileStream* first = stream.Get();
        ASSERT_EQ(oldRecords, ReadBlockStart(stream, oldRecords.size())) << entry.name;
        // Hands the stream over to the bank, which leaves the caller's pointer empty.
        bank->KeepBlockFileStream(stream, 0);
        EXPECT_FALSE(stream) << entry.name;
        entry.change(*bank, fixture);
        bank->OpenBlockFileStream(stream, 0, 0, fixture.settings);
        // Asks for the old length of 300 even where the new file is shorter, so that left-over old
        // bytes would show up in the result.
        EXPECT_EQ(entry.expected, ReadBlockStart(stream, oldRecords.size())) << entry.name;
        // Identity is checked only for the unchanged file. In the other cases a newly made stream
        // might happen to get the old one's address, so the pointer would prove nothing there.
        if (std::string(entry.name) == "nothing changed")
        {
            EXPECT_EQ(first, stream.Get()) << "the kept stream serves the next reader";
        }
    }
}

// The same for a secondary index's reader: a kept stream never reads an index whose file was
// removed and made again.
TEST(ColumnBank, AKeptIndexStreamNeverOutlivesItsFile)
{
    const auto element = [](uint64_t begin)
    { return SmSecondaryTableElement{begin, begin + 10, begin * 3, 0, 0, 100, 1}; };
    const std::vector<SmSecondaryTableElement> oldElements(300, element(5));
    const std::vector<SmSecondaryTableElement> newElements = {element(40), element(60)};
    struct SmCase
    {
        const char* name;
        std::function<void(CmColumnBank&, SmColumnFixture&)> change;
    };
    const SmCase cases[] = {
        {"removed and written again",
         [&](CmColumnBank& bank, SmColumnFixture& fixture)
         {
             bank.DeleteSecondaryTableFile(bank, 7);
             // On failure, ASSERT_TRUE leaves only this lambda; the test body goes on and reports
             // the wrong count as well.
             ASSERT_TRUE(bank.WriteSecondaryTable(fixture.settings, 2, newElements, 7));
         }},
        {"removed after a read and written again",
         [&](CmColumnBank& bank, SmColumnFixture& fixture)
         {
             // The last argument is worked out from the elements and not looked up from the file:
             // 8 + 40 * 300 = 12008.
             bank.DeleteReadSecondaryTableFile(bank, 7, 8 + 40 * oldElements.size());
             ASSERT_TRUE(bank.WriteSecondaryTable(fixture.settings, 2, newElements, 7));
         }},
        {"emptied and written again",
         [&](CmColumnBank& bank, SmColumnFixture& fixture)
         {
             ASSERT_TRUE(bank.WriteSecondaryTable(fixture.settings, 0, {}, 7));
             ASSERT_TRUE(bank.WriteSecondaryTable(fixture.settings, 2, newElements, 7));
         }},
        {"removed after the column let go",
         [&](CmColumnBank& bank, SmColumnFixture& fixture)
         {
             bank.ReleaseKeptStreams();
             // Removes the file directly, past the bank. Only the release before it keeps a stream
             // on the removed file from being used again.
             std::filesystem::remove(bank.GetSecondaryTableFile(7).GetPath());
             ASSERT_TRUE(bank.WriteSecondaryTable(fixture.settings, 2, newElements, 7));
         }},
    };
    for (const SmCase& entry : cases)
    {
        SmColumnFixture fixture;
        auto bank = fixture.NewColumn();
        ASSERT_TRUE(bank->WriteSecondaryTable(fixture.settings, 300, oldElements, 7));
        SmSecondaryTableElement read;
        // Reads the last of the 300 elements. This first read gives the bank a stream to keep;
        // after the change, the count must be 2 and the second element must begin at 60, where the
        // old index has 5.
        bank->OpenSecondaryTableReader(fixture.settings, 7, false)->Read(299, 1, &read);
        EXPECT_EQ(5u, read.m_begin) << entry.name;
        entry.change(*bank, fixture);
        const auto reader = bank->OpenSecondaryTableReader(fixture.settings, 7, false);
        EXPECT_EQ(2u, reader->GetCount()) << entry.name;
        reader->Read(1, 1, &read);
        EXPECT_EQ(60u, read.m_begin) << entry.name;
    }
}

// An image of an index file, kept while the column is open so that the reads after the first
// parse it from memory, never serves a read after the file changed through the bank, nor after
// the column let go of its files; a large secondary index's image holds its whole file. The first case shows the image
// serving: a file changed behind the bank's back still reads as kept.
TEST(ColumnBank, AKeptIndexImageNeverOutlivesItsFile)
{
    // Stands for a failed read in the tables below. No count in this test comes near the largest
    // 64-bit value, while 0 is a valid result for an empty index.
    constexpr uint64_t Unreadable = ~uint64_t{0};
    using read_t = std::function<uint64_t(CmColumnBank&, SmColumnFixture&)>;
    using change_t = std::function<void(CmColumnBank&, SmColumnFixture&)>;
    // Returns the record count from the header, not the number of elements: three elements under
    // the header {30, 3} give 30. A failed verification and an exception both come out as
    // Unreadable, so a case need not know which of the two a damaged file causes.
    const read_t primaryRecords = [&](CmColumnBank& bank, SmColumnFixture& fixture) -> uint64_t
    {
        try
        {
            if (!bank.VerifyPrimaryTableIntegrity(fixture.settings))
                return Unreadable;
            SmPrimaryTableHeader header;
            std::vector<SmPrimaryTableElement> elements;
            bank.LoadPrimaryTableReadOnly(fixture.settings, header, elements);
            return header.m_recordCount;
        }
        catch (const NmError::CmError&)
        {
            return Unreadable;
        }
    };
    // Counts the elements, since the header is written empty here. An intact index without
    // elements gives 0 and stays distinct from Unreadable.
    const read_t compoundElements = [&](CmColumnBank& bank, SmColumnFixture& fixture) -> uint64_t
    {
        try
        {
            if (!bank.VerifyCompoundTableIntegrity(fixture.settings))
                return Unreadable;
            SmCompoundTableHeader header;
            std::vector<SmCompoundTableElement> elements;
            bank.LoadCompoundTableReadOnly(fixture.settings, header, elements);
            return elements.size();
        }
        catch (const NmError::CmError&)
        {
            return Unreadable;
        }
    };
    const read_t secondaryCount = [&](CmColumnBank& bank, SmColumnFixture& fixture) -> uint64_t
    {
        try
        {
            return bank.OpenSecondaryTableReader(fixture.settings, 7, true)->GetCount();
        }
        catch (const NmError::CmError&)
        {
            return Unreadable;
        }
    };
    const auto element = [](uint64_t begin)
    { return SmSecondaryTableElement{begin, begin + 10, begin * 3, 0, 0, 100, 1}; };
    const std::vector<SmPrimaryTableElement> oldPrimary(3, SmPrimaryTableElement{0, 10, 20});
    const std::vector<SmCompoundTableElement> oldCompound(3, SmCompoundTableElement{0, 100, 10, 20});
    const std::vector<SmSecondaryTableElement> oldSecondary(300, element(5));
    // Writes all three indexes for every case, although each case reads only one, so one setup
    // serves the whole table. ASSERT_TRUE needs a function that returns void, hence no result.
    const auto writeOld = [&](CmColumnBank& bank, SmColumnFixture& fixture)
    {
        ASSERT_TRUE(bank.WritePrimaryTable(fixture.settings, {30, 3}, oldPrimary));
        ASSERT_TRUE(bank.WriteCompoundTable(fixture.settings, {}, oldCompound));
        ASSERT_TRUE(bank.WriteSecondaryTable(fixture.settings, 300, oldSecondary, 7));
    };
    // Overwrites the last four bytes with OPEN and leaves the length alone. Since this goes past
    // the bank, a kept image is not dropped: a read that still gives the old value came from
    // memory. A primary index read from disk in this state gives Unreadable.
    const auto writeBehind = [](const NmFile::CmFile& file)
    {
        std::string bytes = ReadBytes(file.GetPath());
        bytes.replace(bytes.size() - 4, 4, "OPEN");
        WriteBytes(file.GetPath(), bytes);
    };
    struct SmCase
    {
        const char* name;
        read_t read;
        change_t change;
        uint64_t before;
        uint64_t after;
    };
    const SmCase cases[] = {
        {"primary, changed behind the bank's back", primaryRecords,
         [&](CmColumnBank& bank, SmColumnFixture&) { writeBehind(bank.GetPrimaryTableFile()); }, 30, 30},
        {"primary, written", primaryRecords,
         [&](CmColumnBank& bank, SmColumnFixture& fixture) {
             ASSERT_TRUE(bank.WritePrimaryTable(fixture.settings, {40, 1}, {oldPrimary[0]}));
         },
         30, 40},
        {"primary, opened by a writer", primaryRecords,
         [&](CmColumnBank& bank, SmColumnFixture& fixture)
         {
             SmPrimaryTableHeader header;
             std::vector<SmPrimaryTableElement> elements;
             // Opening for writing must drop the image at once, not only when the new contents are
             // written: from here on, readers have to find the index unreadable, as it is on disk.
             bank.LoadPrimaryTableReadWrite(bank, fixture.settings, header, elements, 0, 0);
         },
         30, Unreadable},
        {"primary, deleted", primaryRecords,
         [&](CmColumnBank& bank, SmColumnFixture&) { bank.DeletePrimaryTableFile(bank); }, 30, Unreadable},
        {"primary, made empty", primaryRecords,
         [&](CmColumnBank& bank, SmColumnFixture& fixture) { bank.CreateEmptyIndexFiles(fixture.settings); }, 30, 0},
        {"primary, let go by the column", primaryRecords,
         [&](CmColumnBank& bank, SmColumnFixture&)
         {
             // Dropping the image alone would prove nothing, as the untouched file would still
             // give 30. The change behind the bank's back makes the difference visible: Unreadable
             // means that the file was read again.
             bank.DropIndexImages();
             writeBehind(bank.GetPrimaryTableFile());
         },
         30, Unreadable},
        {"primary, bank's files let go", primaryRecords,
         [&](CmColumnBank& bank, SmColumnFixture&)
         {
             bank.ReleaseKeptStreams();
             writeBehind(bank.GetPrimaryTableFile());
         },
         30, Unreadable},
        {"compound, written", compoundElements,
         [&](CmColumnBank& bank, SmColumnFixture& fixture)
         { ASSERT_TRUE(bank.WriteCompoundTable(fixture.settings, {}, {oldCompound[0]})); },
         3, 1},
        {"compound, checkpointed", compoundElements,
         [&](CmColumnBank& bank, SmColumnFixture& fixture)
         {
             SmKeptCheckpoint kept;
             // The checkpoint writes a table without elements, so the next read must give 0 and
             // not the image's 3. What it hands back in kept is released before that read.
             ASSERT_TRUE(bank.WriteCompoundTableCheckpoint(fixture.settings, {}, false, kept));
             kept.Release();
         },
         3, 0},
        {"compound, opened by a writer", compoundElements,
         [&](CmColumnBank& bank, SmColumnFixture& fixture)
         {
             SmCompoundTableHeader header;
             std::vector<SmCompoundTableElement> elements;
             bank.LoadCompoundTableReadWrite(bank, fixture.settings, header, elements, 0, 0, false);
         },
         3, Unreadable},
        {"compound, deleted", compoundElements,
         [&](CmColumnBank& bank, SmColumnFixture&) { bank.DeleteCompoundTableFile(bank); }, 3, Unreadable},
        {"secondary, changed behind the bank's back", secondaryCount,
         [&](CmColumnBank& bank, SmColumnFixture&) { writeBehind(bank.GetSecondaryTableFile(7)); }, 300, 300},
        {"secondary, written", secondaryCount,
         [&](CmColumnBank& bank, SmColumnFixture& fixture) {
             ASSERT_TRUE(bank.WriteSecondaryTable(fixture.settings, 2, {element(40), element(60)}, 7));
         },
         300, 2},
        {"secondary, opened by a writer", secondaryCount,
         [&](CmColumnBank& bank, SmColumnFixture& fixture)
         {
             uint32_t count = 0;
             std::vector<SmSecondaryTableElement> elements;
             bank.LoadSecondaryTableReadWrite(bank, fixture.settings, count, elements, 0, 0, 7);
         },
         300, Unreadable},
        {"secondary, deleted", secondaryCount,
         [&](CmColumnBank& bank, SmColumnFixture&) { bank.DeleteSecondaryTableFile(bank, 7); }, 300, Unreadable},
        {"secondary, deleted after a read", secondaryCount,
         [&](CmColumnBank& bank, SmColumnFixture&) { bank.DeleteReadSecondaryTableFile(bank, 7, 8 + 40 * 300); }, 300,
         Unreadable},
    };
    for (const SmCase& entry : cases)
    {
        SmColumnFixture fixture;
        auto bank = fixture.NewColumn();
        writeOld(*bank, fixture);
        // Called after the old indexes are written, so that the images come from the reads below.
        bank->KeepIndexImages();
        EXPECT_EQ(entry.before, entry.read(*bank, fixture)) << entry.name;
        // The first read leaves the image behind and this one can be answered from it; both have
        // to give the same value.
        EXPECT_EQ(entry.before, entry.read(*bank, fixture)) << entry.name;
        entry.change(*bank, fixture);
        EXPECT_EQ(entry.after, entry.read(*bank, fixture)) << entry.name;
    }
}

// A rewritten block replaces the old one in one durable step: whatever the power cut, the block
// file holds the old records or the new ones, and the new ones once the replace returned.
TEST(ColumnBank, ARewrittenBlockSurvivesEveryCrashPoint)
{
    NmTestSupport::CmTempDirectory root;
    NmPlatform::CmFileFaultScope faults;
    NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
    const std::string column = root / ColumnName;
    const std::string oldRecords(3000, 'o');
    const std::string newRecords(1200, 'n');
    NmThread::CmCriticalSection lock;
    SmRecordingParent parent;
    SmServerParameters settings;
    // The first function puts the old block in place without the bank, so every run starts from
    // the same file. The second is the work that the power cut interrupts.
    NmTestSupport::CmCrashRun run(
        column, [&](const std::string& path) { WriteBytes(path + "/block0.blk", oldRecords); },
        [&](NmTestSupport::CmCrashRun& crashRun)
        {
            // Made anew inside the work, so no run inherits kept streams or counts from the one
            // before. The lock, parent and settings outside are shared by the runs, and the
            // parent's sums are not checked.
            CmColumnBank bank(NmFile::CmDirectory(column), lock, parent, true);
            ImBlockFileStorage::output_stream_t temporary;
            bank.CreateTemporaryBlockFile(temporary, 0, 0, settings);
            temporary->Write(newRecords.data(), newRecords.size(), NmCommon::ImStreamTypes::mode_default);
            temporary.Release();
            bank.ReplaceBlockFileWithTemporary(0, newRecords.size(), bank);
            // Reached only when the replace has returned. From this point the new records are
            // promised, which is what the check on Acknowledged relies on.
            crashRun.Acknowledge("replaced");
        });
    // Goes through the work once to its end and counts the changes to the files, which is why the
    // new block is expected right after it.
    const uint64_t changes = run.CountChanges();
    EXPECT_EQ(newRecords, ReadBytes(column + "/block0.blk"));
    // Points count from 1, and the extra one past the last change lets the work finish before the
    // power goes. With 5 changes this makes 6 points, times 3 modes and 3 seeds, or 54 runs.
    for (uint64_t point = 1; point <= changes + 1; ++point)
        for (auto mode : {NmPlatform::EmPowerLoss::KeepAll, NmPlatform::EmPowerLoss::DropUnsynced,
                          NmPlatform::EmPowerLoss::TearUnsynced})
            for (uint64_t seed = 0; seed < 3; ++seed)
            {
                run.Run(point, mode, seed);
                const std::string block = ReadBytes(column + "/block0.blk");
                if (!run.Acknowledged().empty())
                {
                    EXPECT_EQ(newRecords, block) << point << " " << static_cast<int>(mode);
                }
                else
                {
                    // Before the acknowledgement both contents are allowed, but nothing in
                    // between. The message gives only the size instead of thousands of letters:
                    // 3000 is the old length and 1200 the new, so another number points to a torn
                    // or missing block.
                    EXPECT_TRUE(block == oldRecords || block == newRecords)
                        << "point " << point << " mode " << static_cast<int>(mode) << " size " << block.size();
                }
            }
}
