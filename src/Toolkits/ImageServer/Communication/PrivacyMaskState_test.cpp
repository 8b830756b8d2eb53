/*
 * Tests of the mask state, of the XML parser behind it and of the header parser that feeds it.
 * Larger definitions are written by Python from JSON descriptions and arrive both as XML and as
 * Base64, so the reader is checked against an independent writer; short ones are spelled out in
 * place. Many tests clear the state first, which brings the change count to 0, and then tell from
 * the count, the time and the definition pointer whether a text was applied or refused.
 */
#include "Toolkits/ImageServer/Communication/PrivacyMaskState.h"

#include "Toolkits/ImageServer/Communication/CommandResponseParser.h"
#include "Toolkits/ImageServer/Communication/CommunicationTestSupport.h"
#include "Toolkits/ImageServer/Communication/PrivacyMaskDefinitionXml.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace NmImageServer;
using NmImageServerTest::AskPython;
using NmMediaProcessing::CmPrivacyMaskGridDefinition;

namespace
{
// Python writes each definition with ElementTree from a JSON description and encodes it with
// its base64; the answer is the XML and its Base64 text.
const char* const DefinitionWriter =
    "d = json.loads(x)\n"
    "mask = ET.Element('mask')\n"
    "methods = ET.SubElement(mask, 'methods')\n"
    "for value, removable, r, g, b in d.get('solid', []):\n"
    "    s = ET.SubElement(methods, 'solid', value=value, removable=removable)\n"
    "    for name, v in (('red', r), ('green', g), ('blue', b)): ET.SubElement(s, name).text = v\n"
    "for value, removable, level in d.get('blurring', []):\n"
    "    s = ET.SubElement(methods, 'blurring', value=value, removable=removable)\n"
    "    ET.SubElement(s, 'level').text = level\n"
    "grid = ET.SubElement(mask, 'grid', size=d['size'])\n"
    "for index, values in d.get('rows', []): ET.SubElement(grid, 'row', index=index, values=values)\n"
    "xml = ET.tostring(mask, encoding='utf-8', xml_declaration=True)\n"
    "out = [xml, base64.b64encode(xml)]";

struct SmDefinitionCase
{
    const char* name;
    std::string description;
    bool accepted;
};

// Answers come in the order of the cases. In each, element 0 is the XML and element 1 its Base64
// text, which is the form the header carries.
std::vector<std::vector<std::string>> WriteDefinitions(const std::vector<SmDefinitionCase>& cases)
{
    std::vector<std::string> inputs;
    for (const SmDefinitionCase& c : cases)
        inputs.push_back(c.description);
    auto answers = AskPython(DefinitionWriter, inputs);
    EXPECT_EQ(cases.size(), answers.size());
    return answers;
}

const NmTimeStamp::CmTimeStamp At(int64_t milliseconds)
{
    return NmTimeStamp::CmTimeStamp(milliseconds);
}

// A piece of JSON without its braces, to be joined into a description: selector 1 is a solid
// method, selector 2 a blurring one.
const std::string Methods = R"("solid":[["1","false","0","0","0"]],"blurring":[["2","true","5"]])";
} // namespace

TEST(PrivacyMaskState, StartsWithoutDefinitionAndClears)
{
    CmPrivacyMaskState state;
    EXPECT_FALSE(state.HasDefinition());
    EXPECT_TRUE(state.IsEmpty());
    state.Clear(At(0));
    EXPECT_TRUE(state.HasDefinition());
    // A cleared state has a definition, yet one that masks nothing, so both this and
    // HasDefinition() hold.
    EXPECT_TRUE(state.IsEmpty());
    EXPECT_EQ(0u, state.GetChangeCount());
    EXPECT_EQ((std::pair<uint64_t, uint64_t>{0, 0}), state.GetDefinition()->GetSize());
}

// Both methods and the cells of a definition, whichever case its hexadecimal digits use.
TEST(PrivacyMaskState, DefinitionsFromPython)
{
    // The numbers go past the limits on purpose: blue 300 does not fit a byte and level 250 is
    // above the maximum. Selector 254 is written as fe in the cells.
    const std::string methods =
        R"("solid":[["1","false","10","20","300"],["254","true","0","0","0"]],"blurring":[["2","true","250"]])";
    // The second case also lists its rows in reverse, so the same cells come out only if the index
    // places a row and not its position.
    const std::vector<SmDefinitionCase> cases = {
        {"lower case", "{" + methods + R"(,"size":"8x8","rows":[["0","0102000000000000"],["7","000000000000fe01"]]})",
         true},
        {"upper case", "{" + methods + R"(,"size":"8x8","rows":[["7","000000000000FE01"],["0","0102000000000000"]]})",
         true},
    };
    const auto written = WriteDefinitions(cases);
    for (size_t i = 0; i < written.size(); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        ASSERT_EQ(2u, written[i].size());
        CmPrivacyMaskState state;
        state.Clear(At(0));
        ASSERT_TRUE(CmCommandResponseParser::ApplyPrivacyMaskHeader(written[i][1], state, At(5000), 2));
        // Clear() made the count 0 and the definition made it 1.
        EXPECT_EQ(1u, state.GetChangeCount());
        EXPECT_EQ(5000, state.GetTimeStamp().GetMilliseconds());
        // The state keeps the decoded XML, not the Base64 text of the header.
        EXPECT_EQ(written[i][0], state.GetText());
        const auto definition = state.GetDefinition();
        EXPECT_EQ((std::pair<uint64_t, uint64_t>{8, 8}), definition->GetSize());
        EXPECT_EQ(1, definition->GetCell(0, 0));
        EXPECT_EQ(2, definition->GetCell(0, 1));
        // In "000000000000fe01" the digits 12 and 13 are fe, which is column 6, and the last two
        // are 01, column 7.
        EXPECT_EQ(0xfe, definition->GetCell(7, 6));
        EXPECT_EQ(1, definition->GetCell(7, 7));
        EXPECT_EQ(0, definition->GetCell(3, 3));
        // The cast gives null for a missing method as well as for one of another kind, so the
        // assertion below covers both.
        const auto* solid = dynamic_cast<const CmPrivacyMaskGridDefinition::Solid*>(definition->GetMethod(1).get());
        ASSERT_NE(nullptr, solid);
        EXPECT_FALSE(solid->IsRemovable());
        EXPECT_EQ(10, solid->GetRed());
        EXPECT_EQ(20, solid->GetGreen());
        EXPECT_EQ(300 % 256, solid->GetBlue());
        const auto* blurry = dynamic_cast<const CmPrivacyMaskGridDefinition::Blurry*>(definition->GetMethod(2).get());
        ASSERT_NE(nullptr, blurry);
        EXPECT_TRUE(blurry->IsRemovable());
        // The 250 of the description counts as 100.
        EXPECT_EQ(100u, blurry->GetLevel());
        EXPECT_FALSE(state.IsEmpty());
    }
}

// Definitions the client cannot read keep the mask in force, its count and its time.
TEST(PrivacyMaskState, UnreadableDefinitionsChangeNothing)
{
    // The first case is the mask that has to stay in force; each of the others is refused. A 16
    // cell row needs 32 digits, so 31 are one short, and selector 259 keeps its low eight bits and
    // collides with 3. The nine rows also have short values, but their number is tested before any
    // row is read.
    const std::vector<SmDefinitionCase> cases = {
        {"good", "{" + Methods + R"(,"size":"16x16","rows":[["3","01000000000000000000000000000002"]]})", true},
        {"31 digits for 16 cells", R"({"size":"16x16","rows":[["0","0000000000000000000000000000000"]]})", false},
        {"cell without method", R"({"size":"8x8","rows":[["0","0100000000000000"]]})", false},
        {"selector 256 is 0", R"({"solid":[["256","false","0","0","0"]],"size":"8x8"})", false},
        {"two methods of one selector",
         R"({"solid":[["3","false","0","0","0"]],"blurring":[["259","false","1"]],"size":"8x8"})", false},
        {"removable yes", R"({"solid":[["1","yes","0","0","0"]],"size":"8x8"})", false},
        {"grid size", R"({"size":"10x10"})", false},
        {"row index 8", R"({"size":"8x8","rows":[["8","0000000000000000"]]})", false},
        {"row index -1", R"({"size":"8x8","rows":[["-1","0000000000000000"]]})", false},
        {"no number", R"({"size":"8x8","rows":[["first","0000000000000000"]]})", false},
        {"hex digit", R"({"size":"8x8","rows":[["0","000000000000000g"]]})", false},
        {"nine rows",
         R"({"size":"8x8","rows":[["0","00"],["1","00"],["2","00"],["3","00"],["4","00"],["5","00"],)"
         R"(["6","00"],["7","00"],["0","00"]]})",
         false},
    };
    const auto answers = WriteDefinitions(cases);
    ASSERT_EQ(cases.size(), answers.size());
    const std::string good = answers[0][0];
    CmPrivacyMaskState state;
    state.Clear(At(0));
    state.ApplyDefinitionXml(good, At(100));
    ASSERT_EQ(1u, state.GetChangeCount());
    for (size_t i = 1; i < cases.size(); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        ASSERT_EQ(2u, answers[i].size());
        // Holding the pointer keeps the old definition alive, so a new one cannot turn up at the
        // same address and pass the comparison below.
        const CmPrivacyMaskState::definition_ptr_t before = state.GetDefinition();
        // The result is true although the text is refused: a definition is in force, and the
        // header does not count as a failure.
        EXPECT_TRUE(CmCommandResponseParser::ApplyPrivacyMaskHeader(answers[i][1], state, At(200), 2));
        EXPECT_EQ(before, state.GetDefinition());
        EXPECT_EQ(1u, state.GetChangeCount());
        EXPECT_EQ(100, state.GetTimeStamp().GetMilliseconds());
        EXPECT_EQ(good, state.GetText());
    }
    // Text that is no Base64, or no XML, is unreadable in the same way.
    for (const std::string value : {"grid;8x8", "PG1hc2s+"})
        EXPECT_TRUE(CmCommandResponseParser::ApplyPrivacyMaskHeader(value, state, At(200), 2)) << value;
    EXPECT_EQ(1u, state.GetChangeCount());
    // A later good definition counts on from there.
    state.ApplyDefinitionXml(good, At(300));
    // The refused texts used up no numbers, so the count goes from 1 straight to 2.
    EXPECT_EQ(2u, state.GetChangeCount());
}

// The parser is called directly because the state swallows std::invalid_argument and with it the
// reason.
TEST(PrivacyMaskState, ReasonsOfRefusedDefinitions)
{
    // A valid grid for the cases whose fault lies in the methods. The methods are read first, so
    // the fault is met before the grid is looked at.
    const std::string grid = "<grid size=\"8x8\"/>";
    const struct
    {
        std::string xml;
        std::string reason;
    } cases[] = {
        {"<mask>", "The XML definition was malformed."},
        {"<mask/>", "grid node not found"},
        {"<mask><grid/></mask>", "Unable to get required attribute"},
        {"<mask><grid size=\"8X8\"/></mask>", "Invalid grid size"},
        {"<mask><methods><solid value=\"1\" removable=\"true\"><red>0</red><green>0</green></solid></methods>" + grid +
             "</mask>",
         "The red node is not to be found *anywhere* and I really need it"},
        {"<mask><methods><blurring value=\"1\" removable=\"true\"/></methods>" + grid + "</mask>",
         "The red node is not to be found *anywhere* and I really need it"},
        {"<mask><methods><blurring value=\"1\" removable=\"True\"><level>1</level></blurring></methods>" + grid +
             "</mask>",
         "bool value is not true or false"},
        {"<mask><methods><blurring value=\" x\" removable=\"true\"><level>1</level></blurring></methods>" + grid +
             "</mask>",
         "invalid stoi argument"},
        {"<mask><grid size=\"8x8\"><row index=\"0\" values=\"00\"/></grid></mask>",
         "row values length does not match grid row size"},
        {"<mask><grid size=\"8x8\"><row values=\"0000000000000000\"/></grid></mask>",
         "Unable to get required attribute"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.xml);
        try
        {
            // Getting past this call means that nothing was thrown. The failure noted next does
            // not end the test, so the remaining cases still run.
            ParsePrivacyMaskDefinitionXml(c.xml);
            ADD_FAILURE() << "parsed";
        }
        catch (const std::invalid_argument& error)
        {
            EXPECT_EQ(c.reason, error.what());
        }
    }
}

// Numbers follow the decimal reading of the masks' writers: blanks and a sign before the
// digits, anything after them ignored; beyond 32 bits is an error of its own, which reaches the
// caller of the state.
TEST(PrivacyMaskState, NumbersBeyond32BitsReachTheCaller)
{
    // Read as decimal, " +3rd" is selector 3, red -1 keeps its low eight bits as 255, the line
    // break before 7 is skipped, "8px" stops at 8 and " 2 " is row 2.
    const auto definition = ParsePrivacyMaskDefinitionXml(
        "<mask><methods><solid value=\" +3rd\" removable=\"false\"><red>-1</red><green>\n7</green><blue>8px</blue>"
        "</solid></methods><grid size=\"8x8\"><row index=\" 2 \" values=\"0300000000000000\"/></grid></mask>");
    const auto* solid = dynamic_cast<const CmPrivacyMaskGridDefinition::Solid*>(definition.GetMethod(3).get());
    ASSERT_NE(nullptr, solid);
    EXPECT_EQ(255, solid->GetRed());
    EXPECT_EQ(7, solid->GetGreen());
    EXPECT_EQ(8, solid->GetBlue());
    EXPECT_EQ(3, definition.GetCell(2, 0));

    // 2147483648 is one more than int32_t can hold. It passes the limit inside the digit loop and
    // is refused once the sign is known to be missing.
    const std::string tooLarge =
        "<mask><methods><blurring value=\"2147483648\" removable=\"true\"><level>1</level></blurring></methods>"
        "<grid size=\"8x8\"/></mask>";
    CmPrivacyMaskState state;
    state.Clear(At(0));
    EXPECT_THROW(state.ApplyDefinitionXml(tooLarge, At(1)), std::out_of_range);
    // Parsing comes before any change of the state, so the exception leaves the count that Clear()
    // set.
    EXPECT_EQ(0u, state.GetChangeCount());
    // This number fits 32 bits, and its low eight bits are 1, which makes a valid selector.
    EXPECT_NO_THROW(ParsePrivacyMaskDefinitionXml(
        "<mask><methods><blurring value=\"-2147483647\" removable=\"true\"><level>1</level></blurring></methods>"
        "<grid size=\"8x8\"/></mask>"));
}

TEST(PrivacyMaskState, EmptyGridMasksNothing)
{
    CmPrivacyMaskState state;
    state.ApplyDefinitionXml("<mask><grid size=\"16x16\"/></mask>", At(1));
    EXPECT_TRUE(state.HasDefinition());
    EXPECT_TRUE(state.IsEmpty());
    // No Clear() came before, so this definition is itself the first change and gets the number 0.
    EXPECT_EQ(0u, state.GetChangeCount());
}

// A copy keeps the definition it was taken with; later changes replace the state's own.
TEST(PrivacyMaskState, CopiesKeepTheirDefinition)
{
    CmPrivacyMaskState state;
    state.ApplyGridText("8x1;00011000", At(1));
    const CmPrivacyMaskState copy = state;
    // Copying shares the definition object; the pointers are equal, not just the contents.
    EXPECT_EQ(state.GetDefinition(), copy.GetDefinition());
    state.ApplyGridText("8x1;11111111", At(2));
    EXPECT_NE(state.GetDefinition(), copy.GetDefinition());
    EXPECT_EQ(0u, copy.GetChangeCount());
    EXPECT_EQ(1u, state.GetChangeCount());
    // In "00011000" the fourth digit is 1, which is row 0, column 3. The later text would have set
    // column 0 as well.
    EXPECT_EQ(1, copy.GetDefinition()->GetCell(0, 3));
    EXPECT_EQ(0, copy.GetDefinition()->GetCell(0, 0));
    EXPECT_EQ("8x1;00011000", copy.GetText());
}

// The "PrivacyMask:" header on the state, old form (version below 1) and XML form.
TEST(PrivacyMaskState, HeaderValuesByVersion)
{
    // Reporting and changing are separate results. The grid with a 3 in it is reported but leaves
    // the count at 0, while "grid;" and "mask" are not reported at all. For version -1 "none"
    // raises the count from 0 to 1, as a second change after the clearing; for version 2 "none;"
    // leaves the cleared state alone.
    const struct
    {
        int32_t version;
        bool cleared; // the state has been cleared before
        std::string value;
        bool reported;
        int64_t changes; // change count afterwards, -1 for never changed
    } cases[] = {
        {0, false, "", false, -1},
        {0, true, "", true, 0},
        {0, false, "none", true, 0},
        {0, false, "none;", true, 0},
        {0, true, "grid;", false, 0},
        {0, true, "grid;8x1;00011000", true, 1},
        {0, true, "grid;8x1;00030000", true, 0},
        {0, true, "mask", false, 0},
        {-1, true, "none", true, 1},
        {2, false, "", false, -1},
        {2, false, "none", true, 0},
        {2, true, "none;", true, 0},
        {1, false, "PG1hc2s+PGdyaWQgc2l6ZT0iOHg4Ii8+PC9tYXNrPg==", true, 0},
        {1, false, "PG1hc2s+PC9tYXNrPg==", false, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.version) + " " + c.value);
        CmPrivacyMaskState state;
        // Clearing moves the count from its starting value to 0, so a value that changes nothing
        // can be told from one that makes the first change.
        if (c.cleared)
            state.Clear(At(0));
        EXPECT_EQ(c.reported, CmCommandResponseParser::ApplyPrivacyMaskHeader(c.value, state, At(9), c.version));
        // The cast turns -1 into the largest uint64_t, which is the count of a state never
        // changed.
        EXPECT_EQ(static_cast<uint64_t>(c.changes), state.GetChangeCount());
    }
}

// The reply's "Current:" time stamps the change, and the response carries a copy of the state.
TEST(PrivacyMaskState, ImageHeaderAppliesTheMask)
{
    const CmCommandResponseParser parser;
    // Builds a whole image header around the mask value and parses it against the given state,
    // which the parser may change. The blank after the value must not spoil it.
    const auto parse = [&](const std::string& mask, CmPrivacyMaskState& state)
    {
        const std::string block = "ImageResponse\r\nRequestId: 4\r\nCurrent: 1714817730123\r\nPrivacyMask: " + mask +
                                  " \r\nContent-type: image/jpeg\r\nContent-length: 2\r\n\r\n";
        bool multipart = false;
        SmContentType type;
        return parser.ParseImageResponseHeader(block.data(), block.size(), 0, &state, nullptr, multipart, type);
    };
    CmPrivacyMaskState state;
    EXPECT_EQ(nullptr, parse("", state));
    state.Clear(At(0));
    // A mask value that is not accepted costs the whole response, and the state stays as it was.
    EXPECT_EQ(nullptr, parse("grid;", state));
    EXPECT_EQ(0u, state.GetChangeCount());
    const auto response = parse("grid;8x1;00011000", state);
    ASSERT_NE(nullptr, response);
    EXPECT_EQ(1u, state.GetChangeCount());
    // The time is the one on the "Current:" line of the header, not the time of parsing.
    EXPECT_EQ(1714817730123, state.GetTimeStamp().GetMilliseconds());
    // The copy in the response is taken after the mask was applied, so it already has the new
    // definition and the count 1.
    EXPECT_EQ(state.GetDefinition(), response->privacyMaskState.GetDefinition());
    EXPECT_EQ(1u, response->privacyMaskState.GetChangeCount());
    // Here "none;" does replace the grid with an empty mask.
    ASSERT_NE(nullptr, parse("none;", state));
    EXPECT_TRUE(state.IsEmpty());
    // The earlier response holds its own copy, so an image goes on with the mask that was in force
    // when its header was read.
    EXPECT_FALSE(response->privacyMaskState.IsEmpty());
}
