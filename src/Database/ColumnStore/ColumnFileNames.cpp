/*
 * Builds and parses the numbered names of a column's files. The parser accepts just the spelling
 * the builder produces, so a name and its number map to each other one to one.
 */
#include "Database/ColumnStore/ColumnFileNames.h"

#include <cstring>
#include <limits>

namespace NmDatabase
{
std::string NumberedFileName(const char* prefix, uint32_t number, const char* suffix)
{
    return prefix + std::to_string(number) + suffix;
}

std::optional<uint32_t> ParseNumberedFileName(const std::string& name, const char* prefix, const char* suffix)
{
    const size_t prefixLength = std::strlen(prefix);
    const size_t suffixLength = std::strlen(suffix);
    // Using <= asks for at least one digit: "block.blk" is refused.
    if (name.size() <= prefixLength + suffixLength || name.compare(0, prefixLength, prefix) != 0 ||
        name.compare(name.size() - suffixLength, suffixLength, suffix) != 0)
        return std::nullopt;
    const std::string digits = name.substr(prefixLength, name.size() - prefixLength - suffixLength);
    // "0" passes, "07" does not.
    if (digits.size() > 1 && digits[0] == '0')
        return std::nullopt;
    uint64_t number = 0;
    for (const char digit : digits)
    {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        number = number * 10 + static_cast<uint64_t>(digit - '0');
        // Checked after each digit, so the 64-bit number cannot overflow however long the name is.
        if (number > std::numeric_limits<uint32_t>::max())
            return std::nullopt;
    }
    return static_cast<uint32_t>(number);
}
} // namespace NmDatabase
