#include "Primitives/Thread/CriticalSection.h"

#include <benchmark/benchmark.h>

#include <mutex>

namespace
{
// A few hundred nanoseconds of work, inside a section or between two.
void Work(int steps)
{
    for (int i = 0; i < steps; ++i)
        benchmark::DoNotOptimize(i);
}

NmThread::CmCriticalSection g_contended("Contended");
std::recursive_mutex g_contendedMutex;

// Threads taking turns at one lock with work inside and between, as table readers do;
// items_per_second counts the entries of all threads.
template <class Enter, class Leave> void TakeTurns(benchmark::State& state, const Enter& enter, const Leave& leave)
{
    for (auto _ : state)
    {
        enter();
        Work(300);
        leave();
        Work(600);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
} // namespace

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

// Contended: the section against the bare recursive mutex, which sleeps as soon as it finds the
// lock taken.
static void BM_CriticalSectionContended(benchmark::State& state)
{
    TakeTurns(
        state, [] { g_contended.Enter(); }, [] { g_contended.Leave(); });
}
BENCHMARK(BM_CriticalSectionContended)->Threads(2)->Threads(8)->Threads(16)->UseRealTime();

static void BM_RecursiveMutexContended(benchmark::State& state)
{
    TakeTurns(
        state, [] { g_contendedMutex.lock(); }, [] { g_contendedMutex.unlock(); });
}
BENCHMARK(BM_RecursiveMutexContended)->Threads(2)->Threads(8)->Threads(16)->UseRealTime();
