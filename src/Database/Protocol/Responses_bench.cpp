/*
 * Times the encoding and decoding of a response with many equal-sized records, and the decoding of
 * a request that carries the same records, against a plain memory copy. Each benchmark prepares
 * its input before the timed loop and then repeats the work on the same bytes. Results are
 * reported as bytes processed, which makes runs over different encodings comparable.
 */
#include "Database/Protocol/BlockingStreams.h"
#include "Database/Protocol/RecordRequests.h"
#include "Database/Protocol/RecordResponses.h"
#include "Database/Protocol/Request.h"

#include "Primitives/Common/MemoryInputStream.h"
#include "Primitives/Common/MemoryOutputStream.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

using namespace NmDatabase;

namespace
{
constexpr size_t Records = 1000;
// Bytes in each record: 1000 records of 10240 bytes make 10,240,000 bytes of record data, before
// any framing.
constexpr size_t RecordData = 10240;

// An output that keeps one reused buffer, so the runs time the encoding and not the growth of a
// string.
class CmReusedOutput : public NmCommon::ImOutputStream
{
public:
    explicit CmReusedOutput(size_t capacity)
        : m_buffer(capacity)
    {
    }
    // The buffer never grows, so the capacity given at construction must cover everything written
    // between two Rewind calls.
    uint64_t Write(const void* buffer, uint64_t size, stream_mode_t) override
    {
        std::memcpy(m_buffer.data() + m_used, buffer, size);
        m_used += size;
        return size;
    }
    void Flush() override {}
    // Only the position goes back; the memory stays allocated and is overwritten by the next pass.
    void Rewind() { m_used = 0; }
    size_t Used() const { return m_used; }

private:
    std::vector<char> m_buffer;
    size_t m_used = 0;
};

CmResponseRecords MakeRecords()
{
    const std::string data(RecordData, 'r');
    std::vector<std::unique_ptr<CmResponseRecord>> records;
    for (size_t i = 0; i < Records; ++i)
    {
        SmRecordDescription description;
        // Record i runs from i to i + 1, so neighbours touch: record 0 ends at 1, where record 1
        // begins.
        description.m_begin = NmTimeStamp::CmTimeStamp(int64_t(i));
        description.m_end = NmTimeStamp::CmTimeStamp(int64_t(i + 1));
        description.m_dataSize = data.size();
        description.m_data = reinterpret_cast<const uint8_t*>(data.data());
        records.push_back(std::make_unique<CmResponseRecord>(
            std::make_unique<CmRecord>(description), NmTimeStamp::CmTimeSlice(1, 0), NmTimeStamp::CmTimeSlice(1, 0)));
    }
    return CmResponseRecords(std::move(records));
}

// Encodes one response into memory to learn its exact size. MakeRecords uses fixed contents, so a
// second response it builds needs the same size.
size_t EncodedSize()
{
    auto response = MakeRecords();
    NmCommon::CmMemoryOutputStream output;
    NetworkBlockingOutputStream adapter(output);
    response.SendResponse(adapter);
    return output.GetData().size();
}

void EncodeRecordsResponse(benchmark::State& state)
{
    auto response = MakeRecords();
    const size_t size = EncodedSize();
    CmReusedOutput output(size);
    for (auto _ : state)
    {
        // Without this the second pass would start at the end of a buffer sized for exactly one
        // response.
        output.Rewind();
        NetworkBlockingOutputStream adapter(output);
        benchmark::DoNotOptimize(response.SendResponse(adapter));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

void DecodeRecordsResponse(benchmark::State& state)
{
    auto response = MakeRecords();
    NmCommon::CmMemoryOutputStream output;
    NetworkBlockingOutputStream adapter(output);
    response.SendResponse(adapter);
    const std::string& bytes = output.GetData();
    for (auto _ : state)
    {
        // A new source for each pass, because the previous one has already been read to its end.
        NmCommon::CmMemoryInputStream source(bytes.data(), bytes.size());
        NetworkBlockingInputStream input(source);
        CmResponse header;
        // Takes the header off the stream first, since the received object reads only its body.
        header.ReceiveResponse(input);
        CmResponseRecords received;
        benchmark::DoNotOptimize(received.ReceiveResponse(input));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// The add-records request a client sends for the same records, read the way the server reads it.
void DecodeAddRecordsRequest(benchmark::State& state)
{
    auto response = MakeRecords();
    std::vector<std::pair<const CmRecord*, bool>> records;
    // The pairs hold raw pointers to the records, so response has to stay alive while request is
    // used.
    for (size_t i = 0; i < Records; ++i)
        records.emplace_back(response.GetRecord(i)->GetRecord(), false);
    CmRequestAddRecords request(1, records, std::vector<uint32_t>(Records, 0));
    NmCommon::CmMemoryOutputStream output;
    NetworkBlockingOutputStream adapter(output);
    request.SendRequest(adapter);
    const std::string& bytes = output.GetData();
    for (auto _ : state)
    {
        NmCommon::CmMemoryInputStream source(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(CmRequest::ReceiveFromStream(nullptr, source));
    }
    // Counts the request's own encoded length, which need not equal EncodedSize().
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// The floor: the same number of bytes copied once.
void CopySameBytes(benchmark::State& state)
{
    const size_t size = EncodedSize();
    const std::vector<char> source(size, 'r');
    std::vector<char> target(size);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), size);
        // Makes the compiler treat the copied bytes as seen, so it cannot drop a memcpy whose
        // target is never read.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
} // namespace

// Registered first, so the floor is printed above the figures measured against it.
BENCHMARK(CopySameBytes);
BENCHMARK(EncodeRecordsResponse);
BENCHMARK(DecodeRecordsResponse);
BENCHMARK(DecodeAddRecordsRequest);
