/*
 * Guards an inner request handler by letting requests through to it only after the peer has
 * authenticated. A request that needs authentication is judged by Admit, which may run on the
 * header alone and runs again inside HandleRequest, and is thrown out while m_authenticated is
 * false. Authentication requests go to Authenticate, which sets that flag and counts the refusals
 * it answers in m_failures, the counter behind EndsConnection. Refusals reach the event sink with
 * the client's description appended, and the answered authentication outcomes are traced as well.
 */
#include "Database/Server/SecureRequestHandler.h"

#include "Database/Core/DatabaseTracing.h"
#include "Database/Core/EventSink.h"
#include "Database/Protocol/ClientInfo.h"
#include "Database/Protocol/FixedResponses.h"
#include "Database/Protocol/InfoRequests.h"
#include "Database/Protocol/ListResponses.h"
#include "Database/Protocol/Request.h"
#include "Database/ClientErrors/RequestError.h"
#include "Database/Server/ServerInterfaces.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Socket/Address.h"

namespace NmDatabase
{
namespace
{
constexpr uint16_t VersionId = 0;
constexpr uint16_t MethodsId = 103;
constexpr uint16_t AuthenticationId = 117;
constexpr uint16_t AuthenticationFailed = 85;

NmDatabase::SmTracePeer TracePeer(const SmClientInfo* client)
{
    if (client == nullptr)
        return {};
    return {client->address.c_str(), client->hostName.c_str(), client->port, client->remote};
}
} // namespace

// Each text begins with a space because Post appends it straight to the message.
std::string DescribeClient(const SmClientInfo* client)
{
    if (client == nullptr)
        return " (No client information available)";
    if (!client->remote)
        return " (Direct connection)";
    return " (CLIENT : " + client->hostName + " ; " + client->address + ":" + std::to_string(client->port) + ")";
}

CmSecureRequestHandler::CmSecureRequestHandler(std::unique_ptr<ImRequestHandler> inner,
                                               ImAuthenticationHelperProvider& provider, ImEventSink& events,
                                               bool encryptedTransport)
    : m_inner(std::move(inner))
    , m_provider(&provider)
    , m_events(&events)
    , m_encryptedTransport(encryptedTransport)
{
    // Tests the member, not the parameter: inner has been moved from by now and is null in every
    // case.
    if (!m_inner)
        throw NmError::CmIntegrityError(QM_LOCATION, "Cannot create secure handler with a nullptr handler", 2);
}

std::unique_ptr<ImRequestHandler> CmSecureRequestHandler::Clone() const
{
    // Going through the constructor gives the copy a failure count of 0 as well; only the provider
    // and the sink are shared.
    return std::make_unique<CmSecureRequestHandler>(m_inner->Clone(), *m_provider, *m_events, m_encryptedTransport);
}

void CmSecureRequestHandler::Admit(const CmRequest& header)
{
    const uint16_t id = header.GetId();
    // Identifier 117 has to pass here, or no connection could ever become authenticated.
    if (m_authenticated || id == VersionId || id == MethodsId || id == AuthenticationId)
        return;
    Post(1010, "Unauthorized access attempt", header.GetClientInfo());
    throw CmRequestError(QM_LOCATION, "Request refused, access denied", CmRequestError::ReceiveKind);
}

std::unique_ptr<CmResponse> CmSecureRequestHandler::HandleRequest(CmRequest& request)
{
    switch (request.GetId())
    {
    case VersionId: return m_inner->HandleRequest(request);
    // Answered from the provider, so the inner handler never sees this identifier.
    case MethodsId: return std::make_unique<CmResponseInteger>(m_provider->GetSupportedAuthenticationMethods(), 0);
    case AuthenticationId: return Authenticate(request);
    default:
        // Admit has refused these already on the socket road; a request handed over directly is
        // judged the same way.
        Admit(request);
        return m_inner->HandleRequest(request);
    }
}

std::unique_ptr<CmResponse> CmSecureRequestHandler::Authenticate(const CmRequest& request)
{
    // Cleared before the first exit, so a request of the wrong class, which throws below, also
    // costs an earlier success.
    m_authenticated = false;
    const auto* info = dynamic_cast<const CmRequestInfo*>(&request);
    if (info == nullptr)
        throw CmRequestError(QM_LOCATION, "Request error: request of an unexpected class!",
                             CmRequestError::MalformedKind);
    const SmClientInfo* client = request.GetClientInfo();
    const SmTracePeer peer = TracePeer(client);
    const std::string& credential = info->GetPart(CmRequestInfo::Text);
    // The cast keeps the low 16 bits: 0x10001 is judged as method 1.
    const auto method = static_cast<uint16_t>(info->GetNet64(CmRequestInfo::Value));
    const uint16_t supported = m_provider->GetSupportedAuthenticationMethods();
    // Every bit of the method must be in the mask. With 5 supported, method 4 gives 4 and goes on,
    // while method 2 gives 0 and is refused.
    if ((supported & method) != method)
    {
        ++m_failures;
        WriteUnsupportedMethod(reinterpret_cast<uintptr_t>(this), method, supported, peer);
        Post(1007, "Client authentication failed : Unsupported authentication method : " + std::to_string(method),
             client);
        return std::make_unique<CmResponseFailure>(AuthenticationFailed, "Unsupported authentication method.");
    }
    // Without TLS a credential from another host has crossed the network in the clear: it is
    // refused before anyone judges it.
    const bool exposed = !m_encryptedTransport && client != nullptr && client->remote &&
                         !NmSocket::IsLoopbackAddressText(client->address);
    // The short circuit keeps an exposed credential from the provider. It then shares the refusal
    // of a wrong credential, so the answer is the same for both.
    if (!exposed && m_provider->Authenticate(method, credential))
    {
        // m_failures is left as it is, so refusals add up across successes.
        m_authenticated = true;
        WriteAuthentication(true, reinterpret_cast<uintptr_t>(this), peer);
        return std::make_unique<CmResponseSuccess>(1);
    }
    ++m_failures;
    WriteAuthentication(false, reinterpret_cast<uintptr_t>(this), peer);
    Post(1007, "Client authentication failed (request : " + std::to_string(request.GetId()) + ")", client);
    return std::make_unique<CmResponseFailure>(AuthenticationFailed, "Authentication failed");
}

void CmSecureRequestHandler::Post(uint32_t eventId, const std::string& message, const SmClientInfo* client)
{
    m_events->PostEvent(SmEvent(eventId, EventSeverityInfo, message + DescribeClient(client)));
}
} // namespace NmDatabase
