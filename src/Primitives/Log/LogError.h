#pragma once

#include "Primitives/Common/CodedError.h"

#include <cstdint>

namespace NmLog
{
// The error of the rolling log.
class CmLogError : public NmError::CmCodedError<CmLogError>
{
public:
    using CmCodedError::CmCodedError;
};

enum LogErrorCode : uint32_t
{
    LogErrorOpen = 0,
    LogErrorAddEntry = 1,
};
} // namespace NmLog
