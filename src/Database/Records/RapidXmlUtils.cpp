#include "Database/Records/RapidXmlUtils.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace NmDatabase::XML
{
namespace
{
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string Trimmed(const std::string& text)
{
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    const auto begin = std::find_if_not(text.begin(), text.end(), blank);
    const auto end = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    return begin < end ? std::string(begin, end) : std::string();
}
} // namespace

void RapidXmlUtils::Read(node_t& node, const handlers_t& handlers, bool strict)
{
    const std::string parent(node.name(), node.name_size());
    try
    {
        for (node_t* child = node.first_node(); child != nullptr; child = child->next_sibling())
        {
            if (child->type() != rapidxml::node_element)
                continue;
            const std::string name(child->name(), child->name_size());
            const auto handler = handlers.find(name);
            if (handler != handlers.end())
                handler->second(*child);
            else if (strict)
                throw NmError::CmError(QM_LOCATION, "Node '" + name + "' is not allowed.");
        }
    }
    catch (const NmError::CmError& error)
    {
        throw NmError::CmError(QM_LOCATION, "Error reading '" + parent + "' node!", error);
    }
}

rapidxml::xml_attribute<char>* RapidXmlUtils::FindAttribute(node_t& node, const std::string& name)
{
    for (auto* attribute = node.first_attribute(); attribute != nullptr; attribute = attribute->next_attribute())
        if (std::string(attribute->name(), attribute->name_size()) == name)
            return attribute;
    return nullptr;
}

bool RapidXmlUtils::XMLReadBoolean(const rapidxml::xml_base<char>& node)
{
    const std::string value = XMLReadString(node);
    const std::string lower = Lower(value);
    if (lower == "true")
        return true;
    if (lower == "false")
        return false;
    throw NmError::CmError(QM_LOCATION,
                           "Error reading boolean value must be either 'true' or 'false' but was " + value);
}

int64_t RapidXmlUtils::XMLReadNumber(const rapidxml::xml_base<char>& node)
{
    const std::string value = Trimmed(XMLReadString(node));
    if (value.empty())
        throw NmError::CmError(QM_LOCATION, "Error reading number from " + value);
    return std::strtoll(value.c_str(), nullptr, 10);
}

std::string RapidXmlUtils::XMLReadString(const rapidxml::xml_base<char>& node)
{
    return std::string(node.value(), node.value_size());
}
} // namespace NmDatabase::XML
