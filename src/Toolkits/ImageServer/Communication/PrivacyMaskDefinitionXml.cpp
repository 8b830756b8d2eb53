/*
 * Turns the XML text of a privacy mask into a grid definition. The text is loaded into a document
 * first, then the methods are read, then the grid size, then the rows of cells. The first fault
 * ends the reading with an exception, and as the definition is a local value until then, a caller
 * never sees half a mask. Small helpers do the strict conversion of numbers, flags, sizes and
 * hexadecimal digits.
 */
#include "Toolkits/ImageServer/Communication/PrivacyMaskDefinitionXml.h"

#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace NmImageServer
{
namespace
{
using NmMediaProcessing::CmPrivacyMaskGridDefinition;
using node_t = std::shared_ptr<NmXerces::CmXmlNodeWrapper>;

// Decimal as the masks' writers read it: leading white space and a sign, then digits; what
// follows the digits is ignored. Parsed here, not by std::stoi, so that no locale takes part.
int32_t ToInteger(const std::string& text)
{
    size_t i = 0;
    // The range from tab to carriage return covers the control characters that count as white
    // space in the C locale.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    // The sign is noted and stepped over together. Just one is taken, so "+-3" fails the digit
    // test that follows.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i == text.size() || text[i] < '0' || text[i] > '9')
        throw std::invalid_argument("invalid stoi argument");
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        value = value * 10 + (text[i] - '0');
        // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
        // The limit is one above the largest int32_t because 2147483648 is still valid behind a
        // minus sign.
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1)
            throw std::out_of_range("stoi argument out of range");
    }
    if (negative)
        value = -value;
    // Without a minus sign 2147483648 came through the loop and is refused here; -2147483648
    // passes.
    if (value > std::numeric_limits<int32_t>::max())
        throw std::out_of_range("stoi argument out of range");
    return static_cast<int32_t>(value);
}

std::string RequiredAttribute(const NmXerces::CmXmlNodeWrapper& element, const char* name)
{
    std::string value;
    if (!element.GetAttributeValue(name, value))
        throw std::invalid_argument("Unable to get required attribute");
    return value;
}

// The match is exact: "True", "1" or surrounding blanks are refused.
bool ToFlag(const std::string& text)
{
    if (text == "true")
        return true;
    if (text == "false")
        return false;
    throw std::invalid_argument("bool value is not true or false");
}

// The text of the first element below `element` of that name; an element without text reads
// as empty, which is no number.
std::string ChildText(const NmXerces::CmXmlNodeWrapper& element, const char* path)
{
    const node_t child = element.SelectSingleNode(path);
    // One message serves for every child looked up, so a missing blue or level is reported in
    // these words too.
    if (!child)
        throw std::invalid_argument("The red node is not to be found *anywhere* and I really need it");
    std::string text;
    child->GetValue(text);
    return text;
}

uint8_t HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<uint8_t>(c - 'A' + 10);
    throw std::invalid_argument("Hex digit invalid");
}

uint64_t GridSize(const std::string& text)
{
    // The whole text is compared, so "8X8", "08x08" and "8x16" are refused.
    for (const uint64_t size : {8, 16, 32, 64})
        if (text == std::to_string(size) + "x" + std::to_string(size))
            return size;
    throw std::invalid_argument("Invalid grid size");
}

CmPrivacyMaskGridDefinition Read(NmXerces::CmXmlDocumentWrapper& document)
{
    CmPrivacyMaskGridDefinition definition;
    // The methods have to be added before the cells, since a cell that names a selector without a
    // method is refused.
    for (const node_t& solid : document.SelectNodes("/mask/methods/solid"))
    {
        const std::string removable = RequiredAttribute(*solid, "removable");
        const std::string value = RequiredAttribute(*solid, "value");
        const std::string red = ChildText(*solid, ".//red");
        const std::string green = ChildText(*solid, ".//green");
        const std::string blue = ChildText(*solid, ".//blue");
        // Conversion to a byte keeps the low eight bits: 300 becomes 44, -1 becomes 255 and 256
        // becomes 0.
        definition.AddSolidMethod(static_cast<uint8_t>(ToInteger(value)), ToFlag(removable),
                                  static_cast<uint8_t>(ToInteger(red)), static_cast<uint8_t>(ToInteger(green)),
                                  static_cast<uint8_t>(ToInteger(blue)));
    }
    for (const node_t& blurring : document.SelectNodes("/mask/methods/blurring"))
    {
        const std::string removable = RequiredAttribute(*blurring, "removable");
        const std::string value = RequiredAttribute(*blurring, "value");
        const std::string level = ChildText(*blurring, ".//level");
        // A negative level compares as a large unsigned one and so counts as the maximum.
        definition.AddBlurryMethod(static_cast<uint8_t>(ToInteger(value)), ToFlag(removable),
                                   static_cast<uint32_t>(ToInteger(level)));
    }

    const node_t grid = document.SelectSingleNode("/mask/grid");
    if (!grid)
        throw std::invalid_argument("grid node not found");
    const uint64_t size = GridSize(RequiredAttribute(*grid, "size"));
    definition.SetSize(size, size);

    // Rows are found anywhere in the document, not just below the grid, and are handled in
    // document order; their index attribute decides where they go.
    const NmXerces::node_list_t rows = document.SelectNodes("//row");
    // Fewer rows than the grid has are accepted, and the cells of those left out are not set.
    if (rows.size() > size)
        throw std::invalid_argument("Too many rows");
    for (const node_t& row : rows)
    {
        const std::string values = RequiredAttribute(*row, "values");
        const int32_t index = ToInteger(RequiredAttribute(*row, "index"));
        // A row of 8 cells needs 16 digits, and the pair "fe" gives 16 * 15 + 14 = 254. The length
        // is tested first because the loop below indexes the text without a check.
        if (values.size() != 2 * size)
            throw std::invalid_argument("row values length does not match grid row size");
        // A negative index becomes a row number far beyond the grid, which SetCell refuses.
        for (uint64_t column = 0; column < size; ++column)
            definition.SetCell(
                static_cast<uint64_t>(static_cast<int64_t>(index)), column,
                static_cast<uint8_t>(16 * HexDigit(values[2 * column]) + HexDigit(values[2 * column + 1])));
    }
    return definition;
}
} // namespace

CmPrivacyMaskGridDefinition ParsePrivacyMaskDefinitionXml(const std::string& xml)
{
    std::shared_ptr<NmXerces::CmXmlDocumentWrapper> document;
    try
    {
        document = NmXerces::CmXmlWrapper().LoadXml(xml);
    }
    catch (const NmXerces::CmXmlError&)
    {
        throw std::invalid_argument("The XML definition was malformed.");
    }
    if (!document)
        throw std::invalid_argument("The XML definition was malformed.");
    // Outside the try block, so an XML error raised while the nodes are read is passed on and not
    // reported as malformed text.
    return Read(*document);
}
} // namespace NmImageServer
