/*
 * Turns one request into one response. HandleRequest answers a few identifiers itself and sends
 * the others through the row that FindRequestRow gives, whose function calls the server client.
 * The row also decides how an error is answered, so errors raised before a row is found leave the
 * handler.
 */
#include "Database/Server/RequestHandler.h"

#include "Database/Core/DatabaseError.h"
#include "Database/Protocol/DatabaseResponses.h"
#include "Database/Protocol/FixedResponses.h"
#include "Database/Protocol/InfoRequests.h"
#include "Database/Protocol/ListResponses.h"
#include "Database/Protocol/Request.h"
#include "Database/Server/RequestRows.h"
#include "Database/Server/ServerImpl.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmDatabase
{
CmRequestHandler::CmRequestHandler(std::unique_ptr<ImDirectRequestHandler> serverClient)
    : m_serverClient(std::move(serverClient))
{
    if (!m_serverClient)
        throw NmError::CmIntegrityError(QM_LOCATION, "Cannot create request handler without a server client", 2);
}

std::unique_ptr<ImRequestHandler> CmRequestHandler::Clone() const
{
    // The clone gets its own server client, so the two handlers share no open tables or cursors.
    return std::make_unique<CmRequestHandler>(m_serverClient->Clone());
}

std::unique_ptr<CmResponse> CmRequestHandler::HandleRequest(CmRequest& request)
{
    const uint16_t id = request.GetId();
    switch (id)
    {
    case 0:
    {
        const auto version = CmServerImpl::GetVersion();
        return std::make_unique<CmResponseVersion>(version.first, version.second);
    }
    case 3:
    {
        // A request with identifier 3 but another class falls through to the row lookup instead of
        // being read through wrong fields.
        const auto* info = dynamic_cast<const CmRequestInfo*>(&request);
        if (info == nullptr)
            break;
        return std::make_unique<CmResponseEvent>(
            m_serverClient->GetEvent(ReadEventTimeout(info->GetPart(CmRequestInfo::Text))));
    }
    case 103: return std::make_unique<CmResponseInteger>(0, 0);
    case 117: throw NmError::CmIntegrityError(QM_LOCATION, "Internal error: unexpected condition!", 0);
    default: break;
    }
    const SmRequestRow* row = FindRequestRow(id);
    if (row == nullptr)
        throw NmError::CmIntegrityError(QM_LOCATION, "Request error: unknown request type!", 0);
    try
    {
        // A row's own checks of the request run inside this try as well, so a refused field is
        // answered like a failed operation.
        return row->m_run(*m_serverClient, request);
    }
    catch (const NmError::CmError& error)
    {
        // Without a failure code the request is a close, which reports success even when closing
        // failed.
        if (!row->m_failureCode)
            return std::make_unique<CmResponseSuccess>(0);
        uint16_t code = *row->m_failureCode;
        // Committing fails in the write cursor itself or around it; clients tell the two apart.
        if (id == 28 && dynamic_cast<const CmTableWriteCursorError*>(&error) != nullptr)
            code = 53;
        return std::make_unique<CmResponseFailure>(code, error.GetDescription());
    }
}
} // namespace NmDatabase
