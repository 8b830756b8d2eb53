#pragma once

#include "Primitives/Socket/Socket.h"

#include <cstdint>
#include <vector>

#include <netdb.h>
#include <sys/socket.h>

namespace NmSocket
{
// The sockets bound to one local port: one for each of the first two passive addresses the
// resolver offers (one per family, in its order), the IPv6 one restricted to IPv6 so that both
// families can hold the same port number. The datagram socket and the stream server each keep
// their sockets in one; what differs between them is described by an SmRole. Used by one thread
// at a time; the handles close with the object.
class CmDualStackListener : public ImSocket
{
public:
    static constexpr uint32_t SlotCount = 2;

    // One user's kind of socket: type, protocol, the steps it adds, and the text of each failure
    // (every failure is an NmError::CmSystemError; a failed socket name reads "Error getting
    // socket name!" for all).
    struct SmRole
    {
        int m_socketType = 0;
        int m_protocol = 0;
        // IPv4 sockets may send to broadcast addresses.
        bool m_broadcast = false;
        // Above 0 each socket listens with this backlog once bound.
        int m_backlog = 0;
        // Address reuse whatever the caller asks: for listeners, where on Linux it only lets the
        // bind pass the connections a closed listener left waiting out their ends, while a port
        // that another socket listens on stays refused, which is what exclusive use asks for.
        bool m_reuseAlways = false;
        const char* m_resolveFailed = "";
        const char* m_createFailed = "";
        const char* m_restrictFailed = "";
        const char* m_broadcastFailed = "";
        const char* m_reuseFailed = "";
        const char* m_bindFailed = "";
        const char* m_listenFailed = "";
    };

    CmDualStackListener() = default;
    CmDualStackListener(const CmDualStackListener&) = delete;
    CmDualStackListener& operator=(const CmDualStackListener&) = delete;
    ~CmDualStackListener() override;

    // Closes what is open, then binds a socket for each passive address of `port` in `family`
    // (AF_UNSPEC: every family offered). A `port` of 0 becomes the first socket's system-chosen
    // port, which the second then binds; it keeps that value when a later step fails. On failure
    // every handle is closed and the error goes on.
    void Open(uint16_t& port, int family, bool reuseAddress, const SmRole& role);
    // Closes every handle; results are ignored.
    void Close();
    // Closes the handles in slot order; false at the first close that fails, which leaves the
    // later ones open. A handle whose close failed is forgotten all the same: the system has let
    // go of the descriptor either way, and closing its number again could hit another file.
    bool CloseReporting();
    // Closes one slot's handle; results are ignored.
    void CloseSlot(uint32_t slot);

    // The family of the socket whose setting up made the last Open fail; AF_UNSPEC when the
    // failure came before any socket, or there was none.
    int GetFailedFamily() const { return m_failedFamily; }
    bool HasHandles() const { return m_handles[0] != INVALID_SOCKET || m_handles[1] != INVALID_SOCKET; }
    SOCKET GetHandle(uint32_t slot) const { return m_handles[slot]; }
    int GetFamily(uint32_t slot) const { return m_families[slot]; }

    // The only valid handle; INVALID_SOCKET when there are none or two.
    SOCKET GetSocketHandle() const override;
    // The valid handles in slot order.
    void GetSocketHandles(std::vector<SOCKET>& handles) const override;

private:
    void OpenSlot(uint32_t slot, const addrinfo& entry, uint16_t& port, bool reuseAddress, const SmRole& role);

    SOCKET m_handles[SlotCount] = {INVALID_SOCKET, INVALID_SOCKET};
    int m_families[SlotCount] = {AF_UNSPEC, AF_UNSPEC};
    int m_failedFamily = AF_UNSPEC;
};
} // namespace NmSocket
