#pragma once

#include "Database/BankDocuments/CacheStreamWriter.h"
#include "Database/BankDocuments/PlainTableDocument.h"
#include "Database/Records/TableBankCacheInformation.h"

#include <rapidxml/rapidxml.hpp>

#include <list>
#include <map>
#include <string>
#include <string_view>

// The version 1.3 table data document the table database stores per table: one line, all
// values in attributes with short names, defaults left out. Failures are NmError::CmError.
namespace NmDatabase::XML::XMLSerializers::V13
{
// The short name of an element or attribute; every name the document uses is listed, so a name
// that is not is a fault of the caller (std::out_of_range).
std::string_view ShortName(std::string_view longName);

std::string WriteTableCache(const SmTableBankCacheInformation& table);

// Empties the columns, then fills what the document holds; other fields keep their values.
void ReadTableCache(rapidxml::xml_node<char>& root, SmTableBankCacheInformation& table);
// The same from a document in the writer's own shape, read without the parser.
void ReadTableCache(const SmPlainTableDocument& document, SmTableBankCacheInformation& table);
} // namespace NmDatabase::XML::XMLSerializers::V13
