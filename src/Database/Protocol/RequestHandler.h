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
};
} // namespace NmDatabase
