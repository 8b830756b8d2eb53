/*
 * Reads the bytes of a client's request as a "methodcall" XML document and keeps the root's child
 * elements as name and content pairs, in document order. Parse fills that list first and then
 * takes the method name and the numeric id from it through Element. StartParser has to run before
 * Parse, which uses the XML library without starting it.
 */
#include "TestSupport/ImageServerPeer/ImageServerRequest.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLString.hpp>

#include <cstdlib>
#include <memory>

namespace NmTestSupport
{
namespace
{
using namespace xercesc;

// Null gives empty text. The result is copied out because the transcoder owns its buffer and frees
// it on return.
std::string Utf8(const XMLCh* text)
{
    if (text == nullptr)
        return {};
    TranscodeToStr utf8(text, "UTF-8");
    return std::string(reinterpret_cast<const char*>(utf8.str()), utf8.length());
}

// The element's content: its text, or its children serialised when it has elements.
std::string Content(const DOMElement* element)
{
    // Only text, CDATA and elements are kept, so attributes and comments are lost: the content of
    // <a>1<b x="2">3</b></a> is "1<b>3</b>". Entities come out decoded and are not escaped again.
    std::string content;
    for (const DOMNode* child = element->getFirstChild(); child; child = child->getNextSibling())
    {
        if (child->getNodeType() == DOMNode::TEXT_NODE || child->getNodeType() == DOMNode::CDATA_SECTION_NODE)
            content += Utf8(child->getNodeValue());
        else if (child->getNodeType() == DOMNode::ELEMENT_NODE)
            content += "<" + Utf8(child->getNodeName()) + ">" + Content(static_cast<const DOMElement*>(child)) + "</" +
                       Utf8(child->getNodeName()) + ">";
    }
    return content;
}

} // namespace

void SmImageServerRequest::StartParser()
{
    // Once, never given back: the library counts its starts, and the system under test keeps
    // its own.
    static const bool started = (XMLPlatformUtils::Initialize(), true);
    (void)started;
}

// The first of several elements with the same name wins. A missing element and an empty one both
// give empty text; Has tells them apart.
std::string SmImageServerRequest::Element(const std::string& name) const
{
    for (const auto& [key, value] : elements)
        if (key == name)
            return value;
    return {};
}

bool SmImageServerRequest::Has(const std::string& name) const
{
    for (const auto& element : elements)
        if (element.first == name)
            return true;
    return false;
}

SmImageServerRequest SmImageServerRequest::Parse(std::string bytes)
{
    SmImageServerRequest request;
    // Stored before parsing, so the raw bytes are there for the caller even when the document is
    // refused.
    request.bytes = std::move(bytes);
    try
    {
        XercesDOMParser parser;
        // No validation, no fetching of an external DTD, and names compared just as they are
        // written, prefix included.
        parser.setValidationScheme(XercesDOMParser::Val_Never);
        parser.setLoadExternalDTD(false);
        parser.setDoNamespaces(false);
        // The source reads from request.bytes without copying it, so the string must not change
        // until parsing is done.
        MemBufInputSource source(reinterpret_cast<const XMLByte*>(request.bytes.data()), request.bytes.size(),
                                 "request");
        parser.parse(source);
        const DOMDocument* document = parser.getDocument();
        const DOMElement* root = document ? document->getDocumentElement() : nullptr;
        // Leaves before an element is taken or `parsed` is set to true.
        if (parser.getErrorCount() != 0 || root == nullptr || Utf8(root->getTagName()) != "methodcall")
            return request;
        for (const DOMNode* child = root->getFirstChild(); child; child = child->getNextSibling())
        {
            if (child->getNodeType() == DOMNode::ELEMENT_NODE)
                request.elements.emplace_back(Utf8(child->getNodeName()),
                                              Content(static_cast<const DOMElement*>(child)));
        }
        request.parsed = true;
    }
    catch (...)
    {
        request.parsed = false;
        // A throw halfway through the loop would otherwise leave some of the elements behind.
        request.elements.clear();
        return request;
    }
    request.method = request.Element("methodname");
    const std::string id = request.Element("requestid");
    char* end = nullptr;
    const long long number = std::strtoll(id.c_str(), &end, 10);
    // The whole text must be a number: "12" sets the id, "12a" stops at 'a' and leaves it as it
    // was. Empty text needs its own check, because strtoll also ends at the terminator there.
    if (!id.empty() && end != nullptr && *end == '\0')
        request.id = number;
    return request;
}
} // namespace NmTestSupport
