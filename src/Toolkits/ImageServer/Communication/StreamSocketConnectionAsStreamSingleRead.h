#pragma once

#include "Primitives/Common/InputStream.h"
#include "Primitives/Socket/StreamSocketConnection.h"
#include "Primitives/TimeStamp/TimeSpan.h"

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

private:
    NmSocket::CmStreamSocketConnection* m_connection;
    NmTimeStamp::CmTimeSpan m_waitTimeout;
    NmSocket::CmSocketCancelObject* m_wake;
    // The last read gave less than it asked for: the socket was empty then, so the next read
    // waits first instead of spending a call to find nothing.
    bool m_drained = false;
};
} // namespace NmImageServer
