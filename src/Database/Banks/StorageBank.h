#pragma once

#include "Database/Banks/BankSettingsUpdate.h"
#include "Primitives/File/Directory.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <optional>
#include <string>

namespace NmDatabase
{
class IPasswordConverter;

// A storage bank: one directory of tables. Its table banks are told at once of every change of
// their bytes and time ranges, under the bank lock they share; the bank manager asks where it
// lies and hands it new settings.
class ImStorageBank
{
public:
    virtual void TableFreedFileSpace(uint64_t bytes) = 0;
    virtual void TableTimeRangeExtended() = 0;
    virtual void TableAllocatedFileSpace(uint64_t bytes) = 0;
    virtual void TableTimeRangeRecalculated() = 0;
    // Paths equal ignoring case.
    virtual bool IsSameDirectory(const NmFile::CmDirectory& directory) = 0;
    // The same directory, the probe file (when named) visible in this bank, or overlapping.
    virtual bool ConflictsWith(const NmFile::CmDirectory& directory, const std::optional<std::string>& probe) = 0;
    virtual uint64_t GetDiskAvailableSpace() = 0;
    virtual std::string GetPath() = 0;
    // The directory lies below this bank's.
    virtual bool ContainsDirectory(const NmFile::CmDirectory& directory) = 0;
    // One of the two lies below the other.
    virtual bool OverlapsDirectory(const NmFile::CmDirectory& directory) = 0;
    // Turns the plain passwords of old table configurations into the stored form.
    virtual IPasswordConverter& GetPasswordConverter() = 0;
    // Applies the present fields and writes the bank's configuration.
    virtual void ApplyBankDescription(const SmBankSettingsUpdate& update) = 0;
    virtual std::string GetId() = 0;
    virtual std::string GetDescription() = 0;
    virtual SmBankArchiveLink GetArchiveLink() = 0;
    virtual const NmSchedule::CmSchedule& GetArchiveSchedule() = 0;
    virtual NmTimeStamp::CmTimeStamp GetNextScheduledRun() = 0;
    virtual ~ImStorageBank() = default;
};
} // namespace NmDatabase
