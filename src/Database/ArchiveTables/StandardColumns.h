#pragma once

#include "Database/Core/ITable.h"

#include <cstdint>

namespace NmDatabase
{
// The standard columns a column mask selects, one fixed name per bit from 0x1 to 0x20; higher
// bits select nothing.
NmInterface::ImTable::column_names_t GetStandardColumnNames(uint32_t columnMask);
} // namespace NmDatabase
