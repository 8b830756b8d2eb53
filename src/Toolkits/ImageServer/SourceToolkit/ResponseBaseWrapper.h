#pragma once

#include "Toolkits/ImageServer/Communication/ResponseBase.h"

#include <memory>

namespace NmToolkit
{
// A data item that only carries an image-server response through a queue.
class ImResponseBaseWrapper
{
public:
    virtual ~ImResponseBaseWrapper() = default;
    // Hands the response over; afterwards the item holds nothing.
    virtual std::unique_ptr<NmImageServer::CmResponseBase> ReleaseResponse() = 0;
};

// The data operations the carriers do not offer: CmNotSupportedError<0> naming the operation.
[[noreturn]] void ThrowNotImplemented(const char* operation);
} // namespace NmToolkit
