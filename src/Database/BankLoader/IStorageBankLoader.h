#pragma once

#include "Database/BankLoader/StorageLoadInfo.h"

#include <string>

namespace NmDatabase
{
class IRootStorage;
class ITableDatabase;
class ImEventSink;
class ImStorageBank;
struct SmRepairInfo;

// Opens an existing bank and finds its tables: from its cache file, else from its table
// database, else from its table folders. Runs on the bank loader's thread; the stop request of
// the repair information may be set from any thread.
class IStorageBankLoader
{
public:
    virtual ~IStorageBankLoader() = default;

    // Fills and returns `result`. The bank is opened with the master password (cleared before
    // returning) and told that loading is done whenever the search ran, also after a stop
    // (status 4, no entries). Errors of the family NmError::CmError reach the caller.
    virtual storageloadinfo_t& Load(storageloadinfo_t& result, ImStorageBank& bank, IRootStorage& rootStorage,
                                    std::string masterPassword, ITableDatabase& tableDatabase,
                                    const SmRepairInfo& repairInfo, ImEventSink& eventSink) = 0;
};
} // namespace NmDatabase
