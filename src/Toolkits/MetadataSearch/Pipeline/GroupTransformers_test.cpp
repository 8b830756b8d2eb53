#include "Toolkits/MetadataSearch/Pipeline/DataFilter.h"
#include "Toolkits/MetadataSearch/Pipeline/DataSequencerNotTracked.h"
#include "Toolkits/MetadataSearch/Pipeline/DataSequencerTracked.h"
#include "Toolkits/MetadataSearch/Pipeline/DataSlicer.h"

#include "Toolkits/MetadataSearch/Pipeline/PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using NmTestSupport::Describe;
using NmTestSupport::Error;
using NmTestSupport::RunSteps;
using NmTestSupport::Sample;
using namespace NmToolkit;

namespace
{
// A slice from `begin` to `end` holding `items`.
std::shared_ptr<ImData> Slice(int64_t begin, int64_t end, const DataList& items)
{
    auto slice = std::make_shared<CmSlicedData>();
    slice->SetBegin(begin);
    slice->SetEnd(end);
    for (const auto& item : items)
        slice->GetItems().emplace(item->GetEndTimeStamp(), item);
    return slice;
}
} // namespace

TEST(GroupTransformers, Slicing)
{
    struct
    {
        const char* what;
        std::vector<NmTestSupport::SmTransformStep> steps;
    } const cases[] = {
        {"overlapping results",
         {{{Sample(0, 10, "A"), Sample(5, 15, "B"), nullptr}, "[0-5 A]; [5-10 A, B]; [10-15 B]; end"}}},
        {"a gap", {{{Sample(0, 5, "A"), Sample(10, 15, "D"), nullptr}, "[0-5 A]; [10-15 D]; end"}}},
        {"a zero-length result",
         {{{Sample(0, 10, "A"), Sample(5, 5, "P"), nullptr}, "[0-5 A]; [5-5 P, A]; [5-10 A]; end"}}},
        {"held until a later result shows the slice complete",
         {{{Sample(0, 10, "A")}, ""}, {{Sample(20, 30, "B")}, "[0-10 A]"}, {{nullptr}, "[20-30 B]; end"}}},
        {"an error overtakes the results before it",
         {{{Sample(0, 10, "A"), Error("e")}, "error e"}, {{nullptr}, "[0-10 A]; end"}}},
    };
    for (const auto& each : cases)
    {
        CmDataSlicer slicer;
        RunSteps(slicer, each.steps, each.what);
    }
}

TEST(GroupTransformers, Filtering)
{
    const std::map<std::string, std::string> declarations{{"motion", "m"}, {"color", "c"}};
    CmDataFilter filter(declarations);
    RunSteps(filter,
             {{{Slice(0, 5,
                      {Sample(0, 5, "7", false, false, "motion"), Sample(0, 6, "7", false, false, "color"),
                       Sample(0, 7, "9", false, false, "motion")}),
                Slice(5, 6, {Sample(5, 6, "9", false, false, "motion")}),
                Slice(6, 8, {Sample(6, 7, "", false, false, "color"), Sample(6, 8, "9", false, false, "motion")}),
                Slice(8, 9, {Sample(8, 9, "", false, false, "color"), Sample(8, 9, "", false, false, "motion")}),
                Error("e"), Sample(9, 10, "not a slice"), nullptr},
               "[0-5 7]; [6-8 9]; [8-9 ]; error e; end"}},
             "motion and color");
    // What a slice with more objects found says nothing about the next one.
    CmDataFilter later(declarations);
    RunSteps(later,
             {{{Slice(0, 5,
                      {Sample(0, 1, "7", false, false, "motion"), Sample(0, 2, "7", false, false, "color"),
                       Sample(0, 3, "8", false, false, "motion"), Sample(0, 4, "8", false, false, "color")})},
               "[0-5 7, 8]"},
              {{Slice(5, 6, {Sample(5, 6, "8", false, false, "motion")}), nullptr}, "end"}},
             "a slice after a larger one");
}

TEST(GroupTransformers, SequencingUntracked)
{
    CmDataSequencerNotTracked sequencer;
    RunSteps(sequencer,
             {{{Slice(0, 5, {Sample(0, 5, "a")}), Slice(5, 10, {Sample(0, 10, "b")})}, ""},
              {{Slice(12, 20, {Sample(12, 20, "c")}), Error("e"), Sample(30, 31)}, "0-10 b ^5; error e"},
              {{nullptr}, "12-20 c ^12; end"}},
             "runs 0-10 and 12-20");
}

TEST(GroupTransformers, SequencingTracked)
{
    {
        CmDataSequencerTracked sequencer;
        RunSteps(sequencer,
                 {{{Slice(0, 5, {Sample(0, 5, "1")}), Slice(5, 10, {Sample(0, 10, "1"), Sample(5, 15, "2")}),
                    Slice(10, 15, {Sample(5, 15, "2")}), nullptr},
                   "0-10 1 ^5; 5-15 2 ^9; end"}},
                 "object 1 then object 2");
    }
    {
        CmDataSequencerTracked sequencer;
        RunSteps(sequencer,
                 {{{Slice(0, 5, {Sample(0, 5, "1")})}, ""},
                  {{Error("e"), Slice(5, 10, {Sample(0, 10, "1")}), Slice(20, 25, {Sample(20, 25, "3")})},
                   "error e; 0-10 1 ^5"},
                  {{nullptr}, "20-25 3 ^22; end"}},
                 "an error among pending slices, and the end marker after the held slices");
    }
}
