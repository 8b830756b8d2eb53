#pragma once

#include "Primitives/Common/Error.h"

#include <cstdint>

namespace NmError
{
// The base of each namespace's own error class: an error kind (a 32-bit code that appears in no
// text) and nothing else. A namespace declares its error as
//     class CmFileError : public NmError::CmCodedError<CmFileError> { using CmCodedError::CmCodedError; };
template <class Derived, class Base = CmError> class CmCodedError : public Base
{
public:
    CmCodedError(std::string location, std::string message, uint32_t code)
        : Base(std::move(location), std::move(message))
        , m_code(code)
    {
    }
    CmCodedError(std::string location, std::string message, uint32_t code, const CmError& innerError)
        : Base(std::move(location), std::move(message), innerError)
        , m_code(code)
    {
    }

    uint32_t GetErrorCode() const { return m_code; }

    std::unique_ptr<CmError> Clone() const override
    {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }

private:
    uint32_t m_code;
};
} // namespace NmError
