// Power cuts while a column is written, and while it is repaired: whatever the cut leaves, repair
// brings back a column that loads, with every record whose block bytes reached the disk.
#include "Database/ColumnStore/Block.h"
#include "Database/ColumnStore/ColumnStoreTestSupport.h"
#include "Database/ColumnStore/CompoundTable.h"
#include "Database/ColumnStore/PrimaryTable.h"
#include "Database/ColumnStore/SecondaryTable.h"
#include "Database/ColumnStore/TableColumn.h"
#include "Database/Core/DatabaseError.h"

#include "Primitives/Thread/CriticalSectionScope.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"

#include "TestSupport/CrashRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

using namespace NmDatabase;
using namespace NmDatabase::NmColumnStoreTest;

namespace
{
// Base of every record's begin time; MakeRecord adds a small offset that depends only on the
// record's number.
constexpr uint64_t Epoch1970 = 116444736000000000;
// These sizes share no common factor, so the boundaries fall at different records. Blocks start at
// records 0, 7, 14, 21, 28 and 35, the last one holding only five, and indexes at 0, 10, 20 and
// 30. Within 40 records a block and an index start together only at record 0, so cuts meet a
// half-filled block at an index change and a half-filled index at a block change.
constexpr uint32_t Records = 40;
constexpr uint32_t RecordsPerBlock = 7;
constexpr uint32_t ElementsPerIndex = 10;
constexpr uint32_t FlushEvery = 3;

CmRecord MakeRecord(uint32_t i)
{
    // Depends on the number alone, so ReadAll can build the same record again and compare. Record
    // 0 is 5 bytes of 'a', record 1 is 42 of 'b', and record 9 is 38 of 'j', as 333 % 300 is 33.
    // Since 37 and 300 share no factor, no two of the 40 records have the same length, and a
    // mix-up shows.
    const std::string data(5 + (i * 37) % 300, static_cast<char>('a' + i % 26));
    // Begins are 1000 ticks apart and each record lasts 400, so the times rise strictly and leave
    // a gap of 600 before the next record.
    const uint64_t begin = Epoch1970 + 1'000'000 + uint64_t{i} * 1000;
    return CmRecord(SmRecordDescription{NmTimeStamp::CmTimeStamp::FromTicks(begin),
                                        NmTimeStamp::CmTimeStamp::FromTicks(begin + 400), i, data.size(),
                                        reinterpret_cast<const uint8_t*>(data.data())});
}

// Appends the records as the column's write path does: a new block every few records, a new
// secondary index every few elements, the block synced before an index that names its records
// is closed, and a record acknowledged once a flush after it returned.
void Write(CmColumnBank& bank, const SmServerParameters& settings, NmTestSupport::CmCrashRun& run)
{
    CmPrimaryTable primary(bank, bank, settings);
    CmCompoundTable compound(bank, bank, settings);
    primary.Open();
    compound.Open();
    std::unique_ptr<CmBlock> block;
    std::unique_ptr<CmSecondaryTable> index;
    // Number of the first record not acknowledged yet; those below it have been, each exactly
    // once.
    uint32_t unacknowledged = 0;
    // The bound is exclusive: acknowledge(7) covers records up to 6. A bound already reached does
    // nothing, so the overlapping calls after flushes and closes are harmless. Call it only after
    // the flush or close has returned, or the test would demand records whose bytes may not have
    // reached the disk.
    const auto acknowledge = [&](uint32_t upTo)
    {
        for (; unacknowledged < upTo; ++unacknowledged)
            run.Acknowledge(std::to_string(unacknowledged));
    };
    for (uint32_t i = 0; i < Records; ++i)
    {
        if (i % RecordsPerBlock == 0)
        {
            // Empty only for record 0, when there is no earlier block to finish.
            if (block)
            {
                block->Close();
                // Record i is not in any block yet, so this covers the ones before it. At i = 7
                // the flush after record 5 had acknowledged 0 to 5, and closing the block adds
                // record 6.
                acknowledge(i);
            }
            block = std::make_unique<CmBlock>(bank, bank.GetColumnType(), i / RecordsPerBlock, settings, bank);
            block->Open(0);
        }
        if (i % ElementsPerIndex == 0)
        {
            if (index)
            {
                // At i = 10 the last flush covered records up to 8, yet the index about to be
                // closed also names record 9. Flushing first keeps a cut in between from leaving
                // an index that points at bytes the disk does not have.
                block->Flush();
                acknowledge(i);
                index->Close();
            }
            index = std::make_unique<CmSecondaryTable>(bank, i / ElementsPerIndex, bank, settings);
            index->Open();
        }
        const CmRecord record = MakeRecord(i);
        const uint32_t start = block->AddRecord(record);
        const NmTimeStamp::CmTimeSlice slice = record.GetTimeSlice();
        // The end offset is the start plus the full record size. ReadAll takes the difference of
        // the two as the size of the record it reads, so both must come from the same record.
        index->AddElement(slice, i, block->GetNumber(), start, start + static_cast<uint32_t>(record.GetRecordSize()),
                          0);
        // The first record of an index enters it in the primary table with a count of one; the
        // following nine go through AddRecord. Record 10 enters index 1, for example, and records
        // 11 to 19 follow it.
        if (i % ElementsPerIndex == 0)
            primary.AddElementWithNumber(slice, 1, index->GetNumber());
        else
            primary.AddRecord(slice);
        // One element per block, made with its first record and extended by the others. The data
        // size is asked for after AddRecord, so it already includes this record; ReadAll later
        // opens the block with that size.
        if (i % RecordsPerBlock == 0)
            compound.AddElementWithNumber(block->GetNumber(), slice, block->GetDataSize());
        else
            compound.ExtendLastElement(slice, block->GetDataSize());
        // Flushes after records 2, 5, 8 and so on up to 38. Record 39 is left for the close after
        // the loop.
        if ((i + 1) % FlushEvery == 0)
        {
            block->Flush();
            acknowledge(i + 1);
        }
    }
    // Closed from the bytes outwards: the block first, then the index that points into it, and the
    // primary table, which names the indexes, at the end.
    block->Close();
    acknowledge(Records);
    index->Close();
    compound.Close();
    primary.Close();
}

// Repairs as a first open does: plainly, then thoroughly when that fails.
std::string RepairAsOpenDoes(CmTableColumn& column)
{
    // Held over both attempts, so nothing that respects the column's lock can get in between the
    // plain and the thorough repair.
    NmThread::CmCriticalSectionScope scope(column.GetCriticalSection(), true);
    SmRepairInfo info;
    try
    {
        column.Repair(info, false, false);
        // An empty text means the plain repair was enough. Otherwise the text starts with the
        // outcome and carries the description of the error, which the test prints together with
        // the place of the cut.
        return "";
    }
    catch (const NmError::CmError& error)
    {
        try
        {
            column.Repair(info, true, true);
            return "thorough after: " + error.GetDescription();
        }
        catch (const NmError::CmError& second)
        {
            return "failed: " + second.GetDescription();
        }
    }
}

// Whole contents keyed by file name. The map sorts the names, so two snapshots compare equal
// whatever order the directory lists them in, and a missing or additional file makes them differ.
// Subdirectories are not descended into.
std::map<std::string, std::string> Files(const std::string& directory)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        files[entry.path().filename().string()] = ReadBytes(entry.path().string());
    return files;
}

// Every record the indexes list, in the order they list them: its meta data, and whether its
// bytes and time equal what was written.
std::vector<std::pair<uint64_t, bool>> ReadAll(CmColumnBank& bank, const SmServerParameters& settings)
{
    std::vector<std::pair<uint64_t, bool>> read;
    CmPrimaryTable primary(bank, bank, settings);
    primary.OpenReadOnly();
    CmCompoundTable compound(bank, bank, settings);
    compound.OpenReadOnly();
    // Kept across indexes, because a block can be shared: block 1 holds records 7 to 13, of which
    // index 0 names 7 to 9 and index 1 the rest. Each block is opened once.
    std::map<uint32_t, std::unique_ptr<CmBlock>> blocks;
    for (const SmPrimaryTableElement& entry : primary.GetElements())
    {
        CmSecondaryTable index(bank, entry.m_number, bank, settings);
        index.OpenReadOnly();
        for (const SmSecondaryTableElement& element : index.GetElements())
        {
            // Looking up a new number inserts an empty pointer, and the reference lets the code
            // below fill it in place.
            auto& block = blocks[element.m_blockNumber];
            if (!block)
            {
                const auto described = compound.FindElementByBlockNumber(element.m_blockNumber);
                // An EXPECT, since the ASSERT macros need a function that returns void. The code
                // therefore goes on after a failure, and the size below falls back to 0 instead of
                // reading through the end iterator.
                EXPECT_NE(compound.GetElements().end(), described) << "block " << element.m_blockNumber;
                block = std::make_unique<CmBlock>(bank, bank.GetColumnType(), element.m_blockNumber, settings, bank);
                block->OpenReadOnly(described == compound.GetElements().end() ? 0 : described->m_dataSize);
            }
            CmRecord record(element.m_endOffset - element.m_startOffset, 0);
            block->GetRecord(element.m_startOffset, element.m_endOffset, record);
            // The remainder keeps the number within the records that were written even if the meta
            // data came back wrong: 45 would be compared with record 5. The unchanged value still
            // goes into the result, so the test sees it.
            const CmRecord written = MakeRecord(static_cast<uint32_t>(element.m_metaData % Records));
            // Sizes are compared first, so memcmp does not run past the end of a shorter record.
            const bool same = record.GetRecordSize() == written.GetRecordSize() &&
                              std::memcmp(record.GetBuffer(), written.GetBuffer(), written.GetRecordSize()) == 0;
            read.emplace_back(element.m_metaData, same);
        }
        index.CloseReadOnly();
    }
    return read;
}
} // namespace

TEST(RepairCrash, EveryRecordWhoseBytesWereSyncedIsIndexedAgain)
{
    NmTestSupport::CmTempDirectory root;
    NmPlatform::CmFileFaultScope faults;
    NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
    const std::string path = root / ColumnName;
    // These locals are captured by reference in the callbacks below. They are declared before the
    // run, so they outlive it.
    NmThread::CmCriticalSection lock;
    SmRecordingParent parent;
    SmRecordingLogger logger;
    SmServerParameters settings;
    settings.m_preallocateBlockFiles = false;

    NmTestSupport::CmCrashRun run(
        root.Path().string(),
        [&](const std::string&)
        { CmColumnBank(NmFile::CmDirectory(path), lock, parent, true).OpenNew(true, settings); },
        [&](NmTestSupport::CmCrashRun& crashRun)
        {
            CmColumnBank bank(NmFile::CmDirectory(path), lock, parent, true);
            bank.Open(true, logger);
            Write(bank, settings, crashRun);
        });
    const uint64_t changes = run.CountChanges();
    // With only a few changes there would be few places to cut, and the test could pass while
    // checking next to nothing.
    ASSERT_GT(changes, 50u);
    NmTestSupport::AtEveryCrash(
        run, changes, 2,
        [&](uint64_t, NmPlatform::EmPowerLoss mode, const std::string& where)
        {
            // A new bank over whatever the cut left, so the repair has only the files to work from
            // and no state of the writer.
            CmColumnBank bank(NmFile::CmDirectory(path), lock, parent, true);
            bank.Open(true, logger);
            CmTableColumn column(nullptr, bank, bank, &settings, &bank, NmTimeStamp::CmTimeSpan());
            const std::string repaired = RepairAsOpenDoes(column);
            // An ASSERT leaves only this callback, so it ends the checks for this one cut and not
            // the test. The FAIL below works the same way.
            ASSERT_EQ(std::string::npos, repaired.find("failed")) << repaired << " at " << where;
            std::vector<std::pair<uint64_t, bool>> read;
            try
            {
                read = ReadAll(bank, settings);
            }
            catch (const NmError::CmError& error)
            {
                FAIL() << error.GetDescription() << " at " << where;
            }
            std::set<uint64_t> found;
            uint64_t previous = 0;
            for (const auto& [meta, same] : read)
            {
                // The first record needs the test for an empty set, as its meta data may be 0 and
                // 0 > 0 is false. After that each value has to be larger than the one before,
                // which rules out duplicates as well as a wrong order.
                EXPECT_TRUE(found.empty() || meta > previous) << "out of order at " << where;
                previous = meta;
                found.insert(meta);
                // Bytes never synced may come back torn; the block format has no checksum.
                if (mode != NmPlatform::EmPowerLoss::TearUnsynced)
                {
                    EXPECT_TRUE(same) << "record " << meta << " at " << where;
                }
            }
            for (const std::string& acknowledged : run.Acknowledged())
            {
                const uint64_t meta = std::stoull(acknowledged);
                // Checked in one direction only: a record that was written but not yet
                // acknowledged may survive the cut or be lost, and both are accepted.
                EXPECT_EQ(1u, found.count(meta)) << "acknowledged record " << meta << " lost at " << where;
                const auto at = std::find_if(read.begin(), read.end(), [&](const auto& r) { return r.first == meta; });
                // The check above reports a missing record but goes on, so the iterator may be at
                // the end here. Acknowledged bytes are compared in every mode, torn ones included,
                // because they were flushed before the acknowledgement.
                if (at != read.end())
                {
                    EXPECT_TRUE(at->second) << "acknowledged record " << meta << " changed at " << where;
                }
            }
            EXPECT_FALSE(column.NeedsRepair()) << where;
        });
}

// A cut anywhere in a repair leaves a column that needs repair again, or the repaired one; the
// next repair gives the files an uncut repair gives, which are python's expected ones.
TEST(RepairCrash, ARepairCutShortIsRepairedToTheSameColumn)
{
    struct SmCase
    {
        const char* layout;
        bool thorough;
    };
    for (const SmCase test : {SmCase{"cancel", false}, SmCase{"many-records", true}})
    {
        SCOPED_TRACE(test.layout);
        NmTestSupport::CmTempDirectory root;
        // Lies outside the directory given to the crash run, so the unrepaired column stays intact
        // and can be copied in again at the start of a run.
        NmTestSupport::CmTempDirectory original;
        const std::string path = root / ColumnName;
        // Starts at a value other than 0, so the assertion also fails if the call leaves it unset.
        int status = -1;
        ColumnFormat(std::string("layout ") + test.layout + " " + NmTestSupport::ShellQuoted(original.Path().string()),
                     &status);
        ASSERT_EQ(0, status);
        const std::string expected = ColumnFormat("model " + NmTestSupport::ShellQuoted(original.Path().string()) +
                                                  (test.thorough ? " thorough" : ""));
        NmPlatform::CmFileFaultScope faults;
        NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
        NmThread::CmCriticalSection lock;
        SmRecordingParent parent;
        SmRecordingLogger logger;
        const SmServerParameters settings;
        NmTestSupport::CmCrashRun run(
            root.Path().string(), [&](const std::string&) { std::filesystem::copy(original.Path(), path); },
            [&](NmTestSupport::CmCrashRun&)
            {
                CmColumnBank bank(NmFile::CmDirectory(path), lock, parent, true);
                bank.Open(true, logger);
                CmTableColumn column(nullptr, bank, bank, &settings, &bank, NmTimeStamp::CmTimeSpan());
                NmThread::CmCriticalSectionScope scope(column.GetCriticalSection(), true);
                SmRepairInfo info;
                column.Repair(info, false, test.thorough);
            });
        const uint64_t changes = run.CountChanges();
        ASSERT_GT(changes, 5u);
        // Has to come before the cuts: at this point the path holds the result of the uncut
        // repair, and the snapshot taken next is what each later repair is compared with.
        ASSERT_EQ(expected, ColumnFormat("column " + NmTestSupport::ShellQuoted(path)));
        const std::map<std::string, std::string> repaired = Files(path);
        NmTestSupport::AtEveryCrash(run, changes, 2,
                                    [&](uint64_t, NmPlatform::EmPowerLoss, const std::string& where)
                                    {
                                        CmColumnBank bank(NmFile::CmDirectory(path), lock, parent, true);
                                        bank.Open(true, logger);
                                        CmTableColumn column(nullptr, bank, bank, &settings, &bank,
                                                             NmTimeStamp::CmTimeSpan());
                                        {
                                            // The inner braces release the lock before the files
                                            // are compared. The column and its bank are still
                                            // alive then, so the repair itself must have written
                                            // everything by the time it returns.
                                            NmThread::CmCriticalSectionScope scope(column.GetCriticalSection(), true);
                                            SmRepairInfo info;
                                            try
                                            {
                                                // A plain repair in both cases, even where the one
                                                // that was cut short was thorough; it still has to
                                                // arrive at the same files.
                                                column.Repair(info, false, false);
                                            }
                                            catch (const NmError::CmError& error)
                                            {
                                                ADD_FAILURE() << error.GetDescription() << " at " << where;
                                                return;
                                            }
                                        }
                                        // Compared inside EXPECT_TRUE, because EXPECT_EQ would
                                        // print the contents of all files in both maps when they
                                        // differ.
                                        EXPECT_TRUE(repaired == Files(path)) << where;
                                    });
    }
}
