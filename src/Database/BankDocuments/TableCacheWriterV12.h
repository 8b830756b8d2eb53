#pragma once

#include "Database/BankDocuments/CacheStreamWriter.h"
#include "Database/Records/TableBankCacheInformation.h"

#include <list>
#include <string>

// The version 1.2 table element of the bank cache file, also the body of a table's config.xml.
// Failures are NmError::CmError; what was written so far stays in the writer.
namespace NmDatabase::XML::XMLSerializers::V12
{
// A tab, `<element`, ` version="..."` when `version` is not empty, `>` and a line feed.
void WriteStartTag(ImCacheStreamWriter& writer, const std::string& element, const std::string& version);
// The declaration (no line feed) when `declaration` is set, then the whole element.
void WriteTableCache(ImCacheStreamWriter& writer, const SmTableBankCacheInformation& table, bool declaration,
                     const std::string& element, const std::string& version);
// The settings lines; the encrypted password is never written here.
void WriteTableConfiguration(ImCacheStreamWriter& writer, const SmTableBankSettings& settings);
void WriteColumns(const std::list<SmColumnCacheInformation>& columns, ImCacheStreamWriter& writer);
} // namespace NmDatabase::XML::XMLSerializers::V12
