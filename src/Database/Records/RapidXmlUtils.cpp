#include "Database/Records/RapidXmlUtils.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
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
    const char* begin = node.value();
    const char* end = begin + node.value_size();
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (begin < end && blank(*begin))
        ++begin;
    while (end > begin && blank(end[-1]))
        --end;
    if (begin == end)
        throw NmError::CmError(QM_LOCATION, "Error reading number from ");
    // Up to 18 digits and nothing else cannot overflow: read where they lie, as strtoll would.
    constexpr ptrdiff_t MostSafeDigits = 18;
    if (end - begin <= MostSafeDigits)
    {
        int64_t value = 0;
        const char* at = begin;
        for (; at < end && *at >= '0' && *at <= '9'; ++at)
            value = value * 10 + (*at - '0');
        if (at == end)
            return value;
    }
    return std::strtoll(std::string(begin, end).c_str(), nullptr, 10);
}

std::string RapidXmlUtils::XMLReadString(const rapidxml::xml_base<char>& node)
{
    return std::string(node.value(), node.value_size());
}
} // namespace NmDatabase::XML
