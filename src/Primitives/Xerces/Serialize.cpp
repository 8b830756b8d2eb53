/*
 * Serialises a DOM node through the library's load and save interfaces: an output object joins the
 * encoding to a memory buffer, and the serialiser writes the node into it.
 */
#include "Primitives/Xerces/Serialize.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Xerces/TranscodedString.h"
#include "Primitives/Xerces/XmlError.h"

#include <xercesc/dom/DOMImplementation.hpp>
#include <xercesc/dom/DOMLSOutput.hpp>
#include <xercesc/dom/DOMLSSerializer.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>

#include <memory>

namespace
{
// These library objects are freed with release(), not delete, so the smart pointers need their own
// deleter.
struct SmRelease
{
    template <class T> void operator()(T* object) const { object->release(); }
};
} // namespace

bool ToString(const xercesc::DOMNode* node, const std::string& encoding, std::string& text)
{
    xercesc::DOMImplementation* implementation = xercesc::DOMImplementation::getImplementation();
    if (implementation == nullptr)
        throw NmXerces::CmXmlError(QM_LOCATION, "Failed to get DOM implementation!", 1);

    const std::unique_ptr<xercesc::DOMLSOutput, SmRelease> output(implementation->createLSOutput());
    const NmXerces::CmTranscodedString encodingName(encoding);
    output->setEncoding(encodingName.GetUtf16String());
    // Grows beyond this initial capacity when needed.
    xercesc::MemBufFormatTarget target(1023);
    output->setByteStream(&target);

    const std::unique_ptr<xercesc::DOMLSSerializer, SmRelease> serializer(implementation->createLSSerializer());
    const bool written = serializer->write(node, output.get());
    // Taking the length from the target keeps zero bytes, which UTF-16 output contains.
    text.assign(reinterpret_cast<const char*>(target.getRawBuffer()), target.getLen());
    return written;
}
