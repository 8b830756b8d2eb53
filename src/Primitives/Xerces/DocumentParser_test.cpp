#include "Primitives/Xerces/ElementDepth.h"
#include "Primitives/Xerces/ElementDepthTestSupport.h"
#include "Primitives/Xerces/TranscodedString.h"
#include "Primitives/Xerces/XmlError.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"

#include <gtest/gtest.h>
#include <xercesc/dom/DOMConfiguration.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMImplementation.hpp>
#include <xercesc/dom/DOMImplementationLS.hpp>
#include <xercesc/dom/DOMImplementationRegistry.hpp>
#include <xercesc/dom/DOMLSParser.hpp>
#include <xercesc/dom/DOMNamedNodeMap.hpp>
#include <xercesc/dom/DOMNodeList.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <memory>
#include <string>

using namespace NmXerces;

namespace
{
std::string Text(const XMLCh* text)
{
    return text == nullptr ? "-" : Utf8(text);
}

// Every node below `node` as the DOM's readers see it: type, name and value, in document order,
// with the links checked both ways on the way (parents, siblings back and forth, last children,
// child lists).
void Describe(const xercesc::DOMNode& node, std::string& out, size_t depth = 0)
{
    out += std::string(depth, ' ') + std::to_string(node.getNodeType()) + " " + Text(node.getNodeName()) + " " +
           Text(node.getNamespaceURI()) + " [" + Text(node.getNodeValue()) + "]";
    if (const xercesc::DOMNamedNodeMap* attributes = node.getAttributes())
        for (XMLSize_t i = 0; i < attributes->getLength(); ++i)
            out += " @" + Text(attributes->item(i)->getNodeName()) + "=" + Text(attributes->item(i)->getNodeValue());
    out += "\n";
    const xercesc::DOMNode* previous = nullptr;
    XMLSize_t index = 0;
    for (const xercesc::DOMNode* child = node.getFirstChild(); child != nullptr; child = child->getNextSibling())
    {
        EXPECT_EQ(&node, child->getParentNode()) << out;
        EXPECT_EQ(previous, child->getPreviousSibling()) << out;
        EXPECT_EQ(child, node.getChildNodes()->item(index++)) << out;
        Describe(*child, out, depth + 1);
        previous = child;
    }
    EXPECT_EQ(previous, node.getLastChild()) << out;
    EXPECT_EQ(index, node.getChildNodes()->getLength()) << out;
}

xercesc::DOMDocument* Parse(xercesc::DOMLSParser& parser, const std::string& xml)
{
    xercesc::MemBufInputSource memory(reinterpret_cast<const XMLByte*>(xml.data()), xml.size(), u"text", false);
    xercesc::Wrapper4InputSource input(&memory, false);
    return parser.parse(&input);
}

// The same text through the library's own DOM parser, set up as the wrapper sets up its own.
std::string DescribeLibraryParse(const std::string& xml)
{
    xercesc::DOMImplementation* implementation = xercesc::DOMImplementationRegistry::getDOMImplementation(u"LS");
    std::unique_ptr<xercesc::DOMLSParser, void (*)(xercesc::DOMLSParser*)> parser(
        static_cast<xercesc::DOMImplementationLS*>(implementation)
            ->createLSParser(xercesc::DOMImplementationLS::MODE_SYNCHRONOUS, nullptr),
        [](xercesc::DOMLSParser* made) { made->release(); });
    xercesc::DOMConfiguration* config = parser->getDomConfig();
    config->setParameter(xercesc::XMLUni::fgDOMValidate, false);
    config->setParameter(xercesc::XMLUni::fgDOMValidateIfSchema, false);
    config->setParameter(xercesc::XMLUni::fgXercesLoadExternalDTD, false);
    config->setParameter(xercesc::XMLUni::fgDOMDisallowDoctype, true);
    std::string out;
    Describe(*Parse(*parser, xml), out);
    return out;
}
} // namespace

// The wrapper's parser links texts itself: its documents must be the library's, link for link,
// and stay sound when the library's own editing takes them apart.
TEST(DocumentParser, DocumentsAreTheLibrarysNodeForNode)
{
    const std::string cases[] = {
        "<r>only</r>",
        "<r><a/>after an element</r>",
        "<r>head<a>in</a>middle<b/>tail</r>",
        "<r><!--c-->after a comment<?p d?>after an instruction<![CDATA[<s>]]>after a section</r>",
        "<r>a&amp;b&#65;c&lt;</r>",
        "<r>\n  <a k='1'>x</a>\n  <b/>\n</r>\n<!--after-->\n<?p after?>\n",
        "<?xml version='1.0'?><!--before--><r xmlns='urn:d' k='v'><x:e xmlns:x='urn:x' "
        "x:a='1'>t</x:e>u</r><!--after-->",
        "<r>caf\xC3\xA9 \xF0\x9F\x98\x80<a>\xE2\x82\xAC</a>\xC3\x9F</r>",
        "<r><a><b><c>deep</c>c tail</b>b tail</a>a tail</r>",
        "<r>" + std::string(70000, 'y') + "<a/>" + std::string(70000, 'z') + "</r>",
    };
    for (const std::string& xml : cases)
    {
        const std::shared_ptr<CmXmlDocumentWrapper> document = CmXmlWrapper().LoadXml(xml);
        std::string loaded;
        Describe(*document->GetDocument(), loaded);
        EXPECT_EQ(DescribeLibraryParse(xml), loaded) << xml.substr(0, 200);

        // Each element's first child moved behind its last, then the last taken out: the
        // library's own edits rely on the marks of first children and on the back links.
        xercesc::DOMElement* root = document->GetDocument()->getDocumentElement();
        for (xercesc::DOMNode* element = root; element != nullptr; element = element->getFirstChild())
        {
            if (element->getNodeType() != xercesc::DOMNode::ELEMENT_NODE || element->getFirstChild() == nullptr)
                continue;
            xercesc::DOMNode* first = element->getFirstChild();
            element->appendChild(element->removeChild(first));
            EXPECT_EQ(nullptr, element->getFirstChild()->getPreviousSibling()) << xml.substr(0, 200);
            EXPECT_EQ(first, element->getLastChild()) << xml.substr(0, 200);
            element->removeChild(element->getLastChild())->release();
        }
        std::string edited;
        Describe(*document->GetDocument(), edited);
    }
}

TEST(DocumentParser, ARefusedNestingLeavesTheParserForTheNextText)
{
    const std::shared_ptr<xercesc::DOMLSParser> parser = CmXmlWrapper().GetParser();
    EXPECT_THROW(Parse(*parser, NmXercesTest::NestedElements(MaxElementDepth + 1)), CmXmlError);
    EXPECT_NE(nullptr, Parse(*parser, NmXercesTest::NestedElements(MaxElementDepth)));
}
