#include "Database/BankLoader/StorageLoadInfo.h"

#include "Database/Core/DatabaseError.h"

namespace NmDatabase
{
void storageloadinfo_t::Add(const SmTableBankCacheInformation& record)
{
    if (record.m_name.empty())
        throw CmDatabaseError(QM_LOCATION, "Empty tablename passed", 0);
    SmTableLoadInfo entry;
    entry.m_name = record.m_name;
    entry.m_entry = record;
    entries.push_back(std::move(entry));
}
} // namespace NmDatabase
