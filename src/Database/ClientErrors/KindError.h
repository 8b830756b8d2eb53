#pragma once

#include "Primitives/Common/CodedError.h"

#include <cstdint>

namespace NmDatabase
{
// The base of the client, request and response errors: an error with a kind that names what
// failed and appears in no text; clones keep the class and the kind.
template <class Derived> class CmKindError : public NmError::CmNumberedError<Derived>
{
public:
    using NmError::CmNumberedError<Derived>::CmNumberedError;

    uint32_t GetKind() const { return this->Number(); }
};
} // namespace NmDatabase
