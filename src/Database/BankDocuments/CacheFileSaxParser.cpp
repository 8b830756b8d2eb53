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

void CmXmlCacheFileSaxParser::OnStartElement(const std::string& name,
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
            const auto version = attributes.find("version");
            if (version != attributes.end() && version->second == "1.2")
            {
                m_version = BankConfigurationVersion12;
                m_collecting = false;
            }
        }
        return;
    }
    if (m_version == BankConfigurationVersion11 && name == "table")
        m_buffer.clear();
    m_collecting = true;
    Append("<" + name + " ");
    for (const auto& [attribute, value] : attributes)
    {
        Append(" " + attribute + "=\"");
        AppendEscaped(value);
        Append("\"");
    }
    Append(">");
}

void CmXmlCacheFileSaxParser::OnEndElement(const std::string& name)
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

void CmXmlCacheFileSaxParser::OnCharacters(const std::string& text)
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
    if (m_buffer.size() + count > MaximumFragmentSize)
        throw CmDatabaseError(
            QM_LOCATION, "A table of the cache file is larger than " + std::to_string(MaximumFragmentSize) + " bytes",
            0);
    m_buffer.append(static_cast<const char*>(data), static_cast<size_t>(count));
}

void CmXmlCacheFileSaxParser::Deliver()
{
    m_onTable(m_version, m_buffer);
    m_collecting = false;
    m_buffer.clear();
}
} // namespace NmDatabase
