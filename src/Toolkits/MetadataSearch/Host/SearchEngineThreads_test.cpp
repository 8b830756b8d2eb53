/*
 * Drives the test plug-in through the host's wrappers from several threads at once. The tests
 * cover searches beside ongoing indexing, a Stop that ends a waiting GetData, and the order of
 * release when objects outlive their owner's hold on the engine. The last two read the outcome
 * from the plug-in's journal.
 */
#include "Toolkits/MetadataSearch/Host/SearchEngineIndex.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineQuery.h"

#include "TestSupport/BackgroundCall.h"
#include "Toolkits/Framework/DataItems/SearchData.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using NmTestSupport::EngineElement;
using NmTestSupport::EngineJournal;
using NmTestSupport::MakeEngine;
using NmTimeStamp::CmTimeStamp;
using namespace NmToolkit;

namespace
{
CmSearchData Item(int64_t time)
{
    return CmSearchData(CmTimeStamp(time), CmTimeStamp(time + 1), "", new std::vector<uint8_t>(1, 0), nullptr);
}
} // namespace

// Eight queries of one engine run on eight threads while another thread keeps indexing.
TEST(SearchEngineThreads, QueriesOfOneEngineRunAtOnce)
{
    const auto engine = MakeEngine();
    const auto element = EngineElement(nullptr);
    const auto index = engine->CreateIndex("d", false, "p", element);
    for (int64_t time = 0; time < 200; ++time)
        index->Index(Item(time));

    // Sized before the threads start, so each thread can keep a reference to its own element and
    // no lock is needed.
    std::vector<std::vector<int64_t>> seen(8);
    std::vector<std::thread> threads;
    // Writes to the same list, "d/p", that the queries read, but at times from 1000 on. These lie
    // outside the span 0 to 200, so the expected results do not depend on timing.
    threads.emplace_back(
        [&]
        {
            const auto late = engine->CreateIndex("d", false, "p", element);
            for (int64_t time = 1000; time < 1200; ++time)
                late->Index(Item(time));
        });
    for (auto& times : seen)
        threads.emplace_back(
            [&engine, &element, &times]
            {
                const auto query = engine->CreateQuery("d", false, "p", element, {});
                query->Start(0, 200);
                for (;;)
                {
                    // Set to null anew in each round, as GetData demands; still null afterwards,
                    // it marks the end of the results.
                    ImData* data = nullptr;
                    query->GetData(&data);
                    if (data == nullptr)
                        break;
                    times.push_back(data->GetBeginTimeStamp());
                    delete data;
                }
                query->Stop();
            });
    for (auto& thread : threads)
        thread.join();
    std::vector<int64_t> expected;
    for (int64_t time = 0; time < 200; ++time)
        expected.push_back(time);
    for (const auto& times : seen)
        EXPECT_EQ(expected, times);
}

// A GetData that waits inside the plug-in ends when Stop comes from another thread, and what the
// host services handed it before it waited is still there after the successful Stop.
TEST(SearchEngineThreads, StopEndsAWaitingGetData)
{
    const auto& journal = EngineJournal();
    const auto engine = MakeEngine();
    const auto query = engine->CreateQuery("d", false, "p", EngineElement("<label>q</label><block_get_data/>"), {});
    query->Start(0, 1);
    ImData* data = nullptr;
    NmTestSupport::CmBackgroundCall call([&] { query->GetData(&data); });
    // Stop may come only once the plug-in has reported that it is about to wait; otherwise the
    // test could pass without any waiting.
    while (journal.Lines("waiting").empty())
        std::this_thread::yield();
    query->Stop();
    ASSERT_TRUE(call.WaitForEnd());
    EXPECT_EQ(nullptr, data);
    // The text after the label is the Base64 form of the call's name, which the plug-in obtained
    // before waiting and read again after Stop.
    EXPECT_EQ(std::vector<std::string>{"woke q R2V0RGF0YQ=="}, journal.Lines("woke"));
}

// Objects kept on other threads after the engine's owner let go: the engine is released last.
TEST(SearchEngineThreads, EngineReleasedAfterObjectsOnOtherThreads)
{
    const auto& journal = EngineJournal();
    auto engine = MakeEngine("<label>shared</label>");
    std::vector<std::shared_ptr<CmSearchEngineQuery>> queries;
    for (int i = 0; i < 8; ++i)
        queries.push_back(engine->CreateQuery("d", false, "p", EngineElement(nullptr), {}));
    // From here on only the queries keep the engine alive.
    engine.reset();
    std::vector<std::thread> threads;
    for (auto& query : queries)
        threads.emplace_back(
            [owned = std::move(query)]() mutable
            {
                owned->Start(0, 1);
                owned.reset();
            });
    for (auto& thread : threads)
        thread.join();
    const auto releases = journal.Lines("release");
    // Eight queries and one engine. The queries finish in any order, so only the last line is
    // compared.
    ASSERT_EQ(9u, releases.size());
    EXPECT_EQ("release engine shared", releases.back());
}
