#pragma once

#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlTypes.h"
#include "TestSupport/Command.h"

#include <string>

namespace NmXercesTest
{
// The selected nodes as xmllint prints them: each node's text form (an attribute as
// " name=\"value\""), one line each.
inline std::string Dump(const NmXerces::node_list_t& nodes)
{
    std::string text;
    for (const auto& node : nodes)
    {
        std::string value;
        if (node->GetNode()->getNodeType() == xercesc::DOMNode::ATTRIBUTE_NODE && node->GetValue(value))
            text += " " + node->GetName() + "=\"" + value + "\"\n";
        else
            text += node->ToString("UTF-8") + "\n";
    }
    return text;
}

// What xmllint selects with `xpath` from the document in `file`; empty when nothing matches.
inline std::string Xmllint(const std::string& file, const std::string& xpath)
{
    return NmTestSupport::CommandOutput("xmllint --xpath " + NmTestSupport::ShellQuoted(xpath) + " " +
                                        NmTestSupport::ShellQuoted(file) + " 2>/dev/null");
}
} // namespace NmXercesTest
