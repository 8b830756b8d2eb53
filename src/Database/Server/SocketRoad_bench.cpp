// GetRecords of one 64 KiB record over the socket road, one client on loopback, plain and over
// TLS, against a bare stream connection pair of each kind moving the same bytes: the request one
// way, the answer's bytes back. The ratio of the two is what the road's worker, handlers, server
// client and codec cost.
#include "Database/Records/Record.h"
#include "Database/Protocol/BlockingStreams.h"
#include "Database/Protocol/CursorRequests.h"
#include "Database/Protocol/InfoRequests.h"
#include "Database/Protocol/RecordResponses.h"
#include "Database/Protocol/TableRequests.h"
#include "Database/Server/ServerImpl.h"
#include "Database/Server/ServerTestSupport.h"
#include "Database/Server/SocketRoadTestSupport.h"

#include "Primitives/Common/MemoryOutputStream.h"
#include "Primitives/Socket/StreamSocketClient.h"
#include "Primitives/Socket/StreamSocketServer.h"
#include "TestSupport/BenchCertificateStore.h"
#include "TestSupport/BenchScratchFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace NmDatabase;
using NmDatabaseTest::ReadAll;
using NmDatabaseTest::WriteAll;

namespace
{
constexpr uint64_t RecordSize = 64 * 1024;
const NmTimeStamp::CmTimeSpan FiveSeconds(0, 0, 0, 5);
// Supplies a non-null address for the scripted table and nothing more. No table object lives here,
// so nothing may be called through the pointer made from it.
alignas(16) unsigned char g_table[64];

CmRecord MakeRecord()
{
    CmRecord record(RecordSize, RecordSize);
    record.SetTimeSlice(NmTimeStamp::CmTimeSlice(1000, 2000));
    std::fill(record.GetData(), record.GetData() + RecordSize, uint8_t(0x5A));
    return record;
}

// The bytes of the answer to one GetRecords of the record.
uint64_t AnswerSize()
{
    // Serializes an equal answer into memory to learn its exact length, which the timed loops
    // need. Too large a count would leave ReadAll waiting for bytes that do not come; too small a
    // count would leave a remainder to be taken for the start of the next answer.
    const CmRecord record = MakeRecord();
    std::vector<std::unique_ptr<CmResponseRecord>> records;
    records.push_back(std::make_unique<CmResponseRecord>(std::make_unique<CmRecord>(record, true),
                                                         NmTimeStamp::CmTimeSlice(), NmTimeStamp::CmTimeSlice()));
    CmResponseRecords answer(std::move(records));
    NmCommon::CmMemoryOutputStream sink;
    SendResponseToStream(answer, sink);
    return sink.GetData().size();
}

// A certificate for "localhost" in a store of its own, trusted as its own root, for one run.
class CmTlsStore
{
public:
    CmTlsStore()
    {
        // The library may call a benchmark function several times while it settles the iteration
        // count, so each store gets a new number and with it a folder of its own.
        static int run = 0;
        m_root = NmTestSupport::BenchScratchFolder() / ("store-" + std::to_string(++run));
        m_thumbprint = NmTestSupport::MakeBenchCertificateStore(m_root);
        ::setenv("QM_CERTIFICATE_STORE_USER", m_root.c_str(), 1);
        ::setenv("QM_TRUSTED_CA_FILE", (m_root / "ca.pem").c_str(), 1);
    }
    ~CmTlsStore()
    {
        ::unsetenv("QM_CERTIFICATE_STORE_USER");
        ::unsetenv("QM_TRUSTED_CA_FILE");
        std::filesystem::remove_all(m_root);
    }
    // Not copyable: a second owner would remove the folder and unset the variables while the first
    // still relied on them.
    CmTlsStore(const CmTlsStore&) = delete;
    CmTlsStore& operator=(const CmTlsStore&) = delete;
    const std::string& Thumbprint() const { return m_thumbprint; }

private:
    std::filesystem::path m_root;
    std::string m_thumbprint;
};

// TLS is switched on between Open and Connect, so that the connection is made with it. The host
// name passed is the one the certificate was issued for. Callers do not delete the returned
// connection; they end it by closing the client.
NmSocket::CmStreamSocketConnection* Connect(NmSocket::CmStreamSocketClient& client, uint16_t port, bool tls)
{
    client.Open();
    if (tls)
        client.EnableSSL("ROOT", false, "");
    return client.Connect(port, "localhost", FiveSeconds, nullptr);
}

void Road(benchmark::State& state, bool tls)
{
    // Declared before the server and client so that it is destroyed after them: the folder and
    // environment variables last as long as anything that may use them.
    std::optional<CmTlsStore> store;
    if (tls)
        store.emplace();
    NmDatabaseTest::CmScriptedDatabaseInstall install;
    const std::vector<CmRecord> stored = {MakeRecord()};
    const auto cursor = std::make_shared<NmTestSupport::CmScriptedReadCursor>(install.m_script);
    // The cursor keeps a pointer to the vector, not a copy, so `stored` has to outlive the
    // serving.
    cursor->m_records = &stored;
    // Set before Start, so that the hook is in place for any facade the server prepares.
    install.m_prepare = [&](NmTestSupport::CmScriptedDatabaseFacade& facade)
    {
        facade.m_table =
            IDatabaseAPI::table_ptr_t(std::shared_ptr<void>(), reinterpret_cast<NmInterface::ImTable*>(g_table));
        facade.m_readCursor = cursor;
    };
    CmServerImpl server;
    SmServerConfiguration configuration;
    configuration.m_socketServer.m_enabled = true;
    configuration.m_socketServer.m_certificate = tls ? store->Thumbprint() : "";
    server.SetAuthenticationVerifier(std::make_shared<NmDatabaseTest::CmRightVerifier>());
    server.Start(configuration, true);

    NmSocket::CmStreamSocketClient client;
    NmSocket::CmStreamSocketConnection* connection = Connect(client, server.GetSocketServerPort(), tls);
    std::vector<char> buffer(1 << 20);
    CmRequestInfo authentication(117);
    authentication.SetNet64(CmRequestInfo::Value, 1);
    // The one credential CmRightVerifier accepts; with any other text the requests that follow
    // would not be served as an authenticated client's.
    authentication.SetPart(CmRequestInfo::Text, "right");
    const std::string setup = NmDatabaseTest::RequestBytes(authentication) +
                              NmDatabaseTest::RequestBytes(*std::make_unique<CmRequestOpenTable>());
    // Success, then the table.
    WriteAll(*connection, setup.data(), setup.size());
    // Both 16-byte answers are taken here. Bytes left unread would shift every later answer, and
    // the timed loop counts bytes without looking at their content.
    ReadAll(*connection, buffer, 16 + 16);
    CmRequestOpenCursor open;
    open.SetNet16(CmRequestOpenCursor::AccessMode, 2);
    const std::string opening = NmDatabaseTest::RequestBytes(open);
    WriteAll(*connection, opening.data(), opening.size());
    ReadAll(*connection, buffer, 16);
    CmRequestGetRecords read;
    read.SetPart(0, std::string(4, '\0'));
    const std::string request = NmDatabaseTest::RequestBytes(read);
    const uint64_t answer = AnswerSize();
    // Connecting, authenticating and opening the table and cursor lie outside the timing. Each
    // iteration is one full round trip with a single request under way, so the result reflects
    // latency as well as throughput.
    for (auto _ : state)
    {
        WriteAll(*connection, request.data(), request.size());
        ReadAll(*connection, buffer, answer);
    }
    // Counts the answer's bytes and leaves out the request's. Bare counts the same way, which
    // makes the two rates directly comparable.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer));
    client.Close();
    server.Stop(nullptr);
}

// Measures the same exchange without the database server: a second thread plays the server by
// reading a request's worth of bytes and sending back filler as long as the real answer.
void Bare(benchmark::State& state, bool tls)
{
    std::optional<CmTlsStore> store;
    if (tls)
        store.emplace();
    NmSocket::CmStreamSocketServer server;
    // Port 0 lets the system pick a free port, which the client is then given.
    const uint16_t port = server.Open(0, AF_INET, tls ? store->Thumbprint() : "", false);
    NmSocket::CmStreamSocketClient client;
    NmSocket::CmStreamSocketConnection* outgoing = nullptr;
    // Connecting gets its own thread because this one has to accept and, with TLS, complete the
    // server's half of the handshake; each half waits for messages from the other.
    std::thread connecting([&] { outgoing = Connect(client, port, tls); });
    uint32_t status = 0;
    NmSocket::CmStreamSocketConnection* incoming = server.Listen(FiveSeconds, status);
    incoming->CompletePendingServerHandshake();
    // Joining also makes the thread's write to `outgoing` visible here; the pointer must not be
    // read before this.
    connecting.join();
    CmRequestGetRecords read;
    read.SetPart(0, std::string(4, '\0'));
    const uint64_t requestSize = NmDatabaseTest::RequestBytes(read).size();
    const std::string request = NmDatabaseTest::RequestBytes(read);
    const uint64_t answerSize = AnswerSize();
    const std::vector<char> answer(answerSize, 'q');
    std::atomic<bool> done{false};
    std::thread peer(
        [&]
        {
            std::vector<char> buffer(requestSize);
            while (true)
            {
                ReadAll(*incoming, buffer, requestSize);
                // Checked after a whole request has arrived, because the peer spends its idle time
                // blocked in the read above, where it cannot notice the flag.
                if (done)
                    return;
                WriteAll(*incoming, answer.data(), answer.size());
            }
        });
    std::vector<char> buffer(1 << 20);
    for (auto _ : state)
    {
        WriteAll(*outgoing, request.data(), request.size());
        ReadAll(*outgoing, buffer, answerSize);
    }
    // The flag is raised before one last request is sent to wake the peer. In the opposite order
    // the peer could answer that request and block in its next read, and the join would never
    // return.
    done = true;
    WriteAll(*outgoing, request.data(), request.size());
    // The peer uses `incoming` until it returns, so the join precedes both Close calls.
    peer.join();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answerSize));
    client.Close();
    server.Close();
}

void BM_SocketRoadGetRecordsPlain(benchmark::State& state)
{
    Road(state, false);
}

void BM_BarePairPlain(benchmark::State& state)
{
    Bare(state, false);
}

void BM_SocketRoadGetRecordsTls(benchmark::State& state)
{
    Road(state, true);
}

void BM_BarePairTls(benchmark::State& state)
{
    Bare(state, true);
}
} // namespace

// Wall-clock time is used because much of the work runs on other threads, the server's worker or
// the peer. CPU time of the benchmark thread would miss it and overstate the rate.
BENCHMARK(BM_SocketRoadGetRecordsPlain)->UseRealTime();
BENCHMARK(BM_BarePairPlain)->UseRealTime();
BENCHMARK(BM_SocketRoadGetRecordsTls)->UseRealTime();
BENCHMARK(BM_BarePairTls)->UseRealTime();
