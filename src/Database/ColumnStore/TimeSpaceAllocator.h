#pragma once

#include "Primitives/TimeStamp/TimeSlice.h"

#include <cstdint>

namespace NmDatabase
{
// The byte account through which every file written under a bank directory is charged to its
// column bank, table bank and storage bank. Charging or freeing 0 bytes does nothing. Never
// fails; a count may fall below 0 through unbalanced frees and is read as 0.
class IFileSpace
{
public:
    // With propagate the bytes are charged upwards too; without, only here.
    virtual void AllocateFileSpace(uint64_t bytes, bool propagate) = 0;
    virtual void FreeFileSpace(uint64_t bytes) = 0;

protected:
    ~IFileSpace() = default;
};

// What the index objects and blocks of one column charge their file space to and report their
// time slices to: the column bank. The column bank passes each change to its table bank at once.
class ImTimeSpaceAllocator
{
public:
    virtual void AllocateFileSpace(uint64_t bytes) = 0;
    virtual void FreeFileSpace(uint64_t bytes) = 0;
    virtual void FreeAllFileSpace() = 0;
    // Widens the column's time range to cover the slice (the first slice sets it).
    virtual void AddTimeSlice(const NmTimeStamp::CmTimeSlice& slice) = 0;
    // Trims the column's time range at its ends; a slice strictly inside changes nothing.
    virtual void RemoveTimeSlice(const NmTimeStamp::CmTimeSlice& slice) = 0;
    virtual void ClearTimeRange() = 0;
    virtual bool IsTimeRangeEmpty() = 0;
    virtual ~ImTimeSpaceAllocator() = default;
};
} // namespace NmDatabase
