#pragma once

#include <cstddef>
#include <string>

namespace NmCommon
{
// Bytes as hexadecimal text: two digits a byte, the high one first.
enum class EmHexLetters
{
    lower,
    upper
};

// Writes 2 * size characters from `out`.
void WriteHex(char* out, const void* data, size_t size, EmHexLetters letters);
std::string ToHex(const void* data, size_t size, EmHexLetters letters);
} // namespace NmCommon
