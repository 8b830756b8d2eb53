#pragma once

#include "Primitives/Common/Error.h"

#include <cstdint>
#include <memory>
#include <string>

namespace NmDatabase
{
// The error of the responses: kind 0 a limit broken or not the expected response, 1 sending
// failed, 2 receiving failed.
class CmResponseError : public NmError::CmError
{
public:
    static constexpr uint32_t ContentKind = 0;
    static constexpr uint32_t SendKind = 1;
    static constexpr uint32_t ReceiveKind = 2;

    CmResponseError(std::string location, std::string message, uint32_t kind);
    CmResponseError(std::string location, std::string message, uint32_t kind, const NmError::CmError& inner);
    CmResponseError(const CmResponseError& other) = default;
    ~CmResponseError() override;

    std::unique_ptr<NmError::CmError> Clone() const override;

    uint32_t GetKind() const { return m_kind; }

private:
    uint32_t m_kind;
};
} // namespace NmDatabase
