#pragma once

#include "Database/Server/ServerClient.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace NmDatabase
{
// One in-process connection: the server client that runs its operations, shared by the server,
// which closes it when it stops, and the connection's transport, which may outlive that. Once
// closed every operation is refused; Close waits for the operation running on it, if any.
class CmDirectConnection
{
public:
    explicit CmDirectConnection(std::unique_ptr<CmServerClient> serverClient);
    virtual ~CmDirectConnection();
    CmDirectConnection(const CmDirectConnection&) = delete;
    CmDirectConnection& operator=(const CmDirectConnection&) = delete;

    // One operation on the server client, for as long as the scope lives. A closed connection:
    // CmRequestError kind 1 "Request refused, server stopping".
    class CmUse
    {
    public:
        explicit CmUse(CmDirectConnection& connection);
        ~CmUse() { m_connection.Leave(); }
        CmUse(const CmUse&) = delete;
        CmUse& operator=(const CmUse&) = delete;

        CmServerClient& Client() const { return *m_connection.m_serverClient; }

    private:
        CmDirectConnection& m_connection;
    };

    // Refuses new operations, waits for the running one to return, then deletes the server
    // client, which closes what the connection still holds. Only the server calls it.
    void Close();
    bool IsClosed() const { return m_closed.load(); }

private:
    void Leave();

    std::unique_ptr<CmServerClient> m_serverClient;
    std::atomic<bool> m_closed{false};
    std::atomic<uint32_t> m_busy{0};
};
} // namespace NmDatabase
