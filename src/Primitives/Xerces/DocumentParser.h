#pragma once

#include <xercesc/parsers/DOMLSParserImpl.hpp>

#include <cstddef>

namespace NmXerces
{
// The library's DOM parser as the wrapper loads with: the same documents, node for node, built
// with less work, and nesting bounded. The library links each new node to its parent through
// casts that search the node's class tree, several per node; texts under elements, the most
// common nodes, are linked here directly instead. Refuses elements nested deeper than
// MaxElementDepth with CmXmlError code 3. Made with the parser's memory manager, released by
// release() like any parser of the library.
class CmDocumentParser : public xercesc::DOMLSParserImpl
{
public:
    explicit CmDocumentParser(xercesc::MemoryManager* memory);

    void startDocument() override;
    void startElement(const xercesc::XMLElementDecl& element, const unsigned int uriId, const XMLCh* const prefix,
                      const xercesc::RefVectorOf<xercesc::XMLAttr>& attributes, const XMLSize_t attributeCount,
                      const bool isEmpty, const bool isRoot) override;
    void endElement(const xercesc::XMLElementDecl& element, const unsigned int uriId, const bool isRoot,
                    const XMLCh* const prefix) override;
    void docCharacters(const XMLCh* const characters, const XMLSize_t length, const bool cdataSection) override;

private:
    size_t m_depth = 0;
};
} // namespace NmXerces
