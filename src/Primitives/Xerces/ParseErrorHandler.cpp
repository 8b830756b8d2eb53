/*
 * Turns a DOM parser's error callbacks into a count of fatal errors plus a bounded text, and
 * answers true in each case so that the parser is not told to stop.
 */
#include "Primitives/Xerces/ParseErrorHandler.h"

#include "Primitives/Xerces/TranscodedString.h"

#include <xercesc/dom/DOMError.hpp>
#include <xercesc/dom/DOMLocator.hpp>

namespace
{
constexpr uint64_t MaxRecordedErrors = 5;

} // namespace

bool CmParseErrorHandler::handleError(const xercesc::DOMError& error)
{
    if (error.getSeverity() != xercesc::DOMError::DOM_SEVERITY_FATAL_ERROR)
        return true;
    // The old value is compared, so 0 to 4 write a line while later errors still count.
    if (m_fatalErrors++ >= MaxRecordedErrors)
        return true;
    const xercesc::DOMLocator* where = error.getLocation();
    m_messages << "Fatal parse error in '" << (where != nullptr ? NmXerces::Utf8(where->getURI()) : std::string())
               << "'"
               << ", line " << (where != nullptr ? where->getLineNumber() : 0) << ", position "
               << (where != nullptr ? where->getColumnNumber() : 0)
               << ", message: " << NmXerces::Utf8(error.getMessage()) << "." << std::endl;
    return true;
}
