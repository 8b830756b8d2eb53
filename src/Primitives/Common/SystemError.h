#pragma once

#include "Primitives/Common/Error.h"

#include <cstdint>

namespace NmError
{
// A failed system call: keeps the calling thread's last system error code and appends the
// system's text for it to the message. Build it on the failing thread before any other system
// call there.
class CmSystemError : public CmError
{
public:
    CmSystemError(std::string location, std::string message);
    CmSystemError(const CmSystemError& other) = default;
    ~CmSystemError() override;

    std::unique_ptr<CmError> Clone() const override;
    std::string GetDescription() const override;
    int32_t GetErrorCode() const { return static_cast<int32_t>(m_errorCode); }

private:
    CmSystemError(std::string location, std::string message, uint32_t code);
    static std::string SystemText(uint32_t code);

    uint32_t m_errorCode;
};
} // namespace NmError
