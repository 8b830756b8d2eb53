/*
 * Turns XML text into document wrappers, and makes new documents from a root name. LoadXml wraps
 * the caller's bytes as an input source, parses them with a fresh parser from GetParser, and
 * accepts the result only if no fatal error was recorded and the bytes fit their encoding. The
 * returned wrapper takes the parser along, because a loaded document lives in it; CreateDocument
 * has no parser, so its document is released on its own. Xerces exceptions raised while loading or
 * creating are rethrown as CmXmlError.
 */
#include "Primitives/Xerces/XmlWrapper.h"

#include "Platform/XPath/DocumentMemory.h"
#include "Primitives/Common/Location.h"
#include "Primitives/GUID/GUID.h"
#include "Primitives/Xerces/DoctypeProbe.h"
#include "Primitives/Xerces/DocumentParser.h"
#include "Primitives/Xerces/EncodingCheck.h"
#include "Primitives/Xerces/ParseErrorHandler.h"
#include "Primitives/Xerces/TranscodedString.h"
#include "Primitives/Xerces/XmlError.h"
#include "Primitives/Xerces/XmlStart.h"

#include <xercesc/dom/DOMConfiguration.hpp>
#include <xercesc/dom/DOMException.hpp>
#include <xercesc/dom/DOMImplementation.hpp>
#include <xercesc/dom/DOMImplementationRegistry.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

namespace NmXerces
{
namespace
{
constexpr const char* Features = "Core LS";

// A loaded document belongs to its parser; the parser frees it.
struct SmNoOpFunctor
{
    void operator()(xercesc::DOMDocument*) const {}
};

// The parser's memory holds its documents too, so it goes only after the parser.
struct SmReleaseParser
{
    std::shared_ptr<NmPlatform::CmDocumentMemory> m_memory;
    void operator()(xercesc::DOMLSParser* parser) const
    {
        // A shared_ptr given a custom deleter calls it even for a null pointer, hence the test.
        if (parser != nullptr)
            parser->release();
    }
};

struct SmReleaseDocument
{
    void operator()(xercesc::DOMDocument* document) const { document->release(); }
};

xercesc::DOMImplementation* FindImplementation()
{
    // The transcoded temporary lives until the end of this full expression, which covers the call.
    return xercesc::DOMImplementationRegistry::getDOMImplementation(CmTranscodedString(Features).GetUtf16String());
}

} // namespace

std::shared_ptr<xercesc::DOMLSParser> CmXmlWrapper::GetParser()
{
    // Comes first because Xerces objects may only be made once the library has been started.
    InitializeXPath();
    auto memory = std::make_shared<NmPlatform::CmDocumentMemory>();
    xercesc::DOMLSParser* made = new (memory.get()) CmDocumentParser(memory.get());
    // The move has to follow the construction above, which still reads the raw pointer. From here
    // the deleter holds the memory, and it is destroyed only after its call has released the
    // parser.
    std::shared_ptr<xercesc::DOMLSParser> parser(made, SmReleaseParser{std::move(memory)});

    xercesc::DOMConfiguration* config = parser->getDomConfig();
    if (config == nullptr)
        throw CmXmlError(QM_LOCATION, "Failed to get DOM config for parser", 0);
    config->setParameter(xercesc::XMLUni::fgDOMValidate, false);
    config->setParameter(xercesc::XMLUni::fgDOMValidateIfSchema, false);
    config->setParameter(xercesc::XMLUni::fgXercesLoadExternalDTD, false);
    // Texts come from image servers, cameras and search peers (see DoctypeRefused).
    config->setParameter(xercesc::XMLUni::fgDOMDisallowDoctype, true);
    return parser;
}

std::shared_ptr<CmXmlDocumentWrapper> CmXmlWrapper::LoadXml(const std::string& xml)
{
    NmGUID::CmGUID guid;
    guid.GenerateNew();
    try
    {
        InitializeXPath();
        const CmTranscodedString systemId(guid.GetAsString());
        // The last argument leaves ownership of the bytes with the caller's string.
        xercesc::MemBufInputSource memory(reinterpret_cast<const XMLByte*>(xml.data()), xml.size(),
                                          systemId.GetUtf16String(), false);
        // The text outlives the parse: the library reads it in place instead of copying it first.
        memory.setCopyBufToStream(false);
        // False again: the source is a local object, which the wrapper must not delete.
        xercesc::Wrapper4InputSource input(&memory, false);

        std::shared_ptr<xercesc::DOMLSParser> parser = GetParser();
        CmParseErrorHandler errors;
        xercesc::DOMConfiguration* config = parser->getDomConfig();
        // The parameter travels as a const void*, so the cast first fixes the pointer to the
        // DOMErrorHandler base that the library will read it back as.
        config->setParameter(xercesc::XMLUni::fgDOMErrorHandler, static_cast<xercesc::DOMErrorHandler*>(&errors));
        xercesc::DOMDocument* document = parser->parse(&input);
        // The parser lives on inside the returned wrapper while the handler dies with this block,
        // so the pointer is cleared before it can dangle.
        config->setParameter(xercesc::XMLUni::fgDOMErrorHandler, static_cast<const void*>(nullptr));
        if (errors.GetFatalErrorCount() > 0)
        {
            // The library's own words for a refused declaration say only "invalid document
            // structure".
            const std::string cause = HasDoctype(xml) ? std::string(DoctypeRefused) + ".\n" : std::string();
            // For "<!DOCTYPE r []><r/>" the message is "Document type declarations are not
            // accepted." on a line of its own, then the parser's fatal error line.
            throw CmXmlError(QM_LOCATION, cause + errors.GetMessages(), 3);
        }
        if (document == nullptr)
            throw CmXmlError(QM_LOCATION, "The parser returned no document", 3);
        // Runs after the parse because the reader can finish without complaint on bad bytes, as
        // with "<a/>" followed by a lone 0xC3.
        if (const std::string fault = FindEncodingFault(*document, xml); !fault.empty())
            throw CmXmlError(QM_LOCATION, fault, 3);
        return std::make_shared<CmXmlDocumentWrapper>(std::shared_ptr<xercesc::DOMDocument>(document, SmNoOpFunctor()),
                                                      std::move(parser));
    }
    catch (const xercesc::XMLException& error)
    {
        throw CmXmlError(QM_LOCATION, Utf8(error.getMessage()), 3);
    }
    catch (const xercesc::DOMException& error)
    {
        throw CmXmlError(QM_LOCATION, Utf8(error.getMessage()), 3);
    }
}

std::shared_ptr<CmXmlDocumentWrapper> CmXmlWrapper::CreateDocument(const std::string& rootName)
{
    InitializeXPath();
    xercesc::DOMImplementation* implementation = FindImplementation();
    if (implementation == nullptr)
        throw CmXmlError(QM_LOCATION,
                         std::string("Failed to get DOM implementation with feature(s) '") + Features + "'!", 1);
    try
    {
        // No namespace and no document type. A name such as "1a" makes the library throw here,
        // which ends as code 4.
        std::shared_ptr<xercesc::DOMDocument> document(
            implementation->createDocument(nullptr, CmTranscodedString(rootName).GetUtf16String(), nullptr),
            SmReleaseDocument());
        return std::make_shared<CmXmlDocumentWrapper>(std::move(document), nullptr);
    }
    catch (const xercesc::XMLException& error)
    {
        throw CmXmlError(QM_LOCATION, Utf8(error.getMessage()), 4);
    }
    catch (const xercesc::DOMException& error)
    {
        throw CmXmlError(QM_LOCATION, Utf8(error.getMessage()), 4);
    }
}
} // namespace NmXerces
