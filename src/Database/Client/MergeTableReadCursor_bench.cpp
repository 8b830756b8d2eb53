#include "Database/Client/MergeTableReadCursor.h"

#include "Database/Records/Record.h"

#include "TestSupport/MemoryTableReadCursor.h"
#include "TestSupport/UncountedTableReadCursor.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace NmDatabase;
using NmTestSupport::CmMemoryTableReadCursor;
using NmTestSupport::CmUncountedTableReadCursor;
using NmTestSupport::SmMemoryTable;

namespace
{
constexpr int64_t Records = 100000;

// Stretches of one recording, 90 ms long and 10 ms apart, one media record of three sub-records
// each: those whose number `keep` takes.
template <class Keep> SmMemoryTable Recording(Keep keep)
{
    SmMemoryTable table;
    for (int64_t k = 0; k < Records; ++k)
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

// One step of playback: the record with its neighbours, then on to the next.
void Play(benchmark::State& state, NmInterface::ImTableReadCursor& cursor, uint32_t media,
          const std::vector<const CmMemoryTableReadCursor*>& inner)
{
    std::vector<SmRecordRequest> requests(1);
    NmTimeStamp::CmTimeSlice previous, next;
    requests[0].m_previousSlice = &previous;
    requests[0].m_nextSlice = &next;
    const auto moves = [&]
    {
        uint64_t sum = 0;
        for (const CmMemoryTableReadCursor* one : inner)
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
    state.counters["inner moves per step"] = static_cast<double>(moves() - before) / static_cast<double>(steps);
}

void MergedTimeline(benchmark::State& state)
{
    CmMemoryTableReadCursor even(Recording([](int64_t k) { return k % 2 == 0; }));
    CmMemoryTableReadCursor odd(Recording([](int64_t k) { return k % 2 == 1; }));
    CmMergeTableReadCursor merged({&even, &odd});
    Play(state, merged, merged.GetColumnId("Media"), {&even, &odd});
}
BENCHMARK(MergedTimeline);

// The second table fills one gap in a hundred, so most steps stay inside one table.
void MergedTimelineSparseSecond(benchmark::State& state)
{
    CmMemoryTableReadCursor most(Recording([](int64_t k) { return k % 100 != 50; }));
    CmMemoryTableReadCursor gaps(Recording([](int64_t k) { return k % 100 == 50; }));
    CmMergeTableReadCursor merged({&most, &gaps});
    Play(state, merged, merged.GetColumnId("Media"), {&most, &gaps});
}
BENCHMARK(MergedTimelineSparseSecond);

void MergedTimelineUncounted(benchmark::State& state)
{
    CmMemoryTableReadCursor even(Recording([](int64_t k) { return k % 2 == 0; }));
    CmMemoryTableReadCursor odd(Recording([](int64_t k) { return k % 2 == 1; }));
    // Behind the face of a client's cursor, which has no change count: the merge cursor keeps its
    // answers within one operation only, as it does over the transport.
    CmUncountedTableReadCursor evenFace(even);
    CmUncountedTableReadCursor oddFace(odd);
    CmMergeTableReadCursor merged({&evenFace, &oddFace});
    Play(state, merged, merged.GetColumnId("Media"), {&even, &odd});
}
BENCHMARK(MergedTimelineUncounted);

void OneTable(benchmark::State& state)
{
    CmMemoryTableReadCursor all(Recording([](int64_t) { return true; }));
    Play(state, all, all.GetColumnId("Media"), {&all});
}
BENCHMARK(OneTable);
} // namespace
