/*
 * Serves a body from the bytes already in memory first and from the inner stream after them.
 */
#include "Toolkits/ImageServer/Communication/PrebufferAndStreamData.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <algorithm>
#include <cstring>

namespace NmImageServer
{
uint64_t CmPrebufferAndStreamData::Read(void* buffer, uint64_t size, stream_mode_t mode)
{
    if (buffer == nullptr)
        throw NmError::CmIntegrityError(QM_LOCATION, "Invalid buffer given for read operation!", 2);
    if (size == 0)
        return 0;
    if (m_position < m_length)
    {
        // With 3 prebuffered bytes left and 10 asked for, the call returns 3; the next one goes to
        // the inner stream.
        const uint64_t count = std::min(size, m_length - m_position);
        std::memcpy(buffer, m_prebuffer + m_position, count);
        m_position += count;
        return count;
    }
    return m_inner->Read(buffer, size, mode);
}
} // namespace NmImageServer
