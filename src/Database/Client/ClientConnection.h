#pragma once

#include "Database/Core/Event.h"

#include <cstdint>
#include <memory>
#include <set>

namespace NmDatabase
{
class ImClientTransport;

// What a user of the database holds after connecting. Every operation is one call of the
// connection's transport; a failure comes back as the operation's own client error with the
// cause inside. One thread at a time.
class ImClientConnection
{
public:
    virtual SmEvent GetEvent(uint32_t timeoutMilliseconds) = 0;
    virtual void StartListeningForEvents(uint32_t eventMask, const std::set<int32_t>& eventFilter) = 0;
    virtual void StartListeningForEvents(uint32_t eventMask) = 0;
    virtual bool IsServerRunning() = 0;

protected:
    // The client destroys its connections through their class.
    ~ImClientConnection() = default;
};

class CmClientConnection : public ImClientConnection
{
public:
    // Takes the transport; null: NmError::CmError "Connection created with a null transport!".
    explicit CmClientConnection(std::unique_ptr<ImClientTransport> transport);
    virtual ~CmClientConnection();
    CmClientConnection(const CmClientConnection&) = delete;
    CmClientConnection& operator=(const CmClientConnection&) = delete;

    // CmClientConnectionError code 9 "Error getting event!".
    SmEvent GetEvent(uint32_t timeoutMilliseconds) override;
    // CmClientConnectionError code 7 "Error start listening for events!".
    void StartListeningForEvents(uint32_t eventMask, const std::set<int32_t>& eventFilter) override;
    void StartListeningForEvents(uint32_t eventMask) override;
    bool IsServerRunning() override;

    // After Close: CmClientConnectionError code 1.
    ImClientTransport& GetTransport();
    // Ends the transport's link to the server; closed for good. Reports nothing.
    void Close();
    bool IsOpen() const { return m_open; }

private:
    std::unique_ptr<ImClientTransport> m_transport;
    bool m_open = true;
};
} // namespace NmDatabase
