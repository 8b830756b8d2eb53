#pragma once

#include "Primitives/Socket/SocketCancelObject.h"
#include "Primitives/Socket/StreamSocketClient.h"
#include "Primitives/Thread/Thread.h"

#include <cstdint>
#include <string>

namespace NmImageServer
{
class CmImageServerConnection;

// Opens the TCP connection (TLS when the socket client has it enabled) to the image server, one
// attempt without a time limit, and hands the outcome to the connection's HandleSocketConnected:
// the socket connection, or null when the connect failed or was cancelled.
class CmCameraConnectThread : public NmThread::CmThread
{
public:
    // `client` and `connection` are borrowed; the client keeps the socket connection it makes.
    CmCameraConnectThread(uint16_t port, std::string host, NmSocket::CmStreamSocketClient* client,
                          CmImageServerConnection* connection);
    ~CmCameraConnectThread() override;

    // Ends a connect in progress at once (or the next one to begin), from any thread; the
    // connection then hears of a failed connect.
    void Cancel();

protected:
    bool ThreadFunction(uint64_t argument) override;

private:
    uint32_t m_port;
    std::string m_host;
    NmSocket::CmStreamSocketClient* m_client;
    CmImageServerConnection* m_connection;
    NmSocket::CmSocketCancelObject m_cancel;
};
} // namespace NmImageServer
