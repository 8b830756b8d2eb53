#pragma once

#include "Platform/Settings/RegistryValue.h"

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

// The registry's export text form, as a person writes it:
//
//     Windows Registry Editor Version 5.00        (or REGEDIT4; optional, before the first key)
//     ; a comment
//     [HKEY_LOCAL_MACHINE\SOFTWARE\Vendor\Product]
//     @="the key's default value"
//     "Path"="C:\\Program Files\\Vendor"          (\\ and \" are the only escapes)
//     "Port"=dword:0000022a                       (1 to 8 hex digits)
//     "Limit"=hex(b):ef,cd,ab,89,67,45,23,01      (any type number in hex; b: 64-bit)
//     "Blob"=hex:01,02,03,\                       (binary; a trailing backslash continues
//       04,05                                      the list on the next line)
//
// Lines end in LF or CR LF; blanks around a line, its '=' and its list items are ignored; a
// UTF-8 byte order mark is skipped. A key line names one of the five roots (HKEY_LOCAL_MACHINE,
// HKEY_CURRENT_USER, HKEY_CLASSES_ROOT, HKEY_USERS, HKEY_CURRENT_CONFIG) and no empty key name.
// A key listed twice gathers the values of both; a value listed twice keeps the later one.
// Anything else (a value before the first key, an unknown form, a deletion line such as
// "[-...]" or "Name"=-) is a line not understood, and the whole text is refused: a typing
// mistake must not pass for an absent value.
namespace NmPlatform
{
// Key paths folded by FoldRegistryName, each with its values by folded name. A key listed in
// the text brings its parent keys with it, as keys in the registry have parents.
struct SmRegistryContent
{
    std::map<std::string, std::map<std::string, SmRegistryValue>> keys;
};

// Reads `text` into `content`. Returns 0 when every line was understood; otherwise the 1-based
// number of the first line that was not (for a continued list, the line the value starts on),
// and `content` is left empty.
size_t ParseRegistryText(std::string_view text, SmRegistryContent& content);

// The values of the key at `keyPath` (folded here), made with its parent keys where missing.
std::map<std::string, SmRegistryValue>& AddRegistryKey(SmRegistryContent& content, std::string_view keyPath);

// Key paths and value names compare without case: ASCII letters fold to lower case, other bytes
// compare as they are.
std::string FoldRegistryName(std::string_view name);
} // namespace NmPlatform
