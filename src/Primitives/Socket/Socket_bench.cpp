// Loopback throughput of a stream connection, plain and over TLS, against a bare TCP socket
// pair moving the same bytes with send and recv, and against OpenSSL's own socket I/O on such a
// pair with the cipher the stream connection negotiates (TLS 1.2, the server's one protocol).
#include "Primitives/Socket/StreamSocketClient.h"
#include "Primitives/Socket/StreamSocketServer.h"
#include "TestSupport/BenchCertificateStore.h"
#include "TestSupport/BenchScratchFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace NmSocket;

namespace
{
// The most one read or write call of a run is asked to move.
constexpr size_t ChunkSize = 64 * 1024;
// 64 MiB per iteration: without short writes that is 67108864 / 65536 = 1024 write calls.
constexpr size_t TransferSize = 64 * 1024 * 1024;
// What a server with an ECDSA P-256 certificate and a client of default settings agree on.
constexpr const char* Cipher = "ECDHE-ECDSA-AES256-GCM-SHA384";
const NmTimeStamp::CmTimeSpan FiveSeconds(0, 0, 0, 5);

// Sets up the server, the client and the connection before the timed loop, so resolving,
// connecting and the TLS handshake stay out of the figures. The loop times one direction of
// traffic, a new writer thread per iteration included.
void Transfer(benchmark::State& state, bool tls)
{
    // A new store each run: the trusted CA file is read once per name.
    static int run = 0;
    const std::filesystem::path root = NmTestSupport::BenchScratchFolder() / ("store-" + std::to_string(++run));
    std::string thumbprint;
    if (tls)
    {
        // The store comes first because its thumbprint is an argument of the server's Open.
        thumbprint = NmTestSupport::MakeBenchCertificateStore(root);
        ::setenv("QM_CERTIFICATE_STORE_USER", root.c_str(), 1);
        ::setenv("QM_TRUSTED_CA_FILE", (root / "ca.pem").c_str(), 1);
    }
    CmStreamSocketServer server;
    // Port 0 lets the system choose a free port; Open returns the number, which the client then
    // connects to.
    const uint16_t port = server.Open(0, AF_INET, thumbprint, false);
    CmStreamSocketClient client;
    client.Open();
    if (tls)
        client.EnableSSL("ROOT", false, "");
    CmStreamSocketConnection* outgoing = nullptr;
    // Under TLS, Connect does not return before the handshake is done, and the server's half of it
    // runs on this thread in CompletePendingServerHandshake. On a single thread the two would wait
    // for each other until the time-out.
    std::thread connecting([&] { outgoing = client.Connect(port, "localhost", FiveSeconds, nullptr); });
    uint32_t status = 0;
    CmStreamSocketConnection* incoming = server.Listen(FiveSeconds, status);
    incoming->CompletePendingServerHandshake();
    // The other thread sets outgoing, so it may be used only after this join.
    connecting.join();
    std::vector<char> chunk(ChunkSize, 'q');
    for (auto _ : state)
    {
        // Sending and receiving need two threads: 64 MiB is far more than socket buffers usually
        // hold, so a lone thread would block in a write with nobody reading.
        std::thread writer(
            [&]
            {
                for (size_t sent = 0; sent < TransferSize;)
                    sent += outgoing->Write(chunk.data() + (sent % ChunkSize), std::min(ChunkSize, TransferSize - sent),
                                            CmStreamSocketConnection::mode_default);
            });
        std::vector<char> buffer(ChunkSize);
        // Ends by byte count, not by a close, so the same connection serves the next iteration
        // with no bytes left over.
        for (size_t received = 0; received < TransferSize;)
            received += incoming->Read(buffer.data(), buffer.size(), CmStreamSocketConnection::mode_default);
        writer.join();
    }
    // Counts each byte once, though it is both sent and received: 10 iterations report 640 MiB.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TransferSize));
    client.Close();
    server.Close();
    std::filesystem::remove_all(root);
}

void BM_StreamConnectionPlain(benchmark::State& state)
{
    Transfer(state, false);
}

void BM_StreamConnectionTls(benchmark::State& state)
{
    Transfer(state, true);
}

// A connected TCP pair over 127.0.0.1, both ends blocking.
struct SmBarePair
{
    // Binds with port 0, then getsockname puts the number the system chose into address for the
    // connect. The kernel completes the connect through the listen backlog before accept is
    // called, so one thread can set up both ends.
    SmBarePair()
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 1);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        writing = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(writing, reinterpret_cast<sockaddr*>(&address), sizeof address);
        reading = ::accept(listener, nullptr, nullptr);
        ::close(listener);
    }
    ~SmBarePair()
    {
        ::close(reading);
        ::close(writing);
    }
    // A copy's destructor would close both descriptors a second time.
    SmBarePair(const SmBarePair&) = delete;
    SmBarePair& operator=(const SmBarePair&) = delete;

    int writing = -1;
    int reading = -1;
};

void BM_BareSocketPair(benchmark::State& state)
{
    const SmBarePair pair;
    std::vector<char> chunk(ChunkSize, 'q');
    for (auto _ : state)
    {
        std::thread writer(
            [&]
            {
                for (size_t sent = 0; sent < TransferSize;)
                    sent += static_cast<size_t>(
                        ::send(pair.writing, chunk.data(), std::min(ChunkSize, TransferSize - sent), MSG_NOSIGNAL));
            });
        std::vector<char> buffer(ChunkSize);
        for (size_t received = 0; received < TransferSize;)
            received += static_cast<size_t>(::recv(pair.reading, buffer.data(), buffer.size(), 0));
        writer.join();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TransferSize));
}

// OpenSSL reading and writing the sockets itself (SSL_set_fd), with the certificate, protocol and
// cipher of the stream connection's TLS run.
void BM_BareOpenSslPair(benchmark::State& state)
{
    const std::filesystem::path root = NmTestSupport::BenchScratchFolder() / "openssl";
    NmTestSupport::MakeBenchCertificateStore(root);
    // One PEM file supplies both the certificate and its private key.
    const std::string pem = (root / "MY" / "server.pem").string();
    SSL_CTX* serverContext = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_file(serverContext, pem.c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(serverContext, pem.c_str(), SSL_FILETYPE_PEM);
    // Equal minimum and maximum pin the protocol to TLS 1.2. The cipher list set below governs TLS
    // 1.2 and older, so a TLS 1.3 handshake would ignore it.
    SSL_CTX_set_min_proto_version(serverContext, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(serverContext, TLS1_2_VERSION);
    SSL_CTX_set_cipher_list(serverContext, Cipher);
    SSL_CTX* clientContext = SSL_CTX_new(TLS_client_method());
    // SSL_set_fd does not hand over ownership of a descriptor, so the pair closes both when it
    // leaves scope, after the SSL objects are freed.
    const SmBarePair pair;
    SSL* server = SSL_new(serverContext);
    SSL* client = SSL_new(clientContext);
    SSL_set_fd(server, pair.reading);
    SSL_set_fd(client, pair.writing);
    int connected = 0;
    // SSL_connect on a blocking socket waits for the server's answers, so it needs its own thread
    // while SSL_accept runs here.
    std::thread connecting([&] { connected = SSL_connect(client); });
    const int accepted = SSL_accept(server);
    connecting.join();
    // After SkipWithError the loop below runs no iteration, so nothing is transferred over a
    // failed handshake.
    if (accepted != 1 || connected != 1)
        state.SkipWithError("handshake failed");
    // Puts the negotiated cipher beside the result, where a difference from the expected one can
    // be seen.
    state.SetLabel(SSL_get_cipher_name(server));
    std::vector<char> chunk(ChunkSize, 'q');
    for (auto _ : state)
    {
        std::thread writer(
            [&]
            {
                for (size_t sent = 0; sent < TransferSize;)
                {
                    const int written =
                        SSL_write(client, chunk.data(), static_cast<int>(std::min(ChunkSize, TransferSize - sent)));
                    // A result of 0 would loop for ever, and -1 cast to size_t would wrap the
                    // unsigned count.
                    if (written <= 0)
                        break;
                    sent += static_cast<size_t>(written);
                }
            });
        std::vector<char> buffer(ChunkSize);
        for (size_t received = 0; received < TransferSize;)
        {
            const int read = SSL_read(server, buffer.data(), static_cast<int>(buffer.size()));
            if (read <= 0)
            {
                state.SkipWithError("read failed");
                break;
            }
            received += static_cast<size_t>(read);
        }
        writer.join();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TransferSize));
    // SSL_free does not close the sockets; the pair's destructor does that at the end of the
    // function.
    SSL_free(client);
    SSL_free(server);
    SSL_CTX_free(clientContext);
    SSL_CTX_free(serverContext);
    std::filesystem::remove_all(root);
}
// Every run on both threads' time, with the least of the repetitions beside the median.
void Configure(benchmark::internal::Benchmark* benchmark)
{
    // Real time is the base of the reported rate. Process CPU time includes the writer thread,
    // which the main thread's own CPU time would leave out.
    benchmark->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MeasureProcessCPUTime()
        ->ComputeStatistics("min", [](const std::vector<double>& values)
                            { return *std::min_element(values.begin(), values.end()); });
}
} // namespace

// Registered so that each stream connection run follows its bare counterpart in the output.
BENCHMARK(BM_BareSocketPair)->Apply(Configure);
BENCHMARK(BM_StreamConnectionPlain)->Apply(Configure);
BENCHMARK(BM_BareOpenSslPair)->Apply(Configure);
BENCHMARK(BM_StreamConnectionTls)->Apply(Configure);
