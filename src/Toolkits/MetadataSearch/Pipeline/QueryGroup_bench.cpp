// Four tasks of 250,000 sorted results each merged through a query group without transformers
// (a lock, a merge step and a batch per item, and the hand-over to the output queue), against
// std::merge of the same four lists into one vector.
#include "Toolkits/MetadataSearch/Pipeline/QueryGroup.h"

#include "Toolkits/Framework/DataItems/SearchData.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace NmToolkit;

namespace
{
constexpr int Tasks = 4;
constexpr int PerTask = 250'000;

using Results = std::vector<std::shared_ptr<ImData>>;

const std::vector<Results>& Lists()
{
    static const std::vector<Results> lists = []
    {
        std::vector<Results> made(Tasks);
        for (int task = 0; task < Tasks; ++task)
            for (int64_t i = 0; i < PerTask; ++i)
            {
                const NmTimeStamp::CmTimeStamp time(i * Tasks + task);
                made[static_cast<size_t>(task)].push_back(
                    std::make_shared<CmSearchData>(time, time, "", nullptr, nullptr));
            }
        return made;
    }();
    return lists;
}

void Group(benchmark::State& state)
{
    const auto& lists = Lists();
    const std::string names[Tasks] = {"a", "b", "c", "d"};
    for (auto _ : state)
    {
        auto output = std::make_shared<ResultQueue>(Tasks * PerTask + 1);
        CmQueryGroup group(output, Tasks * PerTask);
        for (const auto& name : names)
            group.JoinGroup(name);
        for (size_t i = 0; i < PerTask; ++i)
            for (size_t task = 0; task < Tasks; ++task)
                group.EnqueueData(names[task], lists[task][i]);
        for (const auto& name : names)
            group.LeaveGroup(name);
        benchmark::DoNotOptimize(output.get());
    }
}

bool Earlier(const std::shared_ptr<ImData>& a, const std::shared_ptr<ImData>& b)
{
    return a->GetBeginTimeStamp() < b->GetBeginTimeStamp();
}

void StandardMerge(benchmark::State& state)
{
    const auto& lists = Lists();
    for (auto _ : state)
    {
        Results first, second, all;
        std::merge(lists[0].begin(), lists[0].end(), lists[1].begin(), lists[1].end(), std::back_inserter(first),
                   Earlier);
        std::merge(lists[2].begin(), lists[2].end(), lists[3].begin(), lists[3].end(), std::back_inserter(second),
                   Earlier);
        std::merge(first.begin(), first.end(), second.begin(), second.end(), std::back_inserter(all), Earlier);
        benchmark::DoNotOptimize(all.data());
    }
}
} // namespace

BENCHMARK(Group)->Unit(benchmark::kMillisecond);
BENCHMARK(StandardMerge)->Unit(benchmark::kMillisecond);
