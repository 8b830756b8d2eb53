#include "Toolkits/Fork/QUORLInputSourceToolkit.h"

#include "Toolkits/Fork/ForkTestSupport.h"
#include "Toolkits/Fork/QUORLOutputSourceToolkit.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

// One piped input fanning each item a sink writes out to eight branches, every branch taking
// the item before the next is written: what one item costs from the sink's PutData to eight
// views in the branches' hands. Items are H.264 key-frame packets of 4 KiB.

namespace
{
void ForkToEightBranches(benchmark::State& state)
{
    NmToolkit::CmQUORLInputSourceToolkit input(NmForkTest::Fork("<pipe/>"), nullptr);
    std::vector<std::unique_ptr<NmToolkit::CmQUORLOutputSourceToolkit>> branches;
    for (int index = 0; index < 8; ++index)
    {
        branches.push_back(std::make_unique<NmToolkit::CmQUORLOutputSourceToolkit>(
            NmForkTest::Branch(),
            std::make_unique<NmForkTest::CmTestFactory>(
                [&input](const std::string&) { return new NmForkTest::CmLentToolkit(input.GetToolkit()); })));
        branches.back()->Connect(1000);
        branches.back()->StartLiveStream(nullptr);
    }
    const auto item = NmForkTest::VideoItem(1000, true, std::vector<uint8_t>(4096, 7));
    int64_t delivered = 0;
    for (auto _ : state)
    {
        input.PutData(item.get());
        for (auto& branch : branches)
        {
            NmToolkit::ImData* data = nullptr;
            if (branch->GetLiveData(data, 0))
                ++delivered;
            benchmark::DoNotOptimize(data);
            delete data;
        }
    }
    state.SetItemsProcessed(delivered);
    for (auto& branch : branches)
        branch->Disconnect();
}
BENCHMARK(ForkToEightBranches);
} // namespace
