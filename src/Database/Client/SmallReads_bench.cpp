// Small reads by 16 and 128 clients at once, each reading one stored 64-byte record again and
// again: over the socket road (a TCP connection each, one GetRecords request per round trip)
// against the in-process client (a connection each, one GetRecords call), both from the same
// table of one database on disk; and, as the floor of any socket road, the same bytes over bare
// loopback pairs. items_per_second is the reads of all clients together; p99_us is the 99th
// percentile of one read's time, over every read of the run.
#include "Database/Client/Client.h"
#include "Database/Client/ClientTable.h"
#include "Database/Client/ClientTableReadCursor.h"
#include "Database/Client/ClientTableWriteCursor.h"
#include "Database/Engine/DatabaseFacade.h"
#include "Database/Records/Record.h"
#include "Database/Protocol/CursorRequests.h"
#include "Database/Protocol/InfoRequests.h"
#include "Database/Protocol/RecordResponses.h"
#include "Database/Protocol/TableRequests.h"
#include "Database/Server/Server.h"
#include "Database/Server/ServerImpl.h"
#include "Database/Server/SocketRoadTestSupport.h"

#include "Platform/Clock/Clock.h"
#include "Primitives/Common/MemoryOutputStream.h"
#include "Primitives/Socket/StreamSocketClient.h"
#include "Primitives/Socket/StreamSocketServer.h"
#include "TestSupport/BenchScratchFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace NmDatabase;
using NmDatabaseTest::ReadAll;
using NmDatabaseTest::RequestBytes;
using NmDatabaseTest::WriteAll;

namespace
{
constexpr const char* MediaColumn = "7ea9b53b-749e-420b-891b-43b238f6144e";
constexpr size_t RecordSize = 64;
constexpr int RecordCount = 1000;
const NmTimeStamp::CmTimeSpan FiveSeconds(0, 0, 0, 5);

// Monotonic time, so a change of the wall clock during a run can't stretch or shrink a latency,
// which is the difference of two of these values.
int64_t Now()
{
    return NmPlatform::CmClock::MonotonicNanoseconds();
}

// Reads eight bytes as a number, most significant first: 0 0 0 0 0 0 1 2 gives 1 * 256 + 2 = 258.
// The string must hold at least offset + 8 bytes, as nothing checks it here.
uint64_t Net64At(const std::string& bytes, size_t offset)
{
    uint64_t value = 0;
    // The cast to uint8_t matters where char is signed: a byte of 0x80 or more would otherwise
    // widen to a negative number and set all the higher bits of the value.
    for (size_t i = 0; i < 8; ++i)
        value = value << 8 | static_cast<uint8_t>(bytes[offset + i]);
    return value;
}

// One record read in process, as the reading loops read it.
struct SmRead
{
    std::unique_ptr<CmRecord> record;
    NmTimeStamp::CmTimeSlice previous;
    NmTimeStamp::CmTimeSlice next;
};

// Reads the record the cursor stands on without moving it, so repeated calls on one cursor return
// the same record.
SmRead ReadCurrent(ImClientTableReadCursor& cursor, uint32_t column)
{
    SmRead read;
    // The request points into `read` for the two neighbouring slices, so `read` must outlive the
    // GetRecords call.
    std::vector<SmRecordRequest> requests{{nullptr, &read.previous, &read.next}};
    cursor.GetRecords({column}, requests);
    // The request hands the record back as a raw pointer; taking it here keeps each read of a long
    // run from leaking one.
    read.record.reset(requests[0].m_record);
    return read;
}

// A server over a database with one table of 64-byte records, its socket road on; made once for
// the process. Its answer to one GetRecords of the first record is what the socket clients read.
struct SmDatabase
{
    SmDatabase()
    {
        ::setenv("QM_DATABASE_DEFAULT_MASTER_PASSWORD", "fourteen chars", 1);
        DatabaseFacade::InstallMaker();
        const std::string bank = NmTestSupport::BenchScratchFolder() / "small-reads";
        SmServerConfiguration configuration;
        configuration.m_socketServer.m_enabled = true;
        // Set before Start, so that the socket road never runs without it. SocketRoad sends
        // "right" as its credential.
        server.GetImplementation().SetAuthenticationVerifier(std::make_shared<NmDatabaseTest::CmRightVerifier>());
        server.GetImplementation().Start(configuration, true);
        port = server.GetImplementation().GetSocketServerPort();

        client.Open();
        auto* connection = ConnectInProcess(&client, &server);
        connection->SetStickers({});
        SmAddBankParameters parameters;
        parameters.m_bankDirectory = bank;
        connection->AddBank(parameters);
        CmClientTable* table = connection->CreateTable("Cam", NmFile::CmDirectory(bank), "camera", {}, 7, {});
        CmClientTableWriteCursor* writer = table->OpenTableWriteCursor();
        const uint32_t id = writer->GetColumnId(MediaColumn);
        const std::vector<uint8_t> content(RecordSize, 0x5A);
        for (int i = 0; i < RecordCount; ++i)
        {
            // Record i begins 40 * i after the base and ends 39 later, so neighbours never
            // overlap: record 1 covers 40 to 79, and record 2 begins at 80.
            CmRecord record(SmRecordDescription{NmTimeStamp::CmTimeStamp(1'700'000'000'000 + i * 40),
                                                NmTimeStamp::CmTimeStamp(1'700'000'000'039 + i * 40),
                                                static_cast<uint64_t>(i), content.size(), content.data()});
            writer->AddRecords({id}, {SmRecordToAdd{&record, 0}});
        }
        table->CloseTableWriteCursor(writer);

        ImClientTableReadCursor* reader = table->OpenTableReadCursor(false);
        const uint32_t readId = reader->GetColumnId(MediaColumn);
        reader->MoveFirst(readId);
        // An answer carries the slices of the neighbours as well as the record, so all three are
        // taken from one read.
        SmRead first = ReadCurrent(*reader, readId);
        table->CloseTableReadCursor(reader);
        std::vector<std::unique_ptr<CmResponseRecord>> records;
        records.push_back(std::make_unique<CmResponseRecord>(std::move(first.record), first.previous, first.next));
        CmResponseRecords response(std::move(records));
        NmCommon::CmMemoryOutputStream sink;
        SendResponseToStream(response, sink);
        // SocketRoad compares its first answer with these bytes and takes from their number how
        // much to read per round trip; BarePair sends them as they are.
        answer = sink.GetData();
    }
    ~SmDatabase()
    {
        // The client goes first, while the server it is connected to still runs.
        client.Close();
        server.Stop();
    }

    CmServer server;
    CmClient client;
    uint16_t port = 0;
    std::string answer;
};

SmDatabase& Database()
{
    // A local static is built once even when 128 threads arrive together: one builds it and the
    // others wait. Each benchmark calls this before its loop, so the building is in no measured
    // time.
    static SmDatabase database;
    return database;
}

// Every read's time of one run, gathered from all its threads; the last thread to finish reports
// the percentile.
class CmLatencies
{
public:
    // Before the loop: the first thread forgets the last run.
    void Begin(const benchmark::State& state)
    {
        // Must be called before the loop: the library lets no thread into the loop until all have
        // reached it, so no thread can add its times before the first one has cleared the old
        // ones.
        if (state.thread_index() != 0)
            return;
        std::lock_guard<std::mutex> guard(m_lock);
        m_all.clear();
        m_done = 0;
    }
    void End(benchmark::State& state, const std::vector<int64_t>& mine)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_all.insert(m_all.end(), mine.begin(), mine.end());
        // Of 16 threads the first 15 to finish return here, and the last one sees everyone's
        // times. The check for empty keeps the lookup below from indexing nothing when no read was
        // timed.
        if (++m_done < state.threads() || m_all.empty())
            return;
        // 1000 times give rank 990, the 991st smallest; a single time gives rank 0. The rank is
        // always below the size.
        const size_t rank = m_all.size() * 99 / 100;
        // Puts only the element at the rank in its place, which is cheaper than a full sort. The
        // order of the rest is lost, but nothing needs it.
        std::nth_element(m_all.begin(), m_all.begin() + static_cast<std::ptrdiff_t>(rank), m_all.end());
        // Nanoseconds to microseconds. The library adds up a counter over all threads, so just one
        // thread may set it.
        state.counters["p99_us"] = static_cast<double>(m_all[rank]) / 1000.0;
    }

private:
    std::mutex m_lock;
    std::vector<int64_t> m_all;
    int m_done = 0;
};

// Shared by the three benchmarks, whose runs follow one another; each thread runs the benchmark
// function for itself and needs a common place to gather the times.
CmLatencies g_latencies;

// Each thread has its own client, connection and cursor; what they share is the server and its
// table.
void InProcess(benchmark::State& state)
{
    SmDatabase& database = Database();
    CmClient client;
    client.Open();
    ImClientConnection* connection = ConnectInProcess(&client, &database.server);
    ImClientTable* table = connection->OpenTable("Cam");
    ImClientTableReadCursor* reader = table->OpenTableReadCursor(false);
    const uint32_t column = reader->GetColumnId(MediaColumn);
    reader->MoveFirst(column);
    std::vector<int64_t> latencies;
    // Room for 1,048,576 times, 8 MiB a thread, so that the vector doesn't grow and copy itself
    // within the loop before that many reads.
    latencies.reserve(1 << 20);
    g_latencies.Begin(state);
    for (auto _ : state)
    {
        const int64_t start = Now();
        SmRead read = ReadCurrent(*reader, column);
        benchmark::DoNotOptimize(read.record.get());
        // The time is taken before the record is released at the end of the iteration, so the
        // release counts in items_per_second but not in p99_us.
        latencies.push_back(Now() - start);
    }
    g_latencies.End(state, latencies);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    table->CloseTableReadCursor(reader);
    client.Close();
}

void SocketRoad(benchmark::State& state)
{
    SmDatabase& database = Database();
    NmSocket::CmStreamSocketClient client;
    client.Open();
    NmSocket::CmStreamSocketConnection* connection = client.Connect(database.port, "127.0.0.1", FiveSeconds, nullptr);
    // `answerSize` must be the exact length of the answer: bytes left unread would be taken for
    // the start of the next one.
    const auto ask = [&](CmRequest& request, uint64_t answerSize)
    {
        const std::string bytes = RequestBytes(request);
        WriteAll(*connection, bytes.data(), bytes.size());
        return NmDatabaseTest::ReadBytes(*connection, answerSize);
    };
    CmRequestInfo authentication(117);
    authentication.SetNet64(CmRequestInfo::Value, 1);
    authentication.SetPart(CmRequestInfo::Text, "right");
    ask(authentication, 16);
    CmRequestOpenTable openTable;
    openTable.SetPart(0, "Cam");
    // The handle is in bytes 8 to 15 of the 16-byte answer; the cast keeps its low 32 bits. Each
    // later request needs a value from an earlier answer: table, then cursor, then column.
    const auto table = static_cast<uint32_t>(Net64At(ask(openTable, 16), 8));
    CmRequestOpenCursor openCursor;
    openCursor.SetNet32(CmRequestOpenCursor::TableHandle, table);
    openCursor.SetNet16(CmRequestOpenCursor::AccessMode, 2);
    const auto cursor = static_cast<uint32_t>(Net64At(ask(openCursor, 16), 8));
    CmRequestCursorInfo columnId(37);
    columnId.SetNet32(CmRequestCursorInfo::CursorHandle, cursor);
    columnId.SetPart(CmRequestCursorInfo::Text, MediaColumn);
    const auto column = static_cast<uint32_t>(Net64At(ask(columnId, 24), 8));
    CmRequestMoveFirst moveFirst;
    moveFirst.SetNet32(CmRequestMoveFirst::CursorHandle, cursor);
    moveFirst.SetNet32(CmRequestMoveFirst::ColumnId, column);
    ask(moveFirst, 16);
    CmRequestGetRecords read;
    read.SetNet32(CmRequestGetRecords::CursorHandle, cursor);
    // The column id as four bytes, most significant first: 258 becomes 0 0 1 2. The braced list
    // keeps the zero bytes, at which a C string would end.
    read.SetPart(0, std::string{char(column >> 24), char(column >> 16), char(column >> 8), char(column)});
    // Encoded once, so the loop times the round trip and not the building of the request.
    const std::string request = RequestBytes(read);
    const uint64_t answerSize = database.answer.size();
    // Compared once, ahead of the timing, so the loop needn't look at what it reads. After an
    // error the loop body is skipped, but End is still called and the count of finished threads
    // stays right.
    if (ask(read, answerSize) != database.answer)
        state.SkipWithError("the socket road answers other bytes than the in-process read gives");
    std::vector<char> buffer(answerSize);
    std::vector<int64_t> latencies;
    latencies.reserve(1 << 20);
    g_latencies.Begin(state);
    for (auto _ : state)
    {
        const int64_t start = Now();
        WriteAll(*connection, request.data(), request.size());
        ReadAll(*connection, buffer, answerSize);
        latencies.push_back(Now() - start);
    }
    g_latencies.End(state, latencies);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    client.Close();
}

// The floor of any socket road: the same request and answer bytes over a bare loopback pair, a
// thread at the far end answering each request at once.
void BarePair(benchmark::State& state)
{
    SmDatabase& database = Database();
    CmRequestGetRecords read;
    // Four bytes in place of a column id give the request the length of a real one; the peer
    // counts bytes and never looks at them.
    read.SetPart(0, std::string(4, '\0'));
    const std::string request = RequestBytes(read);
    const uint64_t answerSize = database.answer.size();
    NmSocket::CmStreamSocketServer server;
    // Port 0 lets the system pick a free port, so up to 128 threads can each open a listener of
    // their own.
    const uint16_t port = server.Open(0, AF_INET, "", false);
    NmSocket::CmStreamSocketClient client;
    client.Open();
    NmSocket::CmStreamSocketConnection* outgoing = client.Connect(port, "127.0.0.1", FiveSeconds, nullptr);
    uint32_t status = 0;
    NmSocket::CmStreamSocketConnection* incoming = server.Listen(FiveSeconds, status);
    std::atomic<bool> done{false};
    std::thread peer(
        [&]
        {
            std::vector<char> buffer(request.size());
            while (true)
            {
                ReadAll(*incoming, buffer, request.size());
                // Checked after a whole request has arrived, because the peer spends its idle time
                // blocked in the read, where setting the flag alone wouldn't wake it.
                if (done)
                    return;
                WriteAll(*incoming, database.answer.data(), answerSize);
            }
        });
    std::vector<char> buffer(answerSize);
    std::vector<int64_t> latencies;
    latencies.reserve(1 << 20);
    g_latencies.Begin(state);
    for (auto _ : state)
    {
        const int64_t start = Now();
        WriteAll(*outgoing, request.data(), request.size());
        ReadAll(*outgoing, buffer, answerSize);
        latencies.push_back(Now() - start);
    }
    g_latencies.End(state, latencies);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    // The flag must be set before the last request. The other way round, the peer could read that
    // request, find the flag unset, answer, and wait for another that never comes, and the join
    // would hang. The last request gets no answer, so none is read.
    done = true;
    WriteAll(*outgoing, request.data(), request.size());
    // Joined before the sockets close and the locals go, as the peer uses both by reference.
    peer.join();
    client.Close();
    server.Close();
}
} // namespace

// Wall time is the base of the rates: a thread waiting for an answer uses hardly any processor
// time, and a rate based on that would come out far too high.
BENCHMARK(InProcess)->Threads(16)->Threads(128)->UseRealTime();
BENCHMARK(SocketRoad)->Threads(16)->Threads(128)->UseRealTime();
BENCHMARK(BarePair)->Threads(16)->Threads(128)->UseRealTime();
