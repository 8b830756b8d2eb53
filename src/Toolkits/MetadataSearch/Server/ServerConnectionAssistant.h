#pragma once

#include "Primitives/HTTP/HTTPParser.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineAssistant.h"
#include "Toolkits/MetadataSearch/Server/SearchEngineCollection.h"
#include "Toolkits/MetadataSearch/Server/ServerConnection.h"
#include "Toolkits/MetadataSearch/Server/ServerConnectionChannel.h"

#include <memory>
#include <string>

namespace NmToolkit
{
// The server end of an assistant client's connection: creates the connection's one plug-in
// assistant from the configuration request, then answers each "/assistant_process" with it,
// an erase request or one for the plug-in. Runs on the connection's thread.
class CmServerConnectionAssistant : public ImServerConnection
{
public:
    // `parser` reads the connection's requests and has read the first request line already.
    CmServerConnectionAssistant(ImServerConnectionChannel& channel, NmHTTP::CmHTTPParser* parser,
                                std::shared_ptr<CmSearchEngineCollection> collection);
    CmServerConnectionAssistant(const CmServerConnectionAssistant&) = delete;
    CmServerConnectionAssistant& operator=(const CmServerConnectionAssistant&) = delete;
    ~CmServerConnectionAssistant() override;

    // Reads the configuration and creates the assistant: 200, or 501 with the error's
    // description for any failure, after which the handler reads and writes nothing more.
    void Connected() override;
    void Disconnected() override;
    // One "/assistant_process", answered 200 or 501 and the connection serving on; any other
    // request, or one without a body: NmError::CmError, unanswered.
    void ReadyForRead() override;
    void ReadyForWrite() override {}

private:
    void ReceiveAssistantConfigRequest();
    std::string ReceiveAssistantProcessRequest();
    void ProcessRequest();
    void SendOkResponse(const std::string& text);
    void SendErrorResponse(const std::string& text);

    ImServerConnectionChannel& m_gateway;
    NmHTTP::CmHTTPParser* m_parser;
    std::shared_ptr<CmSearchEngineCollection> m_collection;
    std::string m_deviceId;
    bool m_objectsTracked = false;
    std::string m_propertyName;
    std::string m_searchEngineXml;
    std::shared_ptr<CmSearchEngineAssistant> m_assistant;
};
} // namespace NmToolkit
