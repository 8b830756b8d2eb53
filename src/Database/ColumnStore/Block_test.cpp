// Block files against an independent reader and writer (testdata's columnfmt.py, python struct
// written from the file layout alone).
#include "Database/ColumnStore/Block.h"
#include "Database/ColumnStore/ColumnStoreTestSupport.h"
#include "Database/Core/DatabaseError.h"

#include "Platform/FileSystem/FileFaults.h"
#include "Platform/LastError/LastError.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/File/FileError.h"

#include "TestSupport/Command.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <random>
#include <sstream>

using namespace NmDatabase;
using namespace NmDatabase::NmColumnStoreTest;

namespace
{
// Offset added to the small times the tests write, so a begin of 100 is stored as
// 116444736000000100 ticks. Values taken straight from a header include it, which is why the
// expectations add it back.
constexpr uint64_t Epoch1970 = 116444736000000000;

// Runs the script with `arguments` and returns what it printed. Only the script's own path is
// quoted here, so callers quote the paths they pass. A non-zero exit is a non-fatal failure that
// shows the output; the text is still returned and the caller's comparison runs on it.
std::string Python(const std::string& arguments)
{
    const std::string script =
        (NmTestSupport::SourceDirectory() / "testdata/Database/ColumnStore/columnfmt.py").string();
    int status = -1;
    const std::string output = NmTestSupport::CommandOutput(
        NmTestSupport::PythonCommand() + " " + NmTestSupport::ShellQuoted(script) + " " + arguments, &status);
    EXPECT_EQ(0, status) << output;
    return output;
}

// Begin and end are relative to Epoch1970 and their order is not checked here, which lets a test
// store a record running from 300 back to 200. The stored size is the data plus 32 bytes of
// header, so "hello" gives 37.
CmRecord MakeRecord(uint64_t begin, uint64_t end, uint64_t meta, const std::string& data)
{
    return CmRecord(SmRecordDescription{NmTimeStamp::CmTimeStamp::FromTicks(Epoch1970 + begin),
                                        NmTimeStamp::CmTimeStamp::FromTicks(Epoch1970 + end), meta, data.size(),
                                        reinterpret_cast<const uint8_t*>(data.data())});
}

// The line python prints for a record: start, end, begin, end, meta, size, subs, padding.
std::string Line(uint32_t start, const CmRecord& record)
{
    // The fields come from the record's own buffer rather than from the values it was built with,
    // so the line describes the bytes expected in the file. Copying them out avoids reading the
    // header through a pointer that may not be aligned for it.
    SmRecordHeader header;
    std::memcpy(&header, record.GetBuffer(), sizeof(header));
    std::ostringstream line;
    // The padding length is converted to int so that a character-sized field would print as a
    // number.
    line << start << " " << start + record.GetRecordSize() << " " << header.m_begin << " " << header.m_end << " "
         << header.m_metaData << " " << header.m_dataSize << " " << header.m_subRecordCount << " "
         << int{header.m_paddingLength} << "\n";
    return line.str();
}

// One column and the blocks made on it. Each call of Block gives a new object, so a second block
// has to work from the file and not from what the first one held in memory. The tests declare the
// fixture before their blocks, so the bank and the settings are destroyed after them.
struct SmBlockFixture : SmColumnFixture
{
    std::unique_ptr<CmColumnBank> bank;
    SmBlockFixture(bool preallocate = false)
    {
        // Set before NewColumn, so the column is made under the same settings as its blocks. The
        // tests that compare file sizes with record sizes run with it off.
        settings.m_preallocateBlockFiles = preallocate;
        bank = NewColumn();
    }
    std::unique_ptr<CmBlock> Block(uint32_t number = 0)
    {
        return std::make_unique<CmBlock>(*bank, bank->GetColumnType(), number, settings, *bank);
    }
    std::string BlockPath(uint32_t number = 0) const
    {
        return ColumnPath() + "/block" + std::to_string(number) + ".blk";
    }
};

// Runs `work` and returns the block error's code with the message of its innermost cause.
template <class Work> std::pair<uint32_t, std::string> Failure(const Work& work)
{
    try
    {
        work();
    }
    catch (const CmBlockError& error)
    {
        // The code is the outer error's and the message that of the last error in the chain, so
        // tests can tell apart refusals that share a code. An error without a cause gives its own
        // message. Exceptions of other types are not caught here.
        const NmError::CmError* inner = &error;
        while (inner->GetInnerError() != nullptr)
            inner = inner->GetInnerError();
        return {error.GetErrorCode(), inner->GetMessage()};
    }
    // No test expects this code, so work that should have been refused but went through fails the
    // comparison.
    return {~0u, "no error"};
}

// Four records of 37, 32, 101 and 1032 bytes. Appended in order to an empty block they start at 0,
// 37, 69 and 170 and end at 1202. Tests pick them by index and overwrite bytes at these offsets,
// so a changed order, length or time here has to be followed there.
std::vector<CmRecord> SampleRecords()
{
    std::vector<CmRecord> records;
    records.push_back(MakeRecord(100, 200, 7, "hello"));
    // Zero length and no data, at the very time the record before it ends.
    records.push_back(MakeRecord(200, 200, 0, ""));
    // One record of two sub-records that follow each other from 300 to 400. It takes 101 bytes: 5
    // of data and 96 of headers.
    records.push_back(CmRecord(std::vector<SmRecordDescription>{
        {NmTimeStamp::CmTimeStamp::FromTicks(Epoch1970 + 300), NmTimeStamp::CmTimeStamp::FromTicks(Epoch1970 + 350), 1,
         2, reinterpret_cast<const uint8_t*>("ab")},
        {NmTimeStamp::CmTimeStamp::FromTicks(Epoch1970 + 350), NmTimeStamp::CmTimeStamp::FromTicks(Epoch1970 + 400), 2,
         3, reinterpret_cast<const uint8_t*>("cde")}}));
    records.push_back(MakeRecord(500, 600, 11, std::string(1000, 'q')));
    return records;
}
} // namespace

TEST(Block, AppendedRecordsParseInPythonAndReadBack)
{
    SmBlockFixture fixture;
    auto block = fixture.Block();
    block->Open(0);
    std::string expected;
    std::vector<uint32_t> starts;
    const std::vector<CmRecord> records = SampleRecords();
    for (const CmRecord& record : records)
    {
        const uint32_t start = block->AddRecord(record);
        // A record has to start where the one before it ends: 0, then 37, 69 and 170. The new
        // start is not in `starts` yet, so its size less one is the index of the previous record.
        EXPECT_EQ(starts.empty() ? 0u : starts.back() + records[starts.size() - 1].GetRecordSize(), start);
        starts.push_back(start);
        expected += Line(start, record);
    }
    EXPECT_EQ(starts.back() + records.back().GetRecordSize(), block->GetDataSize());

    // Reading while open for writing puts the append position back.
    CmRecord read(4096, 0);
    // This read ends at 170. If the next append went on from there it would overwrite the last
    // record instead of landing at 1202, and the listing compared at the end would differ.
    block->GetRecord(starts[2], starts[3], read);
    EXPECT_EQ(2u, read.GetNumberOfSubRecords());
    EXPECT_EQ(0, std::memcmp(read.GetBuffer(), records[2].GetBuffer(), records[2].GetRecordSize()));
    const uint32_t next = block->AddRecord(records[0]);
    expected += Line(next, records[0]);
    // The block is closed before Python opens the file, because appended records may still be
    // gathered in memory.
    block->Close();
    EXPECT_EQ(expected, Python("records " + NmTestSupport::ShellQuoted(fixture.BlockPath())));
}

TEST(Block, PythonBlocksReadByteForByte)
{
    SmBlockFixture fixture;
    NmTestSupport::CmTempDirectory written;
    // Python writes the block files, and each is then copied over the fixture's block 0, so the
    // reader meets bytes that CmBlock had no part in making.
    Python("write " + NmTestSupport::ShellQuoted(written.Path().string()));
    struct Case
    {
        const char* fixture;
        uint32_t dataSize;
    };
    for (const Case& c : {Case{"plain.blk", 170}, Case{"padded.blk", 40}})
    {
        SCOPED_TRACE(c.fixture);
        const std::string file = (written.Path() / "block" / c.fixture).string();
        std::filesystem::copy_file(file, fixture.BlockPath(), std::filesystem::copy_options::overwrite_existing);
        const std::string bytes = ReadBytes(file);
        // Python's listing of the same file drives the loop below: its offsets say which areas to
        // ask the block for. Both sides are given the same data size.
        std::istringstream lines(
            Python("records " + NmTestSupport::ShellQuoted(file) + " " + std::to_string(c.dataSize)));
        auto block = fixture.Block();
        block->OpenReadOnly(c.dataSize);
        uint32_t start = 0, end = 0, subs = 0, count = 0;
        uint64_t begin = 0, finish = 0, meta = 0, size = 0, padding = 0;
        // The end time, size and padding are parsed to keep the columns in step; they are checked
        // as part of the record's bytes.
        while (lines >> start >> end >> begin >> finish >> meta >> size >> subs >> padding)
        {
            CmRecord record(2048, 0);
            block->GetRecord(start, end, record);
            EXPECT_EQ(bytes.substr(start, end - start),
                      std::string(reinterpret_cast<const char*>(record.GetBuffer()), end - start));
            EXPECT_EQ(begin, record.GetBeginTime().GetTicks());
            EXPECT_EQ(meta, record.GetMetaData());
            EXPECT_EQ(subs, record.GetNumberOfSubRecords());
            ++count;
        }
        // An empty listing would skip the loop and let the test pass without reading anything.
        EXPECT_GT(count, 0u);
        block->CloseReadOnly();
    }
}

TEST(Block, AppendsGatherUntilAReadAFlushOrALargeRecordNeedsThem)
{
    SmBlockFixture fixture;
    auto block = fixture.Block();
    block->Open(0);
    // The small record takes 132 bytes in the file and the large one 70032.
    const CmRecord small = MakeRecord(0, 10, 1, std::string(100, 's'));
    const CmRecord large = MakeRecord(20, 30, 2, std::string(70'000, 'l'));
    const uint64_t smallSize = small.GetRecordSize();
    const uint32_t first = block->AddRecord(small);
    const uint32_t second = block->AddRecord(small);
    EXPECT_EQ(0u, ReadBytes(fixture.BlockPath()).size()) << "gathering";
    CmRecord read(smallSize, 0);
    // The second record lies at 132 to 264 and is not in the file yet, so the block has to write
    // both gathered records, 264 bytes, before it can read this one.
    block->GetRecord(second, second + static_cast<uint32_t>(smallSize), read);
    EXPECT_EQ(std::string(100, 's'), std::string(reinterpret_cast<const char*>(read.GetData()), read.GetSize()));
    EXPECT_EQ(2 * smallSize, ReadBytes(fixture.BlockPath()).size()) << "the read wrote what it needed";
    block->AddRecord(small);
    // The small record appended just before starts at 264 and is still gathered, so this one
    // starts at 396. The two must reach the file in that order or the offsets already returned
    // would be wrong. The file then holds 396 + 70032 = 70428 bytes.
    const uint32_t third = block->AddRecord(large);
    EXPECT_EQ(3 * smallSize + large.GetRecordSize(), ReadBytes(fixture.BlockPath()).size())
        << "a large record goes at once, after those gathered before it";
    const uint32_t last = block->AddRecord(small);
    block->Flush();
    // The start of the third small record was not kept; it lies 132 bytes before the large one, at
    // 264.
    EXPECT_EQ(Line(first, small) + Line(second, small) + Line(third - static_cast<uint32_t>(smallSize), small) +
                  Line(third, large) + Line(last, small),
              Python("records " + NmTestSupport::ShellQuoted(fixture.BlockPath())));
    block->Close();
}

TEST(Block, TimeStampRewritesChangeOnlyTheirBytes)
{
    SmBlockFixture fixture;
    auto block = fixture.Block();
    block->Open(0);
    const std::vector<CmRecord> records = SampleRecords();
    block->AddRecord(records[0]);
    const uint32_t second = block->AddRecord(records[3]);
    block->Flush();
    // Taken after the flush, so it holds both records, 37 + 1032 = 1069 bytes.
    const std::string before = ReadBytes(fixture.BlockPath());
    block->ExtendLastRecord(second, NmTimeStamp::CmTimeStamp::FromTicks(Epoch1970 + 777));
    block->ShrinkFirstRecord(0, NmTimeStamp::CmTimeStamp::FromTicks(Epoch1970 + 111));
    // An append right after the rewrites shows that they left the append position at the end of
    // the data: the file has to grow by exactly this record's 32 bytes.
    block->AddRecord(records[1]);
    block->Flush();
    std::string after = ReadBytes(fixture.BlockPath());
    ASSERT_EQ(before.size() + records[1].GetRecordSize(), after.size());
    uint64_t end = 0, begin = 0;
    // A header begins with the 8-byte begin stamp, followed by the end stamp. The second record
    // starts at 37, so its end stamp is at 45.
    std::memcpy(&end, after.data() + second + 8, 8);
    std::memcpy(&begin, after.data(), 8);
    EXPECT_EQ(Epoch1970 + 777, end);
    EXPECT_EQ(Epoch1970 + 111, begin);
    // With the two old stamps put back, the first 1069 bytes must equal the snapshot, so a rewrite
    // that touched any other byte is noticed.
    after.replace(second + 8, 8, before.substr(second + 8, 8));
    after.replace(0, 8, before.substr(0, 8));
    EXPECT_EQ(before, after.substr(0, before.size()));
    block->Close();
}

// The data bytes of a record read back.
std::string DataOf(const CmRecord& record)
{
    return std::string(reinterpret_cast<const char*>(record.GetData()), record.GetSize());
}

TEST(Block, APrefetchStandsInForTheFileOnlyWhileTheBlockIsUnchanged)
{
    // Each case plans a prefetch of the last record and reads it, does `between`, then writes
    // other data over the record in the file behind the block's back: what the block's read
    // gives tells whether the prefetch or the file answered.
    struct SmCase
    {
        const char* what;
        std::function<void(CmBlock&, uint32_t)> between;
        // True where the prefetch should answer, which gives the old 'q' data; false where the
        // read has to go to the file and gives 'Z'.
        bool prefetched;
    };
    const auto stamp = [](uint64_t ticks) { return NmTimeStamp::CmTimeStamp::FromTicks(Epoch1970 + ticks); };
    const std::vector<SmCase> cases = {
        {"nothing changed", [](CmBlock&, uint32_t) {}, true},
        {"its end stamp rewritten", [&](CmBlock& b, uint32_t start) { b.ExtendLastRecord(start, stamp(900)); }, false},
        {"its time slice rewritten",
         [&](CmBlock& b, uint32_t start)
         { b.AdjustTimeSliceOfRecord(start, NmTimeStamp::CmTimeSlice(stamp(510), stamp(590))); },
         false},
        {"another record appended and written",
         [](CmBlock& b, uint32_t)
         {
             // The new record goes behind the planned one and leaves its bytes as they were, yet
             // the prefetch is expected to be dropped: it is a change to the block that counts,
             // not a change to the record.
             b.AddRecord(MakeRecord(700, 800, 0, "next"));
             b.Flush();
         },
         false},
        {"closed and opened again",
         [](CmBlock& b, uint32_t)
         {
             // The size is taken before closing because Open has to be told how much data the file
             // holds.
             const uint32_t size = b.GetDataSize();
             b.Close();
             b.Open(size);
         },
         false},
    };
    const std::vector<CmRecord> records = SampleRecords();
    const std::string data(1000, 'q');
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        SmBlockFixture fixture;
        auto block = fixture.Block();
        block->Open(0);
        block->AddRecord(records[0]);
        const uint32_t start = block->AddRecord(records[3]);
        const uint32_t end = start + static_cast<uint32_t>(records[3].GetRecordSize());
        // The record must be in the file before a read of it can be planned.
        block->Flush();
        CmRecordPrefetch prefetch;
        block->PlanRecordRead(start, end, prefetch);
        ASSERT_TRUE(prefetch.IsPlanned());
        prefetch.Read();
        c.between(*block, start);
        {
            // Opened for input and output, since output alone would empty the file. The write
            // starts behind the header, so the record still passes as valid and only its data
            // differs. The braces close the stream, which puts the data in the file before the
            // block reads.
            std::fstream file(fixture.BlockPath(), std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(start + CmRecord::HeaderSize);
            file << std::string(data.size(), 'Z');
        }
        CmRecord read(records[3].GetRecordSize(), 0);
        block->GetRecord(start, end, read, &prefetch);
        EXPECT_EQ(c.prefetched ? data : std::string(data.size(), 'Z'), DataOf(read));
        // Here the header matters too: the read has to bring the new end stamp, which the
        // prefetched bytes lack.
        if (std::string(c.what) == "its end stamp rewritten")
        {
            EXPECT_EQ(Epoch1970 + 900, read.GetEndTime().GetTicks());
        }
        block->Close();
    }
}

TEST(Block, APrefetchThatFailedFailsTheReadAndOnlyPlainReadsArePlanned)
{
    NmPlatform::CmFileFaultScope faults;
    SmBlockFixture fixture;
    const std::vector<CmRecord> records = SampleRecords();
    auto block = fixture.Block();
    block->Open(0);
    const uint32_t first = block->AddRecord(records[0]);
    const uint32_t second = block->AddRecord(records[3]);
    const uint32_t end = second + static_cast<uint32_t>(records[3].GetRecordSize());
    CmRecordPrefetch gathering;
    block->PlanRecordRead(second, end, gathering);
    EXPECT_FALSE(gathering.IsPlanned()) << "the record is not in the file yet";
    block->Flush();

    // The failure the prefetch met is the read's; the file is not asked again.
    NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Read, fixture.BlockPath(), NmPlatform::ErrorAccessDenied);
    CmRecordPrefetch failed;
    block->PlanRecordRead(second, end, failed);
    failed.Read();
    CmRecord read(records[3].GetRecordSize(), 0);
    EXPECT_EQ(5u, Failure([&] { block->GetRecord(second, end, read, &failed); }).first);
    block->GetRecord(second, end, read);
    EXPECT_EQ(std::string(1000, 'q'), DataOf(read));
    block->Close();

    // While nobody writes, a read that goes on where the last ended reads ahead for the next
    // ones, and the window answers those: no prefetch for either.
    block->OpenReadOnly(end);
    CmRecord firstRead(records[0].GetRecordSize(), 0);
    // Reading 0 to 37 first makes the request at 37 one that goes on where the last ended.
    block->GetRecord(first, second, firstRead);
    CmRecordPrefetch ahead;
    block->PlanRecordRead(second, end, ahead);
    EXPECT_FALSE(ahead.IsPlanned());
    block->GetRecord(second, end, read);
    CmRecordPrefetch windowed;
    // The record has just been read, so the window already holds it.
    block->PlanRecordRead(second, end, windowed);
    EXPECT_FALSE(windowed.IsPlanned());
    block->CloseReadOnly();
    CmRecordPrefetch closed;
    block->PlanRecordRead(first, second, closed);
    EXPECT_FALSE(closed.IsPlanned());
}

TEST(Block, PreallocatedBytesAreChargedOnlyBeyondThePreallocation)
{
    SmBlockFixture fixture(true);
    // Changed before Block is called, because the settings are handed to the block when it is
    // made.
    fixture.settings.m_blockPreallocationSize[0] = 100;
    auto block = fixture.Block();
    const CmRecord record = MakeRecord(1, 2, 0, std::string(8, 'x')); // 40 bytes stored
    ASSERT_EQ(40u, record.GetRecordSize());
    block->Open(0);
    // Whatever opening the new file charged is taken out here, so `charged` shows the appends
    // alone.
    const int64_t created = fixture.parent.allocated;
    std::vector<int64_t> charged;
    for (int i = 0; i < 4; ++i)
    {
        block->AddRecord(record);
        charged.push_back(fixture.parent.allocated - created);
    }
    // The data grows to 40, 80, 120 and 160 bytes. The first 100 are covered by the preallocation,
    // which leaves 0, 0, 20 and 60.
    EXPECT_EQ((std::vector<int64_t>{0, 0, 20, 60}), charged);
    block->Close();
}

TEST(Block, RefusalsCarryTheirCodes)
{
    SmBlockFixture fixture;
    const CmRecord record = MakeRecord(1, 2, 0, "abc");
    {
        // Leaves a file of 33 bytes, 32 of header and 1 of data, which is where the 33 in the
        // cases comes from. The append takes the reversed times as they are; it is the read that
        // refuses them.
        auto block = fixture.Block();
        block->Open(0);
        block->AddRecord(MakeRecord(300, 200, 0, "x")); // a stored header with begin after end
        block->Close();
    }
    struct Case
    {
        const char* name;
        std::function<void(CmBlock&)> work;
        // The outer error's code: 5 for a read, 6 for an append and 7 for a cut. `inner` tells
        // apart the reasons behind the same code.
        uint32_t code;
        std::string inner;
    };
    const std::vector<Case> cases = {
        {"append while read-only",
         [&](CmBlock& b)
         {
             b.OpenReadOnly(33);
             b.AddRecord(record);
         },
         6, "Block is not opened in read / write mode!"},
        {"buffer smaller than the area",
         [&](CmBlock& b)
         {
             b.OpenReadOnly(33);
             CmRecord small(0, 0);
             b.GetRecord(0, 33, small);
         },
         5, "Buffer too small to store record!"},
        {"begin after end",
         [&](CmBlock& b)
         {
             b.OpenReadOnly(33);
             CmRecord big(64, 0);
             b.GetRecord(0, 33, big);
         },
         5, "Error reading record from block file. The time slice is invalid!"},
        {"read past the file",
         [&](CmBlock& b)
         {
             b.OpenReadOnly(33);
             // The buffer has room for the 33 bytes asked for, so the refusal comes from the file,
             // which ends just where this area begins.
             CmRecord big(64, 0);
             b.GetRecord(33, 66, big);
         },
         5, "Error reading entire record from block file!"},
        {"record past the 32-bit offsets",
         [&](CmBlock& b)
         {
             // The start 4294967264 plus the record's 35 bytes gives 4294967299, beyond the
             // largest 32-bit offset, 4294967295. The file itself stays at 33 bytes.
             b.Open(0xFFFFFFE0u);
             b.AddRecord(record);
         },
         6, "The record does not fit into the block file!"},
        {"overlapping cut",
         [&](CmBlock& b)
         {
             CmBlock::ranges_t ranges;
             // The second range begins at 10, inside the first, which runs to 20.
             ranges.push({0, 20});
             ranges.push({10, 33});
             std::list<SmBlockMove> moves;
             NmTimeStamp::CmTimeSlice slice;
             b.RemoveRecords(33, ranges, moves, slice);
         },
         7, "Overlapping record offsets specified!"},
        {"cut beyond the data",
         [&](CmBlock& b)
         {
             CmBlock::ranges_t ranges;
             // The call states 33 bytes of data and this range ends one byte later.
             ranges.push({0, 34});
             std::list<SmBlockMove> moves;
             NmTimeStamp::CmTimeSlice slice;
             b.RemoveRecords(33, ranges, moves, slice);
         },
         7, "Invalid record offsets specified!"},
        {"kept stretch the file lacks",
         [&](CmBlock& b)
         {
             CmBlock::ranges_t ranges;
             // The range suits the 99 bytes the call states, but then 33 to 99 is to be kept and
             // moved, and the file ends at 33.
             ranges.push({0, 33});
             std::list<SmBlockMove> moves;
             NmTimeStamp::CmTimeSlice slice;
             b.RemoveRecords(99, ranges, moves, slice);
         },
         7, "Error scanning block file for moved records!"},
    };
    const std::string original = ReadBytes(fixture.BlockPath());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto block = fixture.Block();
        EXPECT_EQ(std::make_pair(c.code, c.inner), Failure([&] { c.work(*block); }));
        // The block is destroyed before the file is looked at, so anything its destructor does to
        // the file is checked too. A refusal must leave the old bytes and no temporary file.
        block.reset();
        EXPECT_EQ(original, ReadBytes(fixture.BlockPath()));
        EXPECT_FALSE(std::filesystem::exists(fixture.BlockPath() + ",tmp"));
    }
}

TEST(Block, ScanAgreesWithPythonOverMutatedBlocks)
{
    SmBlockFixture fixture;
    {
        auto block = fixture.Block();
        block->Open(0);
        for (const CmRecord& record : SampleRecords())
            block->AddRecord(record);
        block->Close();
    }
    const std::string good = ReadBytes(fixture.BlockPath());
    // Overwrites one 8-byte stamp and returns the result. Taking `bytes` by value leaves `good`
    // unchanged and lets two calls be nested to set both stamps of a record.
    const auto setTicks = [](std::string bytes, size_t at, uint64_t value)
    {
        value += Epoch1970;
        bytes.replace(at, 8, std::string(reinterpret_cast<const char*>(&value), 8));
        return bytes;
    };
    // Record starts: 0, 37, 69, 170; 1202 bytes in all.
    struct Case
    {
        const char* name;
        std::string bytes;
        uint32_t from;
    };
    // The cuts at 180 and 400 leave 10 and 230 bytes of the last record. Offsets 69 and 77 are the
    // begin and end of the third record: a begin of 450 passes its end of 400, and 200 in both
    // repeats the zero-length record before it. A begin of 350 at 170 falls before that same end
    // of 400.
    const std::vector<Case> cases = {
        {"whole", good, 0},
        {"cut mid-header", good.substr(0, 180), 0},
        {"cut mid-data", good.substr(0, 400), 0},
        {"begin after end", setTicks(good, 69, 450), 0},
        {"begin before the previous end", setTicks(good, 170, 350), 0},
        {"repeated zero-length", setTicks(setTicks(good, 69, 200), 77, 200), 0},
        {"garbage", good.substr(0, 69) + std::string(200, '\xA5'), 0},
        {"from the middle", good, 37},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteBytes(fixture.BlockPath(), c.bytes);
        auto block = fixture.Block();
        CmBlock::elements_t elements;
        block->Scan(c.from, static_cast<uint32_t>(c.bytes.size()), elements);
        std::string ours;
        // Written in the order the elements are popped, so the order has to agree with Python's as
        // well as the values.
        for (; !elements.empty(); elements.pop())
        {
            const SmSecondaryTableElement& e = elements.top();
            EXPECT_EQ(0u, e.m_blockNumber);
            ours += std::to_string(e.m_begin) + " " + std::to_string(e.m_end) + " " + std::to_string(e.m_metaData) +
                    " " + std::to_string(e.m_startOffset) + " " + std::to_string(e.m_endOffset) + " " +
                    std::to_string(e.m_subRecordCount) + "\n";
        }
        // Python answers a scan that finds nothing with a bare newline.
        EXPECT_EQ(Python("scan " + NmTestSupport::ShellQuoted(fixture.BlockPath()) + " " + std::to_string(c.from) +
                         " " + std::to_string(c.bytes.size())),
                  ours.empty() ? "\n" : ours);
    }
    // The file still holds the last case, 1202 bytes, so a scan up to 5000 asks for more than
    // there is.
    auto block = fixture.Block();
    CmBlock::elements_t elements;
    EXPECT_EQ(std::make_pair(3u, std::string("Invalid scan area detected!")),
              Failure([&] { block->Scan(0, 5000, elements); }));
}

TEST(Block, RemoveRecordsMatchesPythonsCut)
{
    std::mt19937 random(102);
    std::vector<CmRecord> records;
    // Every third record has zero length, and the data sizes go 0, 7, 14, 21, 5 and so on. The
    // metadata `i` makes each record's bytes unique, which the search for the kept records below
    // depends on.
    for (uint64_t i = 0; i < 12; ++i)
        records.push_back(MakeRecord(i * 100, i * 100 + (i % 3 == 0 ? 0 : 50), i, std::string(i * 7 % 23, 'a' + i)));
    // offsets[i] is where record i starts and offsets[12] is the size of the block, so the pair
    // {3, 5} cuts records 3 and 4.
    std::vector<uint32_t> offsets{0};
    for (const CmRecord& record : records)
        offsets.push_back(offsets.back() + static_cast<uint32_t>(record.GetRecordSize()));
    const uint32_t size = offsets.back();

    std::vector<std::vector<std::pair<size_t, size_t>>> cases = {
        {},                 // nothing to cut
        {{0, 12}},          // every record
        {{7, 12}},          // a tail: truncated
        {{3, 5}},           // one middle range
        {{2, 4}, {4, 6}},   // adjacent ranges count as one
        {{0, 1}, {11, 12}}, // both ends
    };
    for (int i = 0; i < 8; ++i)
    {
        // Four distinct record boundaries: two separate, non-empty ranges.
        std::vector<size_t> cuts(13);
        std::iota(cuts.begin(), cuts.end(), 0);
        std::shuffle(cuts.begin(), cuts.end(), random);
        cuts.resize(4);
        std::sort(cuts.begin(), cuts.end());
        cases.push_back({{cuts[0], cuts[1]}, {cuts[2], cuts[3]}});
    }
    for (const auto& ranges : cases)
    {
        SmBlockFixture fixture;
        {
            auto block = fixture.Block();
            block->Open(0);
            for (const CmRecord& record : records)
                block->AddRecord(record);
            block->Close();
        }
        const std::string original = ReadBytes(fixture.BlockPath());
        CmBlock::ranges_t queue;
        std::string arguments = NmTestSupport::ShellQuoted(fixture.BlockPath()) + " " + std::to_string(size);
        for (const auto& [first, last] : ranges)
        {
            queue.push({offsets[first], offsets[last]});
            arguments += " " + std::to_string(offsets[first]) + ":" + std::to_string(offsets[last]);
        }
        SCOPED_TRACE(arguments);
        // Python reads the file here, before RemoveRecords changes it.
        const std::string expected = Python("cut " + arguments);
        std::list<SmBlockMove> moves;
        // The slice starts at 5000, later than any record, since the last one ends at 1150.
        // RemoveRecords should widen it over the records it moves and leave it alone if it moves
        // none.
        NmTimeStamp::CmTimeSlice slice(NmTimeStamp::CmTimeStamp::FromTicks(Epoch1970 + 5000),
                                       NmTimeStamp::CmTimeStamp::FromTicks(Epoch1970 + 5000));
        auto block = fixture.Block();
        const uint32_t newSize = block->RemoveRecords(size, queue, moves, slice);
        // A missing file counts as zero bytes, to be matched by a new size of 0.
        const std::string bytes = std::filesystem::exists(fixture.BlockPath()) ? ReadBytes(fixture.BlockPath()) : "";
        EXPECT_EQ(newSize, bytes.size());
        EXPECT_FALSE(std::filesystem::exists(fixture.BlockPath() + ",tmp"));
        std::ostringstream hex;
        for (unsigned char c : bytes)
            hex << "0123456789abcdef"[c >> 4] << "0123456789abcdef"[c & 15];
        std::string ours = hex.str() + "\n";
        uint64_t lowest = Epoch1970 + 5000, highest = Epoch1970 + 5000;
        const bool compacted = moves.size() > 0;
        for (const SmBlockMove& move : moves)
        {
            ours += "move " + std::to_string(move.m_start) + " " + std::to_string(move.m_end) + " " +
                    std::to_string(move.m_shift) + "\n";
            // Works out the expected slice from the records that start inside a moved stretch. The
            // stretch is given in offsets from before the cut, so it can be compared with
            // `offsets`.
            for (size_t r = 0; r < records.size(); ++r)
                if (offsets[r] >= move.m_start && offsets[r] < move.m_end)
                {
                    lowest = std::min(lowest, records[r].GetBeginTime().GetTicks());
                    highest = std::max(highest, records[r].GetEndTime().GetTicks());
                }
        }
        uint32_t start = 0;
        // Finds out which records are left by comparing at `start`. A cut record does not match
        // and is passed over; a kept one matches and moves `start` behind it. After cutting {3,
        // 5}, record 5 is found where record 3 used to begin.
        for (size_t r = 0; r < records.size() && start < bytes.size(); ++r)
            if (bytes.compare(start, records[r].GetRecordSize(), reinterpret_cast<const char*>(records[r].GetBuffer()),
                              records[r].GetRecordSize()) == 0)
            {
                ours += Line(start, records[r]);
                start += static_cast<uint32_t>(records[r].GetRecordSize());
            }
        // If the file got shorter without a move, only its bytes are compared, at two hex digits
        // each, and not the lines that follow them. When everything is cut that is an empty
        // string, and the size check above does the work.
        if (compacted || newSize == size)
            EXPECT_EQ(expected, ours);
        else
            EXPECT_EQ(expected.substr(0, 2 * newSize), ours.substr(0, 2 * newSize));
        EXPECT_EQ(lowest, slice.GetBegin().GetTicks());
        EXPECT_EQ(highest, slice.GetEnd().GetTicks());
    }
}

TEST(Block, FileNamesFollowTheNamingRule)
{
    EXPECT_EQ("block12.blk", CmBlock::GetFile(12).GetPath());
    // -1 marks a name that must be refused. Letter case and a leading directory make no
    // difference, but there must be digits and nothing else between "block" and ".blk". 4294967296
    // is one more than a uint32_t can hold.
    const std::vector<std::pair<std::string, int64_t>> names = {
        {"block12.blk", 12}, {"BLOCK12.BLK", 12}, {"Block3.BLK", 3},           {"dir/block0.blk", 0},
        {"block.blk", -1},   {"block-1.blk", -1}, {"blockx.blk", -1},          {"block2.blk.bak", -1},
        {"block2x.blk", -1}, {"sindex2.idx", -1}, {"block4294967296.blk", -1},
    };
    for (const auto& [name, number] : names)
    {
        SCOPED_TRACE(name);
        uint32_t parsed = 99;
        EXPECT_EQ(number >= 0, CmBlock::IsBlockFile(NmFile::CmFile(name), parsed));
        if (number >= 0)
        {
            EXPECT_EQ(number, parsed);
        }
    }
}
