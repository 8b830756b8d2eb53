/*
 * Gathers the events of one table into a RapidXml tree. Start opens the table, and m_open then
 * holds the path of elements still open, the table first. Pieces of text are collected until the
 * next tag, when EndText turns them into one node under the innermost open element. Each later
 * event is checked against the size limit before the tree is touched, so a refused event leaves
 * everything before it intact for WriteFragment.
 */
#include "Database/BankDocuments/CacheTableBuilder.h"

#include "Database/BankDocuments/RapidXmlParse.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace NmDatabase
{
namespace
{
// RapidXml's white space: a text of only these before a tag makes no value.
bool IsWhiteSpace(char16_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsWhiteSpace(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return IsWhiteSpace(static_cast<char16_t>(c)); });
}

// An escaped byte takes at most six ("&quot;"); a unit of the reader at most three bytes.
constexpr size_t LargestEscaped = 6;

constexpr std::string_view TableName = "table";
} // namespace

CmCacheTableBuilder::CmCacheTableBuilder(size_t largest)
    : m_largest(largest)
    , m_document(std::make_unique<rapidxml::xml_document<char>>())
{
    // -1 marks a free slot. Names stay known for the builder's whole life, across calls of Start.
    m_nameSlots.fill(-1);
}

void CmCacheTableBuilder::Start()
{
    // Frees the last table's nodes and strings at once. The copies in m_whites live in the same
    // pool, so that list must be emptied with it.
    m_document->clear();
    m_whites.clear();
    m_pendingWhite = NoWhite;
    m_table = m_document->allocate_node(rapidxml::node_element, TableName.data(), nullptr, TableName.size(), 0);
    m_document->append_node(m_table);
    m_open.assign(1, m_table);
    m_text.clear();
    // "<table >"
    m_bound = TableName.size() + 3;
}

bool CmCacheTableBuilder::StartElement(const NmXerces::CmSaxText& name, const NmXerces::CmSaxAttributes& attributes)
{
    if (m_open.size() + 1 > XML::MaximumBankDocumentDepth)
        return false;
    const std::string_view elementName = ElementName(name);
    size_t bound = elementName.size() + 3;
    const size_t count = attributes.Count();
    m_attributes.resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        auto& [attribute, value] = m_attributes[i];
        attribute.clear();
        value.clear();
        attributes.Name(i).AppendUtf8(attribute);
        // Every value byte is counted as six: key="k" with its leading space is booked as 3 + 4 +
        // 6 = 13 bytes, though it takes 8.
        attributes.Value(i).AppendUtf8(value);
        // " name=\"value\""
        bound += attribute.size() + 4 + LargestEscaped * value.size();
    }
    if (!Fits(bound))
        return false;
    // The splitter writes the attributes from a map: in name order, a repeated name once.
    if (count > 1)
    {
        // Being stable, the sort leaves equal names in order of arrival, so the first of them is
        // the one kept.
        std::stable_sort(m_attributes.begin(), m_attributes.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        m_attributes.erase(std::unique(m_attributes.begin(), m_attributes.end(),
                                       [](const auto& a, const auto& b) { return a.first == b.first; }),
                           m_attributes.end());
    }
    // The text before this tag belongs to the parent and must be appended ahead of the new element
    // to keep the document's order.
    EndText();
    rapidxml::xml_node<char>* element =
        m_document->allocate_node(rapidxml::node_element, elementName.data(), nullptr, elementName.size(), 0);
    for (const auto& [attribute, value] : m_attributes)
        element->append_attribute(
            m_document->allocate_attribute(Copy(attribute), Copy(value), attribute.size(), value.size()));
    m_open.back()->append_node(element);
    m_open.push_back(element);
    return true;
}

bool CmCacheTableBuilder::EndElement(bool& closed)
{
    // "</name>"
    if (!Fits(m_open.back()->name_size() + 3))
        return false;
    EndText();
    m_open.pop_back();
    closed = m_open.empty();
    return true;
}

bool CmCacheTableBuilder::Text(const NmXerces::CmSaxText& text)
{
    // The estimate is deliberately high: with a limit of 16,777,216 bytes, 2,796,203 plain
    // characters count as 16,777,218 and are refused although they would fit.
    if (!Fits(LargestEscaped * text.Length()))
        return false;
    if (m_text.empty() && m_pendingWhite == NoWhite && !text.IsEmpty() && IsWhiteSpace(text.Units()[0]))
    {
        // Known indentation is recognised as it stands, without transcoding it again.
        for (size_t white = 0; white < m_whites.size(); ++white)
        {
            if (text.Is(m_whites[white].text))
            {
                m_pendingWhite = white;
                return true;
            }
        }
    }
    else if (m_pendingWhite != NoWhite)
    {
        // More text follows before any tag, so the recognised white space is only the start of a
        // longer text: "\n" and then "abc" become "\nabc".
        m_text = m_whites[m_pendingWhite].text;
        m_pendingWhite = NoWhite;
    }
    text.AppendUtf8(m_text);
    return true;
}

void CmCacheTableBuilder::WriteFragment(ImCacheStreamWriter& writer)
{
    // Text still being collected must become a node first. m_open is emptied only after Write,
    // which needs it to tell the elements that get no end tag yet.
    EndText();
    Write(writer, *m_table);
    m_open.clear();
}

bool CmCacheTableBuilder::Fits(size_t bound)
{
    // The minimum keeps the subtraction from wrapping when Start's 8 bytes already exceed the
    // limit. At 90 of 100, 10 more fit; 11 are refused and the sum stays 90.
    if (bound > m_largest - std::min(m_bound, m_largest))
        return false;
    m_bound += bound;
    return true;
}

std::string_view CmCacheTableBuilder::ElementName(const NmXerces::CmSaxText& name)
{
    const size_t length = name.Length();
    size_t slot = NameSlots;
    if (length != 0)
    {
        const XMLCh* units = name.Units();
        // "name" gives 4 * 7 + 110 * 3 + 101 = 459, which is slot 11. The first name to take a
        // slot keeps it; another one landing there is copied into the document each time.
        slot = (length * 7 + units[0] * 3u + units[length - 1]) % NameSlots;
        const int16_t known = m_nameSlots[slot];
        if (known >= 0 && name.Is(m_names[static_cast<size_t>(known)]))
            return m_names[static_cast<size_t>(known)];
    }
    m_name.clear();
    name.AppendUtf8(m_name);
    // As many bytes as units: ASCII.
    if (slot != NameSlots && m_nameSlots[slot] < 0 && m_name.size() == length)
    {
        m_nameSlots[slot] = static_cast<int16_t>(m_names.size());
        // Nodes keep pointers to these characters; a deque does not move its strings when it
        // grows.
        return m_names.emplace_back(m_name);
    }
    return std::string_view(Copy(m_name), m_name.size());
}

char* CmCacheTableBuilder::Copy(const std::string& text)
{
    // With a null source RapidXml only reserves the space. The added zero is needed because
    // WriteEscaped reads up to it.
    char* copy = m_document->allocate_string(nullptr, text.size() + 1);
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

// The text between two tags, as RapidXml keeps it: a data node, and the element's value when it
// is its first text that is not only white space.
void CmCacheTableBuilder::EndText()
{
    rapidxml::xml_node<char>* parent = m_open.back();
    if (m_pendingWhite != NoWhite)
    {
        const SmWhiteSpace& white = m_whites[m_pendingWhite];
        // Nodes with the same indentation share one copy, and white space never becomes the
        // parent's value.
        parent->append_node(m_document->allocate_node(rapidxml::node_data, nullptr, white.copy, 0, white.text.size()));
        m_pendingWhite = NoWhite;
        return;
    }
    if (m_text.empty())
        return;
    const bool white = IsWhiteSpace(m_text);
    char* text = Copy(m_text);
    if (white && m_whites.size() < MostWhiteSpaces)
        m_whites.push_back({m_text, text});
    parent->append_node(m_document->allocate_node(rapidxml::node_data, nullptr, text, 0, m_text.size()));
    // Only the first such text counts: for "  <x/>later<y/>more" the value is "later", while all
    // three texts remain as nodes.
    if (parent->value_size() == 0 && !white)
        parent->value(text, m_text.size());
    m_text.clear();
}

void CmCacheTableBuilder::Write(ImCacheStreamWriter& writer, rapidxml::xml_node<char>& node) const
{
    if (node.type() == rapidxml::node_data)
    {
        writer.WriteEscaped(node.value());
        return;
    }
    writer << "<";
    writer.Write(node.name(), node.name_size());
    writer << " ";
    for (const auto* attribute = node.first_attribute(); attribute != nullptr; attribute = attribute->next_attribute())
    {
        writer << " ";
        writer.Write(attribute->name(), attribute->name_size());
        writer << "=\"";
        writer.WriteEscaped(attribute->value());
        writer << "\"";
    }
    writer << ">";
    for (rapidxml::xml_node<char>* child = node.first_node(); child != nullptr; child = child->next_sibling())
        Write(writer, *child);
    // Elements still open get no end tag, so the text can go on from there.
    if (std::find(m_open.begin(), m_open.end(), &node) == m_open.end())
    {
        writer << "</";
        writer.Write(node.name(), node.name_size());
        writer << ">";
    }
}
} // namespace NmDatabase
