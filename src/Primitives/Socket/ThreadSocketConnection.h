#pragma once

#include "Primitives/Common/InputOutputStream.h"
#include "Primitives/Socket/StreamSocketConnection.h"
#include "Primitives/Socket/ThreadSocketTypes.h"
#include "Primitives/Thread/Mutex.h"
#include "Primitives/Thread/Thread.h"
#include "Primitives/TimeStamp/TimeSpan.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace NmSocket
{
// One accepted connection served on a thread of its own. A derived class overrides the handlers
// (ReadyForRead, ReadyForWrite, ExceptionRaised), says in OnConnectionStart what to wait for, and
// reads and writes through this object's buffered stream faces, from its own thread only. The
// loop waits at most 2 seconds per turn, so Stop from another thread takes effect within that.
// An error thrown by a handler ends this connection only. Its owner joins it (Join) before
// destroying it, since the thread runs the derived class's code.
class CmThreadSocketConnection : public NmThread::CmThread,
                                 public CmThreadSocketTypes,
                                 public NmCommon::ImInputOutputStream
{
public:
    // The stream connections whose threads have ended, for the server to reap.
    struct SmFinishedList
    {
        NmThread::CmMutex mutex;
        std::list<CmStreamSocketConnection*> connections;
    };

    // Buffer sizes of 0 make the faces go straight to the socket.
    CmThreadSocketConnection(uint64_t inputBufferSize, uint64_t outputBufferSize);
    // Takes the other's settings and buffer sizes; the buffers are new and hold nothing.
    CmThreadSocketConnection(const CmThreadSocketConnection& other);
    CmThreadSocketConnection& operator=(const CmThreadSocketConnection&) = delete;
    ~CmThreadSocketConnection() override;

    // A new object of the derived class made from this one (the server's prototype).
    virtual std::unique_ptr<CmThreadSocketConnection> Clone() const = 0;

    // Serves `connection` on a new thread. Failure: CmThreadSocketError code 2.
    virtual void Start(CmStreamSocketConnection* connection, SmFinishedList* finished);
    virtual void Stop() { m_stop = true; }

    virtual void SetWaitForRead(bool wait) { m_waitForRead = wait; }
    virtual void SetWaitForWrite(bool wait) { m_waitForWrite = wait; }
    virtual void SetWaitForException(bool wait) { m_waitForException = wait; }

    // Buffered when a buffer size is set: Read refills from the socket when the buffer is
    // empty; Write collects bytes and sends a full buffer before taking more (0 when that send
    // could not finish); Flush sends what is collected, waiting for the socket one turn at a
    // time, and gives up with CmSocketError kind 0 once the connection is asked to stop.
    uint64_t Read(void* buffer, uint64_t size, stream_mode_t mode) override;
    uint64_t Write(const void* buffer, uint64_t size, stream_mode_t mode) override;
    void Flush() override;

    // Drop what the buffer held.
    void SetInputBufferSize(uint64_t size);
    void SetOutputBufferSize(uint64_t size);

    void SetMode(stream_mode_t mode) { m_connection->SetMode(mode); }
    void SetReceiveBufferSize(uint32_t bytes) { m_connection->SetReceiveBufferSize(bytes); }
    void SetSendBufferSize(uint32_t bytes) { m_connection->SetSendBufferSize(bytes); }
    std::string GetRemoteHostname() const { return m_connection->GetRemoteHostname(); }
    std::string GetRemoteAddress() const { return m_connection->GetRemoteAddress(); }
    uint16_t GetRemotePort() const { return m_connection->GetRemotePort(); }

protected:
    bool ThreadFunction(uint64_t argument) override;
    // The wait loop; its result is OnConnectionEnd's.
    virtual bool Process();
    virtual void OnConnectionStart() {}
    virtual bool OnConnectionEnd() { return true; }
    // The defaults end the connection with the integrity error (code 1).
    virtual void ReadyForRead();
    virtual void ReadyForWrite();
    virtual void ExceptionRaised();
    // Buffered input already waiting answers "readable" without asking the socket.
    virtual void WaitForActivity(bool& read, bool& write, bool& exception, const NmTimeStamp::CmTimeSpan& timeout);
    // The same until a deadline, for a derived class whose bounds are points fixed earlier.
    void WaitForActivityUntil(bool& read, bool& write, bool& exception, const NmPlatform::CmClockDeadline& until);
    // For a wait with no bound nearer than one turn: waits up to a turn for input in the
    // receive itself, into the input buffer, a wait and a read in one system call; `read` tells
    // whether input came. False, and nothing waited for, when this connection cannot (TLS, no
    // input buffer): the caller waits as usual. The peer's close fails as a Read does.
    bool WaitForInputWithinTurn(bool& read);

    // Called with the bytes each send of the buffer moved: by Flush after every attempt (0 when
    // nothing went), by Write when it moved some. A derived class that gives up on a peer that
    // stops reading throws from here.
    virtual void OnSendProgress(uint64_t) {}

    CmStreamSocketConnection* GetConnection() const { return m_connection; }
    bool IsStopRequested() const { return m_stop; }

private:
    void MarkFinished();
    // Buffered input already waiting: readable, nothing else asked.
    bool InputWaiting(bool read, bool& write, bool& exception) const;

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_waitForRead{false};
    std::atomic<bool> m_waitForWrite{false};
    std::atomic<bool> m_waitForException{false};
    // Whether the socket's receives wait, asked of the socket at the first wait for input.
    enum class EmReceivesWait : uint8_t
    {
        Unknown,
        Yes,
        No
    };
    EmReceivesWait m_receivesWait = EmReceivesWait::Unknown;
    // Allocated without being written, so an idle connection's pages stay untouched.
    struct SmBuffer
    {
        std::unique_ptr<uint8_t[]> bytes;
        uint64_t size = 0;
        void Allocate(uint64_t newSize);
    };

    uint64_t m_inputPosition = 0;
    uint64_t m_inputFill = 0;
    SmBuffer m_inputBuffer;
    uint64_t m_outputSent = 0;
    uint64_t m_outputFill = 0;
    SmBuffer m_outputBuffer;
    CmStreamSocketConnection* m_connection = nullptr;
    SmFinishedList* m_finished = nullptr;
};
} // namespace NmSocket
