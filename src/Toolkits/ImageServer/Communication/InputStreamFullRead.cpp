#include "Toolkits/ImageServer/Communication/InputStreamFullRead.h"

#include "Platform/Clock/Clock.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmImageServer
{
uint64_t CmInputStreamFullRead::Read(void* buffer, uint64_t size, stream_mode_t mode)
{
    if (buffer == nullptr)
        throw NmError::CmIntegrityError(QM_LOCATION, "Invalid buffer given for read operation!", 2);
    if (m_failed || size == 0)
        return 0;
    auto* bytes = static_cast<uint8_t*>(buffer);
    const int64_t timeout = m_timeout.GetTicks() * 100;
    int64_t start = NmPlatform::CmClock::MonotonicNanoseconds();
    uint64_t done = 0;
    while (done < size)
    {
        if (m_stop->load() != 0)
        {
            m_failed = true;
            return 0;
        }
        const int64_t now = NmPlatform::CmClock::MonotonicNanoseconds();
        if (now < start)
            start = now;
        if (now - start >= timeout)
        {
            m_failed = true;
            return done;
        }
        done += m_inner->Read(bytes + done, size - done, mode);
        if (m_anyBytes && done != 0)
            return done;
    }
    return size;
}
} // namespace NmImageServer
