#pragma once

#include "Database/BankDocuments/CacheStreamWriter.h"
#include "Database/BankDocuments/CacheTableBuilder.h"
#include "Database/BankDocuments/TableCacheV11.h"
#include "Primitives/Xerces/SaxEvents.h"

#include <rapidxml/rapidxml.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace NmDatabase
{
// One table of a bank cache file as it is handed on: its fragment text (or its own text from a
// file in the writer's plain shape, which reads the same), or, for a version 1.2 table taken
// straight from the reader's events, its element (then the text is empty). Both are valid
// during the call only.
struct SmCacheFileTable
{
    BankConfigurationVersion m_version;
    const std::string& m_text;
    rapidxml::xml_node<char>* m_element;
};

// Cuts a bank cache file into one XML fragment per table while the streaming reader goes
// through it, so that a file of many thousands of tables is never held whole. Serves one read.
class CmXmlCacheFileSaxParser : public NmXerces::CmSaxEventCallback
{
public:
    using on_table_t = std::function<void(BankConfigurationVersion, const std::string&)>;
    using on_cache_table_t = std::function<void(const SmCacheFileTable&)>;

    // A table's fragment larger than this fails the read: the file is then a corrupt cache.
    static constexpr size_t MaximumFragmentSize = 16u << 20;

    // Every table as its fragment text.
    explicit CmXmlCacheFileSaxParser(on_table_t onTable);
    // Version 1.2 tables as elements where the text would read the same, others as text.
    explicit CmXmlCacheFileSaxParser(on_cache_table_t onTable);

    void OnStartTag(const NmXerces::CmSaxText& name, const NmXerces::CmSaxAttributes& attributes) override;
    void OnEndTag(const NmXerces::CmSaxText& name) override;
    void OnText(const NmXerces::CmSaxText& text) override;

    // The root `bank` element was closed.
    bool IsBankClosed() const { return m_bankClosed; }

private:
    void StartElement(const std::string& name, const std::map<std::string, std::string>& attributes);
    void EndElement(const std::string& name);
    void Characters(const std::string& text);
    // The builder's table goes on as text.
    void ToText();
    void Append(const std::string& text);
    void AppendEscaped(const std::string& text);
    void Deliver();

    // Appends to the fragment and refuses to pass MaximumFragmentSize.
    class CmFragmentWriter : public ImCacheStreamWriter
    {
    public:
        explicit CmFragmentWriter(std::string& buffer)
            : m_buffer(buffer)
        {
        }
        void Write(const void* data, uint64_t count) override;

    private:
        std::string& m_buffer;
    };

    bool m_bankClosed = false;
    std::string m_buffer;
    bool m_collecting = false;
    BankConfigurationVersion m_version = BankConfigurationVersion11;
    on_table_t m_onTable;
    on_cache_table_t m_onCacheTable;
    CmFragmentWriter m_writer{m_buffer};
    CmCacheTableBuilder m_builder{MaximumFragmentSize};
};
} // namespace NmDatabase
