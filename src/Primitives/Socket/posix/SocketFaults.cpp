/*
 * Keeps the injected socket faults in one process-wide list, keyed by call and port. Inject fills
 * it, and Take uses up one fault for each call that matches.
 */
#include "Primitives/Socket/posix/SocketFaults.h"

#include "Platform/Seam/FaultList.h"

#include <utility>

namespace NmSocket
{
namespace
{
NmPlatform::CmFaultList<std::pair<EmSocketCall, uint16_t>>& Faults()
{
    // Built on first use, so it exists even when a static initializer elsewhere injects a fault.
    static NmPlatform::CmFaultList<std::pair<EmSocketCall, uint16_t>> faults;
    return faults;
}
} // namespace

void CmSocketFaults::Inject(EmSocketCall call, uint16_t port, uint32_t code, uint32_t count, uint32_t skip)
{
    Faults().Inject({call, port}, code, count, skip);
}

void CmSocketFaults::Clear()
{
    Faults().Clear();
}

uint32_t CmSocketFaults::Pending(EmSocketCall call, uint16_t port)
{
    return Faults().Pending({call, port});
}

bool CmSocketFaults::IsArmed()
{
    return Faults().IsArmed();
}

bool CmSocketFaults::Take(EmSocketCall call, uint16_t port, uint32_t& code)
{
    // A fault for this very port goes before one for every socket.
    std::optional<uint32_t> taken = Faults().Take({call, port});
    // A port of 0 has already looked up the general key, so it is not asked twice. Without a
    // fault, `code` keeps the caller's value.
    if (!taken && port != 0)
        taken = Faults().Take({call, 0});
    if (taken)
        code = *taken;
    return taken.has_value();
}
} // namespace NmSocket
