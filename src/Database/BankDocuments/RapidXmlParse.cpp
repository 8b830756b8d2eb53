#include "Database/BankDocuments/RapidXmlParse.h"

#include "Database/BankDocuments/XmlOutput.h"
#include "Database/Core/DatabaseError.h"
#include "Primitives/Common/Location.h"

#include <cstring>
#include <string>
#include <string_view>

namespace NmDatabase::XML
{
namespace
{
// The end of the markup that starts at `text` (just after "<!" or "<?"), or of the text.
const char* SkipDeclaration(const char* text, const char* end)
{
    const std::string_view rest(text, static_cast<size_t>(end - text));
    std::string_view close = "?>";
    if (rest.starts_with("!--"))
        close = "-->";
    else if (rest.starts_with("![CDATA["))
        close = "]]>";
    else if (*text == '!')
        close = ">";
    const size_t at = rest.find(close);
    return at == std::string_view::npos ? end : text + at + close.size();
}

// Past the start tag whose name begins at `text`, at its '>' or the end; `last` is the tag's
// last byte outside quoted values, quotes not counted.
const char* SkipStartTag(const char* text, const char* end, char& last)
{
    last = 0;
    while (text < end)
    {
        const char* stop = text;
        while (stop < end && *stop != '"' && *stop != '\'' && *stop != '>')
            ++stop;
        if (stop > text)
            last = stop[-1];
        if (stop == end || *stop == '>')
            return stop;
        // Quoted values are most of a document: skipped whole.
        const void* close = std::memchr(stop + 1, *stop, static_cast<size_t>(end - stop - 1));
        if (close == nullptr)
            return end;
        text = static_cast<const char*>(close) + 1;
    }
    return end;
}

// Whether the text holds more than `limit` '<' characters.
bool HasMoreOpeningsThan(const char* text, const char* end, size_t limit)
{
    for (size_t seen = 0; seen <= limit; ++seen)
    {
        const void* open = std::memchr(text, '<', static_cast<size_t>(end - text));
        if (open == nullptr)
            return false;
        text = static_cast<const char*>(open) + 1;
    }
    return true;
}

// Deeper than the limit somewhere. Malformed markup is left for the parser to report; this scan
// only has to see every start tag that RapidXml would recurse into.
bool NestsTooDeeply(const char* text, const char* end)
{
    // Every level opens at a '<' of its own: a document with no more of them than the limit
    // (a table's row document has a dozen) needs no walk.
    if (!HasMoreOpeningsThan(text, end, MaximumBankDocumentDepth))
        return false;
    size_t depth = 0;
    while (text < end)
    {
        const void* open = std::memchr(text, '<', static_cast<size_t>(end - text));
        if (open == nullptr)
            return false;
        text = static_cast<const char*>(open) + 1;
        if (text < end && (*text == '!' || *text == '?'))
        {
            text = SkipDeclaration(text, end);
            continue;
        }
        if (text < end && *text == '/')
        {
            if (depth > 0)
                --depth;
            continue;
        }
        char last = 0;
        text = SkipStartTag(text, end, last);
        if (last != '/' && ++depth > MaximumBankDocumentDepth)
            return true;
    }
    return false;
}
} // namespace

std::vector<char> BankDocumentBuffer(std::string_view text)
{
    std::vector<char> buffer;
    FillBankDocumentBuffer(buffer, text);
    return buffer;
}

void FillBankDocumentBuffer(std::vector<char>& buffer, std::string_view text)
{
    buffer.reserve(text.size() + 1);
    buffer.assign(text.begin(), text.end());
    buffer.push_back('\0');
}

void ParseBankDocument(rapidxml::xml_document<char>& document, std::vector<char>& text)
{
    if (text.empty() || text.back() != '\0')
        text.push_back('\0');
    if (NestsTooDeeply(text.data(), text.data() + text.size() - 1))
        throw CmDatabaseError(
            QM_LOCATION,
            "XML Parse error:elements nested deeper than " + std::to_string(MaximumBankDocumentDepth) + " levels", 0);
    // RapidXml skips an XML declaration without keeping it, a byte at a time; the one the
    // writers put first is passed over by one compare.
    const std::string_view start(text.data(), text.size() - 1);
    const size_t skipped = start.starts_with(Declaration) ? Declaration.size() : 0;
    try
    {
        // Document type nodes are kept only to be refused.
        document.parse<rapidxml::parse_doctype_node>(text.data() + skipped);
    }
    catch (const rapidxml::parse_error& error)
    {
        throw CmDatabaseError(QM_LOCATION, std::string("XML Parse error:") + error.what(), 0);
    }
    for (const rapidxml::xml_node<char>* node = document.first_node(); node != nullptr; node = node->next_sibling())
    {
        if (node->type() == rapidxml::node_doctype)
            throw CmDatabaseError(QM_LOCATION, "XML Parse error:document type declarations are not allowed", 0);
    }
}
} // namespace NmDatabase::XML
