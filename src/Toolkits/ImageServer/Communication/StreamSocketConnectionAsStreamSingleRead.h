#pragma once

#include "Primitives/Common/InputStream.h"
#include "Primitives/Socket/StreamSocketConnection.h"
#include "Primitives/TimeStamp/TimeSpan.h"

#include <cstdint>

namespace NmImageServer
{
// The read thread's view of its socket: what has arrived, or else one read after a short wait
// for bytes, so that the thread looks at its stop flag at least once per wait.
class CmStreamSocketConnectionAsStreamSingleRead : public NmCommon::ImInputStream
{
public:
    // A cancelled `wake` ends every wait at once.
    CmStreamSocketConnectionAsStreamSingleRead(NmSocket::CmStreamSocketConnection* connection,
                                               const NmTimeStamp::CmTimeSpan& waitTimeout,
                                               NmSocket::CmSocketCancelObject* wake = nullptr)
        : m_connection(connection)
        , m_waitTimeout(waitTimeout)
        , m_wake(wake)
    {
    }

    // 0 when nothing arrived within the wait; otherwise what one read of the connection gives.
    // The connection's errors (its peer's close among them) pass unchanged; a null buffer is an
    // integrity error (code 2).
    uint64_t Read(void* buffer, uint64_t size, stream_mode_t mode) override;
    // As Read, with a wait of its own.
    uint64_t ReadWithin(void* buffer, uint64_t size, stream_mode_t mode, const NmTimeStamp::CmTimeSpan& waitTimeout);
    // After the connection's WaitInReceives: what has arrived, or else one receive that waits up
    // to the connection's turn, the wait and the read in one system call. The wake does not end
    // this wait; ending the connection's receives does.
    uint64_t ReadWithinTurn(void* buffer, uint64_t size);
    // Lends room for what follows: a read that fills its buffer goes on into `beyond`, in the
    // same system call, up to `size` bytes in all, until TakeBeyond.
    void LendBeyond(uint8_t* beyond, uint64_t size)
    {
        m_beyond = beyond;
        m_beyondSize = size;
        m_beyondCount = 0;
    }
    // Ends the loan: the bytes that went beyond.
    uint64_t TakeBeyond()
    {
        m_beyond = nullptr;
        return m_beyondCount;
    }

private:
    NmSocket::CmStreamSocketConnection* m_connection;
    NmTimeStamp::CmTimeSpan m_waitTimeout;
    NmSocket::CmSocketCancelObject* m_wake;
    // The last read gave less than it asked for: the socket was empty then, so the next read
    // waits first instead of spending a call to find nothing.
    bool m_drained = false;
    uint8_t* m_beyond = nullptr;
    uint64_t m_beyondSize = 0;
    uint64_t m_beyondCount = 0;

    // What has arrived, into `buffer` and, with room lent, beyond it.
    uint64_t ReadArrived(void* buffer, uint64_t size);
};
} // namespace NmImageServer
