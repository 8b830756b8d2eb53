#include "Toolkits/ImageServer/Communication/StreamSocketConnectionAsStreamSingleRead.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmImageServer
{
uint64_t CmStreamSocketConnectionAsStreamSingleRead::Read(void* buffer, uint64_t size, stream_mode_t mode)
{
    return ReadWithin(buffer, size, mode, m_waitTimeout);
}

uint64_t CmStreamSocketConnectionAsStreamSingleRead::ReadWithin(void* buffer, uint64_t size, stream_mode_t mode,
                                                                const NmTimeStamp::CmTimeSpan& waitTimeout)
{
    if (buffer == nullptr)
        throw NmError::CmIntegrityError(QM_LOCATION, "Invalid buffer given for read operation!", 2);
    if (size == 0)
        return 0;
    // What has arrived is taken at once: the wait costs a call, and a busy stream mostly has
    // bytes waiting, unless the last read found it empty.
    if (!m_drained)
    {
        if (const uint64_t count = ReadArrived(buffer, size); count != 0)
            return count;
    }
    bool readable = true;
    bool writable = false;
    bool error = false;
    m_connection->Wait(readable, writable, error, waitTimeout, m_wake);
    m_drained = false;
    if (!readable)
        return 0;
    // Bytes have come: what a read that waits would give, and what follows when room is lent
    // (TLS reads wait for whole records, as ever).
    if (m_beyond != nullptr && !m_connection->IsSSLConnected())
        return ReadArrived(buffer, size);
    const uint64_t count = m_connection->Read(buffer, size, mode);
    m_drained = count < size;
    return count;
}

uint64_t CmStreamSocketConnectionAsStreamSingleRead::ReadArrived(void* buffer, uint64_t size)
{
    if (m_beyond == nullptr)
    {
        const uint64_t count = m_connection->ReadWithoutWaiting(buffer, size);
        m_drained = count < size;
        return count;
    }
    const uint64_t room = m_beyondSize - m_beyondCount;
    const uint64_t count = m_connection->ReadWithoutWaiting(buffer, size, m_beyond + m_beyondCount, room);
    m_drained = count < size + room;
    if (count <= size)
        return count;
    m_beyondCount += count - size;
    return size;
}

uint64_t CmStreamSocketConnectionAsStreamSingleRead::ReadWithinTurn(void* buffer, uint64_t size)
{
    if (buffer == nullptr)
        throw NmError::CmIntegrityError(QM_LOCATION, "Invalid buffer given for read operation!", 2);
    if (size == 0)
        return 0;
    const uint64_t count = m_connection->ReadWithinTurn(buffer, size);
    m_drained = count < size;
    return count;
}
} // namespace NmImageServer
