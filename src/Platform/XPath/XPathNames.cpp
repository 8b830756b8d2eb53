/*
 * Reads names and namespace declarations from DOM nodes, whether or not the nodes were made with
 * namespace support.
 */
#include "Platform/XPath/XPathNames.h"

#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

namespace NmPlatform
{
const XMLCh* TreeName(const xercesc::DOMNode& node)
{
    return node.getLocalName() != nullptr ? node.getLocalName() : node.getNodeName();
}

// Writes `prefix` only when the result is true: "xmlns:p" gives "p", "xmlns" gives null.
bool IsDeclaration(const xercesc::DOMNode& attribute, const XMLCh*& prefix)
{
    static const XMLCh Xmlns[] = {'x', 'm', 'l', 'n', 's', 0};
    const XMLCh* uri = attribute.getNamespaceURI();
    if (uri != nullptr && xercesc::XMLString::equals(uri, xercesc::XMLUni::fgXMLNSURIName))
    {
        prefix = attribute.getPrefix() != nullptr ? attribute.getLocalName() : nullptr;
        return true;
    }
    if (attribute.getLocalName() != nullptr)
        return false;
    const XMLCh* name = attribute.getNodeName();
    // Index 5 is readable once the first five characters match; "xmlnsfoo" is an ordinary
    // attribute.
    if (!xercesc::XMLString::startsWith(name, Xmlns) || (name[5] != 0 && name[5] != ':'))
        return false;
    prefix = name[5] == ':' ? name + 6 : nullptr;
    return true;
}
} // namespace NmPlatform
