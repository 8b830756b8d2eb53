/*
 * Drives the streaming reader with small documents and a recorder that logs events as text and can
 * throw at a chosen tag. The tests cover event order, how each kind of failure reaches the caller,
 * the refusal of document type declarations and the nesting limit.
 */
#include "Primitives/File/File.h"
#include "Primitives/File/FileError.h"
#include "Primitives/Xerces/ElementDepthTestSupport.h"
#include "Primitives/Xerces/SaxReader.h"
#include "Primitives/Xerces/XmlError.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

using namespace NmXerces;

namespace
{
// Writes every event as one line.
class CmRecorder : public CmSaxReaderCallback
{
public:
    void OnStartElement(const std::string& name, const std::map<std::string, std::string>& attributes) override
    {
        m_events += "<" + name;
        for (const auto& [key, value] : attributes)
            m_events += " " + key + "=" + value;
        m_events += ">\n";
        // The event is logged before the throw, so the log includes the tag that failed.
        if (name == m_throwAt)
            Throw();
    }
    void OnEndElement(const std::string& name) override
    {
        m_events += "</" + name + ">\n";
        if ("/" + name == m_throwAt)
            Throw();
    }
    // The quotes make the borders between pieces visible.
    void OnCharacters(const std::string& text) override { m_events += "'" + text + "'\n"; }

    void Throw() const
    {
        if (m_throwSystemError)
            throw CmXmlError("callback location", "callback failed", 42);
        throw std::runtime_error("not a system error");
    }

    std::string m_events;
    // An element name throws at its start tag, a name with a leading slash at its end tag. The
    // empty default matches no tag.
    std::string m_throwAt;
    // True throws a CmXmlError, which must pass through unchanged; false throws a standard
    // exception, which the adapter must replace.
    bool m_throwSystemError = true;
};

// Given along with in-memory texts too, so a read that went to the path instead would fail.
const NmFile::CmFile NoFile("/nonexistent/for/sure/cache.xml");
} // namespace

TEST(SaxReader, EventsInDocumentOrder)
{
    CmRecorder recorder;
    // The attribute z is written before a but logged after it, because the recorder receives a map
    // sorted by name.
    ReadFileOrString(NoFile, "<p:bank xmlns:p='urn:p' z='2' a='\xC3\xA4'><t n='1'>x &amp; y</t><e/></p:bank>",
                     &recorder);
    // Namespace declarations are no attributes to the reader; text may come in pieces.
    EXPECT_EQ("<p:bank a=\xC3\xA4 z=2>\n<t n=1>\n'x '\n'& y'\n</t>\n<e>\n</e>\n</p:bank>\n", recorder.m_events);

    // The same recorder type now reads from disk, through the branch taken when the text is empty.
    NmTestSupport::CmTempDirectory directory;
    const std::string path = directory / "cache.xml";
    std::ofstream(path) << "<cache><table name='live'/></cache>";
    CmRecorder fromFile;
    ReadFile(NmFile::CmFile(path), &fromFile);
    EXPECT_EQ("<cache>\n<table name=live>\n</table>\n</cache>\n", fromFile.m_events);
}

TEST(SaxReader, FailuresBecomeSystemErrors)
{
    CmRecorder recorder;
    try
    {
        // The end tag of a arrives while b is still open, on the second line of the text.
        ReadFileOrString(NoFile, "<a>\n  <b></a>", &recorder);
        ADD_FAILURE();
    }
    catch (const NmError::CmError& error)
    {
        // Compares the exact type, since the catch would also accept a derived error.
        EXPECT_EQ(typeid(NmError::CmError), typeid(error));
        const std::string message = error.what();
        EXPECT_NE(std::string::npos, message.find(", line 2, column ")) << message;
        EXPECT_NE(std::string::npos, message.find(", system id: 'cache (in memory)'")) << message;
        // The parse exception comes from the library and not from the callback, so it bypasses the
        // adapter's catch blocks and carries the location of ReadFileOrString.
        EXPECT_EQ(0u, error.GetLocation().find("NmXerces::ReadFileOrString (line ")) << error.GetLocation();
    }

    try
    {
        ReadFile(NoFile, &recorder);
        ADD_FAILURE();
    }
    catch (const NmError::CmError& error)
    {
        // A file that cannot be opened must be named in the message.
        EXPECT_NE(std::string::npos, std::string(error.what()).find("cache.xml")) << error.what();
    }

    // The callback's own error arrives unchanged; anything else is named by the adapter.
    recorder.m_throwAt = "b";
    try
    {
        ReadFileOrString(NoFile, "<a><b/></a>", &recorder);
        ADD_FAILURE();
    }
    catch (const CmXmlError& error)
    {
        // Code and location are those set in Throw, although the error crossed two catch blocks,
        // one in the adapter and one in ReadFileOrString.
        EXPECT_EQ(42u, error.GetErrorCode());
        EXPECT_EQ("callback location", error.GetLocation());
    }
    recorder.m_throwSystemError = false;
    // Pairs each throwing tag with the adapter method whose location the replacement error must
    // carry.
    const std::pair<const char*, const char*> others[] = {
        {"b", "NmXerces::CmSaxAdapter::startElement"},
        {"/b", "NmXerces::CmSaxAdapter::endElement"},
    };
    for (const auto& [where, location] : others)
    {
        recorder.m_throwAt = where;
        try
        {
            ReadFileOrString(NoFile, "<a><b/></a>", &recorder);
            ADD_FAILURE();
        }
        catch (const NmError::CmError& error)
        {
            EXPECT_EQ(0u, error.GetLocation().find(location)) << error.GetLocation();
            EXPECT_EQ(std::string("Error parsing ") + (where[0] == '/' ? "end" : "start") +
                          " element of bank cache file!",
                      error.what());
        }
    }
}

TEST(SaxReader, DocumentTypeDeclarationsAreRefused)
{
    NmTestSupport::CmTempDirectory directory;
    const std::string secret = directory / "secret.txt";
    std::ofstream(secret) << "s3cr3t";
    // The cases are an external entity, an external subset and nested entities. In the last, a
    // holds 10 letters and each further level repeats the one before ten times, so d would expand
    // to 10,000.
    const std::string cases[] = {
        "<!DOCTYPE r [<!ENTITY e SYSTEM \"file://" + secret + "\">]><r>&e;</r>",
        "<!DOCTYPE r SYSTEM \"file://" + secret + "\"><r/>",
        "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]><r>&d;</r>",
    };
    for (const std::string& xml : cases)
    {
        CmRecorder recorder;
        try
        {
            ReadFileOrString(NoFile, xml, &recorder);
            ADD_FAILURE() << xml;
        }
        catch (const CmXmlError& error)
        {
            EXPECT_EQ(3u, error.GetErrorCode());
            EXPECT_STREQ("Document type declarations are not accepted", error.what());
        }
        // The declaration stands before the root element, so the read ends before the first event.
        EXPECT_EQ("", recorder.m_events);
    }
}

TEST(SaxReader, ElementsNestAtMostAThousandLevels)
{
    using NmXercesTest::NestedElements;
    // The second document reaches level 1000 twice, as r is level 1 and each run adds 999. It
    // passes only if the depth falls again at end tags.
    for (const std::string& accepted :
         {NestedElements(1000), "<r>" + NestedElements(999) + NestedElements(999) + "</r>"})
    {
        CmRecorder recorder;
        ReadFileOrString(NoFile, accepted, &recorder);
        EXPECT_NE(std::string::npos, recorder.m_events.find("'deep'"));
    }

    // 1001 is the first depth refused. In the third document the first run is accepted, and the
    // second goes to 1 + 1000 = 1001.
    for (const std::string& deep :
         {NestedElements(1001), NestedElements(70000), "<r>" + NestedElements(999) + NestedElements(1000) + "</r>"})
    {
        CmRecorder recorder;
        try
        {
            ReadFileOrString(NoFile, deep, &recorder);
            ADD_FAILURE();
        }
        catch (const CmXmlError& error)
        {
            EXPECT_EQ(3u, error.GetErrorCode());
            EXPECT_STREQ("Elements are nested deeper than 1000 levels", error.what());
        }
    }
}
