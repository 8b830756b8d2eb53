#pragma once

#include "Database/ClientErrors/KindError.h"

namespace NmDatabase
{
// The error of the request layer: kind 0 a malformed or unacceptable request, 1 a failure while
// sending (also a request refused because the server stops), 2 a failure while receiving.
class CmRequestError : public CmKindError<CmRequestError>
{
public:
    using CmKindError::CmKindError;

    static constexpr uint32_t MalformedKind = 0;
    static constexpr uint32_t SendKind = 1;
    static constexpr uint32_t ReceiveKind = 2;
};
} // namespace NmDatabase
