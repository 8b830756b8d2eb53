#pragma once

#include <cstdint>
#include <list>
#include <string>

namespace NmDatabase
{
struct SmConfiguredBank;
struct SmRepairInfo;

// What one bank load leaves for the database to do in the background.
struct SmAddBankResult
{
    // The load status (storageloadinfo_t).
    uint32_t status = 0;
    // False when the repair information was cancelled.
    bool completed = false;
    // Table directories to repair.
    std::list<std::string> tablesToRepair;
    // Table directories whose deletion was postponed.
    std::list<std::string> tablesToDelete;
};

// Attaches one configured bank to the running database: at start for every configured bank and
// whenever a bank is added. Called on the database's thread that adds banks.
class IBankLoader
{
public:
    virtual ~IBankLoader() = default;

    // Fills `result`. A bank that another add holds reserved is skipped (status 0, completed,
    // nothing added). Failures are CmDatabaseError "Error adding bank to database!" around the
    // cause; nothing is added then.
    virtual void AddBank(SmAddBankResult& result, SmRepairInfo& repairInfo, const SmConfiguredBank& entry) = 0;
};
} // namespace NmDatabase
