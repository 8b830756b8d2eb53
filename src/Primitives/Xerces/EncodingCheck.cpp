/*
 * Compares the encoding a parsed document declares with the one it was read in, then examines the
 * tail of the raw bytes if that was UTF-8. The first fault found is the one returned.
 */
#include "Primitives/Xerces/EncodingCheck.h"

#include "Primitives/Common/StringUtils.h"
#include "Primitives/Xerces/TranscodedString.h"

#include <cstddef>

namespace NmXerces
{
namespace
{
bool IsSixteenBit(std::string encoding)
{
    NmCommon::MakeUpper(encoding);
    // Prefixes are compared so that UTF-16LE and UTF-16BE match too.
    return encoding.starts_with("UTF-16") || encoding.starts_with("UCS-2") || encoding.starts_with("ISO-10646-UCS-2");
}

// Whether the last bytes start a multi-byte sequence that the input does not finish.
bool EndsInsideUtf8Sequence(const std::string& bytes)
{
    // Steps back over trailing continuation bytes (10xxxxxx) to the byte that should lead them.
    std::size_t continuations = 0;
    std::size_t index = bytes.size();
    while (index > 0 && continuations < 4 && (static_cast<unsigned char>(bytes[index - 1]) & 0xC0) == 0x80)
    {
        --index;
        ++continuations;
    }
    // Empty input has no lead byte to judge.
    if (index == 0)
        return false;
    const auto lead = static_cast<unsigned char>(bytes[index - 1]);
    const std::size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
    // The final bytes E2 82 give length 3 and one continuation: 1 + 1 < 3, so the character is cut
    // short.
    return continuations + 1 < length;
}
} // namespace

std::string FindEncodingFault(const xercesc::DOMDocument& document, const std::string& bytes)
{
    const std::string declared = document.getXmlEncoding() != nullptr ? Utf8(document.getXmlEncoding()) : "";
    const std::string read = document.getInputEncoding() != nullptr ? Utf8(document.getInputEncoding()) : "";
    if (IsSixteenBit(declared) && !IsSixteenBit(read))
        return "The document declares the encoding '" + declared + "' but its bytes are in '" + read + "'";
    std::string upper = read;
    NmCommon::MakeUpper(upper);
    if ((upper == "UTF-8" || upper == "UTF8") && EndsInsideUtf8Sequence(bytes))
        return "The document ends inside a UTF-8 character";
    return {};
}
} // namespace NmXerces
