#pragma once

#include <set>
#include <string>

// The text form in which a search client names the properties a server is to send with each
// record: every name followed by ";", in set order, or "." for no names. Names holding ";" have
// no such form.
namespace NmToolkit
{
std::string FormatPropertyNameList(const std::set<std::string>& names);
// Clears `names`, then fills it from `text`: false for an empty text and for one character
// other than "."; otherwise true with every piece that a ";" ends (text after the last ";" is
// dropped, and two ";" in a row give the empty name).
bool ParsePropertyNameList(const std::string& text, std::set<std::string>& names);
} // namespace NmToolkit
