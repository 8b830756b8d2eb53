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

// The zone conversions, in a zone with daylight time: UTC to the machine's local time, a named
// zone's offset, local time back to UTC, and the RFC 3339 text with its offset.
namespace
{
class CmBerlinTime : public benchmark::Fixture
{
public:
    void SetUp(const benchmark::State&) override { setenv("TZ", "Europe/Berlin", 1); }
    void TearDown(const benchmark::State&) override { unsetenv("TZ"); }

protected:
    const NmTimeStamp::CmTimeStamp m_stamp{2024, 7, 1, 10, 30, 0, 0, true};
};
} // namespace

BENCHMARK_F(CmBerlinTime, BM_LocalFields)(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(m_stamp.ToSystemTime(false));
}

BENCHMARK_F(CmBerlinTime, BM_OffsetInNamedZone)(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(m_stamp.GetOffset("America/New_York"));
}

BENCHMARK_F(CmBerlinTime, BM_LocalToUtc)(benchmark::State& state)
{
    NmTimeStamp::CmTimeStamp stamp;
    for (auto _ : state)
    {
        stamp.Set(2024, 7, 1, 12, 30, 0, 0, false);
        benchmark::DoNotOptimize(stamp);
    }
}

BENCHMARK_F(CmBerlinTime, BM_RFC3339Text)(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(m_stamp.GetAsRFC3339String(true));
}
