#pragma once

#include "Database/ColumnStore/TimeSpaceAllocator.h"
#include "Database/Records/ServerParameters.h"
#include "Primitives/TimeStamp/TimeSlice.h"

#include <bit>
#include <cstdint>
#include <vector>

namespace NmDatabase
{
static_assert(std::endian::native == std::endian::little, "index files are little-endian, as memory is");

#pragma pack(push, 1)
// One secondary index of a column, as "pindex.idx" lists it: the number N of "sindex" N ".idx"
// and the time its records cover (ticks). 20 bytes, the same in memory and on disk.
struct SmPrimaryTableElement
{
    uint32_t m_number = 0;
    uint64_t m_begin = 0;
    uint64_t m_end = 0;

    NmTimeStamp::CmTimeStamp GetBegin() const { return NmTimeStamp::CmTimeStamp::FromTicks(m_begin); }
    NmTimeStamp::CmTimeStamp GetEnd() const { return NmTimeStamp::CmTimeStamp::FromTicks(m_end); }
    NmTimeStamp::CmTimeSlice GetTimeSlice() const { return NmTimeStamp::CmTimeSlice(GetBegin(), GetEnd()); }
};
#pragma pack(pop)
static_assert(sizeof(SmPrimaryTableElement) == 20);

// The first 8 bytes of "pindex.idx": the records of the whole column and the element count.
struct SmPrimaryTableHeader
{
    uint32_t m_recordCount = 0;
    uint32_t m_elementCount = 0;
};
static_assert(sizeof(SmPrimaryTableHeader) == 8);

// The column bank's operations on its "pindex.idx". Loads require the "CLOS" end marker; a
// read/write load replaces it with "OPEN" until the last read/write close writes the file whole.
// Failures are NmFile::CmFileError (codes 0, 6, 14, 15) or the integrity error (code 1).
class ImPrimaryTableStorage
{
public:
    // Deletes the file when it exists and frees its size.
    virtual void DeletePrimaryTableFile(ImTimeSpaceAllocator& allocator) = 0;
    virtual bool VerifyPrimaryTableIntegrity(const SmServerParameters& settings) = 0;
    // The close writer: never throws; a failure leaves the file without "CLOS" and returns false.
    virtual bool WritePrimaryTable(const SmServerParameters& settings, const SmPrimaryTableHeader& header,
                                   const std::vector<SmPrimaryTableElement>& elements) = 0;
    virtual void LoadPrimaryTableReadOnly(const SmServerParameters& settings, SmPrimaryTableHeader& header,
                                          std::vector<SmPrimaryTableElement>& elements) = 0;
    // Creates a missing file (charging its 12 bytes); reads the file only when nothing had it
    // open, and changes nothing when it is already open read/write.
    virtual void LoadPrimaryTableReadWrite(ImTimeSpaceAllocator& allocator, const SmServerParameters& settings,
                                           SmPrimaryTableHeader& header, std::vector<SmPrimaryTableElement>& elements,
                                           uint64_t openCount, uint64_t readOnlyCount) = 0;
    virtual ~ImPrimaryTableStorage() = default;
};
} // namespace NmDatabase
