#pragma once

#include "Primitives/HTTP/HTTPParser.h"
#include "Toolkits/MetadataSearch/Server/SearchEngineCollection.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineIndex.h"
#include "Toolkits/MetadataSearch/Server/ServerConnection.h"
#include "Toolkits/MetadataSearch/Server/ServerConnectionChannel.h"

#include <map>
#include <memory>
#include <string>

namespace NmToolkit
{
// The server end of an index client's connection: creates one engine index per declared
// property, answers the configuration, then feeds every record of the connection's data
// requests to all of its indexes in property-name order. Data requests are never answered; a
// fault in one ends the connection. Runs on the connection's thread.
class CmServerConnectionIndex : public ImServerConnection
{
public:
    // `parser` reads the connection's requests and has read the first request line already.
    CmServerConnectionIndex(ImServerConnectionChannel& channel, NmHTTP::CmHTTPParser* parser,
                            std::shared_ptr<CmSearchEngineCollection> collection);
    CmServerConnectionIndex(const CmServerConnectionIndex&) = delete;
    CmServerConnectionIndex& operator=(const CmServerConnectionIndex&) = delete;
    ~CmServerConnectionIndex() override = default;

    // Reads the declarations and creates the indexes; the answer, 200 or 501 with the error's
    // description, goes out at the next ReadyForWrite. A request that fails its checks:
    // NmError::CmError, unanswered.
    void Connected() override;
    void Disconnected() override {}
    // A data request's head, or one of its chunks.
    void ReadyForRead() override;
    // Sends the configuration's answer.
    void ReadyForWrite() override;

private:
    ImServerConnectionChannel& m_gateway;
    NmHTTP::CmHTTPParser* m_parser;
    std::shared_ptr<CmSearchEngineCollection> m_collection;
    bool m_insideDataRequest = false;
    std::string m_statusCode;
    std::string m_reasonPhrase;
    std::string m_responseBody;
    std::string m_deviceId;
    bool m_objectsTracked = false;
    std::map<std::string, std::shared_ptr<CmSearchEngineIndex>> m_indexes;
};
} // namespace NmToolkit
