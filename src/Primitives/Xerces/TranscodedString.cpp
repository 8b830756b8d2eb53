/*
 * Fills both forms in the constructor, copying ASCII directly and leaving other text to the shared
 * converters.
 */
#include "Primitives/Xerces/TranscodedString.h"

#include "Primitives/Common/StringUtils.h"

namespace NmXerces
{
CmTranscodedString::CmTranscodedString(const std::string& utf8)
    : m_utf8(utf8)
{
    // Most texts are ASCII and need no transcoder.
    m_ownedUtf16.reserve(utf8.size());
    for (const char c : utf8)
    {
        // Ends only the UTF-16 copy; m_utf8 already holds the whole text.
        if (c == '\0')
            return;
        if (static_cast<unsigned char>(c) >= 0x80)
        {
            // Replaces the ASCII prefix gathered so far, as the converter starts from the
            // beginning.
            m_ownedUtf16 = NmCommon::ToUtf16(utf8);
            return;
        }
        m_ownedUtf16.push_back(static_cast<char16_t>(c));
    }
}

CmTranscodedString::CmTranscodedString(const char* utf8)
    : CmTranscodedString(std::string(utf8))
{
}

CmTranscodedString::CmTranscodedString(const XMLCh* utf16)
    : m_borrowedUtf16(utf16)
{
    const XMLCh* end = utf16;
    bool ascii = true;
    for (; *end != 0; ++end)
        ascii = ascii && *end < 0x80;
    if (ascii)
        m_utf8.assign(utf16, end);
    else
        m_utf8 = NmCommon::ToUtf8(utf16);
}
} // namespace NmXerces
