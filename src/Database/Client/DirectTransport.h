#pragma once

#include "Database/Client/ClientTransport.h"
#include "Database/Client/ConnectionAttributes.h"

#include <memory>

namespace NmDatabase
{
class CmDirectConnection;

// Forwards every operation, unchanged and on the caller's thread, to the server client of a
// direct connection of a server in this process. Once the server has closed the connection
// (its stop, or its destruction) every operation is refused, IsServerStopping answers true and
// the destructor leaves the server alone.
class CmDirectTransport : public ImClientTransport
{
public:
    // Connects to the named server: its Connect errors pass to the caller.
    explicit CmDirectTransport(const CmInProcessConnectionAttributes& attributes);
    ~CmDirectTransport() override;
    CmDirectTransport(const CmDirectTransport&) = delete;
    CmDirectTransport& operator=(const CmDirectTransport&) = delete;

    // Throws std::logic_error: a direct transport is never copied.
    std::unique_ptr<ImDirectRequestHandler> Clone() override;
    void ServerStopping() override;
    void StartListeningForEvents(uint32_t eventMask, const std::set<int32_t>& eventFilter) override;
    void StopListeningForEvents() override;
    SmEvent GetEvent(uint32_t timeoutMilliseconds) override;
#define QM_DIRECT_OVERRIDE(Result, Name, Parameters, Arguments) Result Name Parameters override;
    QM_DIRECT_OPERATIONS(QM_DIRECT_OVERRIDE)
#undef QM_DIRECT_OVERRIDE

    bool IsServerStopping() override;
    std::pair<uint32_t, uint32_t> GetVersion() override;

private:
    CmInProcessConnectionAttributes m_attributes;
    std::shared_ptr<CmDirectConnection> m_connection;
};
} // namespace NmDatabase
