#include "Toolkits/ImageServer/Communication/StreamSocketConnectionAsStreamSingleRead.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmImageServer
{
uint64_t CmStreamSocketConnectionAsStreamSingleRead::Read(void* buffer, uint64_t size, stream_mode_t mode)
{
    if (buffer == nullptr)
        throw NmError::CmIntegrityError(QM_LOCATION, "Invalid buffer given for read operation!", 2);
    if (size == 0)
        return 0;
    // What has arrived is taken at once: the wait costs a call, and a busy stream mostly has
    // bytes waiting.
    if (const uint64_t count = m_connection->ReadWithoutWaiting(buffer, size); count != 0)
        return count;
    bool readable = true;
    bool writable = false;
    bool error = false;
    m_connection->Wait(readable, writable, error, m_waitTimeout, m_wake);
    if (!readable)
        return 0;
    return m_connection->Read(buffer, size, mode);
}
} // namespace NmImageServer
