#pragma once

#include "Database/Protocol/ClientInfo.h"
#include "Database/Protocol/StreamRequestProcessor.h"
#include "Database/Server/SocketAdmission.h"
#include "Database/Server/SocketWorkerLimits.h"

#include "Primitives/Socket/ThreadSocketConnection.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace NmDatabase
{
class ImEventSink;
class ImServer;

// One socket connection of the database server, served on its own thread: it waits until the
// peer sends, then has its request processor read one request, run it through the handler chain
// and write the response, until the peer goes, a bound above passes, the socket server stops it
// or the database server begins stopping (looked at before every read, write and flush, and at
// least every 2 seconds). Any error ends the connection without a response. The server builds
// one prototype; the socket server clones it for every accepted socket, each clone with its own
// processor, handler chain and server client. The clones share one admission, which holds them
// to the limits: a clone it closes to make room ends with event 1011.
class CmSocketWorker : public NmSocket::CmThreadSocketConnection, private CmSocketAdmission::ImAdmitted
{
public:
    // The prototype; the processor is taken over. The server and the sink outlive every clone.
    CmSocketWorker(ImServer& server, ImEventSink& events, std::unique_ptr<IStreamRequestProcessor> processor,
                   const SmSocketWorkerLimits& limits = {});
    ~CmSocketWorker() override;

    // While the server stops: CmServerError code 3 "Connection refused, server stopping".
    std::unique_ptr<NmSocket::CmThreadSocketConnection> Clone() const override;
    void ThrowIfServerIsStopping() const;

    // Filled as the thread starts.
    const SmClientInfo& GetClientInfo() const { return m_clientInfo; }
    // Connections counted against the limit now.
    uint32_t GetLiveConnections() const { return m_admission->GetHeld(); }

protected:
    bool ThreadFunction(uint64_t argument) override;
    void OnConnectionStart() override;
    bool OnConnectionEnd() override;
    void ReadyForRead() override;
    void WaitForActivity(bool& read, bool& write, bool& exception, const NmTimeStamp::CmTimeSpan& timeout) override;
    void OnSendProgress(uint64_t sent) override;

private:
    // The processor's view of the connection: every read and write moves at least one byte or
    // fails, waiting in turns of 2 seconds with the bounds looked at between them.
    class CmStreamHelper : public NmCommon::ImInputOutputStream
    {
    public:
        explicit CmStreamHelper(CmSocketWorker& worker)
            : m_worker(&worker)
        {
        }
        uint64_t Read(void* buffer, uint64_t size, stream_mode_t mode) override;
        uint64_t Write(const void* buffer, uint64_t size, stream_mode_t mode) override;
        void Flush() override;

    private:
        CmSocketWorker* m_worker;
    };

    CmSocketWorker(const CmSocketWorker& prototype);
    // Throws when the server stops or a bound of this connection has passed.
    void CheckBounds() const;
    // One turn from now, or the next bound when it comes sooner.
    NmPlatform::CmClockDeadline::SmAt WaitEnd(const NmTimeStamp::CmTimeSpan& turn) const;
    void Wait(bool read);
    void Progressed();
    void Release();
    void Evict() override;
    // Tells the admission when the handler chain's authentication changed.
    void ReportAuthentication();

    ImServer* m_server;
    ImEventSink* m_events;
    std::unique_ptr<IStreamRequestProcessor> m_processor;
    SmSocketWorkerLimits m_limits;
    SmClientInfo m_clientInfo;
    CmStreamHelper m_streams{*this};
    std::shared_ptr<CmSocketAdmission> m_admission;
    bool m_refused = false;
    bool m_reportedAuthenticated = false;
    std::atomic<bool> m_evicted{false};
    bool m_inRequest = false;
    int64_t m_acceptedAt = 0;
    int64_t m_lastProgress = 0;
};
} // namespace NmDatabase
