// The table cursors against the column cursors they drive, in one run each: appending 10^5
// records to three columns through the table write cursor with integrity (the media records
// hashed and signed, the commit sequence kept) against the three column write cursors alone (with
// and without the media column's own hashing, and with the same signing, commit sequence and
// checkpoints the table makes), and reading the three columns by time through the table read
// cursor against the three column read cursors alone.
#include "Database/ColumnStore/ColumnBank.h"
#include "Database/ColumnStore/ColumnBankParent.h"
#include "Database/ColumnStore/RecordingTableTestSupport.h"
#include "Database/ColumnStore/TableColumn.h"
#include "Database/Core/Logger.h"
#include "Database/Records/Record.h"
#include "Database/Tables/TableReadCursor.h"
#include "Database/Tables/TableWriteCursor.h"
#include "Database/Core/ITableWriteCursor.h"
#include "Database/Security/CertificateAlgorithm.h"
#include "Database/Security/HashingAlgorithm.h"
#include "Database/Security/SignatureRecord.h"
#include "Platform/Clock/Clock.h"
#include "TestSupport/BenchScratchFolder.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace NmDatabase;

namespace
{
using NmTestSupport::BenchScratchFolder;

constexpr uint64_t T0 = NmTimeStamp::CmTimeStamp::TicksAt1970 + 1'700'000'000'000 * 10'000;
constexpr uint64_t Step = 400'000;
constexpr uint64_t Records = 100'000;
constexpr uint64_t DataSize = 512;
constexpr uint32_t SignatureInterval = 10;
const char* const DataColumns[] = {"7ea9b53b-749e-420b-891b-43b238f6144e", "2df16e48-06be-11e1-a0ff-e1314924019b",
                                   "a127be95-b3ed-4f0b-999b-07efe8d16f9f"};
const char* const CommitColumn = "8b742df9-5ba1-49df-ace1-66e54f5dc295";
const char* const SignatureColumn = "f3f39289-0372-410d-8936-802b1e627567";

struct SmParent : ImColumnBankParent
{
    void GetEncryption(SmTableEncryption& encryption) override { encryption.m_encryptionAlgorithm = 0; }
    void RecalculateTimeRange() override {}
    void FreeFileSpace(uint64_t) override {}
    void AllocateFileSpace(uint64_t, bool) override {}
    void ExtendTimeRange(const NmTimeStamp::CmTimeSlice&) override {}
};

// The columns of one table directory in the bench folder, made afresh when asked, with the fields the
// table hands its cursors.
struct SmTable
{
    NmThread::CmCriticalSection lock{"bench"};
    std::shared_ptr<NmThread::CmCriticalSection> sharedLock = std::make_shared<NmThread::CmCriticalSection>("table");
    NmThread::CmCriticalSection& tableLock = *sharedLock;
    SmParent parent;
    VoidLogger logger;
    NmColumnStoreTest::SmRecordingTable table;
    SmServerParameters settings;
    Signatures::CmCertificate certificate;
    bool buffering = false;
    CmTableColumn* media = nullptr;
    CmTableColumn* sequence = nullptr;
    CmTableColumn* signature = nullptr;
    std::vector<std::unique_ptr<CmColumnBank>> banks;
    std::vector<std::unique_ptr<CmTableColumn>> columns;
    std::map<NmCommon::cistring_t, CmTableColumn*> byName;

    explicit SmTable(bool fresh)
    {
        table.signingAlgorithm = Signatures::SigningAlgorithm::SHA2;
        certificate.Generate("bench", Signatures::CertificateAlgorithm::ECDSA);
        if (fresh)
        {
            std::filesystem::remove_all(BenchScratchFolder() / "table");
            std::filesystem::create_directories(BenchScratchFolder() / "table");
        }
        for (const char* name : DataColumns)
            Add(name, fresh);
        Add(CommitColumn, fresh);
        Add(SignatureColumn, fresh);
    }
    ~SmTable()
    {
        byName.clear();
        columns.clear();
    }
    void Add(const std::string& name, bool fresh)
    {
        const auto directory = BenchScratchFolder() / "table";
        if (fresh)
            CmColumnBank::CreateNew(NmFile::CmDirectory(directory.string()), name, lock, parent, true, settings);
        banks.push_back(
            std::make_unique<CmColumnBank>(NmFile::CmDirectory((directory / name).string()), lock, parent, true));
        banks.back()->Open(true, logger);
        columns.push_back(std::make_unique<CmTableColumn>(&table, *banks.back(), *banks.back(), &settings,
                                                          banks.back().get(), NmTimeStamp::CmTimeSpan()));
        CmTableColumn& column = *columns.back();
        column.Open();
        byName[name] = &column;
        if (column.GetColumnType() == 1)
            media = &column;
        else if (column.GetColumnType() == 3)
            sequence = &column;
        else if (column.GetColumnType() == 4)
            signature = &column;
    }
};

// The records of one batch: one per data column at the same time.
struct SmBatch
{
    std::string data = std::string(DataSize, 'r');
    std::vector<CmRecord> records;

    explicit SmBatch(uint64_t i)
    {
        for (size_t c = 0; c < 3; ++c)
            records.emplace_back(SmRecordDescription{NmTimeStamp::CmTimeStamp::FromTicks(T0 + i * Step),
                                                     NmTimeStamp::CmTimeStamp::FromTicks(T0 + i * Step + Step / 2), i,
                                                     DataSize, reinterpret_cast<const uint8_t*>(data.data())});
    }
};

constexpr uint64_t Batches = Records / 3;

// What the integrity work left in the table, so that the runs show the same work was done.
void CountIntegrityRecords(benchmark::State& state, SmTable& table)
{
    state.counters["signatures"] = static_cast<double>(table.signature->GetNumberOfRecords(true));
    state.counters["sequence"] = static_cast<double>(table.sequence->GetNumberOfRecords(true));
}

void BM_TableWriteCursorWithIntegrity(benchmark::State& state)
{
    for (auto _ : state)
    {
        SmTable table(true);
        CmTableWriteCursor cursor(table.certificate, SignatureInterval, &table.tableLock, &table.buffering,
                                  &table.media, &table.sequence, &table.signature, true);
        cursor.Open(table.byName, NmTimeStamp::CmTimeSlice());
        const std::vector<NmCommon::cistring_t> ids(std::begin(DataColumns), std::end(DataColumns));
        for (uint64_t i = 0; i < Batches; ++i)
        {
            SmBatch batch(i);
            cursor.AddRecords(ids, {{&batch.records[0], 0}, {&batch.records[1], 0}, {&batch.records[2], 0}}, 1);
        }
        cursor.Close(table.media->GetLastTimeSlice());
        CountIntegrityRecords(state, table);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Batches * 3));
}

// The work the table write cursor adds to a media record when the table keeps its integrity:
// the due hashes signed into the signature column, the commit sequence marked from the record.
void SignAndMark(SmTable& table, CmWriteCursor& signatures, const CmRecord& record)
{
    std::list<std::list<Signatures::SmTimeRangeEntry>> due;
    table.media->TakeRecordHashes(
        NmTimeStamp::CmTimeSpan::FromTicks(int64_t{SignatureInterval} * NmTimeStamp::CmTimeSpan::TicksPerSecond), 1,
        due);
    if (!due.empty())
    {
        Signatures::SmSignatureRecord signature = Signatures::BuildSignatureRecord(
            Signatures::SigningAlgorithm::SHA2, table.media->GetLastSignature(), due, false, table.certificate);
        signatures.AddRecord(signature.record, false, false, 0, false);
        table.media->SetLastSignature(signature.lastHash);
    }
    table.sequence->TruncateAndMarkFrom(record.GetBeginTime());
}

// Argument: 0 the three column write cursors alone; 1 with the media column's write cursor
// hashing its records, as it does for the table's signatures; 2 with that and the rest of the
// table's durable work done on the columns directly: signing and the commit sequence as
// SignAndMark, a checkpoint of every column every RecordFlushInterval, the commit sequence
// aligned with the media column at the end.
void BM_ColumnWriteCursors(benchmark::State& state)
{
    const bool integrity = state.range(0) == 2;
    const uint32_t hashing = state.range(0) != 0 ? Signatures::SigningAlgorithm::SHA2 : 0;
    for (auto _ : state)
    {
        SmTable table(true);
        std::vector<CmWriteCursor*> cursors;
        for (const char* name : DataColumns)
            cursors.push_back(table.byName[name]->OpenWriteCursor());
        CmWriteCursor* const sequence = integrity ? table.sequence->OpenWriteCursor() : nullptr;
        CmWriteCursor* const signatures = integrity ? table.signature->OpenWriteCursor() : nullptr;
        uint64_t lastFlush = NmPlatform::CmClock::GetTickCount64();
        for (uint64_t i = 0; i < Batches; ++i)
        {
            SmBatch batch(i);
            for (size_t c = 0; c < 3; ++c)
            {
                cursors[c]->AddRecord(batch.records[c], false, false, c == 0 ? hashing : 0, true);
                if (integrity && c == 0)
                    SignAndMark(table, *signatures, batch.records[c]);
            }
            if (integrity && NmPlatform::CmClock::GetTickCount64() - lastFlush >= RecordFlushInterval)
            {
                lastFlush = NmPlatform::CmClock::GetTickCount64();
                for (CmWriteCursor* cursor : {cursors[0], cursors[1], cursors[2], sequence, signatures})
                    cursor->Flush();
            }
        }
        if (integrity)
        {
            table.sequence->ExtendOpenEndedRecord(table.media->GetLastTimeSlice(), sequence);
            table.sequence->CloseWriteCursor(sequence);
            table.signature->CloseWriteCursor(signatures);
        }
        for (size_t c = 0; c < 3; ++c)
            table.byName[DataColumns[c]]->CloseWriteCursor(cursors[c]);
        if (integrity)
            CountIntegrityRecords(state, table);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Batches * 3));
}

// The table the write benchmarks left, read again.
SmTable& ReadTable()
{
    static SmTable table(false);
    return table;
}

void BM_TableReadCursorGetRecords(benchmark::State& state)
{
    SmTable& table = ReadTable();
    CmTableReadCursor::columns_t columns;
    for (const char* name : DataColumns)
        columns[name] = table.byName[name];
    CmTableReadCursor cursor(table.certificate, table.sharedLock);
    cursor.Open(columns);
    std::vector<SmRecordRequest> requests(3);
    // Named once, as a reader asking for the same columns row after row does.
    const std::vector<uint32_t> ids{0, 1, 2};
    uint64_t read = 0;
    for (auto _ : state)
    {
        for (bool more = cursor.MoveFirst(0); more; more = cursor.MoveNext(0), ++read)
            cursor.GetRecords(ids, requests);
    }
    for (SmRecordRequest& request : requests)
        delete request.m_record;
    cursor.Close();
    state.SetItemsProcessed(static_cast<int64_t>(read * 3));
}

void BM_ColumnReadCursors(benchmark::State& state)
{
    SmTable& table = ReadTable();
    std::vector<CmReadCursor*> cursors;
    for (const char* name : DataColumns)
        cursors.push_back(table.byName[name]->OpenReadCursor(false));
    std::vector<CmRecord*> records(3, nullptr);
    uint64_t read = 0;
    for (auto _ : state)
    {
        bool more = true;
        for (size_t c = 0; c < 3; ++c)
            more = cursors[c]->MoveFirst() && more;
        for (; more; ++read)
        {
            for (size_t c = 0; c < 3; ++c)
                cursors[c]->GetRecordReplacing(records[c]);
            for (size_t c = 0; c < 3; ++c)
                more = cursors[c]->MoveNext() && more;
        }
    }
    for (size_t c = 0; c < 3; ++c)
    {
        delete records[c];
        table.byName[DataColumns[c]]->CloseReadCursor(cursors[c]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(read * 3));
}
} // namespace

BENCHMARK(BM_TableWriteCursorWithIntegrity)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ColumnWriteCursors)->Arg(2)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TableReadCursorGetRecords)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ColumnReadCursors)->Unit(benchmark::kMillisecond)->Iterations(5);
