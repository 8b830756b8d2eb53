#pragma once

#include "Database/BankLoader/IStorageBankLoader.h"

namespace NmDatabase
{
// Reads the bank's "config.xml", refuses a storage version newer than 4, opens the bank and
// takes its tables from "cache.xml", else the table database, else the table folders. An empty
// master password stands for the default pass phrase (QM_DATABASE_DEFAULT_MASTER_PASSWORD,
// CryptographicError when unset); a bank opened that way is reported as a warning.
class StorageBankLoader : public IStorageBankLoader
{
public:
    static constexpr uint16_t NewestStorageVersion = 4;

    storageloadinfo_t& Load(storageloadinfo_t& result, ImStorageBank& bank, IRootStorage& rootStorage,
                            std::string masterPassword, ITableDatabase& tableDatabase, const SmRepairInfo& repairInfo,
                            ImEventSink& eventSink) override;
};
} // namespace NmDatabase
