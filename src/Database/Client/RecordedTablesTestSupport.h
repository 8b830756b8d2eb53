#pragma once

#include "Database/Client/Client.h"
#include "Database/Client/ClientConnection.h"
#include "Database/Client/ClientTable.h"
#include "Database/Client/ClientTableReadCursor.h"
#include "Database/Client/ClientTableWriteCursor.h"
#include "Database/Engine/DatabaseFacade.h"
#include "Database/Records/DatabaseFacadeMaker.h"
#include "Database/Records/Record.h"
#include "Database/Server/Server.h"

#include "TestSupport/MemoryTableReadCursor.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TempDirectory.h"

#include <string>
#include <vector>

namespace NmDatabaseTest
{
// Memory tables written into tables of a real bank, served by an in-process server and read
// through its client, so that what a memory cursor answers can be held against the real road.
class CmRecordedTables
{
public:
    // The columns a recording table names its media and its recording sequences by.
    static constexpr const char* MediaColumn = "7ea9b53b-749e-420b-891b-43b238f6144e";
    static constexpr const char* SequenceColumn = "8b742df9-5ba1-49df-ace1-66e54f5dc295";

    CmRecordedTables()
    {
        NmDatabase::DatabaseFacade::InstallMaker();
        m_server.Start(true);
        m_client.Open();
        m_connection = NmDatabase::ConnectInProcess(&m_client, &m_server);
        NmDatabase::SmAddBankParameters bank;
        bank.m_bankDirectory = m_bank;
        m_connection->AddBank(bank);
    }
    CmRecordedTables(const CmRecordedTables&) = delete;
    CmRecordedTables& operator=(const CmRecordedTables&) = delete;
    ~CmRecordedTables()
    {
        for (NmDatabase::ImClientTable* table : m_tables)
            m_connection->CloseTable(table);
        m_client.Close();
        m_server.Stop();
        NmDatabase::CmDatabaseFacadeMaker::Clear();
    }

    // Writes the table's media (with their sub-records) and sequences into a new table.
    void Write(const std::string& name, const NmTestSupport::SmMemoryTable& table)
    {
        // Media and recording sequences only.
        NmDatabase::CmClientTable* written =
            m_connection->CreateTable(name, NmFile::CmDirectory(m_bank), "", "", 3, "");
        NmDatabase::CmClientTableWriteCursor* writer = written->OpenTableWriteCursor();
        const uint32_t media = writer->GetColumnId(MediaColumn);
        const uint32_t sequence = writer->GetColumnId(SequenceColumn);
        for (const NmTestSupport::SmMemoryMedia& record : table.m_media)
        {
            std::vector<NmDatabase::SmRecordDescription> parts;
            for (const NmTimeStamp::CmTimeSlice& sub : record.m_subRecords)
                parts.push_back({sub.GetBegin(), sub.GetEnd(), 0, 0, nullptr});
            NmDatabase::CmRecord stored = parts.empty()
                                              ? NmDatabase::CmRecord(NmDatabase::SmRecordDescription{
                                                    record.m_slice.GetBegin(), record.m_slice.GetEnd(), 0, 0, nullptr})
                                              : NmDatabase::CmRecord(parts);
            writer->AddRecords({media}, {{&stored, 0}});
        }
        for (const NmTimeStamp::CmTimeSlice& slice : table.m_sequences)
        {
            NmDatabase::CmRecord stored(
                NmDatabase::SmRecordDescription{slice.GetBegin(), slice.GetEnd(), 0, 0, nullptr});
            writer->AddRecords({sequence}, {{&stored, 0}});
        }
        written->CloseTableWriteCursor(writer);
        m_connection->CloseTable(written);
    }

    // A read cursor of the table as a client gets it; it lives as long as this object.
    NmDatabase::ImClientTableReadCursor& OpenReadCursor(const std::string& name)
    {
        m_tables.push_back(m_connection->OpenTable(name));
        return *m_tables.back()->OpenTableReadCursor(false);
    }

    NmDatabase::CmClientConnection& Connection() { return *m_connection; }

private:
    NmTestSupport::CmScopedEnvironmentVariable m_master{"QM_DATABASE_DEFAULT_MASTER_PASSWORD", "fourteen chars"};
    NmTestSupport::CmTempDirectory m_root;
    std::string m_bank = m_root / "bank";
    CmServer m_server;
    NmDatabase::CmClient m_client;
    NmDatabase::CmClientConnection* m_connection = nullptr;
    std::vector<NmDatabase::ImClientTable*> m_tables;
};
} // namespace NmDatabaseTest
