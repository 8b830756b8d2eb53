#pragma once

#include "Database/MasterTables/ArchiveBrowseTestSupport.h"
#include "Database/MasterTables/ArchiveTableOpener.h"
#include "Database/MasterTables/ArchiveTableReadCursor.h"
#include "Database/MasterTables/OpenTableCache.h"
#include "Database/ArchiveTables/TableArchives.h"
#include "Database/ArchiveTables/TableArchivesTestSupport.h"
#include "Database/Tables/TableReadCursor.h"
#include "Database/Tables/TableTestSupport.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace NmTimeStamp
{
// Slices in milliseconds after the tests' origin.
inline void PrintTo(const CmTimeSlice& slice, std::ostream* out)
{
    const auto ms = [](const CmTimeStamp& t)
    { return (static_cast<int64_t>(t.GetTicks()) - static_cast<int64_t>(NmDatabase::NmTableCursorTest::T0)) / 10'000; };
    *out << "[" << ms(slice.GetBegin()) << ", " << ms(slice.GetEnd()) << "]";
}
} // namespace NmTimeStamp

namespace NmDatabase::NmMasterTest
{
using namespace NmTableTest;

// A column of no special kind and a sequence column (type 3, written as plain records here).
inline const std::string VideoName = PlainName;
inline const std::string RunName = CommitSequenceName;

// One record of a test table, in milliseconds after T0.
struct SmRec
{
    uint64_t begin;
    uint64_t end;
    uint64_t metaData;
};

inline NmTimeStamp::CmTimeStamp At(uint64_t ms)
{
    return NmTimeStamp::CmTimeStamp::FromTicks(T0 + ms * Ms);
}
inline NmTimeStamp::CmTimeSlice SliceAt(uint64_t begin, uint64_t end)
{
    return NmTimeStamp::CmTimeSlice(At(begin), At(end));
}
inline std::string DataAt(const std::string& table, uint64_t begin)
{
    return table + "@" + std::to_string(begin);
}

// The tables of one master table, real tables in one temporary folder: the live table "camera"
// and archives registered in a real register of archives. The fixture is the master table's
// faces: it opens tables by name (counting the opens and closes) and forwards the browse
// operations to the register (CmArchivesBrowse). Tables are dropped by name as a deletion does.
class CmMasterFixture : public IArchiveTableOpener, public CmArchivesBrowse
{
public:
    NmTestSupport::CmTempDirectory root;
    NmThread::CmCriticalSection bankLock{"RuvevOv::StorageBank"};
    SmTableStorageBank storageBank;
    NmTableArchivesTest::CmArchivesSink sink;
    SmServerParameters settings;
    Signatures::CmCertificate certificate;
    std::shared_ptr<Signatures::CmCertificate> certificateHolder;
    std::shared_ptr<SmRecordingTableStorage> storage = std::make_shared<SmRecordingTableStorage>();
    TableArchives archives{sink};
    std::shared_ptr<CmTable> live;
    std::atomic<int> opens{0};
    std::atomic<int> closes{0};

    explicit CmMasterFixture(const std::vector<std::string>& columns = {VideoName, RunName})
        : m_columns(columns)
    {
        settings.m_maxRecordsPerBlock = 4;
        certificate.Generate("camera", Signatures::CertificateAlgorithm::ECDSA);
        certificateHolder = std::make_shared<Signatures::CmCertificate>(certificate);
        live = MakeTable("camera");
        live->Open();
    }
    virtual ~CmMasterFixture()
    {
        if (live != nullptr && live->IsOpen())
            live->Close();
    }

    std::shared_ptr<CmTable> MakeTable(const std::string& name)
    {
        auto bank = std::make_shared<CmTableBank>(NmFile::CmDirectory(root / name), bankLock, &storageBank, storage);
        bank->OpenNew(true, name, "", "");
        auto table = std::make_shared<CmTable>(&settings, certificate, 3600, &sink, std::move(bank));
        NmInterface::ImTable::column_names_t set;
        for (const std::string& column : m_columns)
            set.insert(NmCommon::cistring_t(column));
        table->CreateTableColumns(set);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tables[NmCommon::cistring_t(name)] = table;
        return table;
    }
    // Appends the records to one column, data naming the table and the begin.
    static void Write(CmTable& table, const std::string& column, const std::vector<SmRec>& records)
    {
        table.Open();
        auto handle = table.OpenTableWriteCursorWithoutIntegrity();
        const NmCommon::cistring_t id = table.GetColumnId(handle, NmCommon::cistring_t(column));
        for (const SmRec& r : records)
        {
            CmRecord record =
                MakeRecord(T0 + r.begin * Ms, T0 + r.end * Ms, r.metaData, DataAt(table.GetName(), r.begin));
            table.AddRecords(handle, {id}, {{&record, 0}}, 0);
        }
        table.CloseTableWriteCursor(handle);
        table.Close();
    }
    // An archive table with the records of each column, registered under the live table.
    std::shared_ptr<CmTable> AddArchive(const std::string& name,
                                        const std::map<std::string, std::vector<SmRec>>& columns)
    {
        auto table = MakeTable(name);
        for (const auto& [column, records] : columns)
            Write(*table, column, records);
        table->Open();
        archives.AddArchiveTable("camera", table);
        table->Close();
        return table;
    }
    void WriteLive(const std::string& column, const std::vector<SmRec>& records) { Write(*live, column, records); }
    // The table is gone for the opener and the register; its object lives on where it is held.
    void DropTable(const std::string& name)
    {
        archives.RemoveArchive("camera", name, true);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tables.erase(NmCommon::cistring_t(name));
    }

    // An archive read cursor over the live table, registered with it as the master table does.
    std::shared_ptr<CmArchiveTableReadCursor> OpenCursor()
    {
        auto liveCursor = std::dynamic_pointer_cast<CmTableReadCursor>(live->CreateTableReadCursor());
        auto cursor = std::make_shared<CmArchiveTableReadCursor>(
            &certificateHolder, this, std::make_shared<CmOpenTableCache>(this), live.get(), liveCursor);
        live->OpenTableReadCursor(cursor);
        return cursor;
    }
    void CloseCursor(const std::shared_ptr<CmArchiveTableReadCursor>& cursor) { live->CloseTableReadCursor(cursor); }

    // The opener.
    bool TableExists(const std::string& name, bool) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_tables.count(NmCommon::cistring_t(name)) != 0;
    }
    void OpenTable(std::shared_ptr<NmInterface::ImTable>& table, const std::string& name) override
    {
        std::shared_ptr<CmTable> found;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto entry = m_tables.find(NmCommon::cistring_t(name));
            if (entry == m_tables.end())
                throw CmTableError(QM_LOCATION, "Table '" + name + "' does not exist!", 4);
            found = entry->second;
        }
        found->Open();
        ++opens;
        table = found;
    }
    void CloseTable(const std::shared_ptr<NmInterface::ImTable>& table) override
    {
        ++closes;
        table->Close();
    }

    TableArchives& Archives() override { return archives; }

private:
    std::vector<std::string> m_columns;
    std::mutex m_mutex;
    std::map<NmCommon::cistring_t, std::shared_ptr<CmTable>> m_tables;
};
} // namespace NmDatabase::NmMasterTest
