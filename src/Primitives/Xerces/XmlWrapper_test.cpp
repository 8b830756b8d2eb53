#include "Primitives/Common/GenericError.h"
#include "TestSupport/ToolkitConfigFixture.h"
#include "Primitives/Xerces/ElementDepthTestSupport.h"
#include "Primitives/Xerces/TranscodedString.h"
#include "Primitives/Xerces/XPathDocumentsTestSupport.h"
#include "Primitives/Xerces/XmlError.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>
#include <xercesc/dom/DOMException.hpp>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

using namespace NmXerces;

namespace
{
std::string Shell(const std::string& command)
{
    int status = -1;
    std::string output = NmTestSupport::CommandOutput(command, &status);
    EXPECT_EQ(0, status) << command;
    return output;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The failure of a load: its code and message.
std::pair<uint32_t, std::string> LoadFailure(const std::string& xml)
{
    try
    {
        CmXmlWrapper().LoadXml(xml);
    }
    catch (const CmXmlError& error)
    {
        return {error.GetErrorCode(), error.what()};
    }
    return {0xFFFFFFFF, "loaded"};
}

size_t CountLines(const std::string& text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}
} // namespace

TEST(XmlWrapper, LoadFailuresNameEachFatalErrorOnce)
{
    const auto [code, message] = LoadFailure("");
    EXPECT_EQ(3u, code);
    EXPECT_EQ(0u, message.find("Fatal parse error in '")) << message;
    EXPECT_EQ(1u, CountLines(message));
    EXPECT_EQ('\n', message.back());

    // "Fatal parse error in '<GUID>', line 1, position 9, message: ...".
    const std::regex line(R"(Fatal parse error in '([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})', )"
                          R"(line (\d+), position (\d+), message: .+\.)");
    std::smatch first;
    std::smatch second;
    const std::string broken = "<a>\n<b></a>";
    const std::string firstMessage = LoadFailure(broken).second;
    const std::string secondMessage = LoadFailure(broken).second;
    ASSERT_TRUE(std::regex_search(firstMessage, first, line)) << firstMessage;
    ASSERT_TRUE(std::regex_search(secondMessage, second, line)) << secondMessage;
    EXPECT_NE(first[1], second[1]); // every load names its input anew
    EXPECT_EQ("2", first[2].str());

    // The parser stops at the first fatal error, so a text full of faults still gives one line.
    EXPECT_EQ(1u, CountLines(LoadFailure("<a><b><c></a></b><<<>>>&bad;").second));
}

TEST(XmlWrapper, DocumentTypeDeclarationsAreRefused)
{
    NmTestSupport::CmTempDirectory directory;
    const std::string secret = directory / "secret.txt";
    std::ofstream(secret) << "s3cr3t";

    const std::string bomb = R"(<?xml version="1.0"?>
<!DOCTYPE lolz [<!ENTITY lol "lol">
<!ENTITY lol1 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">
<!ENTITY lol2 "&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;">
<!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">
<!ENTITY lol4 "&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;">
<!ENTITY lol5 "&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;">
<!ENTITY lol6 "&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;">
<!ENTITY lol7 "&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;">
<!ENTITY lol8 "&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;">
<!ENTITY lol9 "&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;">
]><lolz>&lol9;</lolz>)";
    // Each with the line of its declaration.
    const std::pair<std::string, int> cases[] = {
        {"<!DOCTYPE r [<!ENTITY e SYSTEM \"file://" + secret + "\">]><r>&e;</r>", 1},
        {"<!DOCTYPE r [<!ENTITY % p SYSTEM \"file://" + secret + "\"> %p;]><r/>", 1},
        {"<!DOCTYPE r SYSTEM \"file://" + secret + "\"><r/>", 1},
        {"<!DOCTYPE r []><r/>", 1},
        {bomb, 2},
    };
    // The parse stops at the declaration's keyword, before any entity is declared, so nothing is
    // fetched or expanded however much the document would make of it.
    const std::regex where(R"(, line (\d+), position (\d+), )");
    for (const auto& [xml, declarationLine] : cases)
    {
        SCOPED_TRACE(xml.substr(0, 60));
        const auto [code, message] = LoadFailure(xml);
        EXPECT_EQ(3u, code);
        EXPECT_EQ(0u, message.find("Document type declarations are not accepted.\nFatal parse error in '")) << message;
        EXPECT_EQ(std::string::npos, message.find("s3cr3t"));
        std::smatch found;
        ASSERT_TRUE(std::regex_search(message, found, where)) << message;
        EXPECT_EQ(declarationLine, std::stoi(found[1].str())) << message;
        EXPECT_LE(std::stoi(found[2].str()), static_cast<int>(std::string("<!DOCTYPE ").size())) << message;
    }
    // A bare declaration names nothing the reader could load; the library's words stand alone.
    EXPECT_EQ(3u, LoadFailure("<!DOCTYPE r><r/>").first);
    // A document that merely mentions the word is not blamed on it.
    EXPECT_EQ(std::string::npos, LoadFailure("<a><!-- <!DOCTYPE x> --><b></a>").second.find("Document type"));
}

TEST(XmlWrapper, EncodingComesFromDeclarationOrIsUtf8)
{
    NmTestSupport::CmTempDirectory directory;
    const std::string utf8 = directory / "utf8.xml";
    const std::string latin1 = directory / "latin1.xml";
    std::ofstream(utf8) << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><ort name=\"Gr\xC3\xBC\xC3\x9F"
                           "e\">Caf\xC3\xA9</ort>";
    Shell("iconv -f UTF-8 -t ISO-8859-1 '" + utf8 + "' > '" + latin1 + "'");
    const std::string bytes = ReadAll(latin1);
    ASSERT_NE(std::string::npos, bytes.find("Caf\xE9"));

    const auto document = CmXmlWrapper().LoadXml(bytes);
    std::string value;
    ASSERT_TRUE(document->GetRootNode()->GetValue(value));
    EXPECT_EQ("Caf\xC3\xA9", value);
    ASSERT_TRUE(document->GetRootNode()->GetAttributeValue("name", value));
    EXPECT_EQ("Gr\xC3\xBC\xC3\x9F"
              "e",
              value);

    // Neither declaration nor byte order mark: UTF-8; a Latin-1 byte there is not well-formed.
    ASSERT_TRUE(CmXmlWrapper().LoadXml("<a>\xE2\x82\xAC</a>")->GetRootNode()->GetValue(value));
    EXPECT_EQ("\xE2\x82\xAC", value);
    EXPECT_EQ(3u, LoadFailure("<a>Caf\xE9</a>").first);

    // Bytes that contradict their encoding are malformed even where the reader stops quietly: a
    // character cut short at the very end, a 16-bit declaration over 8-bit bytes.
    for (const char* text :
         {"<a/>\xC3", "<a/>\n\xE2\x82", "<a/>\xF0\x9F\x98", "<a>\xC3\xA9</a>\xF0",
          "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>", "<?xml version='1.0' encoding='utf-16le'?><a/>"})
    {
        SCOPED_TRACE(text);
        EXPECT_EQ(3u, LoadFailure(text).first);
    }
    // The same declaration over bytes that really are UTF-16 loads.
    const std::string utf16 = directory / "utf16.xml";
    std::ofstream(utf8, std::ios::trunc) << "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\xC3\xA9</a>";
    Shell("iconv -f UTF-8 -t UTF-16 '" + utf8 + "' > '" + utf16 + "'");
    ASSERT_TRUE(CmXmlWrapper().LoadXml(ReadAll(utf16))->GetRootNode()->GetValue(value));
    EXPECT_EQ("\xC3\xA9", value);
}

TEST(XmlWrapper, SerialisedTextRoundTrips)
{
    NmTestSupport::CmTempDirectory directory;
    const std::string original = directory / "original.xml";
    std::ofstream(original) << NmXercesTest::ToolkitConfiguration;
    const std::string canonical = Shell("xmllint --c14n '" + original + "'");

    const auto document = CmXmlWrapper().LoadXml(NmXercesTest::ToolkitConfiguration);
    for (const char* encoding : {"UTF-8", "utf-8", "ascii"})
    {
        SCOPED_TRACE(encoding);
        const std::string text = document->ToString(encoding);
        EXPECT_EQ(0u,
                  text.find(std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\" standalone=\"no\" ?>"));
        const std::string written = directory / "written.xml";
        std::ofstream(written, std::ios::binary) << text;
        EXPECT_EQ(canonical, Shell("xmllint --c14n '" + written + "'"));
        // Read back, it writes the same text again.
        EXPECT_EQ(text, CmXmlWrapper().LoadXml(text)->ToString(encoding));
    }

    // A node writes without declaration; characters outside the encoding become references.
    const auto camera = document->SelectSingleNode("/toolkit/config/camera/name");
    EXPECT_EQ("<name>Entrance north</name>", camera->ToString("UTF-8"));
    const auto created = CmXmlWrapper::CreateDocument("a");
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?><a/>", created->ToString("UTF-8"));
    created->GetRootNode()->SetValue("\xC3\xA4\xE2\x82\xAC");
    EXPECT_EQ("<a>&#xE4;&#x20AC;</a>", created->GetRootNode()->ToString("ascii"));
}

TEST(XmlWrapper, SerialisingWhatTheEncodingCannotHoldFails)
{
    const auto document = CmXmlWrapper::CreateDocument("a");
    document->GetRootNode()->AddChild("\xC3\xA4");
    for (const char* encoding : {"ascii", "no-such-encoding"})
    {
        try
        {
            document->ToString(encoding);
            ADD_FAILURE() << encoding;
        }
        catch (const CmXmlError& error)
        {
            EXPECT_EQ(6u, error.GetErrorCode());
        }
        try
        {
            document->GetRootNode()->ToString(encoding);
            ADD_FAILURE() << encoding;
        }
        catch (const CmXmlError& error)
        {
            EXPECT_EQ(7u, error.GetErrorCode());
        }
    }
    EXPECT_THROW(CmXmlNodeWrapper(document, nullptr).ToString("UTF-8"), NmError::CmIntegrityError);
}

TEST(XmlWrapper, ElementsNestAtMostAThousandLevels)
{
    // What loads can be written, copied and searched, also on a thread of its own.
    const std::string xml = NmXercesTest::NestedElements(1000);
    const auto document = CmXmlWrapper().LoadXml(xml);
    std::thread(
        [&]
        {
            const std::string text = document->ToString("UTF-8");
            EXPECT_EQ(xml, text.substr(text.find("?>") + 2));
            const auto deepest = document->SelectSingleNode("//e[not(*)]");
            ASSERT_NE(deepest, nullptr);
            EXPECT_EQ(999u, deepest->SelectNodes("ancestor::e").size());
            EXPECT_EQ(
                xml,
                CmXmlWrapper::CreateDocument("r")->GetRootNode()->AddChild(document->GetRootNode())->ToString("UTF-8"));
        })
        .join();

    using NmXercesTest::NestedElements;
    EXPECT_NO_THROW(CmXmlWrapper().LoadXml("<r>" + NestedElements(999) + NestedElements(999) + "</r>"));
    for (const std::string& deep :
         {NestedElements(1001), NestedElements(70000), "<r>" + NestedElements(999) + NestedElements(1000) + "</r>"})
    {
        const auto [code, message] = LoadFailure(deep);
        EXPECT_EQ(3u, code);
        EXPECT_EQ("Elements are nested deeper than 1000 levels", message);
    }
}

TEST(XmlWrapper, CreatedDocumentsAndOwnership)
{
    try
    {
        CmXmlWrapper::CreateDocument("1a");
        ADD_FAILURE();
    }
    catch (const CmXmlError& error)
    {
        EXPECT_EQ(4u, error.GetErrorCode());
    }

    // A node keeps its document, and the parser behind it, alive.
    std::shared_ptr<CmXmlNodeWrapper> node;
    {
        auto document = CmXmlWrapper().LoadXml("<r><a>kept</a></r>");
        node = document->SelectSingleNode("/r/a");
    }
    std::string value;
    ASSERT_TRUE(node->GetValue(value));
    EXPECT_EQ("kept", value);
    EXPECT_EQ("r", node->SelectSingleNode("..")->GetName());

    // A wrapper that no shared pointer holds cannot hand out nodes.
    const auto created = CmXmlWrapper::CreateDocument("a");
    CmXmlDocumentWrapper loose(std::shared_ptr<xercesc::DOMDocument>(created->GetDocument(), [](auto*) {}), nullptr);
    EXPECT_THROW(loose.GetRootNode(), std::bad_weak_ptr);

    // Every call makes its own parser.
    CmXmlWrapper wrapper;
    EXPECT_NE(wrapper.GetParser(), wrapper.GetParser());
}

// Documents large enough to hold their nodes in the parser's mapped regions keep every byte, also
// while several are alive and when a later load reuses the memory of an earlier one.
TEST(XmlWrapper, LargeDocumentsKeepTheirTextAcrossLoads)
{
    const std::string first = NmXercesTest::ItemsDocument(3 << 20);
    const std::string second = NmXercesTest::RecordsDocument(2 << 20);
    const auto written = [](std::string text)
    {
        std::replace(text.begin(), text.end(), '\'', '"');
        return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>" + text;
    };
    for (int round = 0; round < 2; ++round)
    {
        const auto items = CmXmlWrapper().LoadXml(first);
        const auto records = CmXmlWrapper().LoadXml(second);
        items->GetRootNode()->AddChild("tail")->SetValue(std::string(300000, 'x'));
        EXPECT_EQ(written(first.substr(0, first.size() - 4) + "<tail>" + std::string(300000, 'x') + "</tail></r>"),
                  items->ToString("UTF-8"));
        EXPECT_EQ(written(second), records->ToString("UTF-8"));
    }
}

// The library's own exceptions from a document's nodes free their text through the document's
// memory when they die, which may be after the document.
TEST(XmlWrapper, LibraryExceptionsOutliveTheirDocuments)
{
    std::string message;
    try
    {
        CmXmlWrapper().LoadXml("<r/>")->GetRootNode()->AddChild("1 bad");
    }
    catch (const xercesc::DOMException& error)
    {
        message = Utf8(error.getMessage());
    }
    EXPECT_FALSE(message.empty());
}

TEST(XmlWrapper, LoadsAndSelectionsRunOnSeveralThreads)
{
    std::atomic<int> matched{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&matched]
            {
                for (int i = 0; i < 25; ++i)
                {
                    const auto document = CmXmlWrapper().LoadXml(NmXercesTest::ToolkitConfiguration);
                    if (document->SelectNodes("//camera[stream/@codec='h264']").size() == 2 &&
                        document->SelectSingleNode("/toolkit/config/index/retention") != nullptr)
                        ++matched;
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(100, matched.load());
}
