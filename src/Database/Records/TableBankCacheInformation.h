#pragma once

#include "Database/Records/ColumnCacheInformation.h"
#include "Database/Records/TableBankSettings.h"

#include <cstdint>
#include <list>
#include <string>

namespace NmDatabase
{
// One table with its columns, as a bank's cache keeps it: the table's name, its bytes on disk,
// one entry per column and the table's settings.
struct SmTableBankCacheInformation
{
    std::string m_name;
    uint64_t m_size = 0;
    std::list<SmColumnCacheInformation> m_columns;
    SmTableBankSettings m_info;
};
} // namespace NmDatabase
