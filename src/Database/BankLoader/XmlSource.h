#pragma once

#include "Database/BankDocuments/CacheFileSaxParser.h"
#include "Database/BankDocuments/TableCacheV11.h"
#include "Database/Records/TableBankCacheInformation.h"
#include "Primitives/File/File.h"

#include <functional>
#include <string>
#include <vector>

namespace NmDatabase
{
class IPasswordConverter;

// The documents a bank's tables are listed in: its cache file, one table of it, and a table
// database row's data. Failures are NmError::CmError.
class IXmlSource
{
public:
    using on_table_t = std::function<void(const SmCacheFileTable&)>;

    virtual ~IXmlSource() = default;
    // Calls `onTable` once per table of the file, with the table's text or element.
    virtual void ReadCacheFile(const NmFile::CmFile& file, const on_table_t& onTable) = 0;
    virtual void ReadTable(const SmCacheFileTable& table, SmTableBankCacheInformation& record) = 0;
    virtual void ReadTableData(const std::string& data, SmTableBankCacheInformation& record) = 0;
};

class XmlSource : public IXmlSource
{
public:
    // Old tables' plain passwords go through `converter` (not owned).
    explicit XmlSource(IPasswordConverter& converter);

    void ReadCacheFile(const NmFile::CmFile& file, const on_table_t& onTable) override;
    void ReadTable(const SmCacheFileTable& table, SmTableBankCacheInformation& record) override;
    void ReadTableData(const std::string& data, SmTableBankCacheInformation& record) override;

private:
    IPasswordConverter& m_converter;
    // Where row documents are parsed, kept from one row to the next.
    std::vector<char> m_rowDocument;
};
} // namespace NmDatabase
