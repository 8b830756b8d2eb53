#include "Database/BankDocuments/RapidXmlParse.h"

#include "Database/Core/DatabaseError.h"
#include "Primitives/Common/Location.h"

#include <cstring>
#include <string>

namespace NmDatabase::XML
{
namespace
{
// The end of the markup that starts at `text` (just after "<!" or "<?"), or of the text.
const char* SkipDeclaration(const char* text, const char* end)
{
    const char* close = "?>";
    if (end - text >= 3 && std::strncmp(text, "!--", 3) == 0)
        close = "-->";
    else if (end - text >= 8 && std::strncmp(text, "![CDATA[", 8) == 0)
        close = "]]>";
    else if (*text == '!')
        close = ">";
    const size_t length = std::strlen(close);
    for (; end - text >= static_cast<std::ptrdiff_t>(length); ++text)
    {
        if (std::strncmp(text, close, length) == 0)
            return text + length;
    }
    return end;
}

// Deeper than the limit somewhere. Malformed markup is left for the parser to report; this scan
// only has to see every start tag that RapidXml would recurse into.
bool NestsTooDeeply(const char* text, const char* end)
{
    size_t depth = 0;
    while (text < end)
    {
        if (*text != '<')
        {
            ++text;
            continue;
        }
        ++text;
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
        char quote = 0;
        char last = 0;
        for (; text < end; ++text)
        {
            if (quote != 0)
            {
                if (*text == quote)
                    quote = 0;
            }
            else if (*text == '"' || *text == '\'')
                quote = *text;
            else if (*text == '>')
                break;
            else
                last = *text;
        }
        if (last != '/' && ++depth > MaximumBankDocumentDepth)
            return true;
    }
    return false;
}
} // namespace

void ParseBankDocument(rapidxml::xml_document<char>& document, std::vector<char>& text)
{
    if (text.empty() || text.back() != '\0')
        text.push_back('\0');
    if (NestsTooDeeply(text.data(), text.data() + text.size() - 1))
        throw CmDatabaseError(
            QM_LOCATION,
            "XML Parse error:elements nested deeper than " + std::to_string(MaximumBankDocumentDepth) + " levels", 0);
    try
    {
        // Document type nodes are kept only to be refused.
        document.parse<rapidxml::parse_doctype_node>(text.data());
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
