/*
 * Runs one streaming parse: wires an adapter into a fresh reader, picks the input and lets the
 * parse push events to the callback before it returns. Failures of any step, setup included, end
 * in one catch block.
 */
#include "Primitives/Xerces/SaxReader.h"

#include "Primitives/Common/Location.h"
#include "Primitives/File/File.h"
#include "Primitives/File/FileError.h"
#include "Primitives/Xerces/SaxAdapter.h"
#include "Primitives/Xerces/SaxErrors.h"
#include "Primitives/Xerces/TranscodedString.h"
#include "Primitives/Xerces/XmlStart.h"

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <memory>

namespace NmXerces
{
namespace
{
constexpr const char* InMemoryId = "cache (in memory)";
} // namespace

void ReadFileOrString(const NmFile::CmFile& file, const std::string& text, CmSaxEventCallback* callback)
{
    const std::string failure = "Error reading XML";
    try
    {
        InitializeXPath();
        // Declared before the reader, which keeps raw pointers to it, so that it is destroyed
        // after the reader.
        CmSaxAdapter adapter(callback);
        const std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
        reader->setContentHandler(&adapter);
        reader->setErrorHandler(&adapter);
        // startDTD is a lexical event: without this registration the adapter would not see
        // document type declarations.
        reader->setLexicalHandler(&adapter);
        reader->setFeature(xercesc::XMLUni::fgXercesSchema, false);
        reader->setFeature(xercesc::XMLUni::fgXercesValidationErrorAsFatal, false);
        reader->setFeature(xercesc::XMLUni::fgXercesLoadExternalDTD, false);
        if (!text.empty())
        {
            // This id appears as the system id in parse errors.
            const CmTranscodedString bufferId(InMemoryId);
            // The final false leaves ownership of the bytes with the caller's string, which must
            // stay unchanged until parse returns.
            xercesc::MemBufInputSource input(reinterpret_cast<const XMLByte*>(text.data()), text.size(),
                                             bufferId.GetUtf16String(), false);
            reader->parse(input);
        }
        else
        {
            // A local file source never takes the path for a URL to fetch.
            const CmTranscodedString path(file.GetPath());
            xercesc::LocalFileInputSource input(path.GetUtf16String());
            reader->parse(input);
        }
    }
    catch (...)
    {
        const std::string location = QM_LOCATION;
        // Returns only for exceptions of unknown type, which then become the file error.
        RethrowSaxException(location);
        throw NmFile::CmFileError(location, failure, 14);
    }
}

void ReadFile(const NmFile::CmFile& file, CmSaxEventCallback* callback)
{
    ReadFileOrString(file, std::string(), callback);
}
} // namespace NmXerces
