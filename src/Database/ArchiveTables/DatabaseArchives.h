#pragma once

#include "Database/ArchiveTables/ArchiveFilter.h"
#include "Database/ArchiveTables/ArchiveTableInfo.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <list>
#include <string>

namespace NmDatabase
{
// The archive tables of all master tables, as the database archiver plans with them. A bank is
// named by the identity that the storage bank gives its tables (GetBankIdentity). Every
// operation visits a copy of the master tables taken under the registry's lock, so any thread
// may call while tables are registered and dropped.
class ImDatabaseArchives
{
public:
    using infos_t = std::list<SmArchiveTableInfo>;

    // The earliest begin of an archive in the bank over all master tables; `defaultTime` when
    // none has an archive there.
    virtual NmTimeStamp::CmTimeStamp GetEarliestArchiveTimeInBank(uint64_t bank,
                                                                  const NmTimeStamp::CmTimeStamp& defaultTime) = 0;
    // Empties `selected`, then fills it oldest first across all master tables: archives of the
    // bank that the filter accepts until their bytes reach `sizeLimit`, then every further
    // accepted one that began before `timeLimit`. Refused archives are passed over; without a
    // filter nothing is selected.
    virtual void SelectArchivesOfBank(uint64_t bank, uint64_t sizeLimit, const NmTimeStamp::CmTimeStamp& timeLimit,
                                      infos_t& selected, CmArchiveFilter* filter) = 0;
    // Appends, master table by master table, the archives of the bank that began more than
    // `age` before now, oldest first within each.
    virtual void GetArchivesOfBankOlderThan(uint64_t bank, infos_t& archives, const NmTimeStamp::CmTimeSpan& age) = 0;
    // A table of that name (without case) is open and is a live table. The master table
    // manager's own question, asked here too because the archiver skips archives whose live
    // table is gone.
    virtual bool LiveTableExists(const std::string& name) = 0;

protected:
    ~ImDatabaseArchives() = default;
};
} // namespace NmDatabase
