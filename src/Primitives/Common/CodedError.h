#pragma once

#include "Primitives/Common/Error.h"

#include <cstdint>
#include <memory>
#include <string>

namespace NmError
{
// The one body of the errors that carry a 32-bit number beside their texts (a code, a kind; it
// appears in no text): the number and a Clone that keeps the class. The number stays protected so
// each family names its own accessor and one accessor never answers for another's number.
template <class Derived, class Base = CmError> class CmNumberedError : public Base
{
public:
    CmNumberedError(std::string location, std::string message, uint32_t number)
        : Base(std::move(location), std::move(message))
        , m_number(number)
    {
    }
    CmNumberedError(std::string location, std::string message, uint32_t number, const CmError& innerError)
        : Base(std::move(location), std::move(message), innerError)
        , m_number(number)
    {
    }

    std::unique_ptr<CmError> Clone() const override
    {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }

protected:
    uint32_t Number() const { return m_number; }

private:
    uint32_t m_number;
};

// The base of each namespace's own error class: an error kind (a 32-bit code that appears in no
// text) and nothing else. A namespace declares its error as
//     class CmFileError : public NmError::CmCodedError<CmFileError> { using CmCodedError::CmCodedError; };
template <class Derived, class Base = CmError> class CmCodedError : public CmNumberedError<Derived, Base>
{
public:
    using CmNumberedError<Derived, Base>::CmNumberedError;

    uint32_t GetErrorCode() const { return this->Number(); }
};
} // namespace NmError
