#pragma once

#include "Platform/Seam/SeamScope.h"

#include <cstdint>

// The test seam of the socket layer: connects refused or reset, sends and receives that fail or
// move fewer bytes, accepts that are held back, without a real network fault. The image-server
// and database clients test peers that fail through it. Faults are keyed by a port: for a
// connect the port connected to, for a send or receive the peer's port of the socket, for an
// accept the listening port; port 0 matches every socket. Safe to use from any thread; with
// nothing injected a call costs one atomic load.
namespace NmSocket
{
enum class EmSocketCall : uint32_t
{
    Connect,      // a connect fails at once with the socket code (refused 10061, reset 10054 ...)
    Send,         // one send fails with the socket code
    SendShort,    // one send moves half the bytes (at least one) and reports that count
    Receive,      // one receive fails with the socket code; code 0: the peer's orderly close
    ReceiveShort, // one receive takes at most half the bytes asked for (at least one)
    Accept,       // one accept first waits the code's number of milliseconds, on the clock in use
};

class CmSocketFaults
{
public:
    // After `skip` calls that go ahead, the next `count` calls of `call` on `port` take the fault.
    static void Inject(EmSocketCall call, uint16_t port, uint32_t code, uint32_t count = 1, uint32_t skip = 0);
    // Forgets every fault.
    static void Clear();
    // How many injected faults of `call` on `port` are still to come.
    static uint32_t Pending(EmSocketCall call, uint16_t port);

    // Used by the socket layer: true when this call takes a fault (one is used up), with its code.
    static bool Take(EmSocketCall call, uint16_t port, uint32_t& code);
    // Whether anything is injected at all: the socket layer looks up ports only then.
    static bool IsArmed();
};

using CmSocketFaultScope = NmPlatform::CmSeamScope<CmSocketFaults>;
} // namespace NmSocket
