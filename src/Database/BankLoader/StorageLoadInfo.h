#pragma once

#include "Database/Banks/TableBankRecords.h"

#include <cstdint>
#include <list>

namespace NmDatabase
{
// The tables a storage bank loader found in one bank, in the order found, and where it found
// them.
struct storageloadinfo_t
{
    // Read from the table folders: every table goes through the per-table checks.
    static constexpr uint32_t FromFolders = 0;
    static constexpr uint32_t FromCacheFile = 1;
    static constexpr uint32_t FromTableDatabase = 2;
    // The directory held no bank and a new one was made there; set by the bank loader only.
    static constexpr uint32_t NewBank = 3;
    // A stop request ended the load; the bank is not added.
    static constexpr uint32_t Stopped = 4;

    uint32_t status = FromFolders;
    std::list<SmTableLoadInfo> entries;

    // Appends an entry named after the record, with open status, flags and recovery action 0
    // and no table data. CmDatabaseError "Empty tablename passed" for a record without a name.
    void Add(SmTableBankCacheInformation record);
    // The same for the record `read(record)` fills in the entry itself, sparing a record's
    // moves per table; what `read` throws leaves no entry behind.
    template <typename Read> void AddRead(const Read& read)
    {
        SmTableLoadInfo& entry = entries.emplace_back();
        try
        {
            read(entry.m_entry);
            TakeName(entry);
        }
        catch (...)
        {
            entries.pop_back();
            throw;
        }
    }

private:
    static void TakeName(SmTableLoadInfo& entry);
};
} // namespace NmDatabase
