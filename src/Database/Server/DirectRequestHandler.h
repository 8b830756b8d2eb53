#pragma once

#include "Database/Core/Event.h"
#include "Database/Records/DirectOperations.h"

#include <cstdint>
#include <memory>
#include <set>

namespace NmDatabase
{
// The database operations a client can ask for, in a fixed slot order: the server client runs
// them against the database and the client transports forward them to it. Failures are the
// client errors and the request error of the server client.
class ImDirectRequestHandler
{
public:
    // A handler of the same kind for another connection, with nothing open.
    virtual std::unique_ptr<ImDirectRequestHandler> Clone() = 0;
    // Closes everything the connection still holds.
    virtual ~ImDirectRequestHandler() = default;

    // Ends the event subscriptions of every connection of the server.
    virtual void ServerStopping() = 0;
    // The mask is the most events kept waiting; an empty filter passes every event. A second
    // start on the same connection: CmClientConnectionError code 34.
    virtual void StartListeningForEvents(uint32_t eventMask, const std::set<int32_t>& eventFilter) = 0;
    virtual void StopListeningForEvents() = 0;
    // The next event of the subscription; id 101 after the time-out, 102 at once for 0 ms, 100 once
    // the subscription has ended.
    virtual SmEvent GetEvent(uint32_t timeoutMilliseconds) = 0;

#define QM_DIRECT_PURE(Result, Name, Parameters, Arguments) virtual Result Name Parameters = 0;
    QM_DIRECT_OPERATIONS(QM_DIRECT_PURE)
#undef QM_DIRECT_PURE
};
} // namespace NmDatabase
