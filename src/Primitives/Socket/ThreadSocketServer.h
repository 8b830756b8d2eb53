#pragma once

#include "Primitives/Socket/StreamSocketServer.h"
#include "Primitives/Socket/ThreadSocketConnection.h"
#include "Primitives/Socket/ThreadSocketTypes.h"
#include "Primitives/Thread/Thread.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace NmSocket
{
// A TCP server that gives every accepted connection a thread of its own: its thread accepts
// through a stream socket server and serves each connection with a clone of the prototype.
// Connections that end are reaped after the next wait for connections (a minute at the
// latest); Stop asks every connection to stop before it joins any, so shutdown takes one wait
// turn, not one per connection. Start and Stop belong to the owner's thread.
class CmThreadSocketServer : public NmThread::CmThread, public CmThreadSocketTypes
{
public:
    CmThreadSocketServer() = default;
    CmThreadSocketServer(const CmThreadSocketServer&) = delete;
    CmThreadSocketServer& operator=(const CmThreadSocketServer&) = delete;
    ~CmThreadSocketServer() override;

    // Opens the port as CmStreamSocketServer::Open does (an empty certificate text means no
    // TLS) and starts the thread; `prototype` is borrowed until Stop. Returns the port.
    // Failure: CmThreadSocketError code 0.
    uint16_t Start(uint16_t port, CmThreadSocketConnection* prototype, int family, const std::string& certificate,
                   bool reuseAddress);
    // The stream socket server's limit of open connections (CmStreamSocketServer::
    // MaximumConnections unless set); before Start.
    void SetMaximumConnections(size_t maximum) { m_streamServer.SetMaximumConnections(maximum); }
    // Ends every connection and the thread, and closes the port; nothing when stopped.
    // Failure: CmThreadSocketError code 1.
    void Stop();

protected:
    bool ThreadFunction(uint64_t argument) override;

private:
    bool m_stopped = true;
    std::atomic<bool> m_stopRequested{false};
    CmStreamSocketServer m_streamServer;
    CmThreadSocketConnection* m_prototype = nullptr;
};
} // namespace NmSocket
