#pragma once

#include "Database/ClientErrors/KindError.h"

#include <cstdint>

namespace NmDatabase
{
// The error of the responses: kind 0 a limit broken or not the expected response, 1 sending
// failed, 2 receiving failed.
class CmResponseError : public CmKindError<CmResponseError>
{
public:
    using CmKindError::CmKindError;

    static constexpr uint32_t ContentKind = 0;
    static constexpr uint32_t SendKind = 1;
    static constexpr uint32_t ReceiveKind = 2;
};

// A received size over its limit: kind 0, "No more than <limit><text>".
void CheckResponseLimit(uint64_t value, uint64_t limit, const char* text);
} // namespace NmDatabase
