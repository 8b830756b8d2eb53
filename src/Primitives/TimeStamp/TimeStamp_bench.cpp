#include "Primitives/TimeStamp/TimeStamp.h"

#include <benchmark/benchmark.h>

#include <ctime>

// The current time costs two clock readings and a short locked step; the bare system clock
// reading is the floor it is measured against.
static void BM_SetCurrentTime(benchmark::State& state)
{
    NmTimeStamp::CmTimeStamp stamp;
    for (auto _ : state)
    {
        stamp.SetCurrentTime();
        benchmark::DoNotOptimize(stamp);
    }
}
BENCHMARK(BM_SetCurrentTime);
BENCHMARK(BM_SetCurrentTime)->Threads(4);

static void BM_ClockGettimeRealtime(benchmark::State& state)
{
    timespec now{};
    for (auto _ : state)
    {
        clock_gettime(CLOCK_REALTIME, &now);
        benchmark::DoNotOptimize(now);
    }
}
BENCHMARK(BM_ClockGettimeRealtime);
BENCHMARK(BM_ClockGettimeRealtime)->Threads(4);
