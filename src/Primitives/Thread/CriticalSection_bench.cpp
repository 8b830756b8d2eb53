#include "Primitives/Thread/CriticalSection.h"

#include <benchmark/benchmark.h>

#include <mutex>

// With no trace session listening, entering and leaving a traced section should cost about what
// a bare recursive mutex costs.
static void BM_CriticalSectionEnterLeave(benchmark::State& state)
{
    NmThread::CmCriticalSection section("Bench");
    for (auto _ : state)
    {
        section.Enter();
        section.Leave();
    }
}
BENCHMARK(BM_CriticalSectionEnterLeave);

static void BM_RecursiveMutexLockUnlock(benchmark::State& state)
{
    std::recursive_mutex mutex;
    for (auto _ : state)
    {
        mutex.lock();
        mutex.unlock();
    }
}
BENCHMARK(BM_RecursiveMutexLockUnlock);
