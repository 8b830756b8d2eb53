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
    // The time-out measures the peer's silence: it runs from the last bytes that came and is
    // judged only after a read that brought none, so a reader the processor left waiting takes
    // what arrived meanwhile instead of giving up on a peer that kept sending.
    int64_t heard = NmPlatform::CmClock::MonotonicNanoseconds();
    uint64_t done = 0;
    while (done < size)
    {
        if (m_stop->load() != 0)
        {
            m_failed = true;
            return 0;
        }
        const uint64_t count = m_inner->Read(bytes + done, size - done, mode);
        done += count;
        if (m_anyBytes && done != 0)
            return done;
        const int64_t now = NmPlatform::CmClock::MonotonicNanoseconds();
        // A clock that went back starts the silence anew.
        if (count != 0 || now < heard)
            heard = now;
        else if (now - heard >= timeout)
        {
            m_failed = true;
            return done;
        }
    }
    return size;
}
} // namespace NmImageServer
