#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// A version 1.3 table data document in the one shape its writer gives it: the declaration, the
// root `<bank version="1.3">`, self-closed children whose attributes each follow one space as
// `name="value"` with names of letters, digits and '_' and values without '&', '>' or a zero byte,
// then `</bank>` and nothing more. The parser would read such a text into exactly these
// elements and attributes, the values as they stand; its nodes are not needed to read a row.
namespace NmDatabase::XML
{
// A piece of the scanned text by its offset and size.
struct SmPlainSpan
{
    uint32_t at;
    uint32_t size;
};

struct SmPlainAttribute
{
    SmPlainSpan name;
    SmPlainSpan value;
};

struct SmPlainElement
{
    SmPlainSpan name;
    uint32_t firstAttribute;
    uint32_t attributes;
};

struct SmPlainTableDocument
{
    // Enough for a table with a few columns and meta data; larger ones go to the parser. The
    // arrays are left unfilled until a scan: a document lives on the stack once per row.
    static constexpr size_t MostElements = 16;
    static constexpr size_t MostAttributes = 96;

    std::string_view Text(SmPlainSpan span) const { return std::string_view(text.data() + span.at, span.size); }

    std::string_view text;
    uint32_t elementCount = 0;
    uint32_t attributeCount = 0;
    SmPlainElement elements[MostElements];
    SmPlainAttribute attributes[MostAttributes];
};

// Fills `document` from `text` (which it then points into) and answers true when the text has
// that shape and fits; false for any other text, which must then go to the parser.
bool ScanPlainTableDocument(std::string_view text, SmPlainTableDocument& document);
} // namespace NmDatabase::XML
