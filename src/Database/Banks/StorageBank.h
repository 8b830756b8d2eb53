#pragma once

#include <cstdint>

namespace NmDatabase
{
class IPasswordConverter;

// A storage bank as its table banks see it: told at once of every change of their bytes and
// time ranges, under the bank lock they share.
class ImStorageBank
{
public:
    virtual void TableFreedFileSpace(uint64_t bytes) = 0;
    virtual void TableTimeRangeExtended() = 0;
    virtual void TableAllocatedFileSpace(uint64_t bytes) = 0;
    virtual void TableTimeRangeRecalculated() = 0;
    // Turns the plain passwords of old table configurations into the stored form.
    virtual IPasswordConverter& GetPasswordConverter() = 0;

protected:
    ~ImStorageBank() = default;
};
} // namespace NmDatabase
