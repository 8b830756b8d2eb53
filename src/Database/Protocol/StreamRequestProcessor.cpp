/*
 * Takes one request through admission, handling and reply, using a handler that the processor owns
 * and clones along with itself. The reply is sent before the handler is asked whether the
 * connection ends, so the client still gets it.
 */
#include "Database/Protocol/StreamRequestProcessor.h"

#include "Database/Protocol/Request.h"
#include "Database/Protocol/Response.h"
#include "Database/ClientErrors/RequestError.h"

#include "Primitives/Common/Location.h"

namespace NmDatabase
{
StreamRequestProcessor::StreamRequestProcessor(std::unique_ptr<ImRequestHandler> handler)
    : m_handler(std::move(handler))
{
}

std::unique_ptr<IStreamRequestProcessor> StreamRequestProcessor::Clone() const
{
    return std::make_unique<StreamRequestProcessor>(m_handler->Clone());
}

void StreamRequestProcessor::Process(const SmClientInfo* clientInfo, NmCommon::ImInputStream& input,
                                     NmCommon::ImOutputStream& output)
{
    // The lambda passes on no result, so Admit can refuse a request only by throwing.
    const std::unique_ptr<CmRequest> request =
        CmRequest::ReceiveFromStream(clientInfo, input, [this](const CmRequest& header) { m_handler->Admit(header); });
    std::unique_ptr<CmResponse> response = m_handler->HandleRequest(*request);
    SendResponseToStream(*response, output);
    // The response goes before its request.
    response.reset();
    // Ending the connection is reported as an exception, since Process returns nothing.
    if (m_handler->EndsConnection())
        throw CmRequestError(QM_LOCATION, "Connection ended by the request handler!", CmRequestError::MalformedKind);
}

bool StreamRequestProcessor::IsAuthenticated() const
{
    return m_handler->IsAuthenticated();
}
} // namespace NmDatabase
