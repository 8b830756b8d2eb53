#include "Database/Client/ClientTable.h"
#include "Database/Client/DirectTransport.h"

#include "Database/Records/Record.h"
#include "Database/Server/Server.h"
#include "Database/Server/ServerTestSupport.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace NmDatabase;
using NmTestSupport::CmScriptedReadCursor;

namespace
{
alignas(16) unsigned char g_table[64];

std::vector<CmRecord> OneRecordOf64KiB()
{
    std::vector<uint8_t> bytes(64 * 1024, 0x5a);
    std::vector<CmRecord> records;
    records.emplace_back(SmRecordDescription{NmTimeStamp::CmTimeStamp(int64_t(0)),
                                             NmTimeStamp::CmTimeStamp(int64_t(40)), 0, bytes.size(), bytes.data()});
    return records;
}

void ReadAll(benchmark::State& state, NmInterface::ImTableReadCursor& cursor, bool releaseFirst)
{
    std::vector<SmRecordRequest> requests(1);
    const std::vector<uint32_t> ids{0};
    cursor.MoveFirst(0);
    for (auto _ : state)
    {
        if (releaseFirst)
        {
            delete requests[0].m_record;
            requests[0].m_record = nullptr;
        }
        cursor.GetRecords(ids, requests);
        benchmark::DoNotOptimize(requests[0].m_record->GetData());
    }
    delete requests[0].m_record;
    state.SetBytesProcessed(int64_t(state.iterations()) * 64 * 1024);
}

// The database's cursor called directly, keeping the record between calls or releasing it as the
// client does.
void DirectCursorGetRecords(benchmark::State& state)
{
    const auto records = OneRecordOf64KiB();
    CmScriptedReadCursor cursor(std::make_shared<NmTestSupport::CmDatabaseScript>());
    cursor.m_records = &records;
    ReadAll(state, cursor, state.range(0) != 0);
}

// The same cursor behind client read cursor, direct transport and server client.
void ClientCursorGetRecords(benchmark::State& state)
{
    const auto records = OneRecordOf64KiB();
    NmDatabaseTest::CmScriptedDatabaseInstall install;
    install.m_prepare = [&](NmTestSupport::CmScriptedDatabaseFacade& facade)
    {
        facade.m_table =
            IDatabaseAPI::table_ptr_t(std::shared_ptr<void>(), reinterpret_cast<NmInterface::ImTable*>(g_table));
        auto cursor = std::make_shared<CmScriptedReadCursor>(install.m_script);
        cursor->m_records = &records;
        facade.m_readCursor = cursor;
    };
    CmServer server;
    server.Start(false);
    {
        CmDirectTransport transport{CmInProcessConnectionAttributes(&server)};
        CmClientTable table(transport);
        table.Open("Cam", 0);
        ReadAll(state, *table.OpenTableReadCursor(false), false);
    }
    server.Stop();
}
} // namespace

BENCHMARK(DirectCursorGetRecords)->Arg(0)->Arg(1);
BENCHMARK(ClientCursorGetRecords);
