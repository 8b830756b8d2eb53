#include "Primitives/Common/Hex.h"

namespace NmCommon
{
void WriteHex(char* out, const void* data, size_t size, EmHexLetters letters)
{
    const char* const digits = letters == EmHexLetters::upper ? "0123456789ABCDEF" : "0123456789abcdef";
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
    {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
}

std::string ToHex(const void* data, size_t size, EmHexLetters letters)
{
    std::string text(2 * size, '\0');
    WriteHex(text.data(), data, size, letters);
    return text;
}
} // namespace NmCommon
