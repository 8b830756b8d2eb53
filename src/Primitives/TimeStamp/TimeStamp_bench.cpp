#include "Primitives/TimeStamp/TimeStamp.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

// The current time costs the counter's reading and the coarse system time while it lies close to
// the last accepted reading, and a refinement of both clocks about once a millisecond; the bare
// system clock reading is the floor it is measured against, on one thread and on four.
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
// zone's offset, local time back to UTC, and the texts with their offset (RFC 3339 and the log's
// line time) against the C library's local time and strftime making the same text.
namespace
{
class CmBerlinTime : public benchmark::Fixture
{
public:
    void SetUp(const benchmark::State&) override
    {
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    void TearDown(const benchmark::State&) override
    {
        unsetenv("TZ");
        tzset();
    }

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

// The least of the repetitions beside their median.
static double Least(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

BENCHMARK_DEFINE_F(CmBerlinTime, BM_RFC3339Text)(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(m_stamp.GetAsRFC3339String(true));
}
BENCHMARK_REGISTER_F(CmBerlinTime, BM_RFC3339Text)->ComputeStatistics("min", Least);

BENCHMARK_DEFINE_F(CmBerlinTime, BM_LogLineTime)(benchmark::State& state)
{
    // The log's pattern, made once as the log makes it.
    const std::string pattern = "YYYY'-'MM'-'DD' 'HH':'mm':'SS'.'fffZ";
    for (auto _ : state)
        benchmark::DoNotOptimize(m_stamp.Format(pattern, false));
}
BENCHMARK_REGISTER_F(CmBerlinTime, BM_LogLineTime)->ComputeStatistics("min", Least);

// The same instant's local time and text with its offset, as a string like ours.
BENCHMARK_DEFINE_F(CmBerlinTime, BM_LocaltimeStrftime)(benchmark::State& state)
{
    const time_t instant = 1'719'829'800; // 2024-07-01 10:30:00 UTC
    for (auto _ : state)
    {
        tm local{};
        localtime_r(&instant, &local);
        char text[64];
        const size_t length = strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
        benchmark::DoNotOptimize(std::string(text, length));
    }
}
BENCHMARK_REGISTER_F(CmBerlinTime, BM_LocaltimeStrftime)->ComputeStatistics("min", Least);
