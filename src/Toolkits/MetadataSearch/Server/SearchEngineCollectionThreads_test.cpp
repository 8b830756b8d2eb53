#include "Toolkits/MetadataSearch/Server/SearchEngineCollection.h"

#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "TestSupport/BackgroundCall.h"
#include "Toolkits/MetadataSearch/Pipeline/PipelineTestSupport.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using NmTestSupport::EngineJournal;
using NmTestSupport::ErrorOf;
using namespace NmToolkit;

namespace
{
const std::string Declaration = "<search_engine id='e1'/>";

std::unique_ptr<CmSearchEngineCollection> MakeCollection(uint64_t threads)
{
    EngineJournal();
    auto collection = std::make_unique<CmSearchEngineCollection>(threads);
    collection->AddSearchEngine(
        NmXerces::CmXmlWrapper().LoadXml("<search_engine id='e1' plugin='engine'/>")->GetRootNode());
    return collection;
}

// One search of `count` indexed items on `device`, its results going to a queue of one.
struct SmSearch
{
    std::shared_ptr<ResultQueue> output = std::make_shared<ResultQueue>(1);
    std::unique_ptr<CmQueryTask> task;
};

SmSearch Search(CmSearchEngineCollection& collection, const std::string& device, int count)
{
    const auto index = collection.CreateIndex(device, false, "p", Declaration);
    for (int64_t time = 1; time <= count; ++time)
        index->Index(CmSearchData(NmTimeStamp::CmTimeStamp(time), NmTimeStamp::CmTimeStamp(time), "",
                                  new std::vector<uint8_t>(1, 0), nullptr));
    auto query = collection.CreateQuery(device, false, "p", Declaration, {});
    query->Start(0, count + 1);
    SmSearch search;
    search.task = std::make_unique<CmQueryTask>(device, std::make_shared<CmQueryGroup>(search.output, 1000),
                                                std::move(query), nullptr);
    return search;
}

// Takes results until the end marker.
void Drain(ResultQueue& output)
{
    for (std::shared_ptr<ImData> item = NmTestSupport::Sample(0, 0); item;)
        ASSERT_TRUE(output.DequeueBlocking(item));
}
} // namespace

// Each task of three results blocks once its queue of one is full, holding a pool thread.
TEST(SearchEngineCollectionThreads, RunsAsManyTasksAsThreadsAndQueuesTheRest)
{
    constexpr int Threads = 200;
    const auto collection = MakeCollection(Threads);
    std::vector<std::shared_ptr<ResultQueue>> outputs;
    for (int i = 0; i <= Threads; ++i)
    {
        SmSearch search = Search(*collection, "d" + std::to_string(i), 3);
        outputs.push_back(search.output);
        collection->AssignQueryTask(std::move(search.task));
    }
    std::shared_ptr<ImData> item;
    for (int i = 0; i < Threads; ++i)
        ASSERT_TRUE(outputs[i]->DequeueBlocking(item, NmTimeStamp::CmTimeSpan(0, 0, 0, 30))) << i;
    // Every thread is held by a blocked task, so the last one cannot have started.
    EXPECT_FALSE(outputs[Threads]->Dequeue(item));
    Drain(*outputs[0]);
    EXPECT_TRUE(outputs[Threads]->DequeueBlocking(item, NmTimeStamp::CmTimeSpan(0, 0, 0, 30)));
    for (int i = 1; i <= Threads; ++i)
        Drain(*outputs[i]);
    collection->Clear();
}

// A task blocked on a queue that nobody drains must not hold up Clear, nor the calls behind it.
TEST(SearchEngineCollectionThreads, ClearEndsTasksBlockedOnAnUndrainedQueue)
{
    const auto collection = MakeCollection(2);
    SmSearch blocked = Search(*collection, "a", 5);
    const auto output = blocked.output;
    collection->AssignQueryTask(std::move(blocked.task));
    std::shared_ptr<ImData> item;
    ASSERT_TRUE(output->DequeueBlocking(item, NmTimeStamp::CmTimeSpan(0, 0, 0, 30)));
    ASSERT_TRUE(output->DequeueBlocking(item, NmTimeStamp::CmTimeSpan(0, 0, 0, 30)));

    NmTestSupport::CmBackgroundCall clear([&] { collection->Clear(); });
    const bool ended = clear.WaitForEnd();
    if (!ended)
        output->CancelBlocking(); // lets the test end
    EXPECT_TRUE(ended);
    // The reader sees its stream end, not a hang.
    EXPECT_FALSE(output->DequeueBlocking(item));

    // Engines and devices are gone; a new task starts a new pool.
    EXPECT_EQ(
        "NmToolkit::ImInvalidArgumentError 1 Argument '/search_engine id='e1'' has invalid value 'e1' specified! / "
        "Specified search engine id is unknown!",
        ErrorOf([&] { collection->CreateQuery("a", false, "p", Declaration, {}); }));
    collection->AddSearchEngine(
        NmXerces::CmXmlWrapper().LoadXml("<search_engine id='e1' plugin='engine'/>")->GetRootNode());
    SmSearch again = Search(*collection, "b", 1);
    const auto againOutput = again.output;
    collection->AssignQueryTask(std::move(again.task));
    Drain(*againOutput);
}
