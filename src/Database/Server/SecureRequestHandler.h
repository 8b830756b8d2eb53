#pragma once

#include "Database/Protocol/IRequestHandler.h"

#include <cstdint>
#include <memory>
#include <string>

namespace NmDatabase
{
class ImAuthenticationHelperProvider;
class ImEventSink;
struct SmClientInfo;

// The guard of every socket connection: before a successful authentication request only the
// version (0), the accepted methods (103) and authentication itself (117) are answered; any
// other request is refused after its header, with event 1010, and ends the connection. Every
// authentication request starts from not authenticated, so a refused one loses an earlier
// success; the third refused one ends the connection after its answer. Over a plain (not TLS)
// socket, credentials are taken only from loopback peers. The provider and the sink are the
// server's and outlive every clone; a clone belongs to one connection's thread.
class CmSecureRequestHandler : public ImRequestHandler
{
public:
    static constexpr uint32_t MaximumFailedAuthentications = 3;

    // A null inner handler: CmIntegrityError code 2.
    CmSecureRequestHandler(std::unique_ptr<ImRequestHandler> inner, ImAuthenticationHelperProvider& provider,
                           ImEventSink& events, bool encryptedTransport);

    std::unique_ptr<CmResponse> HandleRequest(CmRequest& request) override;
    // Not authenticated, over a clone of the inner handler.
    std::unique_ptr<ImRequestHandler> Clone() const override;
    // Not authenticated: CmRequestError kind 2 "Request refused, access denied" for any
    // identifier but 0, 103 and 117.
    void Admit(const CmRequest& header) override;
    bool IsAuthenticated() const override { return m_authenticated; }
    bool EndsConnection() const override { return m_failures >= MaximumFailedAuthentications; }

private:
    std::unique_ptr<CmResponse> Authenticate(const CmRequest& request);
    void Post(uint32_t eventId, const std::string& message, const SmClientInfo* client);

    bool m_authenticated = false;
    uint32_t m_failures = 0;
    std::unique_ptr<ImRequestHandler> m_inner;
    ImAuthenticationHelperProvider* m_provider;
    ImEventSink* m_events;
    bool m_encryptedTransport;
};

// The text that follows an event's message: who sent the request.
std::string DescribeClient(const SmClientInfo* client);
} // namespace NmDatabase
