// Outside text through the document wrapper and the streaming reader: either it loads, and its
// text form loads again to the same text, or it fails with the system's own error.
#include "Primitives/File/File.h"
#include "Primitives/Xerces/SaxReader.h"
#include "Primitives/Xerces/XmlError.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"

#include <cstdlib>
#include <string>

namespace
{
class CmIgnore : public NmXerces::CmSaxReaderCallback
{
public:
    void OnStartElement(const std::string&, const std::map<std::string, std::string>&) override {}
    void OnEndElement(const std::string&) override {}
    void OnCharacters(const std::string&) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try
    {
        CmIgnore ignore;
        NmXerces::ReadFileOrString(NmFile::CmFile("/nonexistent"), text.empty() ? "-" : text, &ignore);
    }
    catch (const NmError::CmError&)
    {
    }

    std::shared_ptr<NmXerces::CmXmlDocumentWrapper> document;
    try
    {
        document = NmXerces::CmXmlWrapper().LoadXml(text);
    }
    catch (const NmXerces::CmXmlError&)
    {
        return 0;
    }
    document->SelectNodes("//*[@*]");
    const std::string written = document->ToString("UTF-8");
    if (NmXerces::CmXmlWrapper().LoadXml(written)->ToString("UTF-8") != written)
        std::abort();
    return 0;
}
