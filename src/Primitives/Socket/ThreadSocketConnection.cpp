/*
 * Serves one socket connection on its own thread and buffers its reads and writes. Start stores
 * the socket and launches ThreadFunction, which completes the handshake, makes the socket
 * non-blocking and enters Process; that loop waits up to a turn, calls the handlers for what is
 * ready and checks m_stop again. Unread input lies between m_inputPosition and m_inputFill, unsent
 * output between m_outputSent and m_outputFill. No lock guards these indices, so reads and writes
 * belong to the connection's thread. On its way out the thread puts its socket on the finished
 * list.
 */
#include "Primitives/Socket/ThreadSocketConnection.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Socket/SocketError.h"
#include "Primitives/Socket/ThreadSocketError.h"
#include "Primitives/Thread/MutexGuard.h"

#include <algorithm>
#include <cstring>

namespace NmSocket
{
namespace
{
// The longest wait of the loop, so Stop takes effect within it.
const NmTimeStamp::CmTimeSpan Turn(0, 0, 0, 2);
} // namespace

void CmThreadSocketConnection::SmBuffer::Allocate(uint64_t newSize)
{
    // The new array is made before the old one is released, so a failed allocation leaves bytes
    // and size as they were.
    bytes = newSize > 0 ? std::make_unique_for_overwrite<uint8_t[]>(newSize) : nullptr;
    size = newSize;
}

CmThreadSocketConnection::CmThreadSocketConnection(uint64_t inputBufferSize, uint64_t outputBufferSize)
{
    m_inputBuffer.Allocate(inputBufferSize);
    m_outputBuffer.Allocate(outputBufferSize);
}

CmThreadSocketConnection::CmThreadSocketConnection(const CmThreadSocketConnection& other)
    : ImStreamTypes()
    , ImInputStream()
    , ImOutputStream()
    , CmThread()
    , CmThreadSocketTypes()
    , ImInputOutputStream()
    , m_waitForRead(other.m_waitForRead.load())
    , m_waitForWrite(other.m_waitForWrite.load())
    , m_waitForException(other.m_waitForException.load())
    , m_connection(other.m_connection)
    , m_finished(other.m_finished)
{
    // A copy starts a connection of its own: the sizes count, bytes the other holds do not.
    m_inputBuffer.Allocate(other.m_inputBuffer.size);
    m_outputBuffer.Allocate(other.m_outputBuffer.size);
}

void CmThreadSocketConnection::SetInputBufferSize(uint64_t size)
{
    m_inputBuffer.Allocate(size);
    m_inputPosition = m_inputFill = 0;
}

void CmThreadSocketConnection::SetOutputBufferSize(uint64_t size)
{
    m_outputBuffer.Allocate(size);
    m_outputSent = m_outputFill = 0;
}

CmThreadSocketConnection::~CmThreadSocketConnection()
{
    m_stop = true;
    if (IsRunning(true))
        Join();
}

void CmThreadSocketConnection::Start(CmStreamSocketConnection* connection, SmFinishedList* finished)
{
    try
    {
        // Everything is set before Run, because the new thread reads these fields without a lock.
        // The answer in m_receivesWait belonged to the previous socket, so it is asked for again.
        m_stop = false;
        m_inputPosition = m_inputFill = m_outputSent = m_outputFill = 0;
        m_connection = connection;
        m_finished = finished;
        m_receivesWait = EmReceivesWait::Unknown;
        Run(0);
    }
    catch (const NmError::CmError& error)
    {
        throw CmThreadSocketError(QM_LOCATION, "Error starting socket connection thread!", 2, error);
    }
}

// The last step on each path out of ThreadFunction: once the entry is listed, the server may join
// this thread and destroy the object. The pointer pushed is the key of the server's map.
void CmThreadSocketConnection::MarkFinished()
{
    NmThread::CmMutexGuard guard(m_finished->mutex, true);
    m_finished->connections.push_back(m_connection);
}

bool CmThreadSocketConnection::ThreadFunction(uint64_t)
{
    try
    {
        // The TLS handshake runs here, not on the accepting thread, so a client that never
        // finishes it holds up only its own connection.
        m_connection->CompletePendingServerHandshake();
    }
    catch (const NmError::CmError&)
    {
        MarkFinished();
        return false;
    }
    try
    {
        m_connection->SetMode(mode_non_blocking);
        Process();
    }
    catch (const NmError::CmError&)
    {
        try
        {
            // Also reached when SetMode or OnConnectionStart failed, or when OnConnectionEnd
            // itself threw inside Process, so an override must cope with a half-started connection
            // and with a second call.
            OnConnectionEnd();
        }
        catch (const NmError::CmError&)
        {
        }
        MarkFinished();
        return false;
    }
    MarkFinished();
    return true;
}

bool CmThreadSocketConnection::Process()
{
    OnConnectionStart();
    while (!m_stop)
    {
        // The wait overwrites its flags with what is ready, so each turn begins from fresh copies;
        // a change a handler makes through SetWaitForRead counts from the next turn.
        bool read = m_waitForRead;
        bool write = m_waitForWrite;
        bool exception = m_waitForException;
        WaitForActivity(read, write, exception, Turn);
        if (read)
            ReadyForRead();
        if (write)
        {
            ReadyForWrite();
            // Bytes written in ReadyForRead get no such flush from the loop: they stay buffered
            // until a write turn, a Write that finds the buffer full, or the handler's own Flush.
            Flush();
        }
        if (exception)
            ExceptionRaised();
    }
    return OnConnectionEnd();
}

void CmThreadSocketConnection::ReadyForRead()
{
    throw NmError::CmIntegrityError(QM_LOCATION, "Error: incoming data is not dealt with!", 1);
}

void CmThreadSocketConnection::ReadyForWrite()
{
    throw NmError::CmIntegrityError(QM_LOCATION, "Error: outgoing data is not dealt with!", 1);
}

void CmThreadSocketConnection::ExceptionRaised()
{
    throw NmError::CmIntegrityError(QM_LOCATION, "Error: out-of-band data is not dealt with!", 1);
}

bool CmThreadSocketConnection::InputWaiting(bool read, bool& write, bool& exception) const
{
    if (!read || m_inputPosition >= m_inputFill)
        return false;
    // Cleared because the socket was not asked about them; they get their turn once the buffered
    // input is used up.
    write = false;
    exception = false;
    return true;
}

void CmThreadSocketConnection::WaitForActivity(bool& read, bool& write, bool& exception,
                                               const NmTimeStamp::CmTimeSpan& timeout)
{
    if (!InputWaiting(read, write, exception))
        m_connection->Wait(read, write, exception, timeout);
}

void CmThreadSocketConnection::WaitForActivityUntil(bool& read, bool& write, bool& exception,
                                                    const NmPlatform::CmClockDeadline& until)
{
    if (!InputWaiting(read, write, exception))
        m_connection->Wait(read, write, exception, NmTimeStamp::CmTimeSpan(), nullptr, &until);
}

bool CmThreadSocketConnection::WaitForInputWithinTurn(bool& read)
{
    if (m_inputBuffer.size == 0)
        return false;
    if (m_inputPosition < m_inputFill)
    {
        read = true;
        return true;
    }
    if (m_receivesWait == EmReceivesWait::Unknown)
        m_receivesWait = m_connection->WaitInReceives(Turn) ? EmReceivesWait::Yes : EmReceivesWait::No;
    if (m_receivesWait == EmReceivesWait::No)
        return false;
    m_inputPosition = 0;
    // Without this, a receive that throws would leave position 0 with the old fill, and the next
    // Read would hand out the old bytes again.
    m_inputFill = 0;
    m_inputFill = m_connection->ReadWithinTurn(m_inputBuffer.bytes.get(), m_inputBuffer.size);
    read = m_inputFill > 0;
    return true;
}

uint64_t CmThreadSocketConnection::Read(void* buffer, uint64_t size, stream_mode_t mode)
{
    if (m_inputBuffer.size == 0)
        return m_connection->Read(buffer, size, mode);
    if (m_inputPosition >= m_inputFill)
    {
        m_inputPosition = 0;
        m_inputFill = 0;
        m_inputFill = m_connection->Read(m_inputBuffer.bytes.get(), m_inputBuffer.size, mode);
    }
    // One call makes at most one receive, so the result may be short: with m_inputPosition 7,
    // m_inputFill 10 and size 5, count is 3 and the next Read refills.
    const uint64_t count = std::min(size, m_inputFill - m_inputPosition);
    std::memcpy(buffer, m_inputBuffer.bytes.get() + m_inputPosition, count);
    m_inputPosition += count;
    return count;
}

uint64_t CmThreadSocketConnection::Write(const void* buffer, uint64_t size, stream_mode_t mode)
{
    if (m_outputBuffer.size == 0)
        return m_connection->Write(buffer, size, mode);
    // A full buffer must leave completely before new bytes are taken. With 8 bytes full and 5
    // sent, m_outputSent becomes 5 and the call returns 0; the next call sends from offset 5, and
    // if the last 3 go, both indices return to 0 and copying resumes.
    if (m_outputFill == m_outputBuffer.size)
    {
        const uint64_t sent =
            m_connection->Write(m_outputBuffer.bytes.get() + m_outputSent, m_outputFill - m_outputSent, mode);
        m_outputSent += sent;
        if (sent > 0)
            OnSendProgress(sent);
        if (m_outputSent < m_outputFill)
            return 0;
        m_outputSent = 0;
        m_outputFill = 0;
    }
    // The result counts bytes copied, not bytes sent: with 6 of 8 filled and size 5, 2 are taken
    // and the caller must offer the other 3 again.
    const uint64_t count = std::min(size, m_outputBuffer.size - m_outputFill);
    std::memcpy(m_outputBuffer.bytes.get() + m_outputFill, buffer, count);
    m_outputFill += count;
    return count;
}

void CmThreadSocketConnection::Flush()
{
    // Sent a piece at a time, with the stop request looked at between waits of one turn, so a
    // client that does not read cannot hold a stopping connection.
    while (m_outputSent < m_outputFill)
    {
        if (m_stop)
            throw CmSocketError(QM_LOCATION, "Connection stopped with data still to send!", KindCanceled);
        const uint64_t sent = m_connection->Write(m_outputBuffer.bytes.get() + m_outputSent,
                                                  m_outputFill - m_outputSent, mode_non_blocking);
        m_outputSent += sent;
        OnSendProgress(sent);
        if (sent == 0)
        {
            bool read = false;
            bool write = true;
            bool exception = false;
            // The returned flags are not looked at: the loop checks m_stop and tries the send
            // again.
            m_connection->Wait(read, write, exception, Turn);
        }
    }
    m_outputSent = 0;
    m_outputFill = 0;
    m_connection->Flush();
}
} // namespace NmSocket
