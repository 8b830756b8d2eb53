#include "Database/BankDocuments/PlainTableDocument.h"

#include "Database/BankDocuments/ByteBlocks.h"
#include "Database/BankDocuments/XmlOutput.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <limits>

namespace NmDatabase::XML
{
namespace
{
constexpr std::string_view Root = "<bank version=\"1.3\">";
constexpr std::string_view RootEnd = "</bank>";

constexpr uint8_t NameByte = 1;
// Where a value stops: its closing quote, an entity the parser would expand, the parser's end
// of text, and '>', which also ends the whole text, so no loop below runs past it unchecked.
constexpr uint8_t ValueStop = 2;

constexpr std::array<uint8_t, 256> ByteKinds = []
{
    std::array<uint8_t, 256> kinds{};
    for (int c = 0; c < 256; ++c)
    {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
            kinds[static_cast<size_t>(c)] = NameByte;
    }
    for (const char c : {'"', '&', '\0', '>'})
        kinds[static_cast<unsigned char>(c)] = ValueStop;
    return kinds;
}();

bool Is(char c, uint8_t kind)
{
    return (ByteKinds[static_cast<unsigned char>(c)] & kind) != 0;
}

SmPlainSpan Span(const char* begin, const char* at, const char* end)
{
    return {static_cast<uint32_t>(at - begin), static_cast<uint32_t>(end - at)};
}

// The first value stop at or after `at`; `end` is the end of the text, whose last byte, '>', is
// one. Values are mostly ids and names of up to forty bytes: whole blocks before `end` are read
// sixteen bytes at once, finding their stop in one to three steps, the rest byte by byte.
const char* ValueStopFrom(const char* at, const char* end)
{
    for (; end - at >= static_cast<std::ptrdiff_t>(sizeof(bytes16_t)); at += sizeof(bytes16_t))
    {
        bytes16_t bytes;
        std::memcpy(&bytes, at, sizeof(bytes));
        const size_t stop = FirstMarked((bytes == '"') | (bytes == '&') | (bytes == 0) | (bytes == '>'));
        if (stop != sizeof(bytes))
            return at + stop;
    }
    while (!Is(*at, ValueStop))
        ++at;
    return at;
}
} // namespace

bool ScanPlainTableDocument(std::string_view text, SmPlainTableDocument& document)
{
    document.text = text;
    document.elementCount = 0;
    document.attributeCount = 0;
    if (text.size() > std::numeric_limits<uint32_t>::max() || !text.starts_with(Declaration) ||
        text.substr(Declaration.size(), Root.size()) != Root || !text.ends_with(RootEnd))
        return false;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    // Where the root's end tag starts; the text's last byte is its '>'.
    const char* const last = begin + text.size() - RootEnd.size();
    const char* at = begin + Declaration.size() + Root.size();
    while (at < last)
    {
        if (*at != '<' || document.elementCount == SmPlainTableDocument::MostElements)
            return false;
        const char* name = ++at;
        while (Is(*at, NameByte))
            ++at;
        if (at == name)
            return false;
        SmPlainElement& element = document.elements[document.elementCount++];
        element = {Span(begin, name, at), document.attributeCount, 0};
        while (*at == ' ')
        {
            name = ++at;
            while (Is(*at, NameByte))
                ++at;
            if (at == name || at[0] != '=' || at[1] != '"' ||
                document.attributeCount == SmPlainTableDocument::MostAttributes)
                return false;
            const char* const value = at + 2;
            at = ValueStopFrom(value, end);
            if (*at != '"')
                return false;
            document.attributes[document.attributeCount++] = {Span(begin, name, value - 2), Span(begin, value, at)};
            ++element.attributes;
            ++at;
        }
        if (at[0] != '/' || at[1] != '>')
            return false;
        at += 2;
    }
    return at == last;
}
} // namespace NmDatabase::XML
