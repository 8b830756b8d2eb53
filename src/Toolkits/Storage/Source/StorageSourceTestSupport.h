#pragma once

#include "Database/Client/Client.h"
#include "Database/Client/ClientConnection.h"
#include "Database/Client/ClientTable.h"
#include "Database/Client/ClientTableWriteCursor.h"
#include "Database/Engine/DatabaseFacade.h"
#include "Database/Records/Record.h"
#include "Database/Server/Server.h"
#include "Toolkits/Framework/MediaData/MediaDataFactoryTestSupport.h"
#include "Toolkits/Storage/Source/StorageColumn.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// Recording tables written through the database client, as a recorder writes them, for the
// storage source to read.
namespace NmStorageSourceTest
{
using NmToolkit::storage_column_t;

// The real engine behind every server of the test program.
inline void InstallDatabaseEngine()
{
    static const bool installed = []
    {
        NmDatabase::DatabaseFacade::InstallMaker();
        return true;
    }();
    (void)installed;
}

struct SmColumnRecord
{
    storage_column_t column;
    NmDatabase::CmRecord record;
    // Set on the zero-length record that opens a stretch of an open-ended column.
    uint8_t open = 0;
};

// A record of that time with the given data and meta data.
inline NmDatabase::CmRecord Record(int64_t begin, int64_t end, const std::vector<uint8_t>& data = {},
                                   uint64_t metaData = 0)
{
    NmDatabase::SmRecordDescription description;
    description.m_begin = NmTimeStamp::CmTimeStamp(begin);
    description.m_end = NmTimeStamp::CmTimeStamp(end);
    description.m_metaData = metaData;
    description.m_dataSize = data.size();
    description.m_data = data.data();
    return NmDatabase::CmRecord(description);
}

// One audio packet of that time as a media record.
inline NmDatabase::CmRecord AudioRecord(int64_t begin, int64_t end, const std::string& payload, uint64_t metaData = 0)
{
    return Record(begin, end, NmToolkitTest::PacketBytes(NmToolkitTest::EmPacket::Audio, begin, payload), metaData);
}

// A media record of audio packets, one sub-record per packet slice.
inline NmDatabase::CmRecord AudioGroup(const std::vector<std::pair<int64_t, int64_t>>& slices,
                                       const std::string& payload)
{
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<NmDatabase::SmRecordDescription> descriptions;
    for (const auto& [begin, end] : slices)
        bytes.push_back(NmToolkitTest::PacketBytes(NmToolkitTest::EmPacket::Audio, begin, payload));
    for (size_t i = 0; i < slices.size(); ++i)
    {
        NmDatabase::SmRecordDescription description;
        description.m_begin = NmTimeStamp::CmTimeStamp(slices[i].first);
        description.m_end = NmTimeStamp::CmTimeStamp(slices[i].second);
        description.m_dataSize = bytes[i].size();
        description.m_data = bytes[i].data();
        descriptions.push_back(description);
    }
    return NmDatabase::CmRecord(descriptions);
}

// A motion stretch as a recorder writes it: a zero-length record that opens it and one that ends it.
inline std::vector<SmColumnRecord> MotionStretch(int64_t begin, int64_t end)
{
    return {{NmToolkit::StorageColumnMotionSequence, Record(begin, begin, {}, static_cast<uint64_t>(begin)), 1},
            {NmToolkit::StorageColumnMotionSequence, Record(end, end, {}, static_cast<uint64_t>(end)), 0}};
}

// Banks written without a password of their own open with this default master password.
inline constexpr char MasterPasswordSetting[] = "QM_DATABASE_DEFAULT_MASTER_PASSWORD";
inline constexpr char MasterPassword[] = "storage-test-1";

// Writes tables into one bank directory, each through a server of its own that is stopped
// before the call returns, so that the bank is free for the reader.
class CmRecordingWriter
{
public:
    // All six columns.
    static constexpr uint32_t AllColumns = 63;

    // A bank made with a password of its own needs it to be attached again.
    explicit CmRecordingWriter(std::string bank, std::string password = "")
        : m_bank(std::move(bank))
        , m_password(std::move(password))
    {
        InstallDatabaseEngine();
    }

    // Header only, as the benchmark uses it too: records come in one go or from a generator.
    void Write(const std::string& table, const std::vector<SmColumnRecord>& records, uint32_t columns = AllColumns)
    {
        size_t next = 0;
        Write(
            table,
            [&records, &next]() -> const SmColumnRecord* { return next < records.size() ? &records[next++] : nullptr; },
            columns);
    }

    template <class Next> void Write(const std::string& table, Next next, uint32_t columns = AllColumns)
    {
        CmServer server;
        server.Start(true);
        NmDatabase::CmClient client;
        client.Open();
        auto* connection = NmDatabase::ConnectInProcess(&client, &server);
        connection->AddBank({m_bank, "", m_password, false, 1});
        NmDatabase::CmClientTable* written =
            connection->CreateTable(table, NmFile::CmDirectory(m_bank), "", "", columns, "");
        NmDatabase::CmClientTableWriteCursor* cursor = written->OpenTableWriteCursor();
        while (const SmColumnRecord* entry = next())
        {
            NmDatabase::CmRecord copy(entry->record, true);
            const uint32_t id = cursor->GetColumnId(NmToolkit::StorageColumnIdentifiers[entry->column]);
            cursor->AddRecords({id}, {{&copy, entry->open}});
        }
        written->CloseTableWriteCursor(cursor);
        connection->CloseTable(written);
        client.Disconnect(connection);
        client.Close();
        server.Stop();
    }

    const std::string& GetBank() const { return m_bank; }

private:
    std::string m_bank;
    std::string m_password;
};

inline std::string SourceConfiguration(const std::string& config)
{
    return "<toolkit type=\"source\"><provider>qvts</provider><config>" + config + "</config></toolkit>";
}

// A table element naming the tables and the banks (path and password, none when empty).
inline std::string TableElement(const std::vector<std::string>& names,
                                const std::vector<std::pair<std::string, std::string>>& banks,
                                const std::string& attributes = "")
{
    std::string table = "<table" + attributes + ">";
    for (const auto& name : names)
        table += "<name>" + name + "</name>";
    for (const auto& [path, password] : banks)
    {
        table += "<bank><path>" + path + "</path>";
        if (!password.empty())
            table += "<authorization method=\"basic\"><user_name>u</user_name><password>" + password +
                     "</password></authorization>";
        table += "</bank>";
    }
    return table + "</table>";
}
} // namespace NmStorageSourceTest
