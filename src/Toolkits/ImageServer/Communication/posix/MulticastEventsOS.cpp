/*
 * Blocks a reader on several sockets and a stop event in a single poll call. SetStop raises the
 * event by writing to an eventfd that nothing here reads back, so it stays readable for later
 * waits. Wait puts that eventfd ahead of the caller's handles and turns the poll result into one
 * outcome.
 */
#include "Toolkits/ImageServer/Communication/posix/MulticastEventsOS.h"

#include "Platform/Clock/Clock.h"
#include "Primitives/Socket/posix/SocketOS.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace NmImageServer
{
CmMulticastEventsOS::CmMulticastEventsOS()
    : m_stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

CmMulticastEventsOS::~CmMulticastEventsOS()
{
    if (m_stop >= 0)
        ::close(m_stop);
}

void CmMulticastEventsOS::SetStop()
{
    if (m_stop < 0)
        return;
    const uint64_t one = 1;
    // A full counter is set already.
    [[maybe_unused]] const ssize_t written = ::write(m_stop, &one, sizeof one); // eventfd
}

CmMulticastEventsOS::EmWake CmMulticastEventsOS::Wait(const std::vector<int>& handles, uint32_t milliseconds,
                                                      int& readable)
{
    std::vector<pollfd> waits;
    waits.reserve(handles.size() + 1);
    // The stop event takes index 0, so the caller's handle i sits at index i + 1.
    waits.push_back({m_stop, POLLIN, 0});
    for (const int handle : handles)
        waits.push_back({handle, POLLIN, 0});
    const NmPlatform::CmClockDeadline deadline(milliseconds);
    const int result = NmSocket::CmSocketOS::Poll(waits.data(), waits.size(), deadline);
    if (result < 0)
        return EmWake::Failed;
    if (result == 0)
        return EmWake::TimedOut;
    // Checked before the handles, so a stop wins over datagrams that are ready at the same time.
    if (waits[0].revents != 0)
        return EmWake::Stopped;
    for (size_t i = 1; i < waits.size(); ++i)
    {
        // An error or hang-up on a handle also sets revents and counts as readable; the first such
        // handle in the caller's order is reported.
        if (waits[i].revents != 0)
        {
            readable = waits[i].fd;
            return EmWake::Readable;
        }
    }
    return EmWake::Failed;
}
} // namespace NmImageServer
