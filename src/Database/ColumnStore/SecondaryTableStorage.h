#pragma once

#include "Database/ColumnStore/TimeSpaceAllocator.h"
#include "Database/Records/ServerParameters.h"
#include "Primitives/TimeStamp/TimeSlice.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace NmDatabase
{
class CmSecondaryTableReader;

// One record of a column, as "sindex" N ".idx" lists it: its time (ticks), meta data, the block
// file that holds it, its start and end offsets there and its sub-record count. 40 bytes.
struct SmSecondaryTableElement
{
    uint64_t m_begin = 0;
    uint64_t m_end = 0;
    uint64_t m_metaData = 0;
    uint32_t m_blockNumber = 0;
    uint32_t m_startOffset = 0;
    uint32_t m_endOffset = 0;
    uint32_t m_subRecordCount = 0;

    NmTimeStamp::CmTimeStamp GetBegin() const { return NmTimeStamp::CmTimeStamp::FromTicks(m_begin); }
    NmTimeStamp::CmTimeStamp GetEnd() const { return NmTimeStamp::CmTimeStamp::FromTicks(m_end); }
    NmTimeStamp::CmTimeSlice GetTimeSlice() const { return NmTimeStamp::CmTimeSlice(GetBegin(), GetEnd()); }
};
static_assert(sizeof(SmSecondaryTableElement) == 40);

// The column bank's operations on its "sindex" N ".idx" files, with the end-marker protocol of
// the primary index. A file holds no elements only while it is open for writing: the close
// writer deletes an empty one.
class ImSecondaryTableStorage
{
public:
    virtual void DeleteSecondaryTableFile(ImTimeSpaceAllocator& allocator, uint32_t number) = 0;
    // Deletes a file that was just read whole, and frees `size`, what it still has charged.
    virtual void DeleteReadSecondaryTableFile(ImTimeSpaceAllocator& allocator, uint32_t number, uint64_t size) = 0;
    virtual bool VerifySecondaryTableIntegrity(const SmServerParameters& settings, uint32_t number) = 0;
    virtual bool WriteSecondaryTable(const SmServerParameters& settings, uint32_t elementCount,
                                     const std::vector<SmSecondaryTableElement>& elements, uint32_t number) = 0;
    virtual void LoadSecondaryTableReadOnly(const SmServerParameters& settings, uint32_t& elementCount,
                                            std::vector<SmSecondaryTableElement>& elements, uint32_t number) = 0;
    virtual void LoadSecondaryTableReadWrite(ImTimeSpaceAllocator& allocator, const SmServerParameters& settings,
                                             uint32_t& elementCount, std::vector<SmSecondaryTableElement>& elements,
                                             uint64_t openCount, uint64_t readOnlyCount, uint32_t number) = 0;
    virtual ~ImSecondaryTableStorage() = default;
    // The file open for reading the few elements a search needs, checked as a read-only load is.
    // With `keepWhole` an index of up to WholeIndexBytes is read whole, and kept while the column
    // keeps its images, for the reads of it that follow.
    virtual std::unique_ptr<CmSecondaryTableReader> OpenSecondaryTableReader(const SmServerParameters& settings,
                                                                             uint32_t number, bool keepWhole) = 0;
};
} // namespace NmDatabase
