#pragma once

#include "Primitives/HTTP/HTTPParser.h"
#include "Primitives/Socket/StreamSocketClient.h"
#include "Primitives/Socket/StreamSocketConnection.h"
#include "Toolkits/Framework/Core/ServiceToolkit.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineAssistant.h"
#include "Toolkits/MetadataSearch/Server/SearchEngineCollection.h"
#include "Toolkits/MetadataSearch/Server/SearchEngineServerCollections.h"

#include <cstdint>
#include <memory>
#include <string>

namespace NmToolkit
{
// The assistant client: hands request documents to a search engine plug-in's assistant for one
// device and property, in a server of this process ("direct" server_uri) or over one TCP
// connection speaking the assistant protocol. Connects at its first request, reading the
// configuration then; a connection or protocol failure disconnects, and the next request
// connects again. One thread at a time; it starts none.
class CmAssistantServiceToolkit : public ImServiceToolkit
{
public:
    CmAssistantServiceToolkit(std::string configuration, CmSearchEngineServerCollections* registry);
    CmAssistantServiceToolkit(const CmAssistantServiceToolkit&) = delete;
    CmAssistantServiceToolkit& operator=(const CmAssistantServiceToolkit&) = delete;
    ~CmAssistantServiceToolkit() override;

    void Break() override {}
    // Over TCP `response` becomes the server's answer (empty for an erase); in process it is
    // replaced only when the plug-in answers. Failures to connect, and every failure over TCP:
    // CmNotConnectedError<0>, disconnected. In process a request that is no XML:
    // CmInvalidOperationError<0>; an erase's argument errors and the plug-in's pass unchanged.
    void ProcessRequest(const std::string& request, std::string& response) override;

private:
    void Connect();
    void ReadConfiguration();
    void InitializeHTTPConnection();
    void ProcessHTTPRequest(const std::string& request, std::string& response);
    void ProcessDirectRequest(const std::string& request, std::string& response);
    void SendHTTPAssistantConfigRequest();
    void ReceiveHTTPAssistantConfigResponse();
    void SendHTTPAssistantProcessRequest(const std::string& request);
    std::string ReceiveHTTPAssistantProcessResponse();
    void Disconnect();

    std::string m_configuration;
    CmSearchEngineServerCollections* m_registry;
    std::string m_scheme;
    std::string m_host;
    uint16_t m_port = 0;
    int64_t m_connectionTimeout = -1;
    std::string m_deviceId;
    bool m_objectsTracked = false;
    std::string m_propertyName;
    std::string m_searchEngineXml;
    bool m_connected = false;
    std::shared_ptr<CmSearchEngineCollection> m_collection;
    std::shared_ptr<CmSearchEngineAssistant> m_assistant;
    NmSocket::CmStreamSocketClient m_socketClient;
    NmSocket::CmStreamSocketConnection* m_connection = nullptr;
    NmHTTP::CmHTTPParser m_parser;
};
} // namespace NmToolkit
