/*
 * Times filling and walking a group record of 25 sub-records with 40 KiB of data each, beside a
 * plain memcpy of the same payload. Both loops report payload bytes without headers, so the two
 * rates compare directly and the gap is what the record adds to the copying.
 */
#include "Database/Records/Record.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr size_t Count = 25;
constexpr size_t Size = 40 * 1024;

// The descriptions only point into `data`, so it must outlive them. Times run 0 to 5, 10 to 15 and
// so on, in order and without overlap.
std::vector<NmDatabase::SmRecordDescription> Descriptions(const std::string& data)
{
    std::vector<NmDatabase::SmRecordDescription> descriptions;
    for (size_t i = 0; i < Count; ++i)
        descriptions.push_back({NmTimeStamp::CmTimeStamp::FromTicks(i * 10),
                                NmTimeStamp::CmTimeStamp::FromTicks(i * 10 + 5), i, data.size(),
                                reinterpret_cast<const uint8_t*>(data.data())});
    return descriptions;
}

// Filling a group record and walking its sub-records, the path of every stored group.
void SetContentAndList(benchmark::State& state)
{
    const std::string data(Size, 'm');
    const auto descriptions = Descriptions(data);
    NmDatabase::CmRecord record(descriptions);
    for (auto _ : state)
    {
        record.SetContent(descriptions);
        benchmark::DoNotOptimize(record.BuildSubRecordList(record.GetNumberOfSubRecords()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Count * Size));
}
BENCHMARK(SetContentAndList);

// The floor: copying the same bytes.
void CopyTheBytes(benchmark::State& state)
{
    const std::string data(Size, 'm');
    // Laid out like the group: 32 header bytes, then 25 slots of 32 + 40960. The loop skips the
    // header bytes and writes only payload.
    std::vector<uint8_t> target(Count * (Size + 32) + 32);
    for (auto _ : state)
    {
        for (size_t i = 0; i < Count; ++i)
            std::memcpy(target.data() + 32 + i * (Size + 32) + 32, data.data(), Size);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Count * Size));
}
BENCHMARK(CopyTheBytes);
} // namespace
