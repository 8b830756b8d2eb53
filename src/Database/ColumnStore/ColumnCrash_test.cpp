// Power cuts while records enter a column through its write cursor: after the column's next
// open (which repairs it), every acknowledged record reads back byte for byte with its time,
// and every record reads in time order.
#include "Database/ColumnStore/TableColumnTestSupport.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"

#include "TestSupport/CrashRun.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>

using namespace NmDatabase;
using namespace NmDatabase::NmColumnStoreTest;

namespace
{
constexpr uint64_t T0 = NmTimeStamp::CmTimeStamp::TicksAt1970 + 9'000'000'000;

std::string Data(uint64_t id, std::mt19937& random)
{
    std::string data(random() % 5 == 0 ? 0 : random() % 900, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(id * 31 + i);
    return data;
}

struct SmVariant
{
    const char* what;
    std::string columnName;
    bool encrypted;
};

// What was acknowledged of a record: its id, begin, end and the length of its data.
struct SmAcknowledged
{
    uint64_t begin;
    uint64_t end;
    size_t size;
};

// Appends `count` records as a writer does, flushing every `flushEvery`; a record counts as
// acknowledged once a flush after it (or the last close) returned.
void WriteRecords(CmTableColumn& column, uint32_t count, uint32_t flushEvery, NmTestSupport::CmCrashRun& run)
{
    std::mt19937 random(count);
    column.Open();
    CmWriteCursor* cursor = column.OpenWriteCursor();
    const uint32_t type = column.GetColumnType();
    std::vector<std::string> pending;
    const auto acknowledge = [&]
    {
        for (const std::string& record : pending)
            run.Acknowledge(record);
        pending.clear();
    };
    uint64_t t = T0;
    for (uint64_t id = 0; id < count; ++id)
    {
        t += 1 + random() % 40;
        const std::string data = Data(id, random);
        const uint64_t begin = t;
        if (type == 2)
        {
            // An open record, ended by the close record that follows.
            CmRecord open = MakeRecord(t, t, id, data);
            cursor->AddRecord(open, true, true, 0, true);
            t += 1 + random() % 30;
            CmRecord close = MakeRecord(t, t, 0, "");
            cursor->AddRecord(close, false, false, 0, true);
        }
        else
        {
            const uint64_t length = random() % 4 == 0 ? 0 : random() % 30;
            CmRecord record = MakeRecord(t, t + length, id, data);
            cursor->AddRecord(record, false, false, 0, true);
            t += length;
            if (type == 3 && random() % 3 == 0)
            {
                t += 1 + random() % 20;
                cursor->ExtendRecord(NmTimeStamp::CmTimeStamp::FromTicks(t));
            }
        }
        pending.push_back(std::to_string(id) + " " + std::to_string(begin) + " " + std::to_string(t) + " " +
                          std::to_string(data.size()));
        if ((id + 1) % flushEvery == 0)
        {
            cursor->Flush();
            acknowledge();
        }
    }
    column.CloseWriteCursor(cursor);
    acknowledge();
    column.Close();
}

// Opens the column as the table does after a crash, and checks what it reads.
void CheckColumn(CmTableColumn& column, const NmTestSupport::CmCrashRun& run, uint32_t count, const std::string& where)
{
    try
    {
        column.Open();
    }
    catch (const NmError::CmError& error)
    {
        FAIL() << error.GetDescription() << " at " << where;
    }
    // Records as read: id -> (begin, end, data).
    std::map<uint64_t, std::tuple<uint64_t, uint64_t, std::string>> read;
    try
    {
        CmReadCursor* cursor = column.OpenReadCursor(true);
        uint64_t previous = 0;
        for (bool more = cursor->MoveFirst(); more; more = cursor->MoveNext())
        {
            const std::unique_ptr<CmRecord> record = ReadRecord(*cursor);
            const uint64_t begin = record->GetBeginTime().GetTicks();
            EXPECT_LE(previous, begin) << "out of time order at " << where;
            previous = begin;
            read[record->GetMetaData()] = {begin, record->GetEndTime().GetTicks(), RecordData(*record)};
        }
        column.CloseReadCursor(cursor);
    }
    catch (const NmError::CmError& error)
    {
        ADD_FAILURE() << error.GetDescription() << " at " << where;
    }
    column.Close();
    for (const std::string& acknowledged : run.Acknowledged())
    {
        std::istringstream fields(acknowledged);
        uint64_t id = 0;
        SmAcknowledged expected{};
        fields >> id >> expected.begin >> expected.end >> expected.size;
        const auto found = read.find(id);
        if (found == read.end())
        {
            ADD_FAILURE() << "acknowledged record " << id << " lost at " << where;
            continue;
        }
        const auto& [begin, end, data] = found->second;
        EXPECT_EQ(expected.begin, begin) << "record " << id << " at " << where;
        // A later extension may have reached the disk, an open-ended end reads as the table's.
        if (column.GetColumnType() == 0)
            EXPECT_EQ(expected.end, end) << "record " << id << " at " << where;
        else
            EXPECT_LE(expected.end, end) << "record " << id << " at " << where;
        std::string want(expected.size, '\0');
        for (size_t i = 0; i < want.size(); ++i)
            want[i] = static_cast<char>(id * 31 + i);
        EXPECT_TRUE(want == data) << "record " << id << " changed at " << where;
    }
    // Bytes never synced may come back torn, but the repair reads no further than the compound
    // index's checkpoint vouches for, and that follows the block's sync: what reads back is whole.
    for (const auto& [id, record] : read)
    {
        const std::string& data = std::get<2>(record);
        bool intact = id < count;
        for (size_t i = 0; intact && i < data.size(); ++i)
            intact = data[i] == static_cast<char>(id * 31 + i);
        EXPECT_TRUE(intact) << "record " << id << " damaged at " << where;
    }
}

// The column directory under a root, its bank and a table column, rebuilt for every run.
struct SmCrashColumn
{
    NmTestSupport::CmTempDirectory root;
    NmThread::CmCriticalSection lock{"column crash test"};
    SmRecordingParent parent;
    SmRecordingLogger logger;
    SmRecordingTable table;
    SmServerParameters settings;
    std::string name;

    SmCrashColumn(const SmVariant& variant)
        : name(variant.columnName)
    {
        settings.m_maxRecordsPerBlock = 7;
        settings.m_maxBlockDataSize = 65536;
        // Preallocated as far as a block of this size can grow: the default 16 MiB a block of a
        // few records made every run write gigabytes, and a loaded disk the suite's time unbounded.
        for (uint64_t& size : settings.m_blockPreallocationSize)
            size = settings.m_maxBlockDataSize;
        if (variant.encrypted)
            parent.tableEncryption = SmTableEncryption{2, 0, "sixteen byte key"};
    }
    std::string Path() const { return root / name; }
    template <class Use> void WithColumn(const Use& use)
    {
        CmColumnBank bank(NmFile::CmDirectory(Path()), lock, parent, true);
        bank.Open(true, logger);
        CmTableColumn column(&table, bank, bank, &settings, &bank, NmTimeStamp::CmTimeSpan());
        use(column);
    }
    NmTestSupport::CmCrashRun Run(uint32_t count, uint32_t flushEvery)
    {
        return NmTestSupport::CmCrashRun(
            root.Path().string(),
            [this](const std::string&)
            { CmColumnBank::CreateNew(NmFile::CmDirectory(root.Path().string()), name, lock, parent, true, settings); },
            [this, count, flushEvery](NmTestSupport::CmCrashRun& run)
            { WithColumn([&](CmTableColumn& column) { WriteRecords(column, count, flushEvery, run); }); });
    }
};

const SmVariant Variants[] = {
    {"plain", ColumnName, false},
    {"encrypted", ColumnName, true},
    {"open and close records", OpenEndedColumnName, false},
    {"extended records", ExtendedColumnName, false},
};

TEST(ColumnCrash, NoAcknowledgedRecordIsLostAtAnyChangeOfAShortRun)
{
    for (const SmVariant& variant : Variants)
    {
        SCOPED_TRACE(variant.what);
        NmPlatform::CmFileFaultScope faults;
        NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
        SmCrashColumn crash(variant);
        constexpr uint32_t Count = 30;
        NmTestSupport::CmCrashRun run = crash.Run(Count, 4);
        const uint64_t changes = NmTestSupport::CountChangesOrFail(run);
        ASSERT_GT(changes, 20u);
        NmTestSupport::AtEveryCrash(
            run, changes, 1,
            [&](uint64_t, NmPlatform::EmPowerLoss, const std::string& where)
            { crash.WithColumn([&](CmTableColumn& column) { CheckColumn(column, run, Count, where); }); });
    }
}

// The block file is written in pieces of 512 bytes, so cuts fall inside records; the block is
// preallocated, so the file's length tells nothing of where its records end.
TEST(ColumnCrash, ARecordACutFellInIsNeverReadBack)
{
    for (const SmVariant& variant : {Variants[0], Variants[1]})
    {
        SCOPED_TRACE(variant.what);
        NmPlatform::CmFileFaultScope faults;
        NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
        SmCrashColumn crash(variant);
        for (auto& sizes : crash.settings.m_blockStreamSizes)
            sizes.m_blockWriteSize = 512;
        constexpr uint32_t Count = 16;
        NmTestSupport::CmCrashRun run = crash.Run(Count, 5);
        const uint64_t changes = NmTestSupport::CountChangesOrFail(run);
        ASSERT_GT(changes, 20u);
        NmTestSupport::AtEveryCrash(
            run, changes, 1,
            [&](uint64_t, NmPlatform::EmPowerLoss, const std::string& where)
            { crash.WithColumn([&](CmTableColumn& column) { CheckColumn(column, run, Count, where); }); });
    }
}

TEST(ColumnCrash, NoAcknowledgedRecordIsLostAcrossSecondaryIndexRollovers)
{
    for (const SmVariant& variant : {Variants[0]})
    {
        SCOPED_TRACE(variant.what);
        NmPlatform::CmFileFaultScope faults;
        NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
        SmCrashColumn crash(variant);
        constexpr uint32_t Count = 4100;
        NmTestSupport::CmCrashRun run = crash.Run(Count, 30);
        const uint64_t changes = NmTestSupport::CountChangesOrFail(run);
        ASSERT_GT(changes, 1000u);
        std::mt19937_64 random(4100);
        for (uint32_t sample = 0; sample < 4; ++sample)
        {
            const uint64_t point = 1 + random() % changes;
            for (const auto mode : {NmPlatform::EmPowerLoss::KeepAll, NmPlatform::EmPowerLoss::DropUnsynced,
                                    NmPlatform::EmPowerLoss::TearUnsynced})
            {
                run.Run(point, mode, sample);
                const std::string where = "point " + std::to_string(point) + " of " + std::to_string(changes) +
                                          " mode " + std::to_string(static_cast<int>(mode));
                crash.WithColumn([&](CmTableColumn& column) { CheckColumn(column, run, Count, where); });
            }
        }
    }
}
} // namespace

namespace
{
TEST(ColumnCrash, AWriterWhoseRecordsCannotReachTheDiskFailsItsClose)
{
    NmPlatform::CmFileFaultScope faults;
    SmTableColumnFixture fixture;
    CmTableColumn& column = fixture.Attach();
    column.Open();
    CmWriteCursor* cursor = column.OpenWriteCursor();
    for (uint64_t i = 0; i < 5; ++i)
    {
        CmRecord record = MakeRecord(T0 + i * 100, T0 + i * 100 + 50, i, "record " + std::to_string(i));
        cursor->AddRecord(record, false, false, 0, true);
    }
    NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Sync, fixture.Path() + "/block0.blk", EIO);
    EXPECT_THROW(column.CloseWriteCursor(cursor), NmError::CmError);
    // The index files must not vouch for the records: the next open repairs from the blocks.
    EXPECT_TRUE(column.HasFatalError());
    column.Close();
    EXPECT_FALSE(std::filesystem::exists(fixture.Path() + "/pindex.idx"));
    CmTableColumn& again = fixture.Attach();
    again.Open();
    EXPECT_EQ(again.GetNumberOfRecords(true), 5u);
    again.Close();
}
} // namespace

namespace
{
// A table with a column whose index files were left open is set aside at its next load, its
// records unreadable until the repair is done: a writer's close that returned must have left
// the indexes closed, wherever a cut fell in the column's close.
TEST(ColumnCrash, AReturnedCloseLeavesIndexesThatNeedNoRepair)
{
    NmPlatform::CmFileFaultScope faults;
    NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
    SmCrashColumn crash(Variants[0]);
    constexpr uint32_t Count = 10;
    // Never flushed: the records are acknowledged by the writer's close alone.
    NmTestSupport::CmCrashRun run = crash.Run(Count, Count + 1);
    const uint64_t changes = NmTestSupport::CountChangesOrFail(run);
    ASSERT_GT(changes, 5u);
    NmTestSupport::AtEveryCrash(
        run, changes, 3,
        [&](uint64_t, NmPlatform::EmPowerLoss, const std::string& where)
        {
            bool needsRepair = false;
            {
                CmColumnBank bank(NmFile::CmDirectory(crash.Path()), crash.lock, crash.parent, true);
                bank.Open(true, crash.logger);
                needsRepair = CmTableColumn::NeedsRepair(bank, bank, crash.settings);
            }
            if (!run.Acknowledged().empty())
            {
                EXPECT_FALSE(needsRepair) << where;
            }
            crash.WithColumn([&](CmTableColumn& column) { CheckColumn(column, run, Count, where); });
        });
}
} // namespace
