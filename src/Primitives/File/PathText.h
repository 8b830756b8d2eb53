#pragma once

#include <string>

// Path text shared by files and directories. "/" separates and is the separator added when
// joining; "\" is accepted as a separator wherever a path is split, so names written by the
// system's other installations still split where their writers meant.
namespace NmFile::NmPathText
{
constexpr char Separator = '/';

inline bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The index of the last separator, or npos.
size_t LastSeparator(const std::string& path);

// The other part alone when one is empty; no separator added when `base` already ends in one.
std::string Join(const std::string& base, const std::string& relative);

// The text after the last separator; the whole path when there is none.
std::string Name(const std::string& path);
} // namespace NmFile::NmPathText
