#pragma once

#include "Primitives/Common/Error.h"

#include <cstdint>
#include <iostream>
#include <string>

namespace NmError
{
// A code class: one signed 32-bit code and no virtual operations. Each coded error family names
// its own, so the families stay distinct types.
template <class Tag> class CmErrorCode
{
public:
    explicit CmErrorCode(int32_t code)
        : m_code(code)
    {
    }
    int32_t GetErrorCode() const { return m_code; }

private:
    int32_t m_code;
};

struct SmIntegrityTag;
// Broken invariants, bad arguments and unsupported cases; each throwing site picks a code 0 to 3.
using CmIntegrityErrorCode = CmErrorCode<SmIntegrityTag>;

// An error of `Base` that also carries the code of `Code`; the code is part of its texts.
template <class Code, class Base> class CmGenericError : public Base, public Code
{
public:
    CmGenericError(std::string location, std::string message, int32_t code)
        : Base(std::move(location), std::move(message))
        , Code(code)
    {
    }
    CmGenericError(const CmGenericError&) = default;
    ~CmGenericError() override = default;

    using Code::GetErrorCode;

    std::unique_ptr<CmError> Clone() const override { return std::make_unique<CmGenericError>(*this); }

    std::string GetDescription() const override
    {
        return this->GetLocation() + ": " + this->GetMessage() + ": error code " + std::to_string(GetErrorCode()) +
               this->InnerDescription();
    }

    void Print() const override
    {
        std::cerr << this->GetLocation() << ": " << this->GetMessage() << ": error code " << GetErrorCode()
                  << std::endl;
        this->PrintInner();
    }
};

// A coded error whose base coded error always has the code N, and which keeps its own code.
template <class Code, class Base, int32_t N> class CmGenericErrorWithBaseErrorCode : public Base, public Code
{
public:
    CmGenericErrorWithBaseErrorCode(std::string location, std::string message, int32_t code)
        : Base(std::move(location), std::move(message), N)
        , Code(code)
    {
    }
    CmGenericErrorWithBaseErrorCode(const CmGenericErrorWithBaseErrorCode&) = default;
    ~CmGenericErrorWithBaseErrorCode() override = default;

    int32_t GetErrorCode() const { return Code::GetErrorCode(); }
    int32_t GetBaseErrorCode() const { return Base::GetErrorCode(); }

    std::unique_ptr<CmError> Clone() const override { return std::make_unique<CmGenericErrorWithBaseErrorCode>(*this); }

    std::string GetDescription() const override
    {
        return this->GetLocation() + ": " + this->GetMessage() + ": error code " + std::to_string(GetErrorCode()) +
               ": base error code " + std::to_string(N) + this->InnerDescription();
    }

    void Print() const override
    {
        std::cerr << this->GetLocation() << ": " << this->GetMessage() << ": error code " << GetErrorCode()
                  << ": base error code " << N << std::endl;
        this->PrintInner();
    }
};

using CmIntegrityError = CmGenericError<CmIntegrityErrorCode, CmError>;
} // namespace NmError
