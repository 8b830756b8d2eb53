#pragma once

#include "Primitives/Common/CodedError.h"

namespace NmDatabase
{
// The server object's error. Codes: 0 the configuration could not be applied, 1 a failed start,
// 2 a failed stop, 3 refused in the current state.
class CmServerError : public NmError::CmCodedError<CmServerError>
{
public:
    using CmCodedError::CmCodedError;

    static constexpr uint32_t ConfigurationCode = 0;
    static constexpr uint32_t StartCode = 1;
    static constexpr uint32_t StopCode = 2;
    static constexpr uint32_t StateCode = 3;
};
} // namespace NmDatabase
