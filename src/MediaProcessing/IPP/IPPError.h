#pragma once

#include "Primitives/Common/GenericError.h"

#include <cstdint>
#include <string>

// Statuses of the signal and image primitives as exceptions.
namespace NmIPP
{
// An integrity error (code 2) that also keeps the primitive's status. A clone, such as the
// inner error of another error, is a plain integrity error without the status.
class CmIPPError : public NmError::CmIntegrityError
{
public:
    // The message is `text`, ": " and the primitives' own text for the status.
    CmIPPError(std::string location, int32_t status, const std::string& text);
    CmIPPError(const CmIPPError&) = default;
    ~CmIPPError() override;

    int32_t GetStatus() const { return m_status; }

private:
    int32_t m_status;
};

// Returns for status 0; the memory statuses (-4, -9) throw std::bad_alloc, every other status
// CmIPPError. Callers pass only negative statuses: positive ones are warnings.
void ThrowIPPStatus(int32_t status);
} // namespace NmIPP
