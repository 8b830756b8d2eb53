#pragma once

#include "Primitives/Common/GenericError.h"

#include <cstdint>
#include <string>

// Statuses of the codec kit as exceptions.
namespace NmMediaProcessing
{
// An integrity error (code 2) that also keeps the kit's status. Its message is "Unified Media
// Classes (UMC) error: " and the kit's text for the status.
class CmUMCError : public NmError::CmIntegrityError
{
public:
    CmUMCError(std::string location, int32_t status);
    CmUMCError(const CmUMCError&) = default;
    ~CmUMCError() override;

    int32_t GetStatus() const { return m_status; }

private:
    int32_t m_status;
};

// The kit's text for a status; "UNDEF" for a number it does not know.
const char* KitStatusText(int32_t status);

enum class EmThrowOn
{
    // Notices (positive statuses) return normally: the form the picture wrapper uses.
    Negative,
    // Every status other than 0 throws: the form the decoders use.
    NonZero,
};

// std::bad_alloc for StsAllocation, CmUMCError for any other status thrown.
void ThrowStatus(int32_t status, EmThrowOn on = EmThrowOn::Negative);
} // namespace NmMediaProcessing
