#pragma once

#include <memory>

class CmServer;

namespace NmDatabase
{
class CmInProcessConnectionAttributes;

// A database server of this process with the attributes a client connects to it through, one
// direct call per operation: what a user of the database that owns its server holds instead of
// the server itself. No lock of its own.
class CmInProcessServer
{
public:
    CmInProcessServer();
    // The attributes go first, then the server, which stops what still runs.
    ~CmInProcessServer();
    CmInProcessServer(const CmInProcessServer&) = delete;
    CmInProcessServer& operator=(const CmInProcessServer&) = delete;

    // Without background work only the request-serving part starts: no archive or delete pools,
    // monitors or repair thread. The server's errors pass on.
    void Start(bool withoutBackgroundWork);
    void Stop();
    const CmInProcessConnectionAttributes& GetConnectionAttributes() const { return *m_attributes; }

private:
    std::unique_ptr<CmServer> m_server;
    std::unique_ptr<CmInProcessConnectionAttributes> m_attributes;
};
} // namespace NmDatabase
