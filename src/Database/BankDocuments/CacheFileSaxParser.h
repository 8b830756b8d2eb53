#pragma once

#include "Database/BankDocuments/CacheStreamWriter.h"
#include "Database/BankDocuments/TableCacheV11.h"
#include "Primitives/Xerces/SaxReaderCallback.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace NmDatabase
{
// Cuts a bank cache file into one XML fragment per table while the streaming reader goes
// through it, so that a file of many thousands of tables is never held whole. Serves one read.
class CmXmlCacheFileSaxParser : public NmXerces::CmSaxReaderCallback
{
public:
    using on_table_t = std::function<void(BankConfigurationVersion, const std::string&)>;

    // A table's fragment larger than this fails the read: the file is then a corrupt cache.
    static constexpr size_t MaximumFragmentSize = 16u << 20;

    explicit CmXmlCacheFileSaxParser(on_table_t onTable);

    void OnStartElement(const std::string& name, const std::map<std::string, std::string>& attributes) override;
    void OnEndElement(const std::string& name) override;
    void OnCharacters(const std::string& text) override;

    // The root `bank` element was closed.
    bool IsBankClosed() const { return m_bankClosed; }

private:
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
    CmFragmentWriter m_writer{m_buffer};
};
} // namespace NmDatabase
