// Exporting 10^4 records of 1 KiB through the export database (client, in-process server, database
// engine, table write cursor) against appending them with a table write cursor over the same
// columns directly, one run each. Only the appending is timed: the export's bank and table, and
// the direct columns, are made and closed outside the clock.
#include "Database/ColumnStore/ColumnBank.h"
#include "Database/ColumnStore/ColumnBankParent.h"
#include "Database/ColumnStore/RecordingTableTestSupport.h"
#include "Database/ColumnStore/TableColumn.h"
#include "Database/Engine/DatabaseFacade.h"
#include "Database/ExportDatabase/ExportDatabase.h"
#include "Database/Core/Logger.h"
#include "Database/Records/DatabaseFacadeMaker.h"
#include "Database/Tables/TableWriteCursor.h"
#include "TestSupport/BenchScratchFolder.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace NmDatabase;

namespace
{
using NmTestSupport::BenchScratchFolder;

constexpr int64_t Records = 10'000;
constexpr uint64_t DataSize = 1024;
constexpr int64_t Start = 1'700'000'000'000;

// Record i starts 40 after the one before and ends 39 after its own start, so record 0 covers
// Start to Start + 39, record 1 begins at Start + 40, and none overlap. `data` must hold at least
// DataSize bytes, since the size is not taken from the string.
CmRecord Record(int64_t i, const std::string& data)
{
    return CmRecord(SmRecordDescription{NmTimeStamp::CmTimeStamp(Start + i * 40),
                                        NmTimeStamp::CmTimeStamp(Start + i * 40 + 39), 0, DataSize,
                                        reinterpret_cast<const uint8_t*>(data.data())});
}

void BM_ExportThroughTheServer(benchmark::State& state)
{
    ::setenv("QM_DATABASE_DEFAULT_MASTER_PASSWORD", "fourteen chars", 1);
    // Installed before Open starts the in-process server, and cleared after the loop so that the
    // registration does not outlast this benchmark.
    DatabaseFacade::InstallMaker();
    const std::string data(DataSize, 'r');
    const std::string bank = (BenchScratchFolder() / "export").string();
    for (auto _ : state)
    {
        state.PauseTiming();
        // Removes what an earlier run left, so Open starts without a bank directory.
        std::filesystem::remove_all(bank);
        {
            ExportDatabase::MDBExportDatabase exported;
            exported.Open(bank, "", "Export", "bench", false, "", "", "AES", {}, false, false, 0, false);
            state.ResumeTiming();
            for (int64_t i = 0; i < Records; ++i)
            {
                CmRecord record = Record(i, data);
                exported.AddMediaRecord(record, false, false);
            }
            state.PauseTiming();
            // Closing, which puts the last records on disk, happens with the clock stopped, as
            // does the destructor at the end of this scope.
            exported.Close(false, "Export");
        }
        // The library expects a running timer when the loop ends, and the next pass would begin by
        // pausing it again.
        state.ResumeTiming();
    }
    CmDatabaseFacadeMaker::Clear();
    state.SetItemsProcessed(state.iterations() * Records);
}

// Stands in for the table that owns the column banks. It ignores the file space and time range
// calls, so that bookkeeping costs the direct run next to nothing.
struct SmParent : ImColumnBankParent
{
    void GetEncryption(SmTableEncryption& encryption) override { encryption.m_encryptionAlgorithm = 0; }
    void RecalculateTimeRange() override {}
    void FreeFileSpace(uint64_t) override {}
    void AllocateFileSpace(uint64_t, bool) override {}
    void ExtendTimeRange(const NmTimeStamp::CmTimeSlice&) override {}
};

// The media and commit sequence columns of an export table in a folder of their own, with the
// fields a table hands its write cursor.
struct SmColumns
{
    // The locks, parent, logger, table and settings are declared ahead of the banks and columns
    // that are built with them. Members are destroyed in reverse order, so these outlive both.
    NmThread::CmCriticalSection lock{"bench"};
    NmThread::CmCriticalSection tableLock{"table"};
    SmParent parent;
    VoidLogger logger;
    NmColumnStoreTest::SmRecordingTable table;
    SmServerParameters settings;
    Signatures::CmCertificate certificate;
    bool buffering = false;
    // The cursor is given the addresses of these three pointers, so the struct must stay in place
    // while a cursor uses it. `signature` remains null: there is no signature column here.
    CmTableColumn* media = nullptr;
    CmTableColumn* sequence = nullptr;
    CmTableColumn* signature = nullptr;
    // Held by pointer so that growing the vectors does not move the objects; the columns refer to
    // their banks, and byName holds plain pointers to the columns.
    std::vector<std::unique_ptr<CmColumnBank>> banks;
    std::vector<std::unique_ptr<CmTableColumn>> columns;
    std::map<NmCommon::cistring_t, CmTableColumn*> byName;

    SmColumns()
    {
        const auto directory = BenchScratchFolder() / "direct";
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        for (const char* name : {ExportDatabase::ExportColumn::Media, ExportDatabase::ExportColumn::TimeSlice})
        {
            CmColumnBank::CreateNew(NmFile::CmDirectory(directory.string()), name, lock, parent, true, settings);
            banks.push_back(
                std::make_unique<CmColumnBank>(NmFile::CmDirectory((directory / name).string()), lock, parent, true));
            banks.back()->Open(true, logger);
            columns.push_back(std::make_unique<CmTableColumn>(&table, *banks.back(), *banks.back(), &settings,
                                                              banks.back().get(), NmTimeStamp::CmTimeSpan()));
            columns.back()->Open();
            byName[name] = columns.back().get();
        }
        media = byName[ExportDatabase::ExportColumn::Media];
        // This member holds the TimeSlice column; ExportColumn::Sequence is not created here.
        sequence = byName[ExportDatabase::ExportColumn::TimeSlice];
    }
    ~SmColumns()
    {
        // The plain pointers go first, then the columns, while the banks they were built on still
        // exist.
        byName.clear();
        columns.clear();
    }
};

void BM_TableWriteCursorDirectly(benchmark::State& state)
{
    const std::string data(DataSize, 'r');
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            // Declared before the cursor, so the cursor is destroyed first and never outlives the
            // columns it points to.
            SmColumns columns;
            CmTableWriteCursor cursor(columns.certificate, 10, &columns.tableLock, &columns.buffering, &columns.media,
                                      &columns.sequence, &columns.signature, true);
            cursor.Open(columns.byName, NmTimeStamp::CmTimeSlice());
            const std::vector<NmCommon::cistring_t> ids = {cursor.GetColumnId(ExportDatabase::ExportColumn::Media)};
            state.ResumeTiming();
            for (int64_t i = 0; i < Records; ++i)
            {
                CmRecord record = Record(i, data);
                // Gives the same meta data as AddMediaRecord does in the other benchmark, where 0
                // | 1 | 0 = 1, so both runs append equal records.
                record.SetMetaData(1);
                cursor.AddRecords(ids, {SmRecordToAdd{&record, 0}}, 0);
            }
            state.PauseTiming();
            cursor.Close(columns.media->GetLastTimeSlice());
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Records);
}
} // namespace

// A fixed count of one keeps the library from choosing its own number of iterations; each
// benchmark then reports 1 * 10,000 items.
BENCHMARK(BM_ExportThroughTheServer)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableWriteCursorDirectly)->Iterations(1)->Unit(benchmark::kMillisecond);
