#pragma once

#include "Database/ColumnStore/KeptCheckpoint.h"
#include "Database/ColumnStore/TimeSpaceAllocator.h"
#include "Database/Records/ServerParameters.h"
#include "Primitives/File/File.h"
#include "Primitives/TimeStamp/TimeSlice.h"

#include <cstdint>
#include <vector>

namespace NmDatabase
{
#pragma pack(push, 1)
// One block file of a column, as "cindex.idx" lists it: the number N of "block" N ".blk", the
// bytes of valid records at its start and the time they cover (ticks). 24 bytes.
struct SmCompoundTableElement
{
    uint32_t m_blockNumber = 0;
    uint32_t m_dataSize = 0;
    uint64_t m_begin = 0;
    uint64_t m_end = 0;

    NmTimeStamp::CmTimeStamp GetBegin() const { return NmTimeStamp::CmTimeStamp::FromTicks(m_begin); }
    NmTimeStamp::CmTimeStamp GetEnd() const { return NmTimeStamp::CmTimeStamp::FromTicks(m_end); }
};

// The element of the older, versionless file: no data size.
struct SmCompoundTableElementV0
{
    uint32_t m_blockNumber = 0;
    uint64_t m_begin = 0;
    uint64_t m_end = 0;
};
#pragma pack(pop)
static_assert(sizeof(SmCompoundTableElement) == 24);
static_assert(sizeof(SmCompoundTableElementV0) == 20);

// The first 8 bytes of a current "cindex.idx": the format version (always -1) and the count.
struct SmCompoundTableHeader
{
    static constexpr int32_t CurrentVersion = -1;

    int32_t m_version = CurrentVersion;
    uint32_t m_elementCount = 0;
};
static_assert(sizeof(SmCompoundTableHeader) == 8);

// The column bank's operations on its "cindex.idx", with the end-marker protocol of the primary
// index. An older file is converted in memory when loaded and written in the current format by
// the next read/write close.
class ImCompoundTableStorage
{
public:
    virtual NmFile::CmFile GetCompoundTableFile() = 0;
    virtual void DeleteCompoundTableFile(ImTimeSpaceAllocator& allocator) = 0;
    virtual bool VerifyCompoundTableIntegrity(const SmServerParameters& settings) = 0;
    virtual bool WriteCompoundTable(const SmServerParameters& settings, const SmCompoundTableHeader& header,
                                    const std::vector<SmCompoundTableElement>& elements) = 0;
    // The file written whole with its elements while it stays open for writing: one write, one
    // sync, the directory synced when asked; `kept` holds the file open for the next checkpoint.
    virtual bool WriteCompoundTableCheckpoint(const SmServerParameters& settings,
                                              const std::vector<SmCompoundTableElement>& elements, bool syncDirectory,
                                              SmKeptCheckpoint& kept) = 0;
    virtual void LoadCompoundTableReadOnly(const SmServerParameters& settings, SmCompoundTableHeader& header,
                                           std::vector<SmCompoundTableElement>& elements) = 0;
    // True when `keepCheckpoint` left the file as it stands (CmCompoundTableFile::LoadReadWrite).
    virtual bool LoadCompoundTableReadWrite(ImTimeSpaceAllocator& allocator, const SmServerParameters& settings,
                                            SmCompoundTableHeader& header,
                                            std::vector<SmCompoundTableElement>& elements, uint64_t openCount,
                                            uint64_t readOnlyCount, bool keepCheckpoint) = 0;
    virtual ~ImCompoundTableStorage() = default;
};
} // namespace NmDatabase
