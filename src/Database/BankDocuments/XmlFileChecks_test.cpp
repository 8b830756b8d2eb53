/*
 * Checks the version lookup, the file validity test and the limits of ParseBankDocument with
 * tables of input and expected outcome. Each parsing case copies its text into a fresh buffer,
 * because RapidXML works inside the text it is given and its nodes point into it.
 */
#include "Database/BankDocuments/XmlFileChecks.h"

#include "Database/BankDocuments/RapidXmlParse.h"
#include "Database/BankDocuments/XmlOutput.h"

#include "Primitives/Common/Error.h"

#include "TestSupport/TempDirectory.h"

#include "Platform/Clock/SimulatedClock.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace XML = NmDatabase::XML;

// The name must match in case and length: `Version` and `version2` are passed over. An attribute
// that is present but empty gives the empty text, not the default.
TEST(XmlFileChecks, VersionIsTheExactlyNamedAttribute)
{
    const std::pair<std::string, std::string> cases[] = {
        {"<bank Version=\"x\" version=\"1.2\"/>", "1.2"},
        {"<bank VERSION=\"1.2\"/>", "default"},
        {"<bank/>", "default"},
        {"<bank version=\"\" version2=\"3\"/>", ""},
    };
    for (const auto& [text, expected] : cases)
    {
        std::vector<char> buffer(text.begin(), text.end());
        rapidxml::xml_document<char> document;
        XML::ParseBankDocument(document, buffer);
        EXPECT_EQ(expected, XML::ReadVersionAttribute(*document.first_node(), "default")) << text;
    }
}

// An empty optional stands for a file that is never written, while an empty string is a file of
// zero bytes; both are invalid.
TEST(XmlFileChecks, OnlyAParsableFileWithANodeIsValid)
{
    // The storage retries a missing file; the pauses pass in simulated time.
    NmPlatform::CmSimulatedClock clock{NmPlatform::EmSimulatedSleep::AdvancesClock};
    NmTestSupport::CmTempDirectory folder;
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {std::nullopt, false},
        {"", false},
        {"<bank/>", true},
        {"<?xml version=\"1.0\"?>\n<bank version=\"1.2\"><table></table></bank>", true},
        {"<bank><table></bank>", false},
        {"<!DOCTYPE bank [<!ENTITY e \"x\">]><bank>&e;</bank>", false},
    };
    int index = 0;
    for (const auto& [content, valid] : cases)
    {
        // A new name for each case keeps a file from an earlier case from standing in for one that
        // should not exist.
        const std::string name = "file" + std::to_string(index++) + ".xml";
        if (content)
            std::ofstream(folder / name, std::ios::binary) << *content;
        EXPECT_EQ(valid, XML::IsValidXmlFile(NmFile::CmDirectory(folder.Path().string()), name))
            << content.value_or("(missing)");
    }
}

TEST(XmlFileChecks, ParserRefusesDeepNestingAndDocumentTypes)
{
    // Every level carries `/>` inside a quoted attribute value, so a depth count that took it for
    // the end of an empty element would come out too low.
    const auto nested = [](size_t depth, const std::string& inner)
    {
        std::string text;
        for (size_t level = 0; level < depth; ++level)
            text += "<e a=\"/>\">";
        text += inner;
        for (size_t level = 0; level < depth; ++level)
            text += "</e>";
        return text;
    };
    // At the maximum depth, empty elements, comments, CDATA and processing instructions may still
    // follow, since tags inside them open no level. The element `d` does open one, and its quoted
    // slash does not make it empty, so it is refused.
    const std::pair<std::string, bool> cases[] = {
        {nested(XML::MaximumBankDocumentDepth, ""), true},
        {nested(XML::MaximumBankDocumentDepth, "<empty/><!-- <a><a><a> --><![CDATA[<b><b>]]>"), true},
        {nested(XML::MaximumBankDocumentDepth, "<s a='\">' b=\"'\"/><?pi <a><a> ?>"), true},
        {nested(XML::MaximumBankDocumentDepth, "<d a='/'>x</d>"), false},
        {nested(XML::MaximumBankDocumentDepth + 1, ""), false},
        {nested(100000, ""), false},
        {"<!DOCTYPE bank><bank/>", false},
        {"<bank", false},
        // The written declaration first, or any other, changes nothing of this.
        {std::string(XML::Declaration) + "<!DOCTYPE bank><bank/>", false},
        {"<?xml version=\"1.0\"?><!DOCTYPE bank><bank/>", false},
        {std::string(XML::Declaration) + "<bank", false},
        {std::string(XML::Declaration) + "x<bank/>", false},
        {std::string(XML::Declaration) + nested(XML::MaximumBankDocumentDepth + 1, ""), false},
        {std::string(XML::Declaration) + "<bank/>", true},
        {std::string(XML::Declaration), true},
    };
    for (const auto& [text, accepted] : cases)
    {
        std::vector<char> buffer(text.begin(), text.end());
        rapidxml::xml_document<char> document;
        try
        {
            XML::ParseBankDocument(document, buffer);
            EXPECT_TRUE(accepted) << text.substr(0, 80);
            // An accepted declaration must not remain as a node of its own; for a text that is
            // only the declaration the loop has nothing to visit.
            for (const rapidxml::xml_node<char>* node = document.first_node(); node != nullptr;
                 node = node->next_sibling())
                EXPECT_EQ(rapidxml::node_element, node->type()) << text.substr(0, 80);
        }
        catch (const NmError::CmError& error)
        {
            EXPECT_FALSE(accepted) << text.substr(0, 80);
            // Searching backwards from position 0 can match only at the start, so this checks the
            // prefix of the message.
            EXPECT_EQ(0u, error.GetMessage().rfind("XML Parse error:", 0)) << error.GetMessage();
        }
    }
}
