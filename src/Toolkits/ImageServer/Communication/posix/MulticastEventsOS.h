#pragma once

#include <cstdint>
#include <vector>

namespace NmImageServer
{
// What the multicast reader waits on: every handle of its datagram socket, and a stop event of
// its own (an eventfd) that another thread sets.
class CmMulticastEventsOS
{
public:
    enum class EmWake
    {
        Stopped,
        Readable,
        TimedOut,
        Failed,
    };

    // Without an eventfd HasStopEvent is false and the reader cannot wait.
    CmMulticastEventsOS();
    ~CmMulticastEventsOS();
    CmMulticastEventsOS(const CmMulticastEventsOS&) = delete;
    CmMulticastEventsOS& operator=(const CmMulticastEventsOS&) = delete;

    bool HasStopEvent() const { return m_stop >= 0; }
    // Stays set: every later wait returns Stopped. Safe from any thread.
    void SetStop();
    // Until a handle is readable (it goes to `readable`), the stop event is set, or `milliseconds`
    // of the clock in use have passed.
    EmWake Wait(const std::vector<int>& handles, uint32_t milliseconds, int& readable);

private:
    int m_stop = -1;
};
} // namespace NmImageServer
