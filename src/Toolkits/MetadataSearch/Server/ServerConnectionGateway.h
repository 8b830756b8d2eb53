#pragma once

#include "Primitives/Socket/ThreadSocketConnection.h"
#include "Toolkits/MetadataSearch/Server/SearchEngineCollection.h"
#include "Toolkits/MetadataSearch/Server/ServerConnectionChannel.h"
#include "Toolkits/MetadataSearch/Server/ServerConnectionDispatch.h"

#include <memory>

namespace NmToolkit
{
// One TCP connection of a search server, on its own thread: its first request decides which
// protocol handler serves it for good. The socket is blocking for the handlers, but every read
// and write first waits for the socket one turn at a time, so a peer that stops sending or
// reading midway cannot hold a stopping server.
class CmServerConnectionGateway : public NmSocket::CmThreadSocketConnection, public ImServerConnectionChannel
{
public:
    explicit CmServerConnectionGateway(std::shared_ptr<CmSearchEngineCollection> collection);
    CmServerConnectionGateway(const CmServerConnectionGateway&) = delete;
    CmServerConnectionGateway& operator=(const CmServerConnectionGateway&) = delete;
    ~CmServerConnectionGateway() override;

    // A new gateway over the same collection, with no handler.
    std::unique_ptr<NmSocket::CmThreadSocketConnection> Clone() const override;

    NmCommon::ImOutputStream& GetOutputStream() override { return *this; }
    void SetReadInterest(bool interest) override { SetWaitForRead(interest); }
    void SetWriteInterest(bool interest) override { SetWaitForWrite(interest); }

    uint64_t Read(void* buffer, uint64_t size, stream_mode_t mode) override;
    uint64_t Write(const void* buffer, uint64_t size, stream_mode_t mode) override;

protected:
    void OnConnectionStart() override;
    bool OnConnectionEnd() override;
    void ReadyForRead() override { m_dispatch.ReadyForRead(); }
    void ReadyForWrite() override { m_dispatch.ReadyForWrite(); }
    // With neither interest on (a handler that answered a failed configuration), the wait still
    // watches for the client's close, which then ends the connection as an exception.
    void WaitForActivity(bool& read, bool& write, bool& exception, const NmTimeStamp::CmTimeSpan& timeout) override;

private:
    // Returns once the socket is readable (or writable); a stop request meanwhile: NmError::CmError.
    void AwaitSocket(bool forRead);

    std::shared_ptr<CmSearchEngineCollection> m_collection;
    CmServerConnectionDispatch m_dispatch;
};
} // namespace NmToolkit
