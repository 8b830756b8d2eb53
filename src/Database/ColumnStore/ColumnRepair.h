#pragma once

#include "Database/ColumnStore/Block.h"
#include "Database/ColumnStore/CoveredAreas.h"
#include "Database/ColumnStore/IndexNumbers.h"
#include "Database/ColumnStore/RepairProgress.h"
#include "Database/ColumnStore/TableColumnStorage.h"

#include "Primitives/File/File.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <map>
#include <queue>
#include <vector>

namespace NmDatabase
{
class CmColumnBank;

// A block file or a secondary index file found in a column directory, with the number its name
// gives and its last-write time.
struct SmBlockFile : NmFile::CmFile
{
    SmBlockFile(const NmFile::CmFile& file, uint32_t number, const NmTimeStamp::CmTimeStamp& lastWrite)
        : NmFile::CmFile(file)
        , m_number(number)
        , m_lastWrite(lastWrite)
    {
    }
    uint32_t m_number;
    NmTimeStamp::CmTimeStamp m_lastWrite;
};

struct SmIndexFile : SmBlockFile
{
    using SmBlockFile::SmBlockFile;
};

// One attempt at rebuilding a column's index files from what is valid on disk: the secondary
// indexes whose elements match the records in the blocks are kept, the stretches of the blocks
// that none of them describes are scanned, and new "pindex.idx", secondary indexes for the
// scanned records and "cindex.idx" are written. A "cindex.idx" closed cleanly names how much of
// each block its writer had on the disk: a preallocated block is read only that far, never into
// a record that a crash cut, and a block it does not name is not read. "pindex.idx" is deleted first and closed last:
// until the attempt ends, a crash leaves a column that needs repair again. Runs under the table
// column's lock; reports progress and stops when cancelled.
class CmColumnRepair
{
public:
    enum class EmOutcome
    {
        Done,
        Cancelled,
        // Blocks overlapping others in time were deleted; the attempt is to be made again.
        Again,
    };

    CmColumnRepair(CmColumnBank& bank, ImTableColumnStorage& storage, ImTimeSpaceAllocator& allocator,
                   const SmServerParameters& settings, uint32_t columnType, CmRepairProgress& progress, bool thorough);

    EmOutcome Run();

private:
    struct SmValidIndex
    {
        uint32_t m_number;
        uint64_t m_begin;
        uint64_t m_end;
        uint64_t m_elementCount;
    };
    struct SmLaterIndex
    {
        bool operator()(const SmValidIndex& a, const SmValidIndex& b) const { return a.m_begin > b.m_begin; }
    };
    struct SmBlockBounds
    {
        uint64_t m_begin;
        uint64_t m_end;
        uint32_t m_largestEnd;
    };

    bool ListFiles();
    void ReadWrittenExtents();
    bool MeasureBlocks();
    bool CheckSecondaryIndexes();
    bool ScanBlocks();
    EmOutcome Rebuild();
    bool RebuildCompoundIndex();

    bool IsValid(const std::vector<SmSecondaryTableElement>& elements);
    void Widen(const SmSecondaryTableElement& element);
    uint32_t TakeNumber();
    CmBlock Block(uint32_t number);

    CmColumnBank& m_bank;
    ImTableColumnStorage& m_storage;
    ImTimeSpaceAllocator& m_allocator;
    const SmServerParameters& m_settings;
    uint32_t m_columnType;
    CmRepairProgress& m_progress;
    bool m_thorough;
    SmRepairWeights m_weights;

    std::vector<SmBlockFile> m_blockFiles;
    std::vector<SmIndexFile> m_indexFiles;
    std::map<uint32_t, uint64_t> m_blockSizes;
    // Block number to the data size a cleanly closed "cindex.idx" names; without such a file
    // (m_haveExtents false) every block is read to its end.
    std::map<uint32_t, uint64_t> m_writtenExtents;
    bool m_haveExtents = false;
    std::priority_queue<SmValidIndex, std::vector<SmValidIndex>, SmLaterIndex> m_validIndexes;
    std::map<uint32_t, SmBlockBounds> m_bounds;
    std::map<uint32_t, CmCoveredAreas> m_areas;
    CmBlock::elements_t m_scanned;
    // New secondary indexes count on from the largest valid number; past the last 32-bit
    // number they take the numbers no valid index uses, never one that one does.
    uint64_t m_nextNumber = 0;
    CmIndexNumbers m_numbers;
};
} // namespace NmDatabase
