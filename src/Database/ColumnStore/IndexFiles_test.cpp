/*
 * Runs the primary, compound and secondary index tables against files in a fresh column directory
 * and compares the bytes on disk, the bytes charged to the bank and the errors thrown. The cases
 * take an index through open, append, checkpoint, close, verify and delete, and stage failures by
 * overwriting its file or by injecting read and sync faults for its path. Expected sizes follow
 * from the layouts: a header of 8 bytes for the primary and compound index and 4 for the
 * secondary, elements of 20, 24 and 40 bytes, then the four-byte marker. Faults stay in force
 * until they are cleared, so the order of injecting, clearing and reading matters.
 */
#include "Database/ColumnStore/ColumnStoreTestSupport.h"
#include "Database/ColumnStore/CompoundTable.h"
#include "Database/ColumnStore/IndexNumbers.h"
#include "Database/ColumnStore/PrimaryTable.h"
#include "Database/ColumnStore/SecondaryTable.h"
#include "Database/Core/DatabaseError.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/File/FileError.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace NmDatabase;
using namespace NmDatabase::NmColumnStoreTest;

namespace
{
// An error without a cause gives an empty string, so a comparison with the expected message fails
// instead of following a null pointer.
std::string Inner(const NmError::CmError& error)
{
    return error.GetInnerError() != nullptr ? error.GetInnerError()->GetMessage() : std::string();
}

// A fresh column directory with a bank that is its own allocator, as the table column uses it.
struct SmIndexFixture : SmColumnFixture
{
    std::unique_ptr<CmColumnBank> bank;
    SmIndexFixture()
    {
        std::filesystem::create_directory(ColumnPath());
        bank = Bank();
    }
    std::string File(const std::string& name) const { return ColumnPath() + "/" + name; }
    // Secondary index 1 written and closed with `count` elements, 50 to a block.
    std::vector<SmSecondaryTableElement> WriteSecondary(uint32_t count)
    {
        std::vector<SmSecondaryTableElement> written;
        CmSecondaryTable secondary(*bank, 1, *bank, settings);
        secondary.Open();
        // Element i spans the ticks 1000 * i to 1000 * i + 500, which leaves a gap before the next
        // one, and its offsets start at 0 again in each block. For i = 51 that is 51000 to 51500,
        // block 1, offsets 100 to 200.
        for (uint32_t i = 0; i < count; ++i)
            written.push_back(secondary.AddElement(Ticks(1000 * i, 1000 * i + 500), i, i / 50, 100 * (i % 50),
                                                   100 * (i % 50) + 100, i % 3));
        secondary.Close();
        return written;
    }
};
} // namespace

TEST(PrimaryTable, ANewFileIsMadeOpenAndChargedAndALaterLoadNeedsIt)
{
    SmIndexFixture fixture;
    {
        CmPrimaryTable primary(*fixture.bank, *fixture.bank, fixture.settings);
        try
        {
            primary.OpenReadOnly();
            ADD_FAILURE();
        }
        catch (const CmPrimaryTableError& error)
        {
            // The refused load must leave no open behind: the count of 1 checked after the
            // read/write open below would otherwise be 2.
            EXPECT_EQ(2u, error.GetErrorCode());
            EXPECT_EQ("Could not find primary table file '" + fixture.File("pindex.idx") + "'!", Inner(error));
        }
        primary.Open();
        // Eight zero bytes of header and the marker make the 12 bytes that are charged at once,
        // before there is an element.
        EXPECT_EQ(std::string("\0\0\0\0\0\0\0\0OPEN", 12), ReadBytes(fixture.File("pindex.idx")));
        EXPECT_EQ(12u, fixture.bank->GetUsedBytes());
        EXPECT_EQ(1u, primary.GetOpenCount());
        // Only the last read/write close writes; a second open changes nothing on disk.
        primary.Open();
        primary.AddElement(Ticks(10, 20));
        // One of two opens is still outstanding, so the file keeps its 12 bytes and its "OPEN",
        // and the integrity check answers false rather than throwing.
        primary.Close();
        EXPECT_EQ(12u, ReadBytes(fixture.File("pindex.idx")).size());
        EXPECT_FALSE(fixture.bank->VerifyPrimaryTableIntegrity(fixture.settings));
    }
    // The second open had no Close of its own; the table's destructor ended it and wrote the file:
    // 8 bytes of header, 20 for the element and 4 for the marker. The charge has grown by the same
    // 20 bytes.
    EXPECT_EQ(32u, ReadBytes(fixture.File("pindex.idx")).size());
    EXPECT_TRUE(CmPrimaryTable(*fixture.bank, *fixture.bank, fixture.settings).Verify());
    EXPECT_EQ(32u, fixture.bank->GetUsedBytes());
}

TEST(PrimaryTable, AReadOnlyOpenIsReadOnceAndNeverWritten)
{
    SmIndexFixture fixture;
    {
        CmPrimaryTable primary(*fixture.bank, *fixture.bank, fixture.settings);
        primary.Open();
        primary.AddElement(Ticks(10, 20));
        primary.AddRecord(Ticks(10, 20));
        primary.Close();
    }
    // These 32 bytes are the reference for the end of the test, where the same element has to be
    // written back over a file that was overwritten in between.
    const std::string closed = ReadBytes(fixture.File("pindex.idx"));
    CmPrimaryTable primary(*fixture.bank, *fixture.bank, fixture.settings);
    primary.OpenReadOnly();
    // Changed behind the reader's back: a read/write open after it must not read again.
    WriteBytes(fixture.File("pindex.idx"), std::string(closed.size() - 4, '\0') + "CLOS");
    primary.Open();
    // The file now holds 28 zero bytes and a marker, so this element can only come from the first
    // read. "CLOS" was left in the forged file because the read/write open demands it before it
    // puts "OPEN" in its place.
    EXPECT_EQ(1u, primary.GetElements().size());
    EXPECT_EQ("OPEN", ReadBytes(fixture.File("pindex.idx")).substr(closed.size() - 4));
    primary.Close();
    // The last read/write close writes the whole index from memory, which replaces the zeros
    // although a read-only open is still outstanding.
    EXPECT_EQ(closed, ReadBytes(fixture.File("pindex.idx")));
    // Seven bytes that are no index at all: were the read-only close to write or repair anything,
    // they would not survive it.
    WriteBytes(fixture.File("pindex.idx"), "changed");
    primary.CloseReadOnly();
    EXPECT_EQ("changed", ReadBytes(fixture.File("pindex.idx")));
    EXPECT_EQ(0u, primary.GetOpenCount());
}

TEST(PrimaryTable, NumbersFillTheGapsFirst)
{
    SmIndexFixture fixture;
    CmPrimaryTable primary(*fixture.bank, *fixture.bank, fixture.settings);
    primary.Open();
    // The slices are 5 ticks long and start 10 apart, so the elements are appended in time order
    // without touching each other.
    uint64_t t = 0;
    for (uint32_t number : {1u, 4u, 5u})
    {
        primary.AddElementWithNumber(Ticks(t, t + 5), 1, number);
        t += 10;
    }
    primary.Close();
    // Nothing has the index open at this point, so the elements are read from the file and the
    // free numbers have to be worked out from them again.
    primary.Open();
    // Ten numbers are asked for and three come back: just the gaps below the highest number in
    // use, 5. The numbers from 6 on are not listed, though the fourth element added below gets 6
    // once the gaps are filled.
    EXPECT_EQ((std::vector<uint32_t>{0, 2, 3}), primary.GetNumbers().FreeNumbers(10));
    std::vector<uint32_t> taken;
    for (int i = 0; i < 4; ++i)
    {
        taken.push_back(primary.AddElement(Ticks(t, t + 5)).m_number);
        t += 10;
    }
    EXPECT_EQ((std::vector<uint32_t>{0, 2, 3, 6}), taken);
    // Removing the element gives its number back, so the next one gets 6 again and not 7.
    primary.RemoveLastElement();
    EXPECT_EQ(6u, primary.AddElement(Ticks(t, t + 5)).m_number);
    primary.Close();
}

TEST(IndexNumbers, ANumberNearTheTopCostsOneRange)
{
    CmIndexNumbers numbers;
    // With the highest 32-bit number in use, the gap below it runs from 0 to 4294967294. Held
    // number by number it would take over four billion entries.
    numbers.Rebuild({4294967295u});
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), numbers.FreeNumbers(3));
    EXPECT_EQ(0u, numbers.Take());
    EXPECT_EQ(1u, numbers.Take());
    // 0 and 1 are taken, so the gap begins at 2. Giving back 0 puts a lone number in front of it,
    // which is why the next two calls return 0 and then 2, skipping the 1 still in use.
    numbers.Release(0);
    numbers.Release(4294967295u);
    EXPECT_EQ(0u, numbers.Take());
    EXPECT_EQ(2u, numbers.Take());
    // A number listed twice counts once. Below 9 the numbers 0 to 6 and 8 are free, so a request
    // for 100 returns just these eight.
    numbers.Rebuild({7, 7, 9});
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 8}), numbers.FreeNumbers(100));
    // Without elements there is no gap to fill, and numbering starts at 0. Rebuild also has to
    // forget the 7 and 9 from before.
    numbers.Rebuild({});
    EXPECT_EQ(0u, numbers.Take());
    EXPECT_EQ(1u, numbers.Take());
}

TEST(PrimaryTable, FindElementPicksTheNearerNeighbourInAGap)
{
    SmIndexFixture fixture;
    CmPrimaryTable primary(*fixture.bank, *fixture.bank, fixture.settings);
    primary.Open();
    // An empty index has no nearest element, so the search returns the end iterator, which callers
    // must test before they use it.
    EXPECT_EQ(primary.GetElements().end(), primary.FindElement(NmTimeStamp::CmTimeStamp::FromTicks(5)));
    primary.AddElement(Ticks(10, 20));
    primary.AddElement(Ticks(30, 40));
    // Pairs of a time and the position expected for it. The gap runs from 20 to 30: 25 is equally
    // far from both sides and goes to the earlier element, while 26 is 6 ticks from one and 4 from
    // the other and goes to the later. Times before the first or after the last element get that
    // element.
    const std::pair<uint64_t, size_t> cases[] = {{5, 0}, {10, 0}, {19, 0}, {25, 0}, {26, 1}, {30, 1}, {50, 1}};
    for (const auto& [ticks, expected] : cases)
        EXPECT_EQ(expected, static_cast<size_t>(primary.FindElement(NmTimeStamp::CmTimeStamp::FromTicks(ticks)) -
                                                primary.GetElements().begin()))
            << ticks;
    primary.Close();
}

TEST(PrimaryTable, RemovingRecordsCorrectsTheColumnRange)
{
    SmIndexFixture fixture;
    CmPrimaryTable primary(*fixture.bank, *fixture.bank, fixture.settings);
    primary.Open();
    primary.AddElementWithNumber(Ticks(10, 20), 2, 0);
    primary.AddElementWithNumber(Ticks(30, 40), 3, 1);
    EXPECT_EQ(Ticks(10, 40), fixture.bank->GetTimeSlice());
    // Taken once both elements are charged, so that the difference checked below is exactly the 20
    // bytes of the one that goes.
    const int64_t charged = fixture.parent.allocated;
    // The first element loses its records: it goes, and the range starts at the next one.
    auto next = primary.RemoveRecordsFromElement(primary.GetElements().begin(), NmTimeStamp::CmTimeSlice(), 2);
    // The call returns the position after the removed element. Callers have to go on from there,
    // since the iterator they passed in no longer stands for an element of the index.
    EXPECT_EQ(1u, next->m_number);
    EXPECT_EQ(3u, primary.GetNumberOfRecords());
    EXPECT_EQ(Ticks(30, 40), fixture.bank->GetTimeSlice());
    EXPECT_EQ(charged - 20, fixture.parent.allocated);
    // One of the three records goes, so the element stays and takes the narrower slice passed in.
    // As it is the sole element left, the column's range shrinks with it from 30 to 40 down to 32
    // to 38.
    primary.RemoveRecordsFromElement(primary.GetElements().begin(), Ticks(32, 38), 1);
    EXPECT_EQ(Ticks(32, 38), fixture.bank->GetTimeSlice());
    // The last two records go and the element with them. The slice passed along does not matter
    // then: the column ends up without a time range.
    primary.RemoveRecordsFromElement(primary.GetElements().begin(), Ticks(32, 38), 2);
    EXPECT_FALSE(fixture.bank->HasTimeRange());
    try
    {
        CmPrimaryTable(*fixture.bank, *fixture.bank, fixture.settings).GetLastTimeStamp();
        ADD_FAILURE();
    }
    catch (const CmPrimaryTableError& error)
    {
        EXPECT_EQ(3u, error.GetErrorCode());
    }
    primary.Close();
}

TEST(PrimaryTable, DeleteAndVerifyAreRefusedWhileOpen)
{
    SmIndexFixture fixture;
    CmPrimaryTable primary(*fixture.bank, *fixture.bank, fixture.settings);
    primary.Open();
    try
    {
        primary.Delete();
        ADD_FAILURE();
    }
    catch (const CmPrimaryTableError& error)
    {
        // The table's own error says which operation failed, and the reason sits in its inner
        // error, so both are compared.
        EXPECT_STREQ("Error deleting primary table file!", error.what());
        EXPECT_EQ("Primary table file must be closed before it can be deleted!", Inner(error));
    }
    try
    {
        primary.Verify();
        ADD_FAILURE();
    }
    catch (const CmPrimaryTableError& error)
    {
        EXPECT_EQ(1u, error.GetErrorCode());
    }
    primary.Close();
    // After the close the same call goes through, and the 12 bytes charged when the file was made
    // are given back.
    primary.Delete();
    EXPECT_FALSE(std::filesystem::exists(fixture.File("pindex.idx")));
    EXPECT_EQ(0u, fixture.bank->GetUsedBytes());
}

TEST(CompoundTable, NumbersAndExtensionsFollowTheBlocks)
{
    SmIndexFixture fixture;
    CmCompoundTable compound(*fixture.bank, *fixture.bank, fixture.settings);
    compound.Open();
    EXPECT_EQ(12u, fixture.bank->GetUsedBytes());
    EXPECT_EQ(0u, compound.AddElement(Ticks(10, 20)).m_blockNumber);
    // The block number returns with the removed element, so the next element is block 0 once more.
    compound.RemoveLastElement();
    EXPECT_EQ(0u, compound.AddElement(Ticks(10, 20)).m_blockNumber);
    compound.ExtendLastElement(Ticks(10, 30), 500);
    // An extension never shrinks the element: the end 25 after 30 and the size 100 after 500 leave
    // the larger values standing.
    compound.ExtendLastElement(Ticks(10, 25), 100);
    EXPECT_EQ(30u, compound.GetElements().back().m_end);
    EXPECT_EQ(500u, compound.GetElements().back().m_dataSize);
    // Leaves the blocks 1 to 3 out, so that block 4 stands at position 1. A lookup that took the
    // number for the position would fail here, and block 3 must come back as not found.
    compound.AddElementWithNumber(4, Ticks(40, 50), 77);
    EXPECT_EQ(1u, compound.FindElementByBlockNumber(4) - compound.GetElements().begin());
    EXPECT_EQ(compound.GetElements().end(), compound.FindElementByBlockNumber(3));
    // The 12 bytes of the new file and two elements of 24 bytes. They are charged as the elements
    // are added, while the file itself reaches this size at the close.
    EXPECT_EQ(12u + 48u, fixture.bank->GetUsedBytes());
    try
    {
        compound.Delete();
        ADD_FAILURE();
    }
    catch (const CmCompoundTableError& error)
    {
        EXPECT_EQ(0u, error.GetErrorCode());
        // The open index refuses its deletion and names the file in the cause; the elements stay,
        // as the 60 bytes written by the close show.
        EXPECT_NE(std::string::npos, Inner(error).find("'" + fixture.File("cindex.idx") + "'"));
    }
    compound.Close();
    EXPECT_EQ(60u, ReadBytes(fixture.File("cindex.idx")).size());
    EXPECT_TRUE(compound.Verify());
}

TEST(CompoundTable, EachCheckpointLeavesExactlyItsElementsAndTheClosedMarker)
{
    SmIndexFixture fixture;
    NmPlatform::CmFileFaultScope faults;
    const std::string path = fixture.File("cindex.idx");
    CmCompoundTable compound(*fixture.bank, *fixture.bank, fixture.settings);
    compound.Open();
    // Compares the file with the elements in memory after a checkpoint. The size is asserted first
    // because the memcmp relies on it to stay inside the string; a failed assertion leaves this
    // lambda alone, and the steps after it still run.
    const auto checkpointed = [&](const char* step)
    {
        const std::string bytes = ReadBytes(path);
        const auto& elements = compound.GetElements();
        ASSERT_EQ(8u + 24u * elements.size() + 4u, bytes.size()) << step;
        EXPECT_EQ(0, std::memcmp(bytes.data() + 8, elements.data(), 24u * elements.size())) << step;
        EXPECT_EQ("CLOS", bytes.substr(bytes.size() - 4)) << step;
    };
    compound.AddElement(Ticks(10, 20));
    compound.AddElement(Ticks(30, 40));
    compound.WriteCheckpoint();
    checkpointed("first");
    // The element count does not change, so the file stays at 60 bytes; one more element then
    // makes it 84. Neither is shorter than the checkpoint before, the case in which the kept file
    // is overwritten in place.
    compound.ExtendLastElement(Ticks(30, 45), 300);
    compound.WriteCheckpoint();
    checkpointed("last element grown");
    compound.AddElement(Ticks(50, 60));
    compound.WriteCheckpoint();
    checkpointed("one more element");
    // Fewer elements than the file holds: no old element may stay behind the marker.
    compound.RemoveLastElement();
    // From three elements to one, the file has to go from 84 bytes to 36. Overwriting the front
    // alone would leave 48 old bytes, and the file would end in the marker of the earlier
    // checkpoint.
    compound.RemoveLastElement();
    compound.WriteCheckpoint();
    checkpointed("two elements fewer");
    // A checkpoint that could not reach the disk fails; the next one is whole again.
    NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Sync, path, 5 /* EIO */, 1);
    compound.ExtendLastElement(Ticks(10, 25), 100);
    // The shared checkpoint writer reports a failure by returning false; the table has to turn
    // that into an exception, or the caller would take the elements for stored.
    EXPECT_THROW(compound.WriteCheckpoint(), CmCompoundTableError);
    NmPlatform::CmFileFaults::Clear();
    // The failed write has released the kept file, so this checkpoint must open it anew and write
    // both elements, including the extension that did not get through before.
    compound.AddElement(Ticks(70, 80));
    compound.WriteCheckpoint();
    checkpointed("after a failed sync");
    // An ordinary close after checkpoints has to leave a file that passes the marker check as
    // well.
    compound.Close();
    EXPECT_TRUE(compound.Verify());
}

TEST(SecondaryTable, AnIndexClosedEmptyGoesWithItsBytes)
{
    SmIndexFixture fixture;
    {
        CmSecondaryTable secondary(*fixture.bank, 3, *fixture.bank, fixture.settings);
        secondary.Open();
        // The header is four bytes here, half that of the other two indexes, so the new file has 8
        // bytes instead of 12.
        EXPECT_EQ(std::string("\0\0\0\0OPEN", 8), ReadBytes(fixture.File("sindex3.idx")));
        EXPECT_EQ(8u, fixture.bank->GetUsedBytes());
        secondary.Close();
    }
    EXPECT_FALSE(std::filesystem::exists(fixture.File("sindex3.idx")));
    // The 8 bytes charged when the file was made are freed with it.
    EXPECT_EQ(0u, fixture.bank->GetUsedBytes());
    // The bank passes its charges on to a parent, so the parent's sum has to come back to zero
    // too.
    EXPECT_EQ(0, fixture.parent.allocated);

    CmSecondaryTable secondary(*fixture.bank, 3, *fixture.bank, fixture.settings);
    secondary.Open();
    for (uint32_t i = 0; i < 3; ++i)
        secondary.AddElement(Ticks(10 * i, 10 * i + 5), i, 0, 100 * i, 100 * i + 100, 0);
    // Both calls return an offset of the element they change: the last one was added with 200 to
    // 300 and the first with 0 to 100, and the lower value comes back each time.
    EXPECT_EQ(200u, secondary.SetLastElementEnd(NmTimeStamp::CmTimeStamp::FromTicks(27)));
    EXPECT_EQ(0u, secondary.SetFirstElementBegin(NmTimeStamp::CmTimeStamp::FromTicks(1)));
    // A copy takes the elements but no share in the open. The count stays with the original, whose
    // Close is the one that writes the file.
    const CmSecondaryTable copy(secondary);
    EXPECT_EQ(0u, copy.GetOpenCount());
    secondary.Close();
    const std::string file = ReadBytes(fixture.File("sindex3.idx"));
    // Four bytes of header, three elements of 40 and the marker, which therefore starts at byte
    // 124.
    EXPECT_EQ(128u, file.size());
    EXPECT_EQ("CLOS", file.substr(124));
    EXPECT_EQ(128u, fixture.bank->GetUsedBytes());
    EXPECT_TRUE(fixture.bank->VerifySecondaryTableIntegrity(fixture.settings, 3));
    try
    {
        // Index 4 was never made. A missing file is an error here and not the plain false that a
        // file without "CLOS" gives.
        fixture.bank->VerifySecondaryTableIntegrity(fixture.settings, 4);
        ADD_FAILURE();
    }
    catch (const CmSecondaryTableError& error)
    {
        EXPECT_EQ(1u, error.GetErrorCode());
        EXPECT_EQ("Secondary table file does not exist as a regular file!", Inner(error));
    }
    secondary.Delete();
    EXPECT_EQ(0u, fixture.bank->GetUsedBytes());
}

TEST(SecondaryTable, FileNamesAreTheSystemsOwnSpelling)
{
    // A name counts only when it is spelled just as the number would be printed, so that two names
    // cannot stand for one index: "sindex012.idx" is not index 12. 4294967295 is the largest
    // number that fits, and the next one is refused instead of wrapping around to 0.
    const std::pair<const char*, std::optional<uint32_t>> cases[] = {
        {"sindex0.idx", 0u},  {"sindex12.idx", 12u}, {"sindex4294967295.idx", 4294967295u}, {"SINDEX12.IDX", {}},
        {"sindex.idx", {}},   {"sindex12a.idx", {}}, {"sindex99999999999.idx", {}},         {"sindex012.idx", {}},
        {"sindex+1.idx", {}}, {"sindex 1.idx", {}},  {"sindex4294967296.idx", {}},
    };
    for (const auto& [name, number] : cases)
        EXPECT_EQ(number, CmSecondaryTable::ParseFileName(NmFile::CmFile("/column", name))) << name;
}

// "CLOS" vouches only for bytes on the disk: a close whose sync fails writes no marker, and an
// open whose "OPEN" cannot be made durable fails rather than append behind an old "CLOS".
TEST(IndexFiles, AFailedSyncLeavesNoClosedMarker)
{
    SmIndexFixture fixture;
    NmPlatform::CmFileFaultScope faults;
    // Sleeping moves this clock on instead of waiting, so the 200 ms pauses between tries cost the
    // test no real time.
    NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
    const std::string path = fixture.File("pindex.idx");
    CmPrimaryTable primary(*fixture.bank, *fixture.bank, fixture.settings);
    primary.Open();
    primary.AddElementWithNumber(Ticks(10, 20), 1, 0);
    primary.Close();
    ASSERT_TRUE(fixture.bank->VerifyPrimaryTableIntegrity(fixture.settings));

    NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Sync, path, 5 /* EIO */, 100);
    try
    {
        primary.Open();
        ADD_FAILURE();
    }
    catch (const CmPrimaryTableError& error)
    {
        // The table wraps the file error, so the cast proves that the cause is the failed end
        // marker, code 15, and not some other error on the way.
        const auto* cause = dynamic_cast<const NmFile::CmFileError*>(error.GetInnerError());
        ASSERT_NE(nullptr, cause) << error.GetDescription();
        EXPECT_EQ(15u, cause->GetErrorCode());
        EXPECT_EQ("Error writing end marker of primary table file '" + path + "'!", cause->GetMessage());
    }
    // A failed open must not count as one, or a later close would write an index that was never
    // loaded for writing.
    EXPECT_EQ(0u, primary.GetOpenCount());

    // Its "OPEN" may well be on the disk: the next load sends the column to repair.
    NmPlatform::CmFileFaults::Clear();
    // The file was closed properly before, so a false here shows that the attempt did replace
    // "CLOS" in the file although its sync failed.
    EXPECT_FALSE(fixture.bank->VerifyPrimaryTableIntegrity(fixture.settings));

    const std::string secondaryPath = fixture.File("sindex0.idx");
    CmSecondaryTable secondary(*fixture.bank, 0, *fixture.bank, fixture.settings);
    secondary.Open();
    secondary.AddElement(Ticks(10, 20), 0, 0, 0, 100, 0);
    // Injected after the open and the append, so that it is the close that meets the failing sync.
    NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Sync, secondaryPath, 5, 100);
    // The close does not throw. The missing marker is the sole trace of the failure, which is why
    // the bytes are examined next.
    secondary.Close();
    NmPlatform::CmFileFaults::Clear();
    const std::string bytes = ReadBytes(secondaryPath);
    // Four bytes of header and one element of 40, with no marker after them: the close stopped at
    // the sync that has to come before "CLOS". The last four bytes compared below therefore belong
    // to the element.
    EXPECT_EQ(44u, bytes.size());
    EXPECT_NE("CLOS", bytes.substr(bytes.size() - 4));
    EXPECT_FALSE(fixture.bank->VerifySecondaryTableIntegrity(fixture.settings, 0));
}

// A damaged secondary index is refused with the same reason whether it is small enough to be read
// with one call or not, and whether it is loaded whole, searched or asked for its ends; an intact
// one on either side of that size reads the same every way.
TEST(SecondaryTable, AnIndexReadsAndIsRefusedAlikeAtAnySizeAndByEveryRead)
{
    // The class of error expected as the cause. The two classes have codes of their own, so a code
    // means something only together with its class.
    enum class EmKind
    {
        File,
        Integrity,
    };
    // Each row is one damage and the cause it must give. The size is judged before the marker:
    // with one 'S' more the file ends in "LOSS", yet the complaint is about the number of
    // elements. The two rows that report an improper close keep the size right and spoil just the
    // marker. A file cut to 2 bytes ends inside the four-byte header and is a read error instead.
    const struct
    {
        const char* damage;
        // Null for the row that leaves the bytes intact and makes the reads themselves fail.
        std::function<void(std::string&)> apply;
        EmKind kind;
        int32_t code;
        // Part of the cause's message; the file's path is looked for separately.
        const char* message;
    } damages[] = {
        {"last byte cut", [](std::string& bytes) { bytes.pop_back(); }, EmKind::Integrity, 1,
         "Wrong number of elements found in secondary table file"},
        {"one byte more", [](std::string& bytes) { bytes.push_back('S'); }, EmKind::Integrity, 1,
         "Wrong number of elements found in secondary table file"},
        {"cut inside the header", [](std::string& bytes) { bytes.resize(2); }, EmKind::File, 14,
         "Error reading header of secondary table file"},
        {"count one too many", [](std::string& bytes) { ++bytes[0]; }, EmKind::Integrity, 1,
         "Wrong number of elements found in secondary table file"},
        {"count zero", [](std::string& bytes) { bytes.replace(0, 4, std::string(4, '\0')); }, EmKind::Integrity, 1,
         "Empty secondary table file"},
        {"huge count", [](std::string& bytes) { bytes.replace(0, 4, std::string(4, '\xff')); }, EmKind::Integrity, 1,
         "Wrong number of elements found in secondary table file"},
        {"left open", [](std::string& bytes) { bytes.replace(bytes.size() - 4, 4, "OPEN"); }, EmKind::File, 6,
         "It has not been properly closed!"},
        {"garbled marker", [](std::string& bytes) { bytes.back() = 'X'; }, EmKind::File, 6,
         "It has not been properly closed!"},
        {"unreadable", nullptr, EmKind::File, 14, "Failed to read from file"},
    };
    // The three ways to read the index: whole, near a time, or just its first and last element.
    // The value goes into the label of a failure.
    enum class EmRead
    {
        Whole,
        Near,
        Ends,
    };
    // 128 bytes, the largest count under 4 KiB (4088 bytes), the smallest over it, and 12 KB.
    for (const uint32_t count : {3u, 102u, 103u, 300u})
    {
        SmIndexFixture fixture;
        NmPlatform::CmFileFaultScope faults;
        const std::string path = fixture.File("sindex1.idx");
        const std::vector<SmSecondaryTableElement> written = fixture.WriteSecondary(count);
        const std::string intact = ReadBytes(path);
        // Header and marker together are 8 bytes, so 102 elements give 4088 bytes and 103 give
        // 4128, one on each side of the 4096 that are read with a single call.
        ASSERT_EQ(8u + 40u * count, intact.size());
        const auto same = [](const SmSecondaryTableElement& a, const SmSecondaryTableElement& b)
        { return std::memcmp(&a, &b, sizeof(a)) == 0; };
        {
            CmSecondaryTable whole(*fixture.bank, 1, *fixture.bank, fixture.settings);
            whole.OpenReadOnly();
            ASSERT_EQ(count, whole.GetElements().size());
            EXPECT_EQ(0, std::memcmp(written.data(), whole.GetElements().data(), 40u * count)) << count;
            whole.CloseReadOnly();
            for (const uint32_t at : {0u, count / 2, count - 1})
            {
                CmSecondaryTable near(*fixture.bank, 1, *fixture.bank, fixture.settings);
                // Tick 100 of an element lies well inside its 500, so the answer is that element
                // itself and no choice between neighbours comes into it.
                EXPECT_EQ(at, near.OpenReadOnlyNear(NmTimeStamp::CmTimeStamp::FromTicks(1000 * at + 100))) << count;
                EXPECT_EQ(count, near.GetElementCount());
                EXPECT_TRUE(same(written[at], near.ElementAt(at))) << count << " at " << at;
                near.CloseReadOnly();
            }
            SmSecondaryTableElement front;
            SmSecondaryTableElement back;
            CmSecondaryTable ends(*fixture.bank, 1, *fixture.bank, fixture.settings);
            // Reads the two ends without an open call before it or a close after it.
            ASSERT_TRUE(ends.ReadEnds(&front, &back));
            EXPECT_TRUE(same(written.front(), front)) << count;
            EXPECT_TRUE(same(written.back(), back)) << count;
        }
        for (const auto& d : damages)
        {
            // Starts from the intact bytes each time, so the damages do not add up from row to
            // row.
            std::string bytes = intact;
            if (d.apply)
                d.apply(bytes);
            else
                NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Read, path, 5 /* EIO */, 1000);
            WriteBytes(path, bytes);
            for (const EmRead read : {EmRead::Whole, EmRead::Near, EmRead::Ends})
            {
                const std::string label = std::string(d.damage) + ", " + std::to_string(count) + " elements, read " +
                                          std::to_string(static_cast<int>(read));
                CmSecondaryTable secondary(*fixture.bank, 1, *fixture.bank, fixture.settings);
                try
                {
                    SmSecondaryTableElement front;
                    SmSecondaryTableElement back;
                    if (read == EmRead::Whole)
                        secondary.OpenReadOnly();
                    else if (read == EmRead::Near)
                        secondary.OpenReadOnlyNear(NmTimeStamp::CmTimeStamp::FromTicks(1000 * (count / 2)));
                    else
                        secondary.ReadEnds(&front, &back);
                    ADD_FAILURE() << label;
                }
                catch (const CmSecondaryTableError& error)
                {
                    // The outer error is the same for the three reads; what tells the damages
                    // apart is the cause.
                    EXPECT_EQ(2u, error.GetErrorCode()) << label;
                    const NmError::CmError* cause = error.GetInnerError();
                    ASSERT_NE(nullptr, cause) << label;
                    EXPECT_NE(std::string::npos, cause->GetMessage().find(d.message))
                        << label << ": " << cause->GetMessage();
                    EXPECT_NE(std::string::npos, cause->GetMessage().find(path)) << label;
                    if (d.kind == EmKind::File)
                    {
                        const auto* fileError = dynamic_cast<const NmFile::CmFileError*>(cause);
                        ASSERT_NE(nullptr, fileError) << label;
                        EXPECT_EQ(static_cast<uint32_t>(d.code), fileError->GetErrorCode()) << label;
                    }
                    else
                    {
                        const auto* integrity = dynamic_cast<const NmError::CmIntegrityError*>(cause);
                        ASSERT_NE(nullptr, integrity) << label;
                        EXPECT_EQ(d.code, integrity->GetErrorCode()) << label;
                    }
                }
                // A refused read must leave the table closed, whichever way it was tried.
                EXPECT_EQ(0u, secondary.GetOpenCount()) << label;
            }
            NmPlatform::CmFileFaults::Clear();
            // Reading must not repair, mark or shorten a damaged file: it has to hold the very
            // bytes that were put there.
            EXPECT_EQ(bytes, ReadBytes(path)) << d.damage;
        }
    }
}

// While a load keeps a column's index images, a small index is read from its file once and the
// later reads take the kept bytes; a change of the file through the bank, and the end of the
// load, send the next read to the file again.
TEST(ColumnBank, KeptIndexImagesServeUntilAFileChangesOrTheLoadEnds)
{
    SmIndexFixture fixture;
    NmPlatform::CmFileFaultScope faults;
    const std::string path = fixture.File("sindex1.idx");
    uint32_t written = 0;
    // Adds elements through a table of its own and closes it, so each call changes the file. The
    // counter lives outside and goes on from call to call: after 3 elements the next one spans
    // 3000 to 3500.
    const auto append = [&](uint32_t count)
    {
        CmSecondaryTable secondary(*fixture.bank, 1, *fixture.bank, fixture.settings);
        secondary.Open();
        // The target is fixed before the loop starts; computed in the condition it would move
        // along with the counter and never be reached.
        for (const uint32_t last = written + count; written < last; ++written)
            secondary.AddElement(Ticks(1000 * written, 1000 * written + 500), written, 0, 100 * written,
                                 100 * written + 100, 0);
        secondary.Close();
    };
    const auto lastEnd = [&]
    {
        CmSecondaryTable ends(*fixture.bank, 1, *fixture.bank, fixture.settings);
        SmSecondaryTableElement front;
        SmSecondaryTableElement back;
        EXPECT_TRUE(ends.ReadEnds(&front, &back));
        return back.GetTimeSlice().GetEnd().GetTicks();
    };
    // With reads of the file failing, an answer that still arrives must have come from the kept
    // bytes.
    const auto readFails = [&] { NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Read, path, 5, 1000); };
    append(3);
    fixture.bank->KeepIndexImages();
    // The first read after keeping begins goes to the file and leaves its bytes behind for the
    // reads that follow.
    EXPECT_EQ(2500u, lastEnd());

    readFails();
    EXPECT_EQ(2500u, lastEnd());
    {
        CmSecondaryTable whole(*fixture.bank, 1, *fixture.bank, fixture.settings);
        // The image was filled by a read of the ends, and a load of the whole index takes it as
        // well.
        whole.OpenReadOnly();
        EXPECT_EQ(3u, whole.GetElements().size());
        whole.CloseReadOnly();
    }
    // The append below opens the index for writing, which reads the file, so the faults have to go
    // first.
    NmPlatform::CmFileFaults::Clear();

    append(1);
    // The end of the fourth element. An image that outlived the change would still answer 2500.
    EXPECT_EQ(3500u, lastEnd());
    fixture.bank->KeepIndexImages();
    // Fills an image with the new content, so that there is something for the drop to remove.
    EXPECT_EQ(3500u, lastEnd());
    fixture.bank->DropIndexImages();
    readFails();
    // The same fault that went unnoticed above now reaches the caller, since no kept bytes stand
    // in front of the file.
    EXPECT_THROW(lastEnd(), CmSecondaryTableError);
}

TEST(SecondaryTable, ASeekIntoAKeptImageHoldsEveryElementTheFileGives)
{
    // Over and under one window (512 elements), up to the largest image kept whole (128 KiB).
    for (const uint32_t count : {300u, 1000u, 3270u})
    {
        // The largest count makes 3270 * 40 + 8 = 130808 bytes, just under the limit of 131072; at
        // 300 elements the index fits into one window.
        SmIndexFixture fixture;
        const std::vector<SmSecondaryTableElement> written = fixture.WriteSecondary(count);
        // The pass from the file comes first, while no image exists; the second must give the same
        // elements from the kept bytes.
        for (const bool kept : {false, true})
        {
            if (kept)
            {
                fixture.bank->KeepIndexImages();
                CmSecondaryTable ends(*fixture.bank, 1, *fixture.bank, fixture.settings);
                SmSecondaryTableElement front;
                SmSecondaryTableElement back;
                // Fills the image that the seeks below load from. The three sizes are all above
                // the 4096 bytes of a small index, hence the last argument, which the reads of the
                // other tests leave out.
                ASSERT_TRUE(ends.ReadEnds(&front, &back, true));
            }
            for (const uint32_t at : {0u, count / 2, count - 1})
            {
                const std::string label =
                    std::to_string(count) + " elements, " + (kept ? "kept" : "file") + ", at " + std::to_string(at);
                CmSecondaryTable near(*fixture.bank, 1, *fixture.bank, fixture.settings);
                EXPECT_EQ(at, near.OpenReadOnlyNear(NmTimeStamp::CmTimeStamp::FromTicks(1000 * at + 100))) << label;
                ASSERT_EQ(count, near.GetElementCount()) << label;
                // Held whole from the image: the walk on finds each element without a new load.
                size_t loaded = 0;
                // Counted before ElementAt is called, as that may load a missing element and so
                // hide that the seek had not brought it.
                for (uint32_t i = 0; i < count; ++i)
                    loaded += near.FindLoadedElement(i) != nullptr ? 1 : 0;
                // Nothing is asked of the count in the pass from the file, where a seek may hold
                // just a part of the index.
                if (kept)
                {
                    EXPECT_EQ(count, loaded) << label;
                }
                // Walks from the first element whatever the seek's position was, so elements
                // before it have to be reachable as well as those after it.
                for (uint32_t i = 0; i < count; ++i)
                    ASSERT_EQ(0, std::memcmp(&written[i], &near.ElementAt(i), sizeof(SmSecondaryTableElement)))
                        << label << ", element " << i;
                near.CloseReadOnly();
            }
        }
        fixture.bank->DropIndexImages();
    }
}
