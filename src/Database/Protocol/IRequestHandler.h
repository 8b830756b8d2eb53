#pragma once

#include <memory>

namespace NmDatabase
{
class CmRequest;
class CmResponse;

// Turns one received request into its response; a failed operation becomes a failure response.
class ImRequestHandler
{
public:
    virtual ~ImRequestHandler() = default;
    virtual std::unique_ptr<CmResponse> HandleRequest(CmRequest& request) = 0;
    // A handler of its own for another connection.
    virtual std::unique_ptr<ImRequestHandler> Clone() const = 0;

    // Asked with the header alone, before any byte of the body is read, so that a request the
    // connection may not send costs no memory; throws to refuse it.
    virtual void Admit(const CmRequest&) {}
    // Whether the connection has shown who it is; a handler that does not ask answers true.
    virtual bool IsAuthenticated() const { return true; }
    // True once the connection must end after the response just given.
    virtual bool EndsConnection() const { return false; }
};
} // namespace NmDatabase
