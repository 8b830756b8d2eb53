#include "Database/BankLoader/StorageLoadInfo.h"

#include "Database/Core/DatabaseError.h"

#include <utility>

namespace NmDatabase
{
void storageloadinfo_t::Add(SmTableBankCacheInformation record)
{
    AddRead([&](SmTableBankCacheInformation& entry) { entry = std::move(record); });
}

void storageloadinfo_t::TakeName(SmTableLoadInfo& entry)
{
    if (entry.m_entry.m_name.empty())
        throw CmDatabaseError(QM_LOCATION, "Empty tablename passed", 0);
    entry.m_name = entry.m_entry.m_name;
}
} // namespace NmDatabase
