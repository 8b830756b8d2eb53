#pragma once

#include "Database/BankDocuments/CacheFileSaxParser.h"
#include "Database/BankDocuments/PasswordConverter.h"
#include "Database/BankDocuments/TableCacheV11.h"
#include "Database/Records/TableBankCacheInformation.h"

#include <cstdint>
#include <string>

// Reading a table of a bank cache file in either version, and the table data document.
// Failures are NmError::CmError.
namespace NmDatabase::ConfigurationSerializer
{
// Version 1.2 fragments through the table document reader; others as version 1.1, whose plain
// passwords go through `converter`.
void ReadTableCache(BankConfigurationVersion version, const std::string& fragment, IPasswordConverter& converter,
                    SmTableBankCacheInformation& table);
// A table as the splitter hands it on: its element as that of a version 1.2 fragment, else its text.
void ReadTableCache(const SmCacheFileTable& cacheTable, IPasswordConverter& converter,
                    SmTableBankCacheInformation& table);
// The converter's mode is asked once, first.
SmTableBankCacheInformation ConvertTableCacheV11(const SmTableBankCacheInformationV11& table,
                                                 IPasswordConverter& converter);
// The settings without any password: selection 0, no stored password.
SmTableBankSettings CopyTableConfigurationV11(const SmTableBankSettingsV11& settings);
// Encrypted tables get their selection and stored password from the converter; others none.
SmTableBankSettings ConvertTableConfigurationV11(const SmTableBankSettingsV11& settings, uint32_t mode,
                                                 IPasswordConverter& converter);

// The version 1.3 document the table database stores for the table.
std::string GetTableCacheXml(const SmTableBankCacheInformation& table);
void ReadTableCacheXml(const std::string& text, SmTableBankCacheInformation& table);
} // namespace NmDatabase::ConfigurationSerializer
