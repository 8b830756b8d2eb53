#pragma once

#include "Database/Banks/BankCacheTestSupport.h"
#include "Database/Banks/TableBank.h"
#include "Database/Banks/TableBankTestSupport.h"
#include "Database/ColumnStore/RepairInfo.h"
#include "Database/ColumnStore/TableColumn.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/IServerTableReadCursor.h"
#include "Database/Tables/Table.h"
#include "Database/Tables/TableCursorTestSupport.h"

#include "Primitives/Common/GenericError.h"

#include "TestSupport/TempDirectory.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace NmDatabase::NmTableTest
{
using namespace NmTableCursorTest;

inline const std::string CommitSequenceName = "8b742df9-5ba1-49df-ace1-66e54f5dc295";

// The owning storage bank as a table sees it: its path and id, the bytes released to it and the
// passwords it registered ("enc:" and the password, selection 1).
struct SmTableStorageBank : NmTableBankTest::SmRecordingStorageBank
{
    std::string path = "/banks/seven";
    std::string id = "bank-7";
    uint64_t released = 0;
    std::vector<std::string> registered;

    std::string GetPath() override { return path; }
    std::string GetId() override { return id; }
    // Sums over calls, so a test compares the total released and not the last amount.
    void SubtractUsedSpace(uint64_t bytes) override { released += bytes; }
    // An empty password is recorded too, but is answered with a default-constructed conversion
    // instead of "enc:".
    SmConvertedPasswords RegisterTablePassword(const std::string& password) override
    {
        registered.push_back(password);
        return password.empty() ? SmConvertedPasswords() : SmConvertedPasswords{1, "enc:" + password};
    }
};

// The configuration writer, counting what it is given.
struct SmRecordingTableStorage : ITableStorage
{
    // A plain flag: the write methods below record their calls even while it is false.
    bool writable = true;
    std::vector<std::string> displayNames;
    std::vector<SmTableBankSettings> written;
    uint32_t cacheWrites = 0;

    void WriteTableConfiguration(const NmFile::CmDirectory&, const std::string& displayName, IFileSpace&,
                                 const SmTableBankSettings& settings) override
    {
        displayNames.push_back(displayName);
        written.push_back(settings);
    }
    // Keeps the name and a count but not the settings. After one call of each write method
    // displayNames has 2 entries, written has 1 and cacheWrites is 1.
    void WriteTableConfigurationWithColumns(const NmFile::CmDirectory&, const std::string& displayName, IFileSpace&,
                                            const SmTableBankCacheInformation&) override
    {
        displayNames.push_back(displayName);
        ++cacheWrites;
    }
    bool UsesDisplayName() override { return true; }
    void SetWritable(bool value) override { writable = value; }
    bool IsWritable() override { return writable; }
};

// One table over a real table bank in a temporary bank directory.
struct SmTableFixture
{
    // Members are destroyed in reverse order, so the directory is declared first and goes last,
    // after the bank and table working in it. The lock, storage bank, sink and settings are passed
    // on by address or reference and must likewise stand before the bank and table.
    NmTestSupport::CmTempDirectory root;
    NmThread::CmCriticalSection bankLock{"RuvevOv::StorageBank"};
    SmTableStorageBank storageBank;
    NmBankCacheTest::CmRecordingSink sink;
    SmServerParameters settings;
    Signatures::CmCertificate certificate;
    std::shared_ptr<SmRecordingTableStorage> storage = std::make_shared<SmRecordingTableStorage>();
    std::shared_ptr<CmTableBank> bank;
    std::unique_ptr<CmTable> table;

    explicit SmTableFixture(uint32_t signatureInterval = 3600)
    {
        // A limit this low lets a handful of records reach a second block: the fifth no longer
        // fits in the first.
        settings.m_maxRecordsPerBlock = 4;
        // Generated before MakeTable, so that the first table starts out able to sign.
        certificate.Generate("table", Signatures::CertificateAlgorithm::ECDSA);
        bank = std::make_shared<CmTableBank>(NmFile::CmDirectory(TablePath()), bankLock, &storageBank, storage);
        // The bank is opened as new before a table is built over it.
        bank->OpenNew(true, "lobby", "", "");
        MakeTable(signatureInterval);
    }
    // Ends the table while the bank, sink and settings it works with still exist.
    ~SmTableFixture() { table.reset(); }
    std::string TablePath() const { return root / "table"; }
    void MakeTable(uint32_t signatureInterval = 3600)
    {
        // The copy is moved into the table and the fixture keeps its own share, which is what lets
        // Restart build another table over the same bank.
        std::shared_ptr<CmTableBank> shared = bank;
        table = std::make_unique<CmTable>(&settings, certificate, signatureInterval, &sink, std::move(shared));
    }
    // Drops the table object and builds a new one over the same table bank, as a restart does.
    void Restart(uint32_t signatureInterval = 3600)
    {
        // Reset first, because the assignment in MakeTable would build the new table before
        // destroying the old one, and two would briefly share the bank. The interval falls back to
        // 3600 unless it is passed again.
        table.reset();
        MakeTable(signatureInterval);
    }
    // Creates the columns, closed.
    void Columns(const std::vector<std::string>& names)
    {
        NmInterface::ImTable::column_names_t set;
        for (const std::string& name : names)
            set.insert(NmCommon::cistring_t(name));
        table->CreateTableColumns(set);
    }
    // Opens the column on each call, so a test pairs it with CloseTableColumn.
    CmTableColumn& Column(const std::string& name) { return *table->OpenTableColumn(NmCommon::cistring_t(name)); }
    // One record per column at [begin, end) in ticks, through the table's write cursor.
    void Add(NmInterface::ImTable::write_cursor_handle_t handle, const std::vector<std::string>& names, uint64_t begin,
             uint64_t end)
    {
        AddTo(*table, handle, names, begin, end);
    }
    // Static and written against the interface, so it also serves a table other than the fixture's
    // own.
    static void AddTo(NmInterface::ImTable& table, NmInterface::ImTable::write_cursor_handle_t handle,
                      const std::vector<std::string>& names, uint64_t begin, uint64_t end)
    {
        // The first callback turns a column name into its id for this handle; the second hands
        // over the finished batch in one AddRecords call with batch flag 0.
        AddBatchThrough(
            names, begin, end,
            [&](const std::string& name) { return table.GetColumnId(handle, NmCommon::cistring_t(name)); },
            [&](const std::vector<NmCommon::cistring_t>& ids, const std::vector<SmRecordToAdd>& toAdd)
            { table.AddRecords(handle, ids, toAdd, 0); });
    }
    // The table's own events (2000 to 5999), leaving out what the columns report.
    std::vector<SmEvent> TableEvents()
    {
        // Id 2000 is kept and 6000 is not. An event whose fourth name is filled is left out as a
        // column's.
        std::vector<SmEvent> events;
        for (const SmEvent& event : sink.Events())
            if (event.m_eventId >= 2000 && event.m_eventId < 6000 && event.m_names[3].empty())
                events.push_back(event);
        return events;
    }
    std::vector<uint32_t> EventIds()
    {
        std::vector<uint32_t> ids;
        for (const SmEvent& event : TableEvents())
            ids.push_back(event.m_eventId);
        return ids;
    }
};

// The error's class and code as "table 6", "column 5", "integrity 2", "plain" or "none".
inline std::string ErrorOf(const std::function<void()>& work)
{
    using CmIntegrityError = NmError::CmGenericError<NmError::CmIntegrityErrorCode, NmError::CmError>;
    // The first matching handler wins, so the general CmError comes last; placed earlier it would
    // turn the specific errors into "plain". The text is class, code and message, as in "table 26:
    // ...", so tests compare its start. An exception that is no CmError passes through to the
    // test.
    try
    {
        work();
        return "none";
    }
    catch (const CmTableColumnError& error)
    {
        return "column " + std::to_string(error.GetErrorCode()) + ": " + error.GetMessage();
    }
    catch (const CmTableError& error)
    {
        return "table " + std::to_string(error.GetErrorCode()) + ": " + error.GetMessage();
    }
    catch (const CmTableReadCursorError& error)
    {
        return "read cursor " + std::to_string(error.GetErrorCode()) + ": " + error.GetMessage();
    }
    catch (const CmTableWriteCursorError& error)
    {
        return "write cursor " + std::to_string(error.GetErrorCode()) + ": " + error.GetMessage();
    }
    catch (const CmIntegrityError& error)
    {
        return "integrity " + std::to_string(static_cast<uint32_t>(error.GetErrorCode())) + ": " + error.GetMessage();
    }
    catch (const NmError::CmError& error)
    {
        return "plain: " + error.GetMessage();
    }
}
} // namespace NmDatabase::NmTableTest
