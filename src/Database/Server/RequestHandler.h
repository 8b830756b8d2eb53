#pragma once

#include "Database/Protocol/IRequestHandler.h"
#include "Database/Server/DirectRequestHandler.h"

#include <cstdint>
#include <memory>

namespace NmDatabase
{
// The innermost handler of a socket connection: one request becomes one call of the
// connection's own server client and one response. An operation's error becomes a failure
// response with the request's fixed failure code and the error's description, and the
// connection goes on; close requests answer success whatever happens. Errors of GetEvent, of
// an identifier without a row and of 117 (answered further out) leave HandleRequest and end
// the connection. One connection's thread only.
class CmRequestHandler : public ImRequestHandler
{
public:
    // Null: CmIntegrityError code 2.
    explicit CmRequestHandler(std::unique_ptr<ImDirectRequestHandler> serverClient);

    std::unique_ptr<CmResponse> HandleRequest(CmRequest& request) override;
    // Over a new server client on the same database, with nothing open.
    std::unique_ptr<ImRequestHandler> Clone() const override;

private:
    std::unique_ptr<ImDirectRequestHandler> m_serverClient;
};
} // namespace NmDatabase
