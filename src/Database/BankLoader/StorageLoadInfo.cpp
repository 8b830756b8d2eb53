#include "Database/BankLoader/StorageLoadInfo.h"

#include "Database/Core/DatabaseError.h"

#include <utility>

namespace NmDatabase
{
void storageloadinfo_t::Add(SmTableBankCacheInformation record)
{
    if (record.m_name.empty())
        throw CmDatabaseError(QM_LOCATION, "Empty tablename passed", 0);
    SmTableLoadInfo& entry = entries.emplace_back();
    entry.m_name = record.m_name;
    entry.m_entry = std::move(record);
}
} // namespace NmDatabase
