#pragma once

#include "Primitives/Common/Error.h"

#include <cstdint>
#include <memory>
#include <string>

namespace NmDatabase
{
// The error of the request layer: kind 0 a malformed or unacceptable request, 1 a failure while
// sending (also a request refused because the server stops), 2 a failure while receiving.
class CmRequestError : public NmError::CmError
{
public:
    static constexpr uint32_t MalformedKind = 0;
    static constexpr uint32_t SendKind = 1;
    static constexpr uint32_t ReceiveKind = 2;

    CmRequestError(std::string location, std::string message, uint32_t kind);
    CmRequestError(std::string location, std::string message, uint32_t kind, const NmError::CmError& inner);
    CmRequestError(const CmRequestError& other) = default;
    ~CmRequestError() override;

    std::unique_ptr<NmError::CmError> Clone() const override;

    uint32_t GetKind() const { return m_kind; }

private:
    uint32_t m_kind;
};
} // namespace NmDatabase
