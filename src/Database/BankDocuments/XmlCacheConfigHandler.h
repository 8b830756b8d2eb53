#pragma once

#include "Database/BankDocuments/CacheFileSaxParser.h"
#include "Database/BankDocuments/TableCacheV11.h"
#include "Database/BankDocuments/TableConfigFile.h"
#include "Database/Records/TableBankCacheInformation.h"
#include "Primitives/File/File.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace NmDatabase::XML
{
// The whole-file operations on a bank's cache file and table documents. Failures are
// NmError::CmError.
class CmXmlCacheConfigHandler
{
public:
    // Fills the record it is given with the next table and returns true, or returns false at the
    // end.
    using table_generator_t = std::function<bool(SmTableBankCacheInformation&)>;
    using on_table_t = std::function<void(BankConfigurationVersion, const std::string&)>;
    using on_cache_table_t = std::function<void(const SmCacheFileTable&)>;

    // Writes the version 1.2 file through a hidden temporary beside it that is synced and then
    // takes its place, so a crash or a failure leaves the old file or the whole new one; the
    // temporary is removed on failure.
    static void WriteStorageBankCacheFile(const NmFile::CmFile& file, const table_generator_t& generator);
    // Hands each table's fragment to `onTable` while the file is read. A file cut short fails
    // after the tables before the cut were handed on; one whose root is no `bank` fails with
    // "The XML file was partially parsed".
    static void ReadStorageBankCacheFile(const NmFile::CmFile& file, const on_table_t& onTable);
    // The same read, each version 1.2 table handed on as its element where the fragment would
    // read the same (ConfigurationSerializer::ReadTableCache reads either). A file in the
    // writer's plain shape (PlainCacheFile.h) hands on each table's own text instead, read in
    // full before the first table goes out.
    static void ReadStorageBankCacheTables(const NmFile::CmFile& file, const on_cache_table_t& onTable);
    // One table document: version 1.2 when its root has no version, "1.2" or an empty one,
    // otherwise 1.3.
    static void ReadTableCacheInformation(const std::string& text, SmTableBankCacheInformation& table);
    // The same, parsing in `buffer`, whose storage is reused from one document to the next.
    static void ReadTableCacheInformation(std::string_view text, SmTableBankCacheInformation& table,
                                          std::vector<char>& buffer);
    // The same through the parser's nodes alone, the plain scan skipped: what a document the
    // scan takes must also read as.
    static void ReadParsedTableCacheInformation(std::string_view text, SmTableBankCacheInformation& table,
                                                std::vector<char>& buffer);
    // The root element of such a document, read the same way.
    static void ReadTableCacheElement(rapidxml::xml_node<char>& root, SmTableBankCacheInformation& table);
    // A whole file holding one version 1.1 table element.
    static void ReadTableCacheInformationV11(const NmFile::CmFile& file, SmTableBankCacheInformationV11& table);
    // A table's config.xml: version 12 when its root says "1.2", otherwise 11.
    static void ReadVersionedTableConfigFile(const NmFile::CmFile& file, SmVersionedTableConfiguration& configuration);
};
} // namespace NmDatabase::XML
