#pragma once

#include "Primitives/Xerces/XmlDocumentWrapper.h"

#include <xercesc/dom/DOMLSParser.hpp>

#include <memory>
#include <string>

namespace NmXerces
{
// The way in for every XML document of the system. Holds no state; loads may run on several
// threads at once, each with a parser of its own. Every parse refuses document type
// declarations, so no entity of an outside text is ever declared, expanded or fetched.
class CmXmlWrapper
{
public:
    // Parses UTF-8 text (or the encoding its declaration or byte order mark names). CmXmlError
    // code 3 with one line per fatal error (at most five) when the text is not well-formed; each
    // load names its input by a new GUID in those lines.
    std::shared_ptr<CmXmlDocumentWrapper> LoadXml(const std::string& xml);

    // A new document whose document element is an empty element of that name; CmXmlError code 4
    // when the name is not a valid XML name.
    static std::shared_ptr<CmXmlDocumentWrapper> CreateDocument(const std::string& rootName);

    // A new synchronous DOM parser: no validation, no external DTD, no document type declarations,
    // elements nested at most MaxElementDepth deep (CmDocumentParser).
    std::shared_ptr<xercesc::DOMLSParser> GetParser();
};
} // namespace NmXerces
