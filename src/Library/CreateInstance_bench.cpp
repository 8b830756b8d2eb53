#include "TestSupport/ScopedLibrary.h"

#include "TestSupport/ToolkitConfigFixture.h"
#include "Primitives/Xerces/XmlWrapper.h"

#include <benchmark/benchmark.h>

// CreateInstance of a configuration whose pair has no toolkit costs its parse and two node
// lookups; the bare parse is what it is measured against.
namespace
{
const char* const Text = NmXercesTest::ToolkitConfiguration;

void CreateInstanceYieldingNone(benchmark::State& state)
{
    CmScopedLibrary library(QM_LIBRARY_PATH);
    for (auto _ : state)
        benchmark::DoNotOptimize(library.create(Text));
}

void LoadXml(benchmark::State& state)
{
    for (auto _ : state)
    {
        const std::string copy = Text;
        auto document = NmXerces::CmXmlWrapper().LoadXml(copy);
        benchmark::DoNotOptimize(document);
    }
}
} // namespace

BENCHMARK(CreateInstanceYieldingNone);
BENCHMARK(LoadXml);
