#include "Toolkits/MetadataSearch/Pipeline/QueryGroup.h"
#include "Toolkits/MetadataSearch/Pipeline/QueryTask.h"

#include "Primitives/Common/Error.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/MetadataSearch/Pipeline/DataConcatenator.h"
#include "Toolkits/MetadataSearch/Pipeline/DataExpander.h"
#include "Toolkits/MetadataSearch/Pipeline/PipelineTestSupport.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineIndex.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using NmTestSupport::Describe;
using NmTestSupport::EngineElement;
using NmTestSupport::Error;
using NmTestSupport::MakeEngine;
using NmTestSupport::Sample;
using namespace NmToolkit;

namespace
{
// What the output queue holds now, taken out.
std::string Drain(ResultQueue& queue)
{
    DataList items;
    for (std::shared_ptr<ImData> item; queue.Dequeue(item);)
        items.push_back(item);
    return Describe(items);
}

std::string ErrorText(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const NmError::CmError& error)
    {
        return error.GetMessage();
    }
    return "";
}

struct QueryGroupTest : ::testing::Test
{
    std::shared_ptr<ResultQueue> output = std::make_shared<ResultQueue>(1000);
};
} // namespace

TEST_F(QueryGroupTest, MergesByBeginTimeOnceEveryTaskHasQueued)
{
    CmQueryGroup group(output, 100);
    group.JoinGroup("B");
    group.JoinGroup("A");
    struct
    {
        const char* task;
        int64_t time;
        std::string released;
    } const steps[] = {
        {"A", 10, ""},
        {"A", 30, ""},
        {"B", 20, "10-10 ; 20-20 "},
        {"A", 50, ""},
        {"B", 40, "30-30 ; 40-40 "},
        {"A", -1, ""},
        {"B", -1, "50-50 ; end"},
    };
    for (const auto& step : steps)
    {
        if (step.time < 0)
            group.LeaveGroup(step.task);
        else
            EXPECT_TRUE(group.EnqueueData(step.task, Sample(step.time, step.time)));
        EXPECT_EQ(step.released, Drain(*output)) << step.task << " " << step.time;
    }

    CmQueryGroup ties(output, 100);
    ties.JoinGroup("b");
    ties.JoinGroup("a");
    ties.EnqueueData("b", Sample(10, 11, "from b"));
    ties.EnqueueData("a", Sample(10, 12, "from a"));
    EXPECT_EQ("10-12 from a", Drain(*output)) << "equal times: the task that sorts first";
}

TEST_F(QueryGroupTest, OneTaskPassesAtOnceAndAnEmptyTaskLeavesAtOnce)
{
    CmQueryGroup group(output, 100);
    group.JoinGroup("only");
    group.JoinGroup("empty");
    group.LeaveGroup("empty");
    EXPECT_TRUE(group.EnqueueData("only", Sample(5, 6)));
    EXPECT_EQ("5-6 ", Drain(*output));
    group.LeaveGroup("only");
    EXPECT_EQ("end", Drain(*output));
}

TEST_F(QueryGroupTest, LimitsResultsAndAnErrorComesFirst)
{
    CmQueryGroup none(output, 0);
    none.JoinGroup("t");
    EXPECT_FALSE(none.EnqueueData("t", Sample(1, 2)));
    EXPECT_EQ("end", Drain(*output));

    CmQueryGroup three(output, 3);
    three.JoinGroup("t");
    for (int64_t time = 1; time <= 3; ++time)
        EXPECT_TRUE(three.EnqueueData("t", Sample(time, time)));
    EXPECT_FALSE(three.EnqueueData("t", Sample(4, 4)));
    EXPECT_FALSE(three.EnqueueData("t", Sample(5, 5)));
    three.LeaveGroup("t");
    EXPECT_EQ("1-1 ; 2-2 ; 3-3 ; end; end; end", Drain(*output));

    CmQueryGroup failing(output, 100);
    failing.JoinGroup("a");
    failing.JoinGroup("b");
    EXPECT_TRUE(failing.EnqueueData("b", Sample(10, 11)));
    EXPECT_TRUE(failing.EnqueueData("a", Error("engine failed")));
    EXPECT_EQ("error engine failed", Drain(*output));
}

TEST_F(QueryGroupTest, ABatchPassesAsItsItemsWouldOneByOne)
{
    // (limit, batches of task a, then of task b, as begin times; what passes; what the last call says)
    struct SmBatches
    {
        uint32_t m_limit;
        std::vector<std::vector<int64_t>> m_a;
        std::vector<std::vector<int64_t>> m_b;
        const char* m_passed;
        bool m_lastGoesOn;
    };
    const SmBatches cases[] = {
        {100, {{1, 2, 3}, {4}}, {}, "1-1 ; 2-2 ; 3-3 ; 4-4 ", true},
        {2, {{1, 2, 3}}, {}, "1-1 ; 2-2 ; end", false},
        {100, {{5, 7, 9}}, {{6, 8}}, "5-5 ; 6-6 ; 7-7 ; 8-8 ", true},
        {3, {{5, 7, 9}}, {{6, 8}}, "5-5 ; 6-6 ; 7-7 ; end", false},
    };
    for (const SmBatches& batches : cases)
    {
        SCOPED_TRACE(batches.m_passed);
        CmQueryGroup group(output, batches.m_limit);
        group.JoinGroup("a");
        if (!batches.m_b.empty())
            group.JoinGroup("b");
        bool goesOn = true;
        const auto hand = [&](const char* task, const std::vector<int64_t>& times)
        {
            DataList items;
            for (int64_t time : times)
                items.push_back(Sample(time, time));
            goesOn = group.EnqueueData(task, std::move(items));
        };
        for (const auto& batch : batches.m_a)
            hand("a", batch);
        for (const auto& batch : batches.m_b)
            hand("b", batch);
        EXPECT_EQ(batches.m_lastGoesOn, goesOn);
        EXPECT_EQ(batches.m_passed, Drain(*output));
    }
}

TEST_F(QueryGroupTest, RefusesUnknownAndRepeatedIds)
{
    CmQueryGroup group(output, 100);
    group.JoinGroup("a");
    EXPECT_EQ("Failed to join query group. Specified task id is already part of the group!",
              ErrorText([&] { group.JoinGroup("a"); }));
    EXPECT_EQ("Failed to enqueue data. Specified task id does not belong to group!",
              ErrorText([&] { group.EnqueueData("x", Sample(1, 2)); }));
    EXPECT_EQ("Failed to leave query group. Specified task id does not belong to group!",
              ErrorText([&] { group.LeaveGroup("x"); }));
}

// Tasks over the test plug-in: a tracked object whose stop sample never came still reaches the
// stream when the query ends; a failing engine gives one error item; a task that never ran leaves.
TEST_F(QueryGroupTest, TasksReadTheirQueriesToTheEnd)
{
    const auto engine = MakeEngine();
    const auto element = EngineElement("<read name='Start'/><read name='Stop'/><read kind='objectid' index='0'/>");
    const auto index = engine->CreateIndex("camera", true, "objects", element);
    const auto item = [](int64_t time, bool start, bool stop)
    {
        auto* set = new CmPropertySet;
        set->SetProperty("Start", new CmBooleanProperty(start));
        set->SetProperty("Stop", new CmBooleanProperty(stop));
        set->SetProperty("ObjectId[0]", new CmStringProperty(time < 30 ? "closed" : "open"));
        return CmSearchData(NmTimeStamp::CmTimeStamp(time), NmTimeStamp::CmTimeStamp(time + 1), "", nullptr, set);
    };
    index->Index(item(10, true, false));
    index->Index(item(20, false, true));
    index->Index(item(30, true, false));
    index->Index(item(40, false, false));

    auto group = std::make_shared<CmQueryGroup>(output, 100);
    auto query = engine->CreateQuery("camera", true, "objects", element, {});
    query->Start(0, 100);
    CmQueryTask task("objects", group, query, std::make_shared<CmDataConcatenator>());
    task.Execute();
    EXPECT_EQ("10-21 closed x2; 30-41 open x2; end", Drain(*output));

    auto failingGroup = std::make_shared<CmQueryGroup>(output, 100);
    auto failing =
        engine->CreateQuery("camera", true, "objects", EngineElement("<fail_call name='GetData' after='1'/>"), {});
    failing->Start(0, 100);
    CmQueryTask failingTask("objects", failingGroup, failing, nullptr);
    failingTask.Execute();
    const std::string failed = Drain(*output);
    EXPECT_EQ(0u, failed.find("10-11 closed; error Error reading from stream! : Plug-in implementation of 'GetData' "
                              "method in 'kvxrQuery_t' reported an error!"))
        << failed;
    EXPECT_EQ("end", failed.substr(failed.size() - 3));

    auto unrunGroup = std::make_shared<CmQueryGroup>(output, 100);
    {
        CmQueryTask unrun("objects", unrunGroup, query, std::make_shared<CmDataExpander>());
    }
    EXPECT_EQ("end", Drain(*output));
}
