#include "Database/Client/MergeTableReadCursor.h"
#include "Database/Client/MergeBenchTestSupport.h"

#include "Database/Records/Record.h"

#include "TestSupport/MemoryTableReadCursor.h"
#include "TestSupport/UncountedTableReadCursor.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace NmDatabase;
using NmMergeBench::Play;
using NmMergeBench::Recording;
using NmTestSupport::CmMemoryTableReadCursor;
using NmTestSupport::CmUncountedTableReadCursor;

namespace
{
constexpr int64_t Records = 100000;

void MergedTimeline(benchmark::State& state)
{
    CmMemoryTableReadCursor even(Recording(Records, [](int64_t k) { return k % 2 == 0; }));
    CmMemoryTableReadCursor odd(Recording(Records, [](int64_t k) { return k % 2 == 1; }));
    CmMergeTableReadCursor merged({&even, &odd});
    Play(state, merged, merged.GetColumnId("Media"), {&even, &odd});
}
BENCHMARK(MergedTimeline);

// The second table fills one gap in a hundred, so most steps stay inside one table.
void MergedTimelineSparseSecond(benchmark::State& state)
{
    CmMemoryTableReadCursor most(Recording(Records, [](int64_t k) { return k % 100 != 50; }));
    CmMemoryTableReadCursor gaps(Recording(Records, [](int64_t k) { return k % 100 == 50; }));
    CmMergeTableReadCursor merged({&most, &gaps});
    Play(state, merged, merged.GetColumnId("Media"), {&most, &gaps});
}
BENCHMARK(MergedTimelineSparseSecond);

void MergedTimelineUncounted(benchmark::State& state)
{
    CmMemoryTableReadCursor even(Recording(Records, [](int64_t k) { return k % 2 == 0; }));
    CmMemoryTableReadCursor odd(Recording(Records, [](int64_t k) { return k % 2 == 1; }));
    // Behind the face of a client's cursor, which has no change count: the merge cursor keeps its
    // answers within one operation only, as it does over the transport.
    CmUncountedTableReadCursor evenFace(even);
    CmUncountedTableReadCursor oddFace(odd);
    CmMergeTableReadCursor merged({&evenFace, &oddFace});
    Play(state, merged, merged.GetColumnId("Media"), {&even, &odd});
}
BENCHMARK(MergedTimelineUncounted);

// The inner calls the merge makes for two steps of MergedTimeline, without the merge: the first
// table read, then searched for the sequence of its next record (which takes it to that record);
// the second table stepped on, then read.
void InnerCallsOfTheMerge(benchmark::State& state)
{
    CmMemoryTableReadCursor even(Recording(Records, [](int64_t k) { return k % 2 == 0; }));
    CmMemoryTableReadCursor odd(Recording(Records, [](int64_t k) { return k % 2 == 1; }));
    const uint32_t media = even.GetColumnId("Media");
    const uint32_t sequence = even.GetColumnId("Sequence");
    std::vector<SmRecordRequest> requests(1);
    NmTimeStamp::CmTimeSlice previous, next;
    requests[0].m_previousSlice = &previous;
    requests[0].m_nextSlice = &next;
    even.MoveFirst(media);
    odd.MoveFirst(media);
    bool first = true;
    for (auto _ : state)
    {
        if (first)
        {
            even.GetRecords({media}, requests);
            if (even.MoveTo(sequence, next.IsValid() ? next.GetBegin() : even.GetCurrentTimeStamp(), 4) &&
                next.IsValid())
                benchmark::DoNotOptimize(even.GetTimeSlice(sequence));
            else
            {
                even.MoveFirst(media);
                odd.MoveFirst(media);
            }
        }
        else
        {
            odd.GetRecords({media}, requests);
            odd.MoveNext(media);
        }
        first = !first;
    }
    delete requests[0].m_record;
}
BENCHMARK(InnerCallsOfTheMerge);

void OneTable(benchmark::State& state)
{
    CmMemoryTableReadCursor all(Recording(Records, [](int64_t) { return true; }));
    Play(state, all, all.GetColumnId("Media"), {&all});
}
BENCHMARK(OneTable);
} // namespace
