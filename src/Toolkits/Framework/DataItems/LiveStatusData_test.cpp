/*
 * Feeds status reports to the parser and checks what each leaves behind: the time, the eight items
 * and the unchanged text, on the object and on its clone. Items turns the accessors' answers into
 * one string, so that a case can state them all at once. Report wraps a fragment in the required
 * elements. WellFormed asks xmllint about the same text, which tells broken XML from well-formed
 * reports that are refused for another reason; it needs a shell and xmllint on the machine.
 */
#include "Primitives/Xerces/XmlError.h"
#include "TestSupport/Command.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/DataItems/LiveStatusData.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace
{
using namespace NmToolkit;

// The eight items in accessor order (1 to 7, then 100): '-' not reported, '0' reported not set,
// '1' reported set.
std::string Items(const ImLiveStatusData& data)
{
    // Pointers to the interface's members; calls through them still dispatch virtually to the
    // class of the object.
    const std::array<bool (ImLiveStatusData::*)(bool&) const, 8> accessors = {
        &ImLiveStatusData::GetStatusItem1, &ImLiveStatusData::GetStatusItem2,  &ImLiveStatusData::GetStatusItem3,
        &ImLiveStatusData::GetStatusItem4, &ImLiveStatusData::GetStatusItem5,  &ImLiveStatusData::GetStatusItem6,
        &ImLiveStatusData::GetStatusItem7, &ImLiveStatusData::GetStatusItem100};
    std::string items;
    for (const auto accessor : accessors)
    {
        // Starts as true, so an accessor that returns false but clears the value fails the check
        // below.
        bool value = true;
        const bool reported = (data.*accessor)(value);
        EXPECT_TRUE(reported || value) << "an unreported item changed the value";
        items += !reported ? '-' : value ? '1' : '0';
    }
    return items;
}

bool WellFormed(const std::string& xml)
{
    // Starts as a failure, so the text counts as well-formed only if the command stores 0.
    int status = -1;
    // The text is an argument to printf's %s and not its format, so percent signs and backslashes
    // pass through unchanged. The status of the pipeline is that of xmllint, its last command.
    NmTestSupport::CommandOutput("printf %s " + NmTestSupport::ShellQuoted(xml) + " | xmllint --noout - 2>/dev/null",
                                 &status);
    return status == 0;
}

std::string Report(const std::string& status)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><livepackage><status>" + status + "</status></livepackage>";
}

TEST(LiveStatusData, ReportsGiveTheirTimeAndItems)
{
    // In the second row id 4 has the value -1, which is reported but not 1, so the fourth
    // character is 0. In the last row the empty time element leaves the time at 0, and an element
    // of another name is not taken for an item.
    const struct
    {
        std::string report;
        int64_t time;
        const char* items;
    } cases[] = {
        {"<livepackage><status/></livepackage>", 0, "--------"},
        {Report("<statustime>1700000000123</statustime>"
                "<statusitem id=\"1\" value=\"1\"/><statusitem id=\"2\" value=\"0\"/>"
                "<statusitem id=\"3\" value=\"1\"/><statusitem id=\"4\" value=\"-1\"/>"
                "<statusitem id=\"5\" value=\"1\"/><statusitem id=\"6\" value=\"1\"/>"
                "<statusitem id=\"7\" value=\"0\"/><statusitem id=\"100\" value=\"1\"/>"),
         1700000000123, "10101101"},
        // Unknown ids are ignored; any value but 1 reports the item as not set.
        {Report("<statusitem id=\"8\" value=\"1\"/><statusitem id=\"99\" value=\"1\"/>"
                "<statusitem id=\"0\" value=\"1\"/><statusitem id=\"2\" value=\"2\"/>"),
         0, "-0------"},
        // A later item replaces an earlier one of the same id.
        {Report("<statusitem id=\"3\" value=\"1\"/><statusitem id=\"3\" value=\"0\"/>"
                "<statusitem id=\"100\" value=\"0\"/><statusitem id=\"100\" value=\"1\"/>"),
         0, "--0----1"},
        // Items without id or value are skipped; the time is the sender's number, unconverted.
        {Report("<statustime>-5</statustime><statusitem id=\"1\"/><statusitem value=\"1\"/>"
                "<statusitem id=\"4\" value=\"1\" extra=\"x\"/>"),
         -5, "---1----"},
        {Report("<statustime/><other id=\"1\" value=\"1\"/>"), 0, "--------"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.report);
        EXPECT_TRUE(WellFormed(c.report));
        const CmLiveStatusData data(c.report);
        std::unique_ptr<ImData> clone(data.Clone());
        // The clone is made by the copy constructor, which does not parse again, so it goes
        // through the same checks.
        for (const ImData* item : std::initializer_list<const ImData*>{&data, clone.get()})
        {
            const auto& status = dynamic_cast<const ImLiveStatusData&>(*item);
            EXPECT_EQ(c.items, Items(status));
            EXPECT_EQ(c.time, status.GetStatusTime());
            EXPECT_EQ(c.time, status.GetBeginTimeStamp());
            EXPECT_EQ(c.time, status.GetEndTimeStamp());
            // Ends the test on a size mismatch, because the comparison below could then read past
            // the end of the block.
            ASSERT_EQ(c.report.size(), status.GetDataSize());
            // The one extra byte takes in the terminating zero.
            EXPECT_EQ(0, std::memcmp(c.report.c_str(), status.GetDataPointer(), c.report.size() + 1));
            EXPECT_EQ(nullptr, status.GetProperty("Sequence_Number"));
        }
    }
}

TEST(LiveStatusData, ReportsThatDoNotReadAreRefused)
{
    // The flag is what xmllint should say; the parser must refuse the text either way.
    // 9223372036854775808 is one above the largest int64_t, so it has to throw and not wrap round.
    const struct
    {
        std::string report;
        bool wellFormed;
    } xmlErrors[] = {
        {"<livepackage><status></livepackage>", false},
        {"", false},
        // Well-formed, but a declaration could make the parser expand or fetch entities.
        {"<!DOCTYPE livepackage [<!ENTITY x \"1\">]><livepackage><status/></livepackage>", true},
        {Report("<statustime>12a</statustime>"), true},
        {Report("<statustime> 12</statustime>"), true},
        {Report("<statustime>9223372036854775808</statustime>"), true},
        {Report("<statusitem id=\"x\" value=\"1\"/>"), true},
        {Report("<statusitem id=\"1\" value=\"1.5\"/>"), true},
        // The value is read even when the id is missing.
        {Report("<statusitem value=\"yes\"/>"), true},
    };
    for (const auto& c : xmlErrors)
    {
        SCOPED_TRACE(c.report);
        EXPECT_EQ(c.wellFormed, WellFormed(c.report));
        EXPECT_THROW(CmLiveStatusData{c.report}, NmXerces::CmXmlError);
    }

    // Well-formed, but without a status directly below a livepackage root: absent, nested the
    // wrong way round, or one level too deep.
    for (const std::string report :
         {"<livepackage/>", "<status><livepackage/></status>", "<livepackage><other><status/></other></livepackage>"})
    {
        SCOPED_TRACE(report);
        EXPECT_TRUE(WellFormed(report));
        try
        {
            CmLiveStatusData data(report);
            ADD_FAILURE() << "accepted";
        }
        catch (const CmConfigurationError<0>& e)
        {
            EXPECT_EQ("Could not find node /livepackage/status", e.GetDetail());
        }
    }
}
} // namespace
