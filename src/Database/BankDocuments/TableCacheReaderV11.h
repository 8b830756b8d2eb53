#pragma once

#include "Database/BankDocuments/TableCacheV11.h"

#include <rapidxml/rapidxml.hpp>

#include <map>
#include <string>

// Reading a version 1.1 table element, whose children may come in any order. Failures are
// NmError::CmError naming the element that failed.
namespace NmDatabase::XML::XMLSerializers::V11
{
// Parses the fragment (a copy of the text, so the caller's stays whole) and reads its root.
void ReadTableCacheV11(const std::string& fragment, SmTableBankCacheInformationV11& table);
void XMLReadTableEncryptionV11(rapidxml::xml_node<char>& element, SmTableBankSettingsV11& settings);
void V11_V12_Shared_XMLReadMetaData(rapidxml::xml_node<char>& element, std::map<std::string, std::string>& metaData);
SmColumnCacheInformation V11_V12_Shared_ReadCacheColumn(rapidxml::xml_node<char>& element);
} // namespace NmDatabase::XML::XMLSerializers::V11
