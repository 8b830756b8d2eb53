/*
 * Splits a bank cache file into its tables while the XML reader reports tags and text. A plain
 * version 1.2 table goes to the builder when a cache-table callback is set; everything else is put
 * together again as text in m_buffer. If the builder declines an event, ToText moves what it has
 * into the buffer and the text path carries on from that event. Either way the callback runs at
 * the table's end tag.
 */
#include "Database/BankDocuments/CacheFileSaxParser.h"

#include "Database/Core/DatabaseError.h"
#include "Primitives/Common/Location.h"

#include <utility>

namespace NmDatabase
{
CmXmlCacheFileSaxParser::CmXmlCacheFileSaxParser(on_table_t onTable)
    : m_onTable(std::move(onTable))
{
}

CmXmlCacheFileSaxParser::CmXmlCacheFileSaxParser(on_cache_table_t onTable)
    : m_onCacheTable(std::move(onTable))
{
}

void CmXmlCacheFileSaxParser::OnStartTag(const NmXerces::CmSaxText& name, const NmXerces::CmSaxAttributes& attributes)
{
    if (m_builder.IsBuilding())
    {
        if (!name.Is("bank") && m_builder.StartElement(name, attributes))
            return;
        ToText();
    }
    else if (m_onCacheTable && m_version == BankConfigurationVersion12 && m_buffer.empty() && name.Is("table") &&
             attributes.Count() == 0)
    {
        // What the text would be: "<table >" and its content, delivered at its end.
        m_builder.Start();
        return;
    }
    StartElement(name.Utf8(), attributes.Utf8Map());
}

void CmXmlCacheFileSaxParser::OnEndTag(const NmXerces::CmSaxText& name)
{
    if (m_builder.IsBuilding())
    {
        // Inside the table these would cut its text short; the bank would change the version.
        bool closed = false;
        if ((m_builder.ClosesTable() || !(name.Is("bank") || name.Is("configuration") || name.Is("table"))) &&
            m_builder.EndElement(closed))
        {
            if (closed)
            {
                // The buffer is still empty on this path, so the receiver has to take the record;
                // Deliver passes the text and a null pointer instead.
                m_onCacheTable(SmCacheFileTable{m_version, m_buffer, &m_builder.Table()});
                m_collecting = false;
            }
            return;
        }
        ToText();
    }
    EndElement(name.Utf8());
}

void CmXmlCacheFileSaxParser::OnText(const NmXerces::CmSaxText& text)
{
    if (m_builder.IsBuilding())
    {
        if (m_builder.Text(text))
            return;
        ToText();
    }
    Characters(text.Utf8());
}

// The caller goes on to handle the declined event as text, so that event must not be part of what
// is written here.
void CmXmlCacheFileSaxParser::ToText()
{
    m_collecting = true;
    m_builder.WriteFragment(m_writer);
}

void CmXmlCacheFileSaxParser::StartElement(const std::string& name,
                                           const std::map<std::string, std::string>& attributes)
{
    if (name == "bank")
    {
        if (attributes.empty())
        {
            m_version = BankConfigurationVersion11;
            m_collecting = true;
        }
        else
        {
            // Any other version value leaves both fields as they were.
            const auto version = attributes.find("version");
            if (version != attributes.end() && version->second == "1.2")
            {
                m_version = BankConfigurationVersion12;
                m_collecting = false;
            }
        }
        return;
    }
    // In version 1.1 collecting starts at the bank tag, so blanks before the table would otherwise
    // end up in front of its text.
    if (m_version == BankConfigurationVersion11 && name == "table")
        m_buffer.clear();
    m_collecting = true;
    // The blank is written even without attributes, and each attribute brings its own, so two
    // stand before the first one.
    Append("<" + name + " ");
    for (const auto& [attribute, value] : attributes)
    {
        Append(" " + attribute + "=\"");
        AppendEscaped(value);
        Append("\"");
    }
    Append(">");
}

void CmXmlCacheFileSaxParser::EndElement(const std::string& name)
{
    if (name != "bank")
    {
        Append("</" + name + ">");
        if (name == "table")
            Deliver();
        else if (m_version == BankConfigurationVersion12 && name == "configuration")
        {
            // A bank-level configuration belongs to no table.
            m_collecting = false;
            m_buffer.clear();
        }
    }
    else
        m_bankClosed = true;
}

void CmXmlCacheFileSaxParser::Characters(const std::string& text)
{
    if (m_collecting)
        AppendEscaped(text);
}

void CmXmlCacheFileSaxParser::Append(const std::string& text)
{
    m_writer << text;
}

void CmXmlCacheFileSaxParser::AppendEscaped(const std::string& text)
{
    // Texts from the reader hold no zero bytes.
    m_writer.WriteEscaped(text.c_str());
}

void CmXmlCacheFileSaxParser::CmFragmentWriter::Write(const void* data, uint64_t count)
{
    // Checked before appending, so the buffer never passes the limit; exactly MaximumFragmentSize
    // bytes are still accepted.
    if (m_buffer.size() + count > MaximumFragmentSize)
        throw CmDatabaseError(
            QM_LOCATION, "A table of the cache file is larger than " + std::to_string(MaximumFragmentSize) + " bytes",
            0);
    m_buffer.append(static_cast<const char*>(data), static_cast<size_t>(count));
}

void CmXmlCacheFileSaxParser::Deliver()
{
    if (m_onCacheTable)
        m_onCacheTable(SmCacheFileTable{m_version, m_buffer, nullptr});
    else
        m_onTable(m_version, m_buffer);
    // The reset follows the callback, which reads the buffer. The next table needs it empty, also
    // to qualify for the builder.
    m_collecting = false;
    m_buffer.clear();
}
} // namespace NmDatabase
