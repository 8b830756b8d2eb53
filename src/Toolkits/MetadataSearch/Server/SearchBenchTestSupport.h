#pragma once

#include "Toolkits/MetadataSearch/Server/SearchEngineServerCollections.h"
#include "Toolkits/MetadataSearch/Server/ServerServiceToolkit.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>

// What the search benchmarks share: loopback sockets and a started search server.
namespace NmSearchBench
{
inline sockaddr_in Loopback()
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A listening socket on a free loopback port.
inline int Listen(uint16_t& port)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback();
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return listener;
}

// A started search server "bench" with the test engine "e1" on a free loopback port.
struct SmBenchServer
{
    SmBenchServer()
    {
        ::close(Listen(port));
        server = std::make_unique<NmToolkit::CmServerServiceToolkit>(
            "<toolkit><config><server id='bench' port='" + std::to_string(port) +
                "'><search_engine id='e1' plugin='engine'/></server></config></toolkit>",
            &registry);
        std::string response;
        server->ProcessRequest("<start_server/>", response);
    }

    uint16_t port = 0;
    NmToolkit::CmSearchEngineServerCollections registry;
    std::unique_ptr<NmToolkit::CmServerServiceToolkit> server;
};
} // namespace NmSearchBench
