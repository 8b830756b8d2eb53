/*
 * Keeps a cancellation that one thread raises and another consumes, with an eventfd to wake a
 * waiter. GetCancelEvent and HandleCancelSignal take the lock themselves, while the OS helpers
 * take none and rely on their caller to hold it. The descriptor is -1 until it is first needed,
 * and the destructor closes it.
 */
#include "Primitives/Socket/posix/SocketCancelObjectOS.h"

#include "Platform/LastError/LastError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Socket/SocketError.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace NmSocket
{
CmSocketCancelObjectOS::~CmSocketCancelObjectOS()
{
    if (m_cancelEvent >= 0)
        ::close(m_cancelEvent);
}

int CmSocketCancelObjectOS::GetCancelEvent()
{
    // Looking and creating under one lock keeps two threads from making an eventfd each, of which
    // one would leak.
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (m_cancelEvent < 0 && !CreateEventOS())
        throw CmSocketError(QM_LOCATION, "Error initializing cancel event!", KindOpen);
    return m_cancelEvent;
}

bool CmSocketCancelObjectOS::HandleCancelSignal()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (!m_cancelPending)
        return false;
    // The event and the mark are cleared before the throw, so a cancellation is used up whichever
    // way it is reported.
    ResetEventOS();
    m_cancelPending = false;
    if (m_throwOnCancel)
        throw CmSocketError(QM_LOCATION, "Operation has been canceled!", KindCanceled);
    return true;
}

bool CmSocketCancelObjectOS::CreateEventOS()
{
    m_cancelEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_cancelEvent < 0)
    {
        NmPlatform::SetLastErrorFromErrno();
        return false;
    }
    return true;
}

bool CmSocketCancelObjectOS::SetEventOS()
{
    const uint64_t one = 1;
    // A full counter (EAGAIN) is still a set event.
    if (::write(m_cancelEvent, &one, sizeof one) < 0 && errno != EAGAIN) // eventfd
    {
        NmPlatform::SetLastErrorFromErrno();
        return false;
    }
    return true;
}

void CmSocketCancelObjectOS::ResetEventOS()
{
    uint64_t value = 0;
    if (m_cancelEvent >= 0) [[maybe_unused]]
        const ssize_t ignored = ::read(m_cancelEvent, &value, sizeof value);
}
} // namespace NmSocket
