#pragma once

#include "Primitives/Common/CodedError.h"

#include <cstdint>

namespace NmSocket
{
// Errors of the thread socket server: 0 starting the server, 1 stopping it, 2 starting a
// connection thread.
class CmThreadSocketError : public NmError::CmCodedError<CmThreadSocketError>
{
public:
    using CmCodedError::CmCodedError;
};
} // namespace NmSocket
