#pragma once

#include "Database/BankDocuments/PasswordConverter.h"
#include "Database/BankDocuments/TableCacheV11.h"
#include "Database/Records/TableBankCacheInformation.h"
#include "Primitives/File/File.h"

#include <cstdint>
#include <list>
#include <string>

namespace NmDatabase
{
// A table's config.xml as read, before conversion: version 11 fills the old settings, 12 the
// record.
struct SmVersionedTableConfiguration
{
    uint32_t m_version = 0;
    SmTableBankSettingsV11 m_v11;
    SmTableBankCacheInformation m_v12;
};
} // namespace NmDatabase

// A table directory's config.xml: written in version 1.2 (the settings and, with a cache, the
// columns; never the name, the size or the stored password), read in 1.2 or 1.1. Failures are
// NmError::CmError.
namespace NmDatabase::XML::XMLSerializers::V12
{
std::string WriteTableConfig(const SmTableBankSettings& settings, const std::list<SmColumnCacheInformation>& columns);
void WriteTableConfigFile(const NmFile::CmFile& file, const SmTableBankSettings& settings,
                          const std::list<SmColumnCacheInformation>& columns);
} // namespace NmDatabase::XML::XMLSerializers::V12

namespace NmDatabase::XML::XMLSerializers::V11
{
void ReadTableConfigFile(const NmFile::CmFile& file, SmTableBankSettingsV11& settings);
void ReadTableConfig(const std::string& text, SmTableBankSettingsV11& settings);
} // namespace NmDatabase::XML::XMLSerializers::V11

namespace NmDatabase::ConfigurationSerializer
{
void WriteTableConfigFile(const NmFile::CmFile& file, const SmTableBankSettings& settings);
void WriteTableConfigFileWithCache(const NmFile::CmFile& file, const SmTableBankCacheInformation& table);
void ReadVersionedTableConfigFile(const NmFile::CmFile& file, SmVersionedTableConfiguration& configuration);
// Version 1.1 passwords go through the bank's converter. Without a bank (a table opened with a
// password its caller gives) an encrypted table gets no stored password and selection 0.
SmTableBankCacheInformation ConvertVersionedTableConfiguration(const SmVersionedTableConfiguration& configuration,
                                                               IPasswordConverter* bank);
SmTableBankCacheInformation ReadTableConfigFile(const NmFile::CmFile& file, IPasswordConverter* bank);
} // namespace NmDatabase::ConfigurationSerializer
