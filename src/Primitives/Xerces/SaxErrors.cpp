/*
 * Translates the exception being handled by throwing it again inside a try block and sorting it by
 * type. Call it only while a catch block is active: a bare throw with no current exception ends
 * the program.
 */
#include "Primitives/Xerces/SaxErrors.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Xerces/TranscodedString.h"

#include <xercesc/sax/SAXException.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/XMLException.hpp>

#include <string>

namespace NmXerces
{
namespace
{
std::string DescribeParseError(const xercesc::SAXParseException& error)
{
    std::string message = Utf8(error.getMessage()) + ", line " + std::to_string(error.getLineNumber()) + ", column " +
                          std::to_string(error.getColumnNumber());
    // An absent id arrives from Utf8 as an empty string and is left out.
    if (const std::string publicId = Utf8(error.getPublicId()); !publicId.empty())
        message += ", public id: '" + publicId + "'";
    if (const std::string systemId = Utf8(error.getSystemId()); !systemId.empty())
        message += ", system id: '" + systemId + "'";
    return message;
}
} // namespace

void RethrowSaxException(const std::string& location)
{
    try
    {
        throw;
    }
    catch (const NmError::CmError&)
    {
        // A bare throw keeps the dynamic type, and with it a derived error's code.
        throw;
    }
    catch (const xercesc::SAXParseException& error)
    {
        // SAXParseException derives from SAXException, so its handler must come first or the
        // position would be lost.
        throw NmError::CmError(location, DescribeParseError(error));
    }
    catch (const xercesc::SAXException& error)
    {
        throw NmError::CmError(location, Utf8(error.getMessage()));
    }
    catch (const xercesc::XMLException& error)
    {
        throw NmError::CmError(location, Utf8(error.getMessage()));
    }
    catch (...)
    {
    }
}
} // namespace NmXerces
