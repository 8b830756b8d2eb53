#pragma once

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

// Reading the database's own XML files (bank configuration, cache files, table registry) over
// RapidXml nodes. Failures are NmError::CmError.
namespace NmDatabase::XML
{
class RapidXmlUtils
{
public:
    using node_t = rapidxml::xml_node<char>;
    using handlers_t = std::map<std::string, std::function<void(node_t&)>>;

    // Calls the handler of each element child, in document order, by its exact name. A child
    // without a handler is skipped, or with `strict` refused ("Node '" + name + "' is not
    // allowed."). Any failure comes out as "Error reading '" + parent + "' node!" around it.
    static void Read(node_t& node, const handlers_t& handlers, bool strict);
    // The first attribute of exactly that name, or null.
    static rapidxml::xml_attribute<char>* FindAttribute(node_t& node, const std::string& name);
    // "true" or "false" in any letter case; anything else is refused.
    static bool XMLReadBoolean(const rapidxml::xml_base<char>& node);
    // A signed decimal after trimming white space; characters after the digits are ignored and
    // a text without digits reads as 0, but an empty text is refused.
    static int64_t XMLReadNumber(const rapidxml::xml_base<char>& node);
    static std::string XMLReadString(const rapidxml::xml_base<char>& node);
};
} // namespace NmDatabase::XML
