/*
 * Scans the text by hand and decides only at its end whether it is a selector.
 */
#include "Database/Security/PasswordSelector.h"

#include "Database/Core/DatabaseError.h"

#include <cctype>

namespace NmDatabase
{
uint32_t ParsePasswordSelector(const std::string& text)
{
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])) != 0)
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    const size_t digits = at;
    uint64_t value = 0;
    bool tooLarge = false;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0; ++at)
    {
        value = value * 10 + static_cast<uint64_t>(text[at] - '0');
        if (value > MaximumPasswordSelector)
        {
            // Held one above the limit, the value cannot wrap: a further digit makes it at least
            // 21474836480, again too large.
            tooLarge = true;
            value = MaximumPasswordSelector + 1ull;
        }
    }
    if (at == digits || at != text.size())
        throw CmDatabaseError(__FILE__, __LINE__, "invalid stol argument");
    // "-0" passes as 0 and "-1" is refused. Malformed text was refused first, so "99999999999x" is
    // invalid, not out of range.
    if (tooLarge || (negative && value != 0))
        throw CmDatabaseError(__FILE__, __LINE__, "stol argument out of range");
    return static_cast<uint32_t>(value);
}
} // namespace NmDatabase
