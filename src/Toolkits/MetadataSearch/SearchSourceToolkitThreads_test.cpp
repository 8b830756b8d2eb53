#include "Toolkits/MetadataSearch/SearchSourceToolkit.h"

#include "TestSupport/BackgroundCall.h"
#include "Toolkits/MetadataSearch/SearchServerTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace NmToolkit;
using namespace NmTestSupport;

namespace
{
// The begin times of a search's results, until it is over.
std::vector<int64_t> Begins(CmSearchSourceToolkit& toolkit, int64_t begin, int64_t end)
{
    toolkit.StartSearch(begin, end, 1000);
    std::vector<int64_t> begins;
    ImData* result = nullptr;
    while (toolkit.GetSearchResult(result, -1))
    {
        const std::unique_ptr<ImData> owned(result);
        begins.push_back(owned->GetBeginTimeStamp());
    }
    return begins;
}
} // namespace

// Many clients searching at once on a pool smaller than their number each get their own
// results, complete and in order.
TEST(SearchSourceToolkitThreads, ServesManyClientsAtOnce)
{
    constexpr int Clients = 32;
    constexpr int Searches = 20;
    CmSearchServer server(4);
    std::vector<int64_t> times;
    for (int64_t time = 1; time <= 200; ++time)
        times.push_back(time * 10);
    server.Index("cam", "p", times);
    std::vector<std::string> failures(Clients);
    {
        std::vector<std::unique_ptr<CmBackgroundCall>> clients;
        for (int client = 0; client < Clients; ++client)
            clients.push_back(std::make_unique<CmBackgroundCall>(
                [&, client]
                {
                    CmSearchSourceToolkit toolkit(
                        SearchConfiguration(HttpUri(server), Declaration("p"), " max_queue_size='2'"),
                        &server.registry);
                    toolkit.Connect(20'000);
                    for (int search = 0; search < Searches; ++search)
                    {
                        const int64_t begin = (client * 7 + search * 13) % 1500;
                        std::vector<int64_t> expected;
                        for (const int64_t time : times)
                            if (time >= begin && time < begin + 500)
                                expected.push_back(time);
                        if (Begins(toolkit, begin, begin + 500) != expected)
                            failures[static_cast<size_t>(client)] += " search " + std::to_string(search);
                    }
                    toolkit.Disconnect();
                }));
        for (auto& client : clients)
            EXPECT_TRUE(client->WaitForEnd(120'000));
    }
    for (int client = 0; client < Clients; ++client)
        EXPECT_EQ("", failures[static_cast<size_t>(client)]) << "client " << client;
}
