#pragma once

#include "Primitives/Common/Error.h"

#include <cstdint>
#include <memory>
#include <string>

namespace NmDatabase
{
// The base of the client, request and response errors: an error with a kind that names what
// failed and appears in no text; clones keep the class and the kind.
template <class Derived> class CmKindError : public NmError::CmError
{
public:
    CmKindError(std::string location, std::string message, uint32_t kind)
        : CmError(std::move(location), std::move(message))
        , m_kind(kind)
    {
    }
    CmKindError(std::string location, std::string message, uint32_t kind, const NmError::CmError& inner)
        : CmError(std::move(location), std::move(message), inner)
        , m_kind(kind)
    {
    }

    std::unique_ptr<NmError::CmError> Clone() const override
    {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }

    uint32_t GetKind() const { return m_kind; }

private:
    uint32_t m_kind;
};
} // namespace NmDatabase
