#pragma once

#include "Database/BankDocuments/TableCacheV11.h"

#include <string>

// Reading a version 1.1 table element, whose children may come in any order. Failures are
// NmError::CmError naming the element that failed.
namespace NmDatabase::XML::XMLSerializers::V11
{
// Parses the fragment (a copy of the text, so the caller's stays whole) and reads its root.
void ReadTableCacheV11(const std::string& fragment, SmTableBankCacheInformationV11& table);
} // namespace NmDatabase::XML::XMLSerializers::V11
