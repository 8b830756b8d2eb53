#pragma once

#include "Primitives/Socket/ThreadSocketServer.h"
#include "Toolkits/Framework/Core/ServiceToolkit.h"
#include "Toolkits/MetadataSearch/Server/SearchEngineCollection.h"
#include "Toolkits/MetadataSearch/Server/SearchEngineServerCollections.h"
#include "Toolkits/MetadataSearch/Server/ServerConnectionGateway.h"

#include <cstdint>
#include <memory>
#include <string>

namespace NmToolkit
{
// Hosts one search server in this process on the requests "start_server" and "stop_server":
// its engine collection, registered under the server id for "direct" clients, and, with a port,
// a TCP server whose connections the gateway serves. Requests come from one caller at a time.
class CmServerServiceToolkit : public ImServiceToolkit
{
public:
    // Only keeps the configuration; it is read at every start.
    CmServerServiceToolkit(std::string configuration, CmSearchEngineServerCollections* registry);
    CmServerServiceToolkit(const CmServerServiceToolkit&) = delete;
    CmServerServiceToolkit& operator=(const CmServerServiceToolkit&) = delete;
    // Stops a started server, so its id and its threads do not outlive the toolkit.
    ~CmServerServiceToolkit() override;

    void Break() override {}
    // Answers "<?xml version='1.0' encoding='utf-8'?><success/>". Errors: CmInvalidOperationError<0>
    // for another request, CmInvalidArgumentError<1> for a request that is no XML, and those of
    // the start.
    void ProcessRequest(const std::string& request, std::string& response) override;

    // The port the TCP server listens on; 0 without one.
    uint16_t GetPort() const { return static_cast<uint16_t>(m_port); }

private:
    void StartServer();
    void ReadAndStart();
    void StopServer();

    std::string m_configuration;
    CmSearchEngineServerCollections* m_registry;
    bool m_started = false;
    std::string m_serverId;
    uint32_t m_port = 0;
    std::unique_ptr<CmServerConnectionGateway> m_prototype;
    NmSocket::CmThreadSocketServer m_socketServer;
    std::shared_ptr<CmSearchEngineCollection> m_collection;
};
} // namespace NmToolkit
