#pragma once

#include <vector>

namespace NmSocket
{
// A socket handle: a file descriptor here. Every object of this layer closes its handles
// through CloseSocketHandle.
using SOCKET = int;
inline constexpr SOCKET INVALID_SOCKET = -1;

// What every socket object offers a caller who waits on it from outside (poll sets of its own).
class ImSocket
{
public:
    virtual ~ImSocket() = default;

    // The one handle to wait on; INVALID_SOCKET when the object has none or more than one.
    virtual SOCKET GetSocketHandle() const = 0;
    // Clears `handles` and appends every valid handle of the object.
    virtual void GetSocketHandles(std::vector<SOCKET>& handles) const = 0;
};
} // namespace NmSocket
