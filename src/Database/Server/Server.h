#pragma once

#include <cstdint>
#include <memory>
#include <utility>

namespace NmDatabase
{
class CmDirectConnection;
class CmServerImpl;
} // namespace NmDatabase

// The database server as the storage toolkits and the export database hold it: they start it
// (the toolkits with background work, the export database without), connect their clients in
// process, and destroy the clients before they stop and destroy the server.
class CmServer
{
public:
    CmServer();
    // Stops a running server.
    ~CmServer();
    CmServer(const CmServer&) = delete;
    CmServer& operator=(const CmServer&) = delete;

    void Start(bool withoutBackgroundWork);
    void Stop();
    // The connection is the server's; the caller shares it until it disconnects.
    std::shared_ptr<NmDatabase::CmDirectConnection> Connect();
    void Disconnect(NmDatabase::CmDirectConnection* connection);
    static std::pair<uint32_t, uint32_t> GetVersion();

    NmDatabase::CmServerImpl& GetImplementation() { return *m_implementation; }

private:
    std::unique_ptr<NmDatabase::CmServerImpl> m_implementation;
};
