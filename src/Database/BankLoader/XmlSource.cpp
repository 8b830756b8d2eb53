/*
 * Forwards each kind of table document to the parser for it, adding the password converter for
 * cache file tables and a reusable buffer for row data.
 */
#include "Database/BankLoader/XmlSource.h"

#include "Database/BankDocuments/ConfigurationSerializer.h"
#include "Database/BankDocuments/XmlCacheConfigHandler.h"

namespace NmDatabase
{
XmlSource::XmlSource(IPasswordConverter& converter)
    : m_converter(converter)
{
}

void XmlSource::ReadCacheFile(const NmFile::CmFile& file, const on_table_t& onTable)
{
    XML::CmXmlCacheConfigHandler::ReadStorageBankCacheTables(file, onTable);
}

void XmlSource::ReadTable(const SmCacheFileTable& table, SmTableBankCacheInformation& record)
{
    ConfigurationSerializer::ReadTableCache(table, m_converter, record);
}

void XmlSource::ReadTableData(const std::string& data, SmTableBankCacheInformation& record)
{
    // The buffer is shared by all calls on this object, so two rows must not be read through it at
    // once.
    XML::CmXmlCacheConfigHandler::ReadTableCacheInformation(data, record, m_rowDocument);
}
} // namespace NmDatabase
