#pragma once

#include "TestSupport/Command.h"
#include "TestSupport/Loopback.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/PropertySet.h"
#include "Toolkits/Framework/DataItems/SearchData.h"
#include "Toolkits/MetadataSearch/Server/SearchEngineServerCollections.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineTestSupport.h"
#include "Toolkits/MetadataSearch/Server/ServerServiceToolkit.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace NmTestSupport
{
// A started search server "srv" with the test engine "e1", listening on a free loopback port,
// whose engine holds what the test indexed.
class CmSearchServer
{
public:
    explicit CmSearchServer(int threads = 10, const std::string& devices = "")
    {
        EngineJournal();
        ::close(ListenOnLoopback(port));
        server = std::make_unique<NmToolkit::CmServerServiceToolkit>(
            "<toolkit><config><server id='srv' port='" + std::to_string(port) + "'><max_concurrent_queries>" +
                std::to_string(threads) + "</max_concurrent_queries><search_engine id='e1' plugin='engine'/>" +
                devices + "</server></config></toolkit>",
            &registry);
        std::string response;
        server->ProcessRequest("<start_server/>", response);
    }

    // Indexes items of `device` under property `property`, one per begin time, each lasting
    // 1 ms and each a window of interest of its own, with `bytes` data bytes (the item's number).
    // `reads` names further properties the engine keeps (as `read` elements), `more` sets them.
    void Index(const std::string& device, const std::string& property, const std::vector<int64_t>& begins,
               size_t bytes = 1, const std::string& reads = "",
               const std::function<void(NmToolkit::CmPropertySet&)>& more = nullptr)
    {
        const auto index = registry.GetCollection("srv")->CreateIndex(
            device, false, property,
            "<search_engine id='e1'><plugin_configuration><read name='Start'/><read name='Stop'/>" + reads +
                "</plugin_configuration></search_engine>");
        for (size_t i = 0; i < begins.size(); ++i)
        {
            auto* set = new NmToolkit::CmPropertySet;
            set->SetProperty("Start", new NmToolkit::CmBooleanProperty(true));
            set->SetProperty("Stop", new NmToolkit::CmBooleanProperty(true));
            if (more)
                more(*set);
            index->Index(NmToolkit::CmSearchData(NmTimeStamp::CmTimeStamp(begins[i]),
                                                 NmTimeStamp::CmTimeStamp(begins[i] + 1), "",
                                                 new std::vector<uint8_t>(bytes, static_cast<uint8_t>(i)), set));
        }
    }

    void Stop()
    {
        std::string response;
        server->ProcessRequest("<stop_server/>", response);
    }

    uint16_t port = 0;
    NmToolkit::CmSearchEngineServerCollections registry;
    std::unique_ptr<NmToolkit::CmServerServiceToolkit> server;
};

// `count` begin times, `step` apart from `step` on.
inline std::vector<int64_t> Times(int64_t count, int64_t step = 10)
{
    std::vector<int64_t> times;
    for (int64_t time = 1; time <= count; ++time)
        times.push_back(time * step);
    return times;
}

// `bytes` as one chunk of the chunked transfer coding.
inline std::string ChunkOf(const std::string& bytes)
{
    char size[20];
    std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    return size + bytes + "\r\n";
}

// A search client configuration of device "cam" with the given server URI and declarations
// (whole `search_declaration` elements); `uriAttributes` go into the server_uri element.
inline std::string SearchConfiguration(const std::string& uri, const std::string& declarations,
                                       const std::string& uriAttributes = "", const std::string& more = "")
{
    return "<toolkit type='search'><config><search><server_uri" + uriAttributes + ">" + uri +
           "</server_uri><device_id>cam</device_id>" + more + declarations + "</search></config></toolkit>";
}

inline std::string Declaration(const std::string& property, const std::string& engine = "<search_engine id='e1'/>")
{
    return "<search_declaration><property_name>" + property + "</property_name>" + engine + "</search_declaration>";
}

inline std::string HttpUri(const CmSearchServer& server)
{
    return "http://127.0.0.1:" + std::to_string(server.port);
}

// What the raw-socket python client printed for `cases` against the server on `port`.
inline std::string RunSearchClient(uint16_t port, const std::string& cases)
{
    const std::string script = (SourceDirectory() / "testdata/MetadataSearch/search_client.py").string();
    int status = -1;
    const std::string output = CommandOutput(
        NmTestSupport::PythonCommand() + " " + ShellQuoted(script) + " " + std::to_string(port) + " " + cases, &status);
    EXPECT_EQ(0, status) << output;
    return output;
}
} // namespace NmTestSupport
