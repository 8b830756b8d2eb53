#include "Database/Server/SocketWorker.h"

#include "Database/Core/DatabaseTracing.h"
#include "Database/Core/EventSink.h"
#include "Database/Server/SecureRequestHandler.h"
#include "Database/Server/ServerError.h"
#include "Database/Server/ServerInterfaces.h"

#include "Platform/Clock/Clock.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Socket/SocketError.h"

#include <algorithm>
#include <string>

namespace NmDatabase
{
namespace
{
const NmTimeStamp::CmTimeSpan Turn(0, 0, 0, 2);

int64_t NowMilliseconds()
{
    return NmPlatform::CmClock::MonotonicNanoseconds() / 1'000'000;
}

SmTracePeer TracePeer(const SmClientInfo& client)
{
    return {client.address.c_str(), client.hostName.c_str(), client.port, client.remote};
}
} // namespace

CmSocketWorker::CmSocketWorker(ImServer& server, ImEventSink& events,
                               std::unique_ptr<IStreamRequestProcessor> processor, const SmSocketWorkerLimits& limits)
    : CmThreadSocketConnection(0, 0)
    , m_server(&server)
    , m_events(&events)
    , m_processor(std::move(processor))
    , m_limits(limits)
    , m_admission(std::make_shared<CmSocketAdmission>(limits))
{
}

CmSocketWorker::CmSocketWorker(const CmSocketWorker& prototype)
    : CmThreadSocketConnection(prototype)
    , m_server(prototype.m_server)
    , m_events(prototype.m_events)
    , m_processor(prototype.m_processor->Clone())
    , m_limits(prototype.m_limits)
    , m_admission(prototype.m_admission)
    , m_acceptedAt(NowMilliseconds())
{
}

CmSocketWorker::~CmSocketWorker()
{
    // The thread runs this class's code: it ends before the members go.
    Stop();
    if (IsRunning(true))
        Join();
    Release();
}

std::unique_ptr<NmSocket::CmThreadSocketConnection> CmSocketWorker::Clone() const
{
    ThrowIfServerIsStopping();
    std::unique_ptr<CmSocketWorker> worker(new CmSocketWorker(*this));
    // Held from the accept to the end of the thread; a refused one still gets a thread, which
    // closes it at once, so the accepting thread never fails on its account.
    worker->m_refused = !m_admission->Admit(*worker);
    return worker;
}

void CmSocketWorker::Release()
{
    m_admission->Leave(*this);
}

void CmSocketWorker::Evict()
{
    m_evicted = true;
    Stop();
    // Wakes the worker's wait at once and tells the peer; the socket stays open until reaped.
    try
    {
        if (NmSocket::CmStreamSocketConnection* connection = GetConnection())
            connection->Shutdown();
    }
    catch (const NmError::CmError&)
    {
    }
}

void CmSocketWorker::ReportAuthentication()
{
    const bool authenticated = m_processor->IsAuthenticated();
    if (authenticated == m_reportedAuthenticated)
        return;
    m_reportedAuthenticated = authenticated;
    m_admission->SetAuthenticated(*this, authenticated);
}

void CmSocketWorker::ThrowIfServerIsStopping() const
{
    if (m_server->IsStopping())
        throw CmServerError(QM_LOCATION, "Connection refused, server stopping", CmServerError::StateCode);
}

bool CmSocketWorker::ThreadFunction(uint64_t argument)
{
    const bool result = CmThreadSocketConnection::ThreadFunction(argument);
    // Shut now, so the peer sees the end at once rather than when the socket server reaps.
    try
    {
        GetConnection()->Shutdown();
    }
    catch (const NmError::CmError&)
    {
    }
    Release();
    return result;
}

void CmSocketWorker::OnConnectionStart()
{
    m_clientInfo.remote = true;
    m_clientInfo.address = GetRemoteAddress();
    m_clientInfo.hostName = GetRemoteHostname();
    m_clientInfo.port = GetRemotePort();
    WriteWorker(true, reinterpret_cast<uintptr_t>(this), TracePeer(m_clientInfo));
    ThrowIfServerIsStopping();
    if (m_refused)
    {
        m_events->PostEvent(SmEvent(1011, EventSeverityInfo,
                                    "Connection refused, too many connections" + DescribeClient(&m_clientInfo)));
        throw CmServerError(QM_LOCATION, "Connection refused, too many connections", CmServerError::StateCode);
    }
    NmThread::CmThread::SetThreadName(("SocketWorker:" + m_clientInfo.hostName).c_str());
}

bool CmSocketWorker::OnConnectionEnd()
{
    if (m_evicted)
        m_events->PostEvent(
            SmEvent(1011, EventSeverityInfo,
                    "Connection closed, too many unauthenticated connections" + DescribeClient(&m_clientInfo)));
    WriteWorker(false, reinterpret_cast<uintptr_t>(this), TracePeer(m_clientInfo));
    return true;
}

void CmSocketWorker::ReadyForRead()
{
    m_inRequest = true;
    Progressed();
    m_processor->Process(&m_clientInfo, m_streams, m_streams);
    m_inRequest = false;
}

void CmSocketWorker::WaitForActivity(bool& read, bool& write, bool& exception, const NmTimeStamp::CmTimeSpan& timeout)
{
    CheckBounds();
    // Authenticated and between requests, no bound comes sooner than the turn: the wait for the
    // next request is its receive.
    if (read && !write && !exception && !m_inRequest && m_processor->IsAuthenticated() && WaitForInputWithinTurn(read))
        return;
    const NmPlatform::CmClockDeadline until(WaitEnd(timeout));
    WaitForActivityUntil(read, write, exception, until);
}

NmPlatform::CmClockDeadline::SmAt CmSocketWorker::WaitEnd(const NmTimeStamp::CmTimeSpan& turn) const
{
    // The wait ends at the next bound, so a connection ends at its bound, not a turn later; as a
    // point, so a clock that moves before the wait begins cannot carry the bound along.
    int64_t end = NowMilliseconds() + turn.GetMilliseconds();
    if (!m_processor->IsAuthenticated())
        end = std::min<int64_t>(end, m_acceptedAt + m_limits.m_authenticationMilliseconds);
    if (m_inRequest)
        end = std::min<int64_t>(end, m_lastProgress + m_limits.m_stallMilliseconds);
    return {end * 1'000'000};
}

void CmSocketWorker::OnSendProgress(uint64_t sent)
{
    if (sent > 0)
        Progressed();
    else
        CheckBounds();
}

void CmSocketWorker::Progressed()
{
    m_lastProgress = NowMilliseconds();
}

void CmSocketWorker::CheckBounds() const
{
    ThrowIfServerIsStopping();
    if (m_evicted)
        throw CmServerError(QM_LOCATION, "Connection closed, too many unauthenticated connections",
                            CmServerError::StateCode);
    if (IsStopRequested())
        throw NmSocket::CmSocketError(QM_LOCATION, "Connection stopped!", NmSocket::KindCanceled);
    const int64_t now = NowMilliseconds();
    if (!m_processor->IsAuthenticated() && now - m_acceptedAt >= m_limits.m_authenticationMilliseconds)
        throw CmServerError(QM_LOCATION, "Connection closed, no authentication in time", CmServerError::StateCode);
    if (m_inRequest && now - m_lastProgress >= m_limits.m_stallMilliseconds)
        throw CmServerError(QM_LOCATION, "Connection closed, no data moved in time", CmServerError::StateCode);
}

void CmSocketWorker::Wait(bool read)
{
    do
    {
        CheckBounds();
        bool readable = read;
        bool writable = !read;
        bool exception = false;
        const NmPlatform::CmClockDeadline until(WaitEnd(Turn));
        WaitForActivityUntil(readable, writable, exception, until);
        if (read ? readable : writable)
            return;
    } while (true);
}

uint64_t CmSocketWorker::CmStreamHelper::Read(void* buffer, uint64_t size, stream_mode_t mode)
{
    m_worker->ThrowIfServerIsStopping();
    uint64_t count = m_worker->CmThreadSocketConnection::Read(buffer, size, mode);
    while (count == 0)
    {
        m_worker->Wait(true);
        count = m_worker->CmThreadSocketConnection::Read(buffer, size, mode);
    }
    m_worker->Progressed();
    return count;
}

uint64_t CmSocketWorker::CmStreamHelper::Write(const void* buffer, uint64_t size, stream_mode_t mode)
{
    m_worker->ThrowIfServerIsStopping();
    // Before any byte of the answer goes: a client told it is in must be counted as in.
    m_worker->ReportAuthentication();
    uint64_t count = m_worker->CmThreadSocketConnection::Write(buffer, size, mode);
    while (count == 0)
    {
        m_worker->Wait(false);
        count = m_worker->CmThreadSocketConnection::Write(buffer, size, mode);
    }
    m_worker->Progressed();
    return count;
}

void CmSocketWorker::CmStreamHelper::Flush()
{
    m_worker->ThrowIfServerIsStopping();
    m_worker->ReportAuthentication();
    m_worker->CmThreadSocketConnection::Flush();
}
} // namespace NmDatabase
