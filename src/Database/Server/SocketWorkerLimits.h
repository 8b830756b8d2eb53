#pragma once

#include <cstdint>

namespace NmDatabase
{
// What the socket road's connections may take of the server.
struct SmSocketWorkerLimits
{
    // Connections served at once. When all are taken, a new one closes the oldest connection
    // that has not authenticated yet; with none such, the new one is closed as it arrives, with
    // event 1011. 0 refuses every connection.
    uint32_t m_maximumConnections = 512;
    // Of those, the ones not authenticated yet: one more closes the oldest of them, with event
    // 1011, so idle or slow sockets never keep an authenticated client out. The newest always
    // waits, so 0 acts as 1.
    uint32_t m_maximumUnauthenticatedConnections = 256;
    // From the accept to a successful authentication.
    uint32_t m_authenticationMilliseconds = 10000;
    // A request or response in progress that moves no byte for this long ends the connection;
    // between requests an authenticated connection may stay silent.
    uint32_t m_stallMilliseconds = 30000;
};
} // namespace NmDatabase
