#pragma once

#include <xercesc/util/XercesDefs.hpp>

#include <string>

namespace NmXerces
{
// One text in both of its forms: the system's UTF-8 and the XML library's UTF-16. Built from
// UTF-8 it owns its UTF-16 copy; built from UTF-16 it borrows that text, which must outlive it.
// Invalid UTF-8 sequences and unpaired surrogates become U+FFFD.
class CmTranscodedString
{
public:
    explicit CmTranscodedString(const std::string& utf8);
    explicit CmTranscodedString(const char* utf8);
    // `utf16` must not be null.
    explicit CmTranscodedString(const XMLCh* utf16);
    CmTranscodedString(const CmTranscodedString&) = delete;
    CmTranscodedString& operator=(const CmTranscodedString&) = delete;

    // NUL-terminated; the UTF-16 form of a UTF-8 text ends at its first NUL.
    const XMLCh* GetUtf16String() const { return m_borrowedUtf16 != nullptr ? m_borrowedUtf16 : m_ownedUtf16.c_str(); }
    std::string GetUtf8String() const { return m_utf8; }

private:
    std::string m_utf8;
    std::u16string m_ownedUtf16;
    const XMLCh* m_borrowedUtf16 = nullptr;
};

// The UTF-8 form of a text of the library; empty for none (a null pointer).
inline std::string Utf8(const XMLCh* text)
{
    return text != nullptr ? CmTranscodedString(text).GetUtf8String() : std::string();
}
} // namespace NmXerces
