/*
 * Pins the order of the selection interface's virtual operations and the exact XML text of each
 * selection. The table test sends every case through the factory, compares the text of the
 * selection and of its clone, and writes the expected text to a file; one xmllint run then judges
 * all the files together.
 */
#include "Toolkits/Framework/Core/StreamSelection.h"

#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/SlotOrder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <typeinfo>

using namespace NmToolkit;

namespace
{
const std::string Disabled = "<adaptivestreaming><disabled/></adaptivestreaming>";
const std::string Maximum = "<adaptivestreaming><maxresolution/></adaptivestreaming>";

// Takes the hints as text, so the expected digits are spelled out in the table and not produced by
// the same number conversion that is under test.
std::string Resolution(const std::string& width, const std::string& height)
{
    return "<adaptivestreaming><resolution><widthhint>" + width + "</widthhint><heighthint>" + height +
           "</heighthint></resolution></adaptivestreaming>";
}
} // namespace

TEST(StreamSelection, OperationsSitInTheirSlots)
{
    using NmTestSupport::Slot;
    using NmTestSupport::SlotOf;
    // Moving either operation, or adding a virtual one between them, changes these slots and fails
    // the test.
    EXPECT_EQ(Slot(1), SlotOf(&ImStreamSelection::Clone));
    EXPECT_EQ(Slot(2), SlotOf(&ImStreamSelection::GetXml));
}

// Each selection's text byte for byte, the same from its clone, and well-formed for xmllint.
TEST(StreamSelection, SelectionsWriteTheirFragments)
{
    constexpr int32_t Largest = std::numeric_limits<int32_t>::max();
    const struct
    {
        bool adaptive;
        int32_t width;
        int32_t height;
        std::string xml;
    } cases[] = {
        {false, 640, 480, Disabled},
        {false, -1, -1, Disabled},
        {true, 640, 480, Resolution("640", "480")},
        {true, 0, 0, Resolution("0", "0")},
        {true, Largest, 7, Resolution("2147483647", "7")},
        {true, -1, 480, Maximum},
        {true, 640, -1, Maximum},
        {true, std::numeric_limits<int32_t>::min(), 0, Maximum},
    };
    NmTestSupport::CmTempDirectory directory;
    std::string files;
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.xml);
        const std::shared_ptr<ImStreamSelection> selection = CreateStreamSelection(c.adaptive, c.width, c.height);
        ASSERT_TRUE(selection);
        EXPECT_EQ(c.xml, selection->GetXml());
        const std::unique_ptr<ImStreamSelection> clone(selection->Clone());
        EXPECT_EQ(typeid(*selection), typeid(*clone));
        EXPECT_EQ(c.xml, clone->GetXml());

        // The running index keeps the names apart, because several cases share the same text.
        const std::string file = directory / ("selection" + std::to_string(index++) + ".xml");
        // The unnamed stream is destroyed at the end of the statement, so the file is flushed and
        // closed before xmllint opens it.
        std::ofstream(file, std::ios::binary) << c.xml;
        files += " " + NmTestSupport::ShellQuoted(file);
    }
    // Negative hints reach the text as written, though no factory call makes such a selection.
    EXPECT_EQ(Resolution("-5", "-2147483648"),
              CmAdaptiveStreamingByResolution(-5, std::numeric_limits<int32_t>::min()).GetXml());

    int status = -1;
    // Error output is merged into the captured text, so an empty string means that xmllint
    // reported nothing.
    const std::string complaints = NmTestSupport::CommandOutput("xmllint --noout" + files + " 2>&1", &status);
    EXPECT_EQ(0, status) << complaints;
    EXPECT_EQ("", complaints);
}
