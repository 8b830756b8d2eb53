#pragma once

#include "Primitives/Common/CodedError.h"

#include <cstdint>

namespace NmProcess
{
// The error of the process-wide helpers.
class CmProcessError : public NmError::CmCodedError<CmProcessError>
{
public:
    using CmCodedError::CmCodedError;
};

enum ProcessErrorCode : uint32_t
{
    ProcessErrorModule = 3,
    ProcessErrorFileLimit = 5,
};
} // namespace NmProcess
