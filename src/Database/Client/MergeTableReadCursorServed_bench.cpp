// The merge cursor's timelines as tables of a bank, read through the client of an in-process
// server: the road the program's readers take, each inner call a call of the server.
#include "Database/Client/MergeBenchTestSupport.h"
#include "Database/Client/MergeTableReadCursorContext.h"
#include "Database/Client/RecordedTablesTestSupport.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Fewer records than over memory cursors, as each is written through the server.
constexpr int64_t Records = 20000;

NmDatabaseTest::CmRecordedTables& Served()
{
    static NmDatabaseTest::CmRecordedTables tables;
    static const bool written = []
    {
        using NmMergeBench::Recording;
        tables.Write("Even", Recording(Records, [](int64_t k) { return k % 2 == 0; }));
        tables.Write("Odd", Recording(Records, [](int64_t k) { return k % 2 == 1; }));
        tables.Write("All", Recording(Records, [](int64_t) { return true; }));
        return true;
    }();
    static_cast<void>(written);
    return tables;
}

void PlayServed(benchmark::State& state, const std::vector<std::string>& names)
{
    const std::unique_ptr<NmDatabase::CmMergeTableReadCursorContext> cursor =
        Served().Connection().OpenTableReadCursor(names, false);
    NmMergeBench::Play(state, *cursor, cursor->GetColumnId(NmDatabaseTest::CmRecordedTables::MediaColumn));
}

void MergedTimelineServed(benchmark::State& state)
{
    PlayServed(state, {"Even", "Odd"});
}
BENCHMARK(MergedTimelineServed);

void OneTableServed(benchmark::State& state)
{
    PlayServed(state, {"All"});
}
BENCHMARK(OneTableServed);
} // namespace
