/*
 * Drives CreateToolkitInstance with a table of makers that either build a recorder or fail in one
 * chosen way. The provider word in the configuration picks the row, so each test selects success
 * or a kind of failure through the XML text alone. The recorder hands its text back through
 * ProcessRequest and keeps a shared count of live instances. Together the tests cover matching,
 * refusal, the text handed on and the translation of exceptions.
 */
#include "Toolkits/Framework/Core/ProviderDispatch.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/ServiceToolkit.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

#include <gtest/gtest.h>
#include <xercesc/dom/DOMException.hpp>
#include <xercesc/framework/XMLErrorCodes.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/TranscodingException.hpp>

#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

namespace
{
using namespace NmToolkit;

// Records the text it was built from; fails as its name says.
class CmRecorder : public ImServiceToolkit
{
public:
    explicit CmRecorder(const std::string& configuration)
        : m_configuration(configuration)
    {
        // Paired with the decrement in the destructor, so the count is of recorders alive now, not
        // of all ever built. It is shared by the tests in this process, and each of them must
        // release what it creates.
        ++s_built;
    }
    ~CmRecorder() override { --s_built; }
    void Break() override {}
    // Hands back the constructor's text and ignores the request, which lets a test see exactly
    // what the maker received.
    void ProcessRequest(const std::string&, std::string& response) override { response = m_configuration; }

    static inline int s_built = 0;

private:
    std::string m_configuration;
};

ImToolkit* ThrowBadAlloc(const std::string&)
{
    throw std::bad_alloc();
}
ImToolkit* ThrowLogicError(const std::string&)
{
    throw std::logic_error("not a system error");
}
ImToolkit* ThrowPrimitive(const std::string&)
{
    throw NmError::CmError(QM_LOCATION, "Cannot build!");
}
ImToolkit* ParseBadXml(const std::string&)
{
    // The unclosed element is rejected here, inside the maker. The configuration itself has
    // already parsed by then, so the error comes after the handler around ReadTypeAndProvider and
    // has to be caught around the maker call.
    NmXerces::CmXmlWrapper().LoadXml("<open>");
    return nullptr;
}
ImToolkit* ThrowToolkitError(const std::string&)
{
    throw CmConfigurationError<0>("bad config");
}
// This maker and the three below throw types that CreateFromTable does not catch, so they reach
// the handlers in CreateToolkitInstance.
ImToolkit* ThrowXercesOutOfMemory(const std::string&)
{
    throw xercesc::OutOfMemoryException();
}
ImToolkit* ThrowXercesSax(const std::string&)
{
    throw xercesc::SAXNotSupportedException();
}
ImToolkit* ThrowXercesDom(const std::string&)
{
    throw xercesc::DOMException(xercesc::DOMException::NOT_FOUND_ERR);
}
ImToolkit* ThrowXercesTranscode(const std::string&)
{
    // TranscodingException derives from XMLException, so the handler for that base takes it.
    throw xercesc::TranscodingException(__FILE__, __LINE__, xercesc::XMLExcepts::Trans_BadSrcSeq);
}

// Keywords must be lower case here: the dispatch lowers the configuration's words and then
// compares exactly, so a row spelled "IS" could not be found. The export row gives the tests a
// second type, needed to show that type and provider must match in the same row.
const SmToolkitProvider g_rows[] = {
    {"source", "is", &MakeToolkit<CmRecorder>},
    {"source", "none", nullptr},
    {"source", "toolkiterror", &ThrowToolkitError},
    {"source", "primitive", &ThrowPrimitive},
    {"source", "xml", &ParseBadXml},
    {"source", "memory", &ThrowBadAlloc},
    {"source", "xercesmemory", &ThrowXercesOutOfMemory},
    {"source", "xercessax", &ThrowXercesSax},
    {"source", "xercesdom", &ThrowXercesDom},
    {"source", "xercestranscode", &ThrowXercesTranscode},
    {"source", "other", &ThrowLogicError},
    {"export", "mkv", &MakeToolkit<CmRecorder>},
};

// Takes ownership at once, so a toolkit built by mistake is destroyed when the expectation ends.
std::unique_ptr<ImToolkit> Create(const std::string& text)
{
    return std::unique_ptr<ImToolkit>(CreateToolkitInstance(text.c_str(), g_rows));
}

// Both words go in unescaped, so they must hold no XML markup. The empty config element is one the
// dispatch does not read.
std::string Configuration(const std::string& type, const std::string& provider)
{
    return "<toolkit type=\"" + type + "\"><provider>" + provider + "</provider><config/></toolkit>";
}

TEST(ProviderDispatch, BuildsTheRowOfTypeAndProviderInAnyCase)
{
    for (const auto& [type, provider] : std::vector<std::pair<std::string, std::string>>{
             {"source", "is"}, {"SOURCE", "IS"}, {"Source", "iS"}, {"export", "MKV"}})
    {
        SCOPED_TRACE(type + "/" + provider);
        const auto toolkit = Create(Configuration(type, provider));
        // The cast gives null both for a null toolkit and for one of another kind, so one check
        // covers both.
        EXPECT_NE(nullptr, dynamic_cast<ImServiceToolkit*>(toolkit.get()));
    }
}

TEST(ProviderDispatch, ReturnsNullWhenTheConfigurationNamesNoToolkit)
{
    // Most entries are near misses of source/is. "sources" and "i" would pass if prefixes matched,
    // the provider inside config would pass if the search went deeper than /toolkit/provider, and
    // export with is would pass if the two words were looked up separately.
    const char* const texts[] = {
        "<toolkit type=\"source\"><provider> is </provider></toolkit>", // nothing is trimmed
        "<toolkit type=\" source\"><provider>is</provider></toolkit>",
        "<toolkit type=\"source\"><provider><is/></provider></toolkit>", // no text
        "<toolkit type=\"source\"><provider/></toolkit>",
        "<toolkit><provider>is</provider></toolkit>", // no type
        "<toolkit type=\"\"><provider>is</provider></toolkit>",
        "<toolkit type=\"source\"/>", // no provider
        "<toolkit type=\"source\"><config><provider>is</provider></config></toolkit>",
        "<other type=\"source\"><provider>is</provider></other>",     // another root
        "<toolkit type=\"export\"><provider>is</provider></toolkit>", // provider of another type
        "<toolkit type=\"source\"><provider>mkv</provider></toolkit>",
        "<toolkit type=\"source\"><provider>none</provider></toolkit>", // a row without toolkit
        "<toolkit type=\"sources\"><provider>is</provider></toolkit>",
        "<toolkit type=\"source\"><provider>i</provider></toolkit>",
        "<toolkit type=\"source\"><provider>is</provider>",               // not well-formed
        "<toolkit type=\"source\"><provider>is</provider></toolkit>\xC3", // a cut-short character at the end
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?><toolkit type=\"source\"><provider>is</provider></toolkit>",
        "<!DOCTYPE toolkit [<!ENTITY p \"is\">]><toolkit type=\"source\"><provider>&p;</provider></toolkit>",
        "",
        "not xml at all",
    };
    for (const char* text : texts)
    {
        SCOPED_TRACE(text);
        EXPECT_EQ(nullptr, Create(text));
    }
    // A null pointer needs the direct call, since Create takes a std::string.
    EXPECT_EQ(nullptr, CreateToolkitInstance(nullptr, g_rows));
    // Zero means that no refused configuration left a recorder alive.
    EXPECT_EQ(0, CmRecorder::s_built);
}

TEST(ProviderDispatch, HandsTheToolkitTheCallersOwnText)
{
    // Declaration, comment, CDATA and odd spacing survive: the text is not made again from the
    // parsed document.
    const std::string text = "<?xml version='1.0'?>\n<!-- c --><toolkit  type='Source'>"
                             "<provider>is</provider><config><![CDATA[<x>]]></config></toolkit>\n";
    const auto toolkit = Create(text);
    std::string seen;
    // The type is written 'Source' and matches as "source", yet the recorder must return 'Source':
    // only the extracted words are lowered, not the text handed to the maker.
    dynamic_cast<ImServiceToolkit&>(*toolkit).ProcessRequest("", seen);
    EXPECT_EQ(text, seen);
}

TEST(ProviderDispatch, ConstructionFailuresOfTheSystemGiveNullOthersPass)
{
    // Nothing of the XML library escapes: its failures give null, its running out of memory is
    // the standard one.
    for (const char* provider : {"toolkiterror", "primitive", "xml", "xercessax", "xercesdom", "xercestranscode"})
    {
        SCOPED_TRACE(provider);
        EXPECT_EQ(nullptr, Create(Configuration("source", provider)));
    }
    // The first passes through untouched; the second starts as the XML library's own exception and
    // is replaced by std::bad_alloc.
    EXPECT_THROW(Create(Configuration("source", "memory")), std::bad_alloc);
    EXPECT_THROW(Create(Configuration("source", "xercesmemory")), std::bad_alloc);
    // No handler in the dispatch matches std::logic_error, so a programming error in a maker stays
    // visible and is not turned into null.
    EXPECT_THROW(Create(Configuration("source", "other")), std::logic_error);
}
} // namespace
