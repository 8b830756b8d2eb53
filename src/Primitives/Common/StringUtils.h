#pragma once

#include <string>
#include <string_view>
#include <vector>

// Text helpers. Text is narrow and UTF-8 throughout; UTF-16 appears only where a peer or a format
// needs it. Case and white space follow <cctype> in the current locale (the system never
// changes it: ASCII letters only, bytes above 0x7F unchanged). Nothing here throws except for
// lack of memory.
namespace NmCommon
{
bool EqualsNoCase(const std::string& a, const std::string& b);
// Like _stricmp over the tail: text and suffix compare up to their first NUL.
bool EndsWithNoCase(const std::string& text, const std::string& suffix);
// Index just past the last match (or its first index with returnStart); npos when none.
size_t FindLastNoCase(const std::string& text, const std::string& pattern, bool returnStart);
// Pieces between exact occurrences of a non-empty separator, empty pieces kept.
std::vector<std::string> Split(const std::string& text, const std::string& separator);

void MakeLower(std::string& text);
void MakeUpper(std::string& text);
void TrimLeft(std::string& text);
void TrimRight(std::string& text);
void Trim(std::string& text);
std::string TrimmedLeft(std::string text);
std::string TrimmedRight(std::string text);
std::string Trimmed(std::string text);

// Conversions of the whole text, NUL units included; invalid sequences become U+FFFD.
std::u16string ToUtf16(const std::string& utf8);
// UTF-16 code units as bytes, low byte first.
std::string ToUtf16Bytes(const std::string& utf8);
std::string ToUtf8(const std::u16string& utf16);
// Stops at the terminating NUL unit.
std::string ToUtf8(const char16_t* utf16);
// Appends the UTF-8 form of `count` units to `out`.
void AppendToUtf8(std::string& out, const char16_t* units, size_t count);
// The system's "ANSI" code page is UTF-8 here.
std::u16string AnsiToUtf16(const std::string& ansi);
std::string AnsiToUtf8(const std::string& ansi);

// -1, 0 or 1. The text with fewer UTF-16 units sorts first; texts of equal length compare in
// the invariant linguistic order ignoring case.
int CompareUtf8NoCase(const std::string& a, const std::string& b);
// CompareUtf8NoCase(a, b) == 0, without the collator where both are printable ASCII (where it
// equals the letters' case folding).
bool SameUtf8NoCase(std::string_view a, std::string_view b);
// _stricmp: up to the first NUL, ASCII letters lower-cased, unsigned bytes decide.
int CompareNoCase(const char* a, const char* b);
} // namespace NmCommon
