/*
 * Checks node wrappers against small documents parsed from literals or created empty. Root
 * supplies the node under test, and the two failure helpers turn an expected exception into a pair
 * of code and message that can be compared in one expectation. The cases cover text, attributes
 * and children, copying between documents, wrappers without a node, and typed values. Output
 * variables often start with a marker value, so that a read that should leave them alone can be
 * told from one that wrote to them.
 */
#include "Primitives/Common/GenericError.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Primitives/Xerces/XmlError.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"

#include <gtest/gtest.h>
#include <xercesc/dom/DOMException.hpp>
#include <xercesc/dom/DOMNodeList.hpp>

#include <cmath>
#include <limits>

using namespace NmXerces;

namespace
{
// The document's own pointer is a temporary that ends with this statement. The returned node
// wrapper shares ownership, so callers can chain calls on the result without holding the document.
std::shared_ptr<CmXmlNodeWrapper> Root(const std::string& xml)
{
    return CmXmlWrapper().LoadXml(xml)->GetRootNode();
}

// Returns the code and text of the CmXmlError thrown by the action, or 0xFFFFFFFF and an empty
// text if it throws nothing. Other exception types pass through and fail the test.
template <class Action> std::pair<uint32_t, std::string> XmlFailure(Action action)
{
    try
    {
        action();
    }
    catch (const CmXmlError& error)
    {
        return {error.GetErrorCode(), error.what()};
    }
    return {0xFFFFFFFF, ""};
}

// The counterpart for integrity errors, whose codes are compared as signed numbers; -1 means that
// nothing was thrown.
template <class Action> std::pair<int32_t, std::string> IntegrityFailure(Action action)
{
    try
    {
        action();
    }
    catch (const NmError::CmIntegrityError& error)
    {
        return {error.GetErrorCode(), error.what()};
    }
    return {-1, ""};
}
} // namespace

// Pins down which child supplies the text and what happens to it on reading and writing.
TEST(XmlNodeWrapper, TextOfTheFirstTextOrCdataChild)
{
    std::string value = "untouched";
    // A comment is a child but not a text, so the read reports false and the marker must survive.
    EXPECT_FALSE(Root("<a><!-- only a comment --></a>")->GetValue(value));
    EXPECT_EQ("untouched", value);
    // The text belongs to b, and the search does not go below the direct children of a.
    EXPECT_FALSE(Root("<a><b>inner</b></a>")->GetValue(value));

    // Input and expected text. The first two hold white space only and read as empty, while " 5 "
    // keeps its blanks, because trimming applies to wholly blank texts alone. In the last one the
    // parser has already resolved the references before the text is read.
    const std::pair<const char*, const char*> cases[] = {
        {"<a>  </a>", ""},
        {"<a> \t\r\n </a>", ""},
        {"<a> 5 </a>", " 5 "},
        {"<a><!--c-->x<b/>y</a>", "x"},                // later text children are not joined
        {"<a><![CDATA[ <raw> ]]>tail</a>", " <raw> "}, // a CDATA section counts as text
        {"<a>\xC2\xA0</a>", "\xC2\xA0"},               // no-break space is not white space here
        {"<a>&lt;&amp;&#x20AC;</a>", "<&\xE2\x82\xAC"},
    };
    for (const auto& [xml, expected] : cases)
    {
        // Adds the input to a failure message, as the loop shares its expectations among the
        // cases.
        SCOPED_TRACE(xml);
        ASSERT_TRUE(Root(xml)->GetValue(value));
        EXPECT_EQ(expected, value);
    }

    const auto node = Root("<a/>");
    EXPECT_TRUE(node->SetValue("first"));
    // Has to replace "first" in the same text node; the child count of 1 below would be 2 if it
    // appended.
    EXPECT_TRUE(node->SetValue("second"));
    EXPECT_EQ(1u, node->GetNode()->getChildNodes()->getLength());
    EXPECT_EQ("<a>second</a>", node->ToString("UTF-8"));
    // The element in front is skipped and must keep its place. Since the section stays CDATA, &
    // and < are written out unescaped, unlike in a text node.
    const auto cdata = Root("<a><b/><![CDATA[old]]></a>");
    cdata->SetValue("new & <raw>");
    EXPECT_EQ("<a><b/><![CDATA[new & <raw>]]></a>", cdata->ToString("UTF-8"));
}

// One root offers a prefix, an empty attribute, non-ASCII names and values, and children of
// several kinds.
TEST(XmlNodeWrapper, NamesAttributesAndChildren)
{
    const auto root =
        Root("<p:r xmlns:p='urn:p' empty='' k='v' \xC3\xA4='\xE2\x82\xAC'><a/>text<b/><!--c--><a/></p:r>");
    // The prefix stays part of the name; it is not resolved to urn:p.
    EXPECT_EQ("p:r", root->GetName());

    std::string value = "untouched";
    EXPECT_FALSE(root->GetAttributeValue("missing", value));
    EXPECT_EQ("untouched", value);
    // Present but empty gives true and overwrites the marker, unlike the missing attribute above.
    ASSERT_TRUE(root->GetAttributeValue("empty", value));
    EXPECT_EQ("", value);
    ASSERT_TRUE(root->GetAttributeValue("\xC3\xA4", value));
    EXPECT_EQ("\xE2\x82\xAC", value);
    // One call replaces an existing attribute and the next adds a new one; both are read back
    // below.
    root->SetAttributeValue("k", "w");
    root->SetAttributeValue("new", "\xC3\xA4");
    ASSERT_TRUE(root->GetAttributeValue("k", value));
    EXPECT_EQ("w", value);
    ASSERT_TRUE(root->GetAttributeValue("new", value));
    EXPECT_EQ("\xC3\xA4", value);

    std::vector<std::string> names;
    for (const auto& child : root->GetChildNodes())
        names.push_back(child->GetName());
    // The text and the comment between the elements are left out, and the repeated name a shows
    // that document order is kept and duplicates are not merged.
    EXPECT_EQ((std::vector<std::string>{"a", "b", "a"}), names);

    const auto added = root->AddChild("\xC3\xA9l\xC3\xA9ment");
    EXPECT_EQ("\xC3\xA9l\xC3\xA9ment", added->GetName());
    // Compares DOM pointers, so this shows that the wrapper refers to the inserted element itself
    // and that it went to the end, behind the existing children.
    EXPECT_EQ(added->GetNode(), root->GetNode()->getLastChild());

    // Attributes belong to elements only.
    const auto text = root->SelectSingleNode("text()");
    // Asserted and not just expected, because the lines below dereference the pointer.
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(1, IntegrityFailure([&] { text->GetAttributeValue("k", value); }).first);
    EXPECT_EQ(1, IntegrityFailure([&] { text->SetAttributeValue("k", "v"); }).first);
    // The library's own exception passes for a name that is no XML name.
    EXPECT_THROW(root->AddChild("1bad"), xercesc::DOMException);
}

// Covers both ways of copying, import from another document and cloning within one, and then nodes
// that cannot become children.
TEST(XmlNodeWrapper, AddingCopiesOfNodes)
{
    const auto target = Root("<t><x/></t>");
    const auto sourceDocument = CmXmlWrapper().LoadXml("<s><item k='1'><sub>v</sub></item></s>");
    // The path starts with a slash, so it is resolved from the document and not from the context
    // element.
    const auto item = sourceDocument->SelectSingleNode("/s/item");

    // The item belongs to another document, so this takes the import branch.
    const auto imported = target->AddChild(item);
    EXPECT_NE(imported->GetNode(), item->GetNode());
    EXPECT_EQ("<item k=\"1\"><sub>v</sub></item>", imported->ToString("UTF-8"));
    // The source still has its item: the node was copied and not moved.
    EXPECT_EQ("<s><item k=\"1\"><sub>v</sub></item></s>", sourceDocument->GetRootNode()->ToString("UTF-8"));

    // Here both nodes share a document, so this takes the cloning branch. The x already in place
    // stays first and its copy goes last, giving x, item, x.
    const auto cloned = target->AddChild(target->SelectSingleNode("x"));
    EXPECT_EQ("<t><x/><item k=\"1\"><sub>v</sub></item><x/></t>", target->ToString("UTF-8"));
    EXPECT_EQ(target->GetNode(), cloned->GetNode()->getParentNode());

    // A document or an attribute cannot become a child element.
    const auto attribute = target->SelectSingleNode("item/@k");
    // The attribute belongs to the target's own document, so it is cloned; appending it under an
    // element is what the DOM refuses.
    EXPECT_EQ(9u, XmlFailure([&] { target->AddChild(attribute); }).first);
    // The wrapper has no document wrapper, which is enough here because AddChild uses just the DOM
    // node of its argument. The raw pointer stays valid as long as sourceDocument lives.
    const auto whole = std::make_shared<CmXmlNodeWrapper>(nullptr, sourceDocument->GetDocument());
    EXPECT_EQ(9u, XmlFailure([&] { target->AddChild(whole); }).first);
}

// Runs the operations on a wrapper that has a document but a null node, and checks the exact
// messages, since these tell the operations apart while the code is the same.
TEST(XmlNodeWrapper, WrappersWithoutNode)
{
    // The root of a document without document element, for one.
    const auto document = CmXmlWrapper::CreateDocument("r");
    // A plain local object will do, as none of the operations called on it asks for a shared
    // pointer to itself.
    CmXmlNodeWrapper empty(document, nullptr);
    std::string value;
    // The one operation that answers instead of throwing.
    EXPECT_TRUE(empty.GetChildNodes().empty());

    // The lambdas capture by reference and run inside this test, while empty, value and document
    // still exist.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"Error getting node name. Invalid DOM tree node given!", [&] { empty.GetName(); }},
        {"Error getting node value. Invalid DOM tree node given!", [&] { empty.GetValue(value); }},
        {"Error setting node value. Invalid DOM tree node given!", [&] { empty.SetValue("v"); }},
        {"Error getting node attribute. Invalid DOM tree node given!", [&] { empty.GetAttributeValue("k", value); }},
        {"Error setting node attribute. Invalid DOM tree node given!", [&] { empty.SetAttributeValue("k", "v"); }},
        {"Error adding child node. Invalid DOM tree node given!", [&] { empty.AddChild("c"); }},
        {"Error adding child node. Invalid DOM tree node given!", [&] { empty.AddChild(document->GetRootNode()); }},
        {"Error selecting nodes. Invalid DOM tree node given!", [&] { empty.SelectNodes("a"); }},
        {"Error selecting single node. Invalid DOM tree node given!", [&] { empty.SelectSingleNode("a"); }},
        {"Error converting node to string. Invalid DOM tree node given!", [&] { empty.ToString("UTF-8"); }},
    };
    for (const auto& [message, action] : cases)
        EXPECT_EQ(std::make_pair(1, std::string(message)), IntegrityFailure(action));

    // A null argument has its own code, 2, even though the receiving node is valid.
    const std::shared_ptr<CmXmlNodeWrapper> none;
    EXPECT_EQ(std::make_pair(2, std::string("Error adding child node. Cannot add a null node!")),
              IntegrityFailure([&] { document->GetRootNode()->AddChild(none); }));
    // Both sides lack a node here. Code 2 shows that the argument is checked before the receiver.
    EXPECT_EQ(2,
              IntegrityFailure([&] { empty.AddChild(std::make_shared<CmXmlNodeWrapper>(document, nullptr)); }).first);
}

// Goes through the template overloads: the text is read first, then converted, and the caller's
// variable is assigned only if the conversion succeeds.
TEST(XmlNodeWrapper, TypedValues)
{
    // The marker 7 must survive the read of an element without text.
    int32_t number = 7;
    EXPECT_FALSE(Root("<a/>")->GetValue(number));
    EXPECT_EQ(7, number);
    ASSERT_TRUE(Root("<a>12</a>")->GetValue(number));
    EXPECT_EQ(12, number);

    // The blanks around 5 are not trimmed, so the integer conversion fails and the message quotes
    // the text with its blanks.
    const auto failure = XmlFailure(
        []
        {
            int32_t value = 0;
            Root("<a> 5 </a>")->GetValue(value);
        });
    EXPECT_EQ(std::make_pair(11u, std::string("Error converting node value ' 5 ' to type int!")), failure);
    // White space only reads as the empty text, which converts to no number.
    EXPECT_EQ("Error converting node value '' to type int!", XmlFailure(
                                                                 []
                                                                 {
                                                                     int32_t value = 0;
                                                                     Root("<a>  </a>")->GetValue(value);
                                                                 })
                                                                 .second);
    // The word yes is no accepted boolean text, and the message carries the type name that the
    // converter reports.
    EXPECT_EQ("Error converting node value 'yes' to type bool/NmCommon::bool_t!",
              XmlFailure(
                  []
                  {
                      bool value = false;
                      Root("<a>yes</a>")->GetValue(value);
                  })
                  .second);

    // One attribute for each conversion below; n holds 65535, the largest value of a 16-bit
    // unsigned number.
    const auto element = Root("<a empty='' n='65535' neg='-1' flag='FALSE' when='x' name='Bank1'/>");
    uint16_t port = 1;
    EXPECT_FALSE(element->GetAttributeValue("missing", port));
    EXPECT_EQ(1u, port);
    ASSERT_TRUE(element->GetAttributeValue("n", port));
    EXPECT_EQ(65535u, port);
    EXPECT_EQ("Error converting attribute value '' to type int!", XmlFailure(
                                                                      [&]
                                                                      {
                                                                          int32_t value = 0;
                                                                          element->GetAttributeValue("empty", value);
                                                                      })
                                                                      .second);
    // A minus sign is refused for an unsigned type; the value must not wrap round to 4294967295.
    EXPECT_EQ("Error converting attribute value '-1' to type unsigned int!", XmlFailure(
                                                                                 [&]
                                                                                 {
                                                                                     uint32_t value = 0;
                                                                                     element->GetAttributeValue("neg",
                                                                                                                value);
                                                                                 })
                                                                                 .second);
    // Starts as true so that the false read from 'FALSE' proves that the variable was written, and
    // the capitals show that case does not matter.
    bool flag = true;
    ASSERT_TRUE(element->GetAttributeValue("flag", flag));
    EXPECT_FALSE(flag);
    NmTimeStamp::CmTimeStamp when;
    EXPECT_EQ("Error converting attribute value 'x' to type NmTimeStamp::CmTimeStamp!",
              XmlFailure([&] { element->GetAttributeValue("when", when); }).second);
    ASSERT_TRUE(Root("<a when='2023-03-26T00:59:59Z'/>")->GetAttributeValue("when", when));
    // Milliseconds since the start of 1970 in UTC: 19442 days of 86400 seconds make 1679788800,
    // and 59 minutes 59 seconds add 3599, giving 1679792399 seconds.
    EXPECT_EQ(1679792399000, when.GetMilliseconds());
    NmCommon::cistring_t name;
    // The attribute holds Bank1. The comparison with BANK1 below succeeds because this string type
    // ignores case.
    ASSERT_TRUE(element->GetAttributeValue("name", name));
    EXPECT_EQ(NmCommon::cistring_t("BANK1"), name);

    // The typed writes read back exactly.
    const auto written = CmXmlWrapper::CreateDocument("w")->GetRootNode();
    // Values whose text is easily cut short: with a stream's default six digits, 1234567.0 would
    // be written as 1.23457e+06 and read back as 1234570. Infinity has to survive the trip through
    // text as well.
    for (const double value : {0.1, 1234567.0, 1e-7, -2.5e300, 1.0 / 3.0, std::numeric_limits<double>::infinity()})
    {
        // The same element is used throughout, so each write replaces the text of the previous
        // round.
        written->SetValue(value);
        double back = 0;
        ASSERT_TRUE(written->GetValue(back));
        // Exact equality is intended, without a tolerance.
        EXPECT_EQ(value, back);
    }
    // A float takes its own path through the template; 0.5 is exact in binary, so no further
    // digits may appear.
    written->SetValue(0.5f);
    std::string text;
    ASSERT_TRUE(written->GetValue(text));
    EXPECT_EQ("0.5", text);
    // The largest 64-bit unsigned value. A detour through double would round it to
    // 18446744073709551616 and lose the match.
    written->SetAttributeValue("count", uint64_t{18446744073709551615u});
    uint64_t count = 0;
    ASSERT_TRUE(written->GetAttributeValue("count", count));
    EXPECT_EQ(18446744073709551615u, count);
    // Replaces the text 0.5 left by the float write, and shows that a signed value keeps its minus
    // sign.
    written->SetValue(-42);
    ASSERT_TRUE(written->GetValue(number));
    EXPECT_EQ(-42, number);
}
