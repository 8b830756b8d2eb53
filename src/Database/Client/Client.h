#pragma once

#include "Database/Client/ClientConnection.h"

#include "Primitives/Socket/StreamSocketClient.h"

#include <list>
#include <memory>

class CmServer;

namespace NmDatabase
{
class ImClientTransportFactory;
class ImConnectionAttributes;

// The entry point of every user of the database: opened, then connected with attributes that
// decide how the connection reaches its database. It owns its connections; one thread at a time.
class ImClient
{
public:
    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() = 0;
    virtual ImClientConnection* Connect(const ImConnectionAttributes& attributes) = 0;
    virtual void Disconnect(ImClientConnection* connection) = 0;
    virtual ~ImClient() = default;
};

class CmClient : public ImClient
{
public:
    CmClient();
    ~CmClient() override;
    CmClient(const CmClient&) = delete;
    CmClient& operator=(const CmClient&) = delete;

    // Already open, or the socket client fails: CmClientError kind 9 "Error opening database
    // client!"; the client stays as it was.
    void Open() override;
    // Closes every connection, then the socket client. Reports nothing.
    void Close() override;
    bool IsOpen() override { return m_open; }
    // CmClientConnectionError code 3 on failure; nothing is added.
    CmClientConnection* Connect(const ImConnectionAttributes& attributes) override;
    // A connection this client does not hold, null included, is ignored.
    void Disconnect(ImClientConnection* connection) override;

private:
    bool m_open = false;
    ImClientTransportFactory* m_transportFactory;
    NmSocket::CmStreamSocketClient m_socketClient;
    std::list<std::unique_ptr<CmClientConnection>> m_connections;
};

// Connects the client to a server object of this process.
CmClientConnection* ConnectInProcess(CmClient* client, CmServer* server);
} // namespace NmDatabase
