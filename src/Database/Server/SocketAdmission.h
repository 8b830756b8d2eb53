#pragma once

#include "Database/Server/SocketWorkerLimits.h"

#include <cstdint>
#include <list>
#include <mutex>
#include <unordered_map>

namespace NmDatabase
{
// Which socket connections the server serves, shared by the prototype worker and its clones:
// at most the limit at once, and among them at most the unauthenticated limit. Room for a new
// connection is made by closing the oldest unauthenticated one; only when every connection has
// authenticated is the new one refused. Thread-safe; Evict is called under the lock.
class CmSocketAdmission
{
public:
    // A connection as the admission sees it.
    class ImAdmitted
    {
    public:
        // Closes the connection to make room; called once, from the admitting thread, while the
        // connection is still held (it has not left).
        virtual void Evict() = 0;

    protected:
        ~ImAdmitted() = default;
    };

    explicit CmSocketAdmission(const SmSocketWorkerLimits& limits);

    // Takes a new, not yet authenticated connection, closing the oldest unauthenticated one when
    // either limit is reached; false when every place is held by an authenticated connection
    // (the connection is then not held).
    bool Admit(ImAdmitted& connection);
    // Whether a held connection has authenticated now; one that loses it queues as the newest
    // unauthenticated. Ignored for a connection not held.
    void SetAuthenticated(ImAdmitted& connection, bool authenticated);
    // The connection ends; ignored when it was evicted or never held.
    void Leave(ImAdmitted& connection);

    uint32_t GetHeld() const;
    uint32_t GetUnauthenticated() const;

private:
    using waiting_t = std::list<ImAdmitted*>;

    SmSocketWorkerLimits m_limits;
    mutable std::mutex m_lock;
    // Unauthenticated, oldest first.
    waiting_t m_waiting;
    // Every held connection: its place in the waiting list, or the list's end once authenticated.
    std::unordered_map<ImAdmitted*, waiting_t::iterator> m_held;
};
} // namespace NmDatabase
