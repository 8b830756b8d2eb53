#include "Database/Protocol/StreamRequestProcessor.h"

#include "Database/Protocol/Request.h"
#include "Database/Protocol/Response.h"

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
    const std::unique_ptr<CmRequest> request = CmRequest::ReceiveFromStream(clientInfo, input);
    std::unique_ptr<CmResponse> response = m_handler->HandleRequest(*request);
    SendResponseToStream(*response, output);
    // The response goes before its request.
    response.reset();
}
} // namespace NmDatabase
