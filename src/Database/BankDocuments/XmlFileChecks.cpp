/*
 * Looks things up in bank XML through RapidXML: one function reads an element's version, the other
 * reduces reading and parsing a file to yes or no.
 */
#include "Database/BankDocuments/XmlFileChecks.h"

#include "Database/BankDocuments/RapidXmlParse.h"
#include "Database/Storage/DatabaseStorage.h"
#include "Primitives/Common/Error.h"
#include "Primitives/File/File.h"

#include <cstring>
#include <vector>

namespace NmDatabase::XML
{
std::string ReadVersionAttribute(const rapidxml::xml_node<char>& element, const std::string& defaultText)
{
    // RapidXML gives names as pointer and length, so the length is compared first and memcmp then
    // stays within the name.
    for (const rapidxml::xml_attribute<char>* attribute = element.first_attribute(); attribute != nullptr;
         attribute = attribute->next_attribute())
    {
        if (attribute->name_size() == 7 && std::memcmp(attribute->name(), "version", 7) == 0)
            return std::string(attribute->value(), attribute->value_size());
    }
    return defaultText;
}

bool IsValidXmlFile(const NmFile::CmDirectory& directory, const std::string& fileName)
{
    try
    {
        const std::string content = CmDatabaseStorage::ReadFile(NmFile::CmFile(directory.GetPath(), fileName));
        // The parser needs a writable buffer that outlives the document.
        std::vector<char> text(content.begin(), content.end());
        rapidxml::xml_document<char> document;
        ParseBankDocument(document, text);
        // A declaration alone parses but leaves no node, so it counts as invalid.
        return document.first_node() != nullptr;
    }
    catch (const NmError::CmError&)
    {
        return false;
    }
}
} // namespace NmDatabase::XML
