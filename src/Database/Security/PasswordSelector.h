#pragma once

#include <cstdint>
#include <string>

namespace NmDatabase
{
// The largest selector: what the password files' INTEGER column holds as a bound 32-bit value.
constexpr uint32_t MaximumPasswordSelector = 2147483647;

// A password selector from its decimal text, as the password files and the bank configuration
// key it: optional blanks, an optional sign and decimal digits, 0 to MaximumPasswordSelector.
// Anything else is refused with CmDatabaseError ("invalid stol argument", "stol argument out of
// range") rather than read as another selector, which would replace that selector's password.
uint32_t ParsePasswordSelector(const std::string& text);
} // namespace NmDatabase
