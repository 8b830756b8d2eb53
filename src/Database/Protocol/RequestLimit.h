#pragma once

#include <cstdint>

namespace NmDatabase
{
// A received count over its limit: CmRequestError kind 0, "No more than <limit><text>".
void CheckRequestLimit(uint64_t value, uint64_t limit, const char* text);
} // namespace NmDatabase
