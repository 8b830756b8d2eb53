#pragma once

#include "Primitives/Common/StringUtils.h"

#include <string>

namespace NmCommon
{
// A name that compares and orders ignoring the case of ASCII letters, in _stricmp order: the
// key of table, column, bank and storage names. It keeps the spelling it was given.
class cistring_t
{
public:
    cistring_t() = default;
    cistring_t(std::string text)
        : m_text(std::move(text))
    {
    }
    cistring_t(const char* text)
        : m_text(text)
    {
    }

    const std::string& str() const { return m_text; }
    operator const std::string&() const { return m_text; }
    const char* c_str() const { return m_text.c_str(); }
    size_t size() const { return m_text.size(); }
    bool empty() const { return m_text.empty(); }

    friend bool operator==(const cistring_t& a, const cistring_t& b)
    {
        return CompareNoCase(a.c_str(), b.c_str()) == 0;
    }
    friend bool operator<(const cistring_t& a, const cistring_t& b) { return CompareNoCase(a.c_str(), b.c_str()) < 0; }
    friend bool operator!=(const cistring_t& a, const cistring_t& b) { return !(a == b); }
    friend bool operator>(const cistring_t& a, const cistring_t& b) { return b < a; }
    friend bool operator<=(const cistring_t& a, const cistring_t& b) { return !(b < a); }
    friend bool operator>=(const cistring_t& a, const cistring_t& b) { return !(a < b); }

private:
    std::string m_text;
};
} // namespace NmCommon
