// Selections on documents of one to fifty megabytes, each answered as xmllint answers it.
#include "Primitives/Xerces/XPathDocumentsTestSupport.h"
#include "Primitives/Xerces/XPathTestSupport.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <vector>

namespace
{
constexpr size_t MB = 1 << 20;

// One generated document and the expressions run on it, so that a large text is built, written and
// loaded once for all of them.
struct SmLargeCase
{
    size_t m_bytes;
    // Called with m_bytes; the text comes out a little longer, since the generators stop only once
    // that size is reached and then close the root.
    std::function<std::string(size_t)> m_document;
    std::vector<const char*> m_expressions;
};
} // namespace

TEST(XmlXPathLarge, SelectionsMatchXmllint)
{
    // Record 26 has id 25, and 25 % 25 == 0 gives it a CDATA section, so its text() step finds
    // text directly under the record. Nothing precedes the first record, so the last union yields
    // only the title of the last one.
    const SmLargeCase cases[] = {
        {1 * MB,
         NmXercesTest::ItemsDocument,
         {"//item[@k='7']", "//group[last()]/item[position() > 8]/@k",
          "//item[@k='2']/following-sibling::item[1][@k='3']", "//group[position() mod 500 = 1]//text()"}},
        {8 * MB,
         NmXercesTest::RecordsDocument,
         {"//record[@kind='camera'][position() mod 50 = 0]/title",
          "//*[local-name()='entry'][@*[local-name()='n'] mod 400 = 0]/text()",
          "//comment()[position() < 4] | //processing-instruction('mark')[last()]",
          "//record[body[contains(., 'needle')]]/@id", "//record[26]/text()"}},
        {50 * MB,
         NmXercesTest::RecordsDocument,
         {"//record[@id mod 5000 = 0]/title", "//record[contains(body, 'needle')]/@id",
          "(//record)[last()]/*[1] | (//record)[1]/preceding::node()"}},
    };
    NmTestSupport::CmTempDirectory directory;
    const std::string file = directory / "large.xml";
    for (const SmLargeCase& large : cases)
    {
        const std::string xml = large.m_document(large.m_bytes);
        std::ofstream(file, std::ios::trunc) << xml;
        const auto document = NmXerces::CmXmlWrapper().LoadXml(xml);
        for (const char* expression : large.m_expressions)
        {
            SCOPED_TRACE(std::to_string(xml.size()) + " bytes: " + expression);
            const NmXerces::node_list_t nodes = document->SelectNodes(expression);
            // Xmllint drops error output and returns nothing when nothing matches, so without this
            // check two empty results would count as agreement.
            ASSERT_FALSE(nodes.empty());
            EXPECT_EQ(NmXercesTest::Xmllint(file, expression), NmXercesTest::Dump(nodes));
        }
    }
}
