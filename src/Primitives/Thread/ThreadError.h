#pragma once

#include "Primitives/Common/CodedError.h"
#include "Primitives/Common/SystemError.h"

#include "Platform/LastError/LastError.h"

#include <string>

// The errors of the thread machinery, one class per family of objects.
namespace NmThread
{
class CmThreadError : public NmError::CmCodedError<CmThreadError>
{
public:
    using CmCodedError::CmCodedError;
};

class CmMutexError : public NmError::CmCodedError<CmMutexError>
{
public:
    using CmCodedError::CmCodedError;
};

// Thrown by conditions (events) as well as by condition variables.
class CmConditionVariableError : public NmError::CmCodedError<CmConditionVariableError>
{
public:
    using CmCodedError::CmCodedError;
};

class CmThreadPoolError : public NmError::CmCodedError<CmThreadPoolError>
{
public:
    using CmCodedError::CmCodedError;
};

class CmThreadTimerError : public NmError::CmCodedError<CmThreadTimerError>
{
public:
    using CmCodedError::CmCodedError;
};

class CmThreadQueueError : public NmError::CmCodedError<CmThreadQueueError>
{
public:
    using CmCodedError::CmCodedError;
};

// A failed POSIX thread call (`result` is its error number): a system error with
// `systemMessage` at `location`, wrapped as the inner error of E.
template <class E>
[[noreturn]] void ThrowSystemFailure(int result, const std::string& location, const char* message, uint32_t code,
                                     const char* systemMessage = "")
{
    NmPlatform::SetLastErrorFromErrno(result);
    const NmError::CmSystemError inner(location, systemMessage);
    throw E(location, message, code, inner);
}
} // namespace NmThread
