// What the socket server pays per accepted connection for its prototype's buffers: a clone of a
// prototype with 1 MiB input and output buffers, the database server's sizes, against a clone
// of one without buffers. items_per_second is clones made and dropped.
#include "Primitives/Socket/ThreadSocketConnection.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr uint64_t MiB = 1 << 20;

class CmPrototype : public NmSocket::CmThreadSocketConnection
{
public:
    using CmThreadSocketConnection::CmThreadSocketConnection;
    std::unique_ptr<CmThreadSocketConnection> Clone() const override { return std::make_unique<CmPrototype>(*this); }
};

void Clones(benchmark::State& state, uint64_t bufferSize)
{
    const CmPrototype prototype(bufferSize, bufferSize);
    for (auto _ : state)
    {
        std::unique_ptr<NmSocket::CmThreadSocketConnection> clone = prototype.Clone();
        benchmark::DoNotOptimize(clone.get());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_CloneWithMiBBuffers(benchmark::State& state)
{
    Clones(state, MiB);
}

void BM_CloneWithoutBuffers(benchmark::State& state)
{
    Clones(state, 0);
}
} // namespace

BENCHMARK(BM_CloneWithMiBBuffers);
BENCHMARK(BM_CloneWithoutBuffers);
