// A recorder that the crash test runs as a child process and kills at any moment. It starts a
// database server with its background work on one bank, reads back the table the killed run
// before it wrote, checking every record byte for byte against the record its id stands for,
// deletes that table, and writes a new one at a camera's pace until it is killed: itself,
// through the table write path, or an outside client through the socket road.
//
//   RecorderProgram ROOT READ WRITE MODE ENCRYPT
//
// READ "-" reads nothing. MODE "local" writes and prints "ack ID" once each AddRecords
// returned; "socket" prints "port N" and waits for the client. ENCRYPT 1 encrypts the new table
// with AES. Tables are named "cam" and a number N, and their record 0 begins N times 10^8 ms
// after 1.7 10^12 ms since 1970. The lines it prints, in
// order: "loading" before the bank is added (a kill after it can fall in the load's repair);
// "early R N" from a reader that tries READ over a connection of its own from before the bank is
// added until a try opens it, with R tries refused and the N records the first open one read;
// "read N" with the number of records READ holds, then "ok A B" for each run of ids A to B that
// read back as written and "bad ID TEXT" for each record that did not; "ready" once the new
// table exists; then the acknowledgements or the port. Testdata's dbrecorder.py makes the same
// records.
#include "Database/Client/Client.h"
#include "Database/Client/ClientTable.h"
#include "Database/Client/ClientTableReadCursor.h"
#include "Database/Client/ClientTableWriteCursor.h"
#include "Database/Engine/DatabaseFacade.h"
#include "Database/Records/AddBankParameters.h"
#include "Database/Records/Record.h"
#include "Database/Server/Server.h"
#include "Database/Server/ServerConfiguration.h"
#include "Database/Server/ServerImpl.h"
#include "Database/Server/ServerInterfaces.h"

#include "Primitives/Common/Error.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace NmDatabase;

namespace
{
const std::string MediaColumn = "7ea9b53b-749e-420b-891b-43b238f6144e";
constexpr uint64_t BlockSize = 256 << 10;
// A camera's pace: a record every 10 ms.
constexpr auto FrameTime = std::chrono::milliseconds(10);

// The record `id` stands for: 40 ms apart, 39 ms long, the id as its meta data, a size from the
// id (now and then a large one) and bytes that follow from the id and the place.
uint32_t SizeOf(uint64_t id)
{
    if (id % 401 == 400)
        return 70000;
    if (id % 97 == 96)
        return 12739;
    return static_cast<uint32_t>((id * 7919) % 1500 + 16);
}

std::string DataOf(uint64_t id)
{
    std::string data(SizeOf(id), '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((id * 131 + i * 7) & 0xff);
    return data;
}

uint64_t BaseOf(const std::string& table)
{
    return 1'700'000'000'000 + std::strtoull(table.c_str() + 3, nullptr, 10) * 100'000'000;
}

NmTimeStamp::CmTimeStamp At(uint64_t milliseconds)
{
    return NmTimeStamp::CmTimeStamp::FromTicks(NmTimeStamp::CmTimeStamp::TicksAt1970 + milliseconds * 10'000);
}

class CmRightVerifier : public ImAuthenticationVerifier
{
public:
    bool Verify(const std::string& credential) override { return credential == "right"; }
};

void Say(const std::string& line)
{
    std::cout << line << std::endl;
}

// Every record of the table, through the read cursor across its archives.
void ReadBack(CmClientConnection& connection, const std::string& name, uint64_t base)
{
    ImClientTable* table = connection.OpenTable(name);
    ImClientTableReadCursor* reader = table->OpenTableReadCursor(true);
    const uint32_t column = reader->GetColumnId(MediaColumn);
    std::vector<std::string> lines;
    uint64_t count = 0;
    bool inRun = false;
    uint64_t runBegin = 0;
    uint64_t expected = 0;
    const auto endRun = [&]
    {
        if (inRun)
            lines.push_back("ok " + std::to_string(runBegin) + " " + std::to_string(expected - 1));
        inRun = false;
    };
    for (bool found = reader->MoveFirst(column); found; found = reader->MoveNext(column), ++count)
    {
        std::vector<SmRecordRequest> requests(1);
        reader->GetRecords({column}, requests);
        const std::unique_ptr<CmRecord> record(requests[0].m_record);
        if (!record)
        {
            endRun();
            lines.push_back("bad ? no record");
            continue;
        }
        const uint64_t id = record->GetMetaData();
        const std::string data(reinterpret_cast<const char*>(record->GetData()), record->GetSize());
        const bool whole = record->GetBeginTime() == At(base + id * 40) &&
                           record->GetEndTime() == At(base + id * 40 + 39) && data == DataOf(id);
        if (!whole)
        {
            endRun();
            lines.push_back("bad " + std::to_string(id) + " " + std::to_string(data.size()) + " bytes");
            continue;
        }
        if (!inRun || id != expected)
        {
            endRun();
            inRun = true;
            runBegin = id;
        }
        expected = id + 1;
    }
    endRun();
    table->CloseTableReadCursor(reader);
    connection.CloseTable(table);
    Say("read " + std::to_string(count));
    for (const std::string& line : lines)
        Say(line);
    // The bank keeps only the tables still to be read.
    connection.DeleteTable(name, 0);
}

// Tries to read the table while the bank loads and repairs it, until a try opens it or, once
// `loaded` is set, a try after it is refused as well: a try may be refused, but one that opens
// the table reads all of it, never a part.
void ReadWhileLoading(CmServer& server, CmClient& client, const std::string& name, const std::atomic<bool>& loaded)
{
    auto& connection = *ConnectInProcess(&client, &server);
    uint64_t refused = 0;
    std::string count = "-";
    for (bool last = false; !last;)
    {
        last = loaded;
        try
        {
            ImClientTable* table = connection.OpenTable(name);
            ImClientTableReadCursor* reader = table->OpenTableReadCursor(true);
            const uint32_t column = reader->GetColumnId(MediaColumn);
            uint64_t records = 0;
            for (bool found = reader->MoveFirst(column); found; found = reader->MoveNext(column))
                ++records;
            table->CloseTableReadCursor(reader);
            connection.CloseTable(table);
            count = std::to_string(records);
            break;
        }
        catch (const NmError::CmError&)
        {
            ++refused;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    connection.Close();
    client.Disconnect(&connection);
    Say("early " + std::to_string(refused) + " " + count);
}

int Record(int argc, char** argv)
{
    if (argc != 6)
    {
        std::cerr << "usage: RecorderProgram ROOT READ WRITE MODE ENCRYPT" << std::endl;
        return 2;
    }
    const std::string root = argv[1];
    const std::string readName = argv[2];
    const std::string writeName = argv[3];
    const bool socketRoad = std::string(argv[4]) == "socket";
    const bool encrypt = std::string(argv[5]) == "1";

    DatabaseFacade::InstallMaker();
    CmServer server;
    SmServerConfiguration configuration;
    // Small blocks, so that runs reach new blocks.
    configuration.m_databaseSettings.m_maxBlockDataSize = BlockSize;
    for (uint64_t& size : configuration.m_databaseSettings.m_blockPreallocationSize)
        size = BlockSize;
    configuration.m_socketServer.m_enabled = socketRoad;
    server.GetImplementation().SetAuthenticationVerifier(std::make_shared<CmRightVerifier>());
    server.GetImplementation().Start(configuration, false);
    CmClient client;
    client.Open();
    auto& connection = *ConnectInProcess(&client, &server);
    connection.SetStickers({});
    Say("loading");
    SmAddBankParameters bank;
    bank.m_bankDirectory = root + "/bank";
    if (readName != "-")
    {
        std::atomic<bool> loaded = false;
        std::thread early([&] { ReadWhileLoading(server, client, readName, loaded); });
        try
        {
            connection.AddBank(bank);
        }
        catch (const NmError::CmError&)
        {
            loaded = true;
            early.join();
            throw;
        }
        loaded = true;
        early.join();
        ReadBack(connection, readName, BaseOf(readName));
    }
    else
        connection.AddBank(bank);

    CmClientTable* table =
        connection.CreateTable(writeName, NmFile::CmDirectory(bank.m_bankDirectory), "recorder", {}, 1, {});
    if (encrypt)
        connection.EncryptTable(writeName, "recorder secret", "AES", 0);
    Say("ready");
    if (socketRoad)
    {
        Say("port " + std::to_string(server.GetImplementation().GetSocketServerPort()));
        // The client writes until the test kills this process; a line on the input ends it.
        std::string line;
        std::getline(std::cin, line);
        return 0;
    }
    CmClientTableWriteCursor* writer = table->OpenTableWriteCursor(false);
    const uint32_t column = writer->GetColumnId(MediaColumn);
    const uint64_t base = BaseOf(writeName);
    for (uint64_t id = 0;; ++id)
    {
        const std::string data = DataOf(id);
        CmRecord record(SmRecordDescription{At(base + id * 40), At(base + id * 40 + 39), id, data.size(),
                                            reinterpret_cast<const uint8_t*>(data.data())});
        writer->AddRecords({column}, {SmRecordToAdd{&record, 0}});
        Say("ack " + std::to_string(id));
        std::this_thread::sleep_for(FrameTime);
    }
}
} // namespace

int main(int argc, char** argv)
{
    try
    {
        return Record(argc, argv);
    }
    catch (const NmError::CmError& error)
    {
        std::cerr << error.GetDescription() << std::endl;
        return 1;
    }
}
