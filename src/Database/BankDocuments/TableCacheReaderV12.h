#pragma once

#include "Database/Records/TableBankCacheInformation.h"

#include <rapidxml/rapidxml.hpp>

// Reading a version 1.2 table element (bank cache file, table config.xml). Failures are
// NmError::CmError naming the element that failed.
namespace NmDatabase::XML::XMLSerializers::V12
{
// Empties the columns, then fills what the element holds; other fields keep their values.
void ReadTableCache(rapidxml::xml_node<char>& element, SmTableBankCacheInformation& table);
} // namespace NmDatabase::XML::XMLSerializers::V12
