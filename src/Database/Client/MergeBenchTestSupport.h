#pragma once

#include "Database/Core/ITableReadCursor.h"
#include "Database/Records/Record.h"

#include "TestSupport/MemoryTableReadCursor.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

// The timelines the merge cursor's benchmarks read, and the playback they read them by.
namespace NmMergeBench
{
// Stretches of one recording, 90 ms long and 10 ms apart, one media record of three sub-records
// each: those of the first `records` whose number `keep` takes.
template <class Keep> NmTestSupport::SmMemoryTable Recording(int64_t records, Keep keep)
{
    NmTestSupport::SmMemoryTable table;
    for (int64_t k = 0; k < records; ++k)
    {
        if (!keep(k))
            continue;
        const int64_t begin = k * 100;
        table.m_sequences.emplace_back(begin, begin + 90);
        table.m_media.push_back(
            {{begin, begin + 90}, {{begin, begin + 30}, {begin + 30, begin + 60}, {begin + 60, begin + 90}}});
    }
    return table;
}

// One step of playback: the record with its neighbours, then on to the next. With the memory
// cursors read underneath, the moves asked of them a step.
inline void Play(benchmark::State& state, NmDatabase::NmInterface::ImTableReadCursor& cursor, uint32_t media,
                 const std::vector<const NmTestSupport::CmMemoryTableReadCursor*>& inner = {})
{
    std::vector<NmDatabase::SmRecordRequest> requests(1);
    NmTimeStamp::CmTimeSlice previous, next;
    requests[0].m_previousSlice = &previous;
    requests[0].m_nextSlice = &next;
    const auto moves = [&]
    {
        uint64_t sum = 0;
        for (const NmTestSupport::CmMemoryTableReadCursor* one : inner)
            sum += one->m_moves;
        return sum;
    };
    cursor.MoveFirst(media);
    const uint64_t before = moves();
    int64_t steps = 0;
    for (auto _ : state)
    {
        cursor.GetRecords({media}, requests);
        if (!cursor.MoveNext(media))
            cursor.MoveFirst(media);
        ++steps;
    }
    delete requests[0].m_record;
    if (!inner.empty())
        state.counters["inner moves per step"] = static_cast<double>(moves() - before) / static_cast<double>(steps);
}
} // namespace NmMergeBench
