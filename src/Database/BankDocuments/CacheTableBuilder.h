#pragma once

#include "Database/BankDocuments/CacheStreamWriter.h"
#include "Primitives/Xerces/SaxEvents.h"

#include <rapidxml/rapidxml.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace NmDatabase
{
// Builds one table element of a bank cache file straight from the reader's events, as RapidXml
// would parse the fragment the splitter writes for it: element names, attributes in name order,
// and as an element's value its first text between two tags that is not only white space. The
// table is thus read without writing and parsing its text again. An event the builder cannot
// take (nesting or size beyond what the fragment reader accepts) is refused; the caller then
// writes the fragment so far with WriteFragment and goes on in text.
class CmCacheTableBuilder
{
public:
    // Refuses what would make the fragment larger than `largest` bytes.
    explicit CmCacheTableBuilder(size_t largest);

    bool IsBuilding() const { return !m_open.empty(); }
    // The next end tag is the table's own.
    bool ClosesTable() const { return m_open.size() == 1; }
    // A `table` start tag without attributes.
    void Start();
    bool StartElement(const NmXerces::CmSaxText& name, const NmXerces::CmSaxAttributes& attributes);
    // False when refused; `closed` tells whether it ended the table.
    bool EndElement(bool& closed);
    bool Text(const NmXerces::CmSaxText& text);
    // The table once it is closed, valid until the next Start.
    rapidxml::xml_node<char>& Table() { return *m_table; }
    // Writes what the splitter would have written for the events so far, and stops building.
    void WriteFragment(ImCacheStreamWriter& writer);

private:
    bool Fits(size_t bound);
    char* Copy(const std::string& text);
    std::string_view ElementName(const NmXerces::CmSaxText& name);
    void EndText();
    void Write(ImCacheStreamWriter& writer, rapidxml::xml_node<char>& node) const;

    size_t m_largest;
    std::unique_ptr<rapidxml::xml_document<char>> m_document;
    rapidxml::xml_node<char>* m_table = nullptr;
    std::vector<rapidxml::xml_node<char>*> m_open;
    std::string m_text;
    std::string m_name;
    // Element names repeat from table to table: the ASCII ones are transcoded once and kept
    // here, found again by their length and end units.
    static constexpr size_t NameSlots = 64;
    std::deque<std::string> m_names;
    std::array<int16_t, NameSlots> m_nameSlots;
    // The texts of only white space met in the table, each with its one copy in the document;
    // the indentation repeats a few of them over and over.
    struct SmWhiteSpace
    {
        std::string text;
        char* copy;
    };
    static constexpr size_t MostWhiteSpaces = 8;
    std::vector<SmWhiteSpace> m_whites;
    // The text so far is m_whites[m_pendingWhite].text, not yet in m_text.
    static constexpr size_t NoWhite = ~size_t{0};
    size_t m_pendingWhite = NoWhite;
    std::vector<std::pair<std::string, std::string>> m_attributes;
    // At least the size of the fragment so far.
    size_t m_bound = 0;
};
} // namespace NmDatabase
