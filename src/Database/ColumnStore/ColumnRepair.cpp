/*
 * Rebuilds the index files of a column from its block files and from those secondary indexes that
 * still agree with them. Run goes through the phases in a fixed order, each filling members the
 * next one reads: the files found, the readable size of each block, the indexes worth keeping with
 * the areas they cover, and the records scanned from the gaps. Rebuild then merges kept indexes
 * and scanned records in time order into a new primary index and derives the compound index from
 * the blocks' bounds. Cancelling is possible up to that merge, not during it.
 */
#include "Database/ColumnStore/ColumnRepair.h"

#include "Database/ColumnStore/ColumnBank.h"
#include "Database/ColumnStore/ColumnFileNames.h"
#include "Database/ColumnStore/CompoundTable.h"
#include "Database/ColumnStore/PrimaryTable.h"
#include "Database/ColumnStore/SecondaryTable.h"
#include "Database/Storage/DatabaseStorage.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/File/Directory.h"

#include <algorithm>
#include <limits>
#include <list>
#include <memory>
#include <optional>

namespace NmDatabase
{
namespace
{
// A new secondary index is closed at this many elements, and the next scanned record starts
// another.
constexpr uint32_t MaximumNewIndexElements = 2000;
// 4294967296, one past the largest 32-bit number; it needs the 64-bit type of m_nextNumber to be
// reached at all.
constexpr uint64_t NoMoreNumbers = uint64_t{std::numeric_limits<uint32_t>::max()} + 1;

// Only the names the system writes: "Block7.blk" or "block07.blk" is some other program's file.
std::optional<uint32_t> BlockNumberOf(const std::string& name)
{
    return ParseNumberedFileName(name, BlockFilePrefix, BlockFileSuffix);
}

[[noreturn]] void ThrowOverlappingRecords(std::string location)
{
    throw NmError::CmIntegrityError(std::move(location), "Found overlapping records!", 1);
}

NmTimeStamp::CmTimeSlice SliceOf(uint64_t begin, uint64_t end)
{
    return NmTimeStamp::CmTimeSlice(NmTimeStamp::CmTimeStamp::FromTicks(begin),
                                    NmTimeStamp::CmTimeStamp::FromTicks(end));
}
} // namespace

CmColumnRepair::CmColumnRepair(CmColumnBank& bank, ImTableColumnStorage& storage, ImTimeSpaceAllocator& allocator,
                               const SmServerParameters& settings, uint32_t columnType, CmRepairProgress& progress,
                               bool thorough)
    : m_bank(bank)
    , m_storage(storage)
    , m_allocator(allocator)
    , m_settings(settings)
    , m_columnType(columnType)
    , m_progress(progress)
    , m_thorough(thorough)
{
}

CmBlock CmColumnRepair::Block(uint32_t number)
{
    return CmBlock(m_allocator, m_columnType, number, m_settings, m_storage.GetBlockFileStorage());
}

CmColumnRepair::EmOutcome CmColumnRepair::Run()
{
    // The repair changes files past the bank's index calls: nothing read before it may serve.
    m_bank.DropIndexImages();
    // The order matters: indexes are checked against the measured block sizes, and the scan needs
    // the areas that valid indexes cover. A phase returns false when cancelled, and the rest is
    // then skipped, so the primary index has not been touched yet.
    if (!ListFiles() || !MeasureBlocks() || !CheckSecondaryIndexes() || !ScanBlocks())
        return EmOutcome::Cancelled;
    return Rebuild();
}

bool CmColumnRepair::ListFiles()
{
    m_bank.EnsureDirectory(false);
    std::list<NmFile::CmFile> files;
    std::list<NmFile::CmDirectory> directories;
    NmFile::CmDirectory::ListDirectory(m_bank.GetPath(), files, directories);
    // The listing is worth 10 points of progress, shared among the files; an empty directory must
    // not divide by zero.
    const double step = files.empty() ? 0.0 : 10.0 / static_cast<double>(files.size());
    for (const NmFile::CmFile& file : files)
    {
        const std::string name = file.GetName();
        if (const auto number = BlockNumberOf(name))
            m_blockFiles.emplace_back(file, *number, file.GetTimeStamp());
        else if (const auto index = CmSecondaryTable::ParseFileName(file))
        {
            // A thorough repair trusts no secondary index. With all of them gone no area counts as
            // covered, so the records come back through the scan of the blocks.
            if (m_thorough)
                CmSecondaryTable(m_allocator, *index, m_storage.GetSecondaryTableStorage(), m_settings).Delete();
            else
                m_indexFiles.emplace_back(file, *index, file.GetTimeStamp());
        }
        else if (const std::string suffix = TemporaryBlockFileSuffix;
                 name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        {
            // "block7.blk,tmp" becomes "block7.blk". The number is parsed from that base name, so
            // a foreign file that merely ends in the suffix is left alone.
            const std::string basePath = file.GetPath().substr(0, file.GetPath().size() - suffix.size());
            const NmFile::CmFile base(basePath);
            if (const auto baseNumber = BlockNumberOf(base.GetName()))
            {
                // A cut that stopped before its rewrite took the block's place: the rewrite is
                // whole (it reached the disk before the swap), the block is the older copy.
                if (base.GetStatus() == NmFile::FileStatusNone)
                {
                    CmDatabaseStorage::RunWithRetry([&] { file.Move(base); }, nullptr);
                    m_blockFiles.emplace_back(base, *baseNumber, base.GetTimeStamp());
                }
                else
                    CmDatabaseStorage::RemoveFileWithRetry(file);
            }
        }
        m_progress.Add(step);
        if (m_progress.IsCancelled())
            return false;
    }
    const auto newerFirst = [](const SmBlockFile& a, const SmBlockFile& b) { return a.m_lastWrite > b.m_lastWrite; };
    std::stable_sort(m_blockFiles.begin(), m_blockFiles.end(), newerFirst);
    std::stable_sort(m_indexFiles.begin(), m_indexFiles.end(), newerFirst);
    m_progress.Set(10.0);
    if (m_progress.IsCancelled())
        return false;
    m_weights = SmRepairWeights::Of(m_blockFiles.size(), m_indexFiles.size());
    return true;
}

// Fills the map of how many bytes of each block count as written. On failure the map is emptied as
// well, so a partly read index cannot limit some of the blocks.
void CmColumnRepair::ReadWrittenExtents()
{
    CmCompoundTable compound(m_allocator, m_storage.GetCompoundTableStorage(), m_settings);
    try
    {
        compound.OpenReadOnly();
        for (const SmCompoundTableElement& element : compound.GetElements())
            m_writtenExtents[element.m_blockNumber] = element.m_dataSize;
        compound.CloseReadOnly();
        m_haveExtents = true;
    }
    catch (const NmError::CmError&)
    {
        // Not closed cleanly or unreadable: no writer had records in flight over it, and each
        // block is read as far as the file goes.
        compound.CloseReadOnly();
        m_writtenExtents.clear();
        m_haveExtents = false;
    }
}

bool CmColumnRepair::MeasureBlocks()
{
    ReadWrittenExtents();
    for (const SmBlockFile& file : m_blockFiles)
    {
        m_progress.Add(m_weights.m_blockStep);
        if (m_progress.IsCancelled())
            break;
        // Past the extent lie a preallocated tail and whatever a crash left unfinished; a block
        // the compound index does not name was begun after its writer's last checkpoint.
        const uint64_t size = Block(file.m_number).GetFileSize();
        const auto extent = m_writtenExtents.find(file.m_number);
        // A file of 4096 bytes whose extent is 900 counts as 900. A block missing from a readable
        // compound index counts as 0, so an index element that reaches past offset 0 in it makes
        // its whole secondary index invalid.
        m_blockSizes[file.m_number] = !m_haveExtents                     ? size
                                      : extent == m_writtenExtents.end() ? 0
                                                                         : std::min(size, extent->second);
    }
    m_progress.Set(10.0 + m_weights.m_blockPhase);
    return !m_progress.IsCancelled();
}

// Accepts or refuses an index as a whole: one element that points to an unknown block, past the
// readable size or at bytes that are not its record is enough to refuse it. Sizes are compared
// first, before a block has to be read.
bool CmColumnRepair::IsValid(const std::vector<SmSecondaryTableElement>& elements)
{
    std::map<uint32_t, std::vector<SmSecondaryTableElement>> byBlock;
    for (const SmSecondaryTableElement& element : elements)
    {
        const auto size = m_blockSizes.find(element.m_blockNumber);
        if (size == m_blockSizes.end() || element.m_endOffset > size->second)
            return false;
        byBlock[element.m_blockNumber].push_back(element);
    }
    // A removal rewrites the indexes before it cuts the blocks: after a crash in between, an
    // element within the block's size may lie over another record's bytes.
    for (auto& [number, inBlock] : byBlock)
    {
        // Elements are grouped by block and put in order of offset, so each block is checked in
        // one call with its records in file order.
        std::sort(inBlock.begin(), inBlock.end(),
                  [](const SmSecondaryTableElement& a, const SmSecondaryTableElement& b)
                  { return a.m_startOffset < b.m_startOffset; });
        if (!Block(number).HoldsRecords(inBlock))
            return false;
    }
    return true;
}

// Keeps for each block the time range and the largest end offset of its records. A block at 100 to
// 150 ending at offset 80, widened by a record at 200 to 250 ending at 160, becomes 100 to 250 and
// 160. RebuildCompoundIndex writes these values, so each kept or scanned record has to pass
// through here.
void CmColumnRepair::Widen(const SmSecondaryTableElement& element)
{
    const auto [bounds, added] =
        m_bounds.try_emplace(element.m_blockNumber, SmBlockBounds{element.m_begin, element.m_end, element.m_endOffset});
    if (added)
        return;
    bounds->second.m_begin = std::min(bounds->second.m_begin, element.m_begin);
    bounds->second.m_end = std::max(bounds->second.m_end, element.m_end);
    bounds->second.m_largestEnd = std::max(bounds->second.m_largestEnd, element.m_endOffset);
}

bool CmColumnRepair::CheckSecondaryIndexes()
{
    std::vector<uint32_t> validNumbers;
    for (const SmIndexFile& file : m_indexFiles)
    {
        m_progress.Add(m_weights.m_secondaryStep);
        if (m_progress.IsCancelled())
            break;
        CmSecondaryTable index(m_allocator, file.m_number, m_storage.GetSecondaryTableStorage(), m_settings);
        std::vector<SmSecondaryTableElement> elements;
        try
        {
            index.OpenReadOnly();
            elements = index.GetElements();
            index.CloseReadOnly();
        }
        catch (const NmError::CmError&)
        {
            // Not closed cleanly, cut or unreadable: its records come back through the scan.
        }
        // Deleting the refused index matters, because its records will be entered in a new one.
        // The test for empty also protects front() and back() below.
        if (elements.empty() || !IsValid(elements))
        {
            index.Delete();
            continue;
        }
        m_validIndexes.push({file.m_number, elements.front().m_begin, elements.back().m_end, elements.size()});
        // Added in 64 bits, so the largest 32-bit number leads to NoMoreNumbers instead of
        // wrapping to 0.
        m_nextNumber = std::max(m_nextNumber, uint64_t{file.m_number} + 1);
        validNumbers.push_back(file.m_number);
        for (const SmSecondaryTableElement& element : elements)
        {
            Widen(element);
            // Marks the record's bytes as described, which keeps ScanBlocks from finding the same
            // record a second time.
            m_areas[element.m_blockNumber].Enter(element.m_startOffset, element.m_endOffset);
        }
    }
    m_numbers.Rebuild(validNumbers);
    m_progress.Set(10.0 + m_weights.m_blockPhase + m_weights.m_secondaryPhase);
    return !m_progress.IsCancelled();
}

// Reads the stretches of each block that no valid index describes. If records cover everything but
// offsets 300 to 500, just that stretch is scanned. A block without an entry in m_areas gets an
// empty one here and is scanned over its whole measured size.
bool CmColumnRepair::ScanBlocks()
{
    for (const auto& [number, size] : m_blockSizes)
    {
        m_progress.Add(m_weights.m_scanStep);
        if (m_progress.IsCancelled())
            break;
        // Offsets are 32-bit: no record lies past that edge of a file.
        const auto end = static_cast<uint32_t>(std::min<uint64_t>(size, std::numeric_limits<uint32_t>::max()));
        CmBlock block = Block(number);
        for (const auto& [from, to] : m_areas[number].Gaps(end))
            block.Scan(from, to, m_scanned);
    }
    m_progress.Set(10.0 + m_weights.m_blockPhase + m_weights.m_secondaryPhase + m_weights.m_scanPhase);
    return !m_progress.IsCancelled();
}

// With valid indexes 3 and 7 the new ones become 8, 9 and so on. Each is also entered as used, so
// that Take, which serves once the count is exhausted, does not hand it out again.
uint32_t CmColumnRepair::TakeNumber()
{
    if (m_nextNumber < NoMoreNumbers)
    {
        const auto number = static_cast<uint32_t>(m_nextNumber++);
        m_numbers.AddUsed(number);
        return number;
    }
    return m_numbers.Take();
}

// Merges two queues, valid indexes and scanned records, by time. Records in a row share a new
// secondary index; a valid index is entered whole. Overlap in time is an integrity error, and the
// handler at the end then removes the compound and primary indexes so that the column is not taken
// for a repaired one.
CmColumnRepair::EmOutcome CmColumnRepair::Rebuild()
{
    CmPrimaryTable primary(m_allocator, m_storage.GetPrimaryTableStorage(), m_settings);
    std::unique_ptr<CmSecondaryTable> current;
    const auto closeCurrent = [&]
    {
        if (current)
            current->Close();
        current.reset();
    };
    try
    {
        primary.Delete();
        primary.Open();
        // The time range of what was entered last; it has no value until the first entry, which
        // has nothing to overlap.
        std::optional<std::pair<uint64_t, uint64_t>> last;
        while (!m_validIndexes.empty() || !m_scanned.empty())
        {
            // An index goes first if it ends by the time the next record begins. With an index at
            // 100 to 450, a record at 500 waits and one at 0 to 50 goes ahead; one at 400 to 500
            // also takes the record branch, where its end past 100 is reported as overlap.
            if (m_scanned.empty() || (!m_validIndexes.empty() && m_validIndexes.top().m_end <= m_scanned.top().m_begin))
            {
                // Later records must not join the index written so far, or its time range would
                // reach across the valid one entered here.
                closeCurrent();
                const SmValidIndex index = m_validIndexes.top();
                // Touching is allowed: an index may begin at the very tick at which the previous
                // entry ended.
                if (last && index.m_begin < last->second)
                    ThrowOverlappingRecords(QM_LOCATION);
                last.emplace(index.m_begin, index.m_end);
                primary.AddElementWithNumber(SliceOf(index.m_begin, index.m_end),
                                             static_cast<uint32_t>(index.m_elementCount), index.m_number);
                m_validIndexes.pop();
                continue;
            }
            const SmSecondaryTableElement element = m_scanned.top();
            if (!m_validIndexes.empty() && element.m_end > m_validIndexes.top().m_begin)
                ThrowOverlappingRecords(QM_LOCATION);
            if (current && current->GetElements().size() >= MaximumNewIndexElements)
                closeCurrent();
            if (last && element.m_begin < last->second)
                ThrowOverlappingRecords(QM_LOCATION);
            const NmTimeStamp::CmTimeSlice slice = element.GetTimeSlice();
            if (!current)
            {
                const uint32_t number = TakeNumber();
                current = std::make_unique<CmSecondaryTable>(m_allocator, number, m_storage.GetSecondaryTableStorage(),
                                                             m_settings);
                current->Open();
                // The first record enters the new index in the primary table with a count of 1;
                // the records after it go through AddRecord, so both tables have to be fed for
                // each record.
                primary.AddElementWithNumber(slice, 1, number);
            }
            else
                primary.AddRecord(slice);
            current->AddElement(slice, element.m_metaData, element.m_blockNumber, element.m_startOffset,
                                element.m_endOffset, element.m_subRecordCount);
            // Valid indexes did this when they were checked; scanned records do it here, before
            // the compound index is built from the bounds.
            Widen(element);
            last.emplace(element.m_begin, element.m_end);
            m_scanned.pop();
        }
        // Taken while the primary table is still open; it stays at its default if no record was
        // found, and the time range is then left cleared.
        NmTimeStamp::CmTimeSlice columnSlice;
        if (!primary.GetElements().empty())
            columnSlice = SliceOf(primary.GetElements().front().m_begin, primary.GetElements().back().m_end);
        closeCurrent();

        const bool again = RebuildCompoundIndex();
        if (again)
            // The next attempt rewrites every index; until it has, the column must not look
            // closed cleanly over the secondary indexes that name the deleted blocks.
            CmCompoundTable(m_allocator, m_storage.GetCompoundTableStorage(), m_settings).Delete();
        primary.Close();
        if (again)
            return EmOutcome::Again;
        // Replaces the accounting for this column instead of adjusting it: the directory is
        // measured after the new indexes are closed, so their sizes count too.
        m_allocator.FreeAllFileSpace();
        m_allocator.AllocateFileSpace(m_bank.GetDirectorySize());
        m_allocator.ClearTimeRange();
        if (columnSlice.IsValid())
            m_allocator.AddTimeSlice(columnSlice);
        return EmOutcome::Done;
    }
    catch (const NmError::CmError&)
    {
        // The clean-up must not replace the error that led here: failures to delete are swallowed,
        // and the closing throw passes on the original one.
        closeCurrent();
        try
        {
            // Without a clean "cindex.idx" the column needs repair again even if the primary
            // index's close below reaches the disk and its deletion does not.
            CmCompoundTable(m_allocator, m_storage.GetCompoundTableStorage(), m_settings).Delete();
        }
        catch (const NmError::CmError&)
        {
        }
        // The table has to be closed before its file is deleted.
        primary.Close();
        try
        {
            primary.Delete();
        }
        catch (const NmError::CmError&)
        {
        }
        throw;
    }
}

// Writes the compound index from the collected bounds and returns true if blocks were deleted and
// the attempt has to be repeated. As blocks come in order of their begin and accepted ones do not
// overlap, comparing with the last accepted one is enough. Of 0 to 350, 300 to 700 and 400 to 750
// the second is dropped, and the third is measured against 350 and stays.
bool CmColumnRepair::RebuildCompoundIndex()
{
    std::vector<std::pair<uint32_t, SmBlockBounds>> blocks(m_bounds.begin(), m_bounds.end());
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const auto& a, const auto& b) { return a.second.m_begin < b.second.m_begin; });
    CmCompoundTable compound(m_allocator, m_storage.GetCompoundTableStorage(), m_settings);
    compound.Delete();
    compound.Open();
    bool overlapping = false;
    uint32_t deleted = 0;
    for (const auto& [number, bounds] : blocks)
    {
        const auto& elements = compound.GetElements();
        // Touching blocks are fine: 400 to 500 may be followed by 500 to 600. The exception is a
        // last block that is a single instant: after 500 to 500, a block that begins at 500 counts
        // as overlapping.
        if (!elements.empty() &&
            (bounds.m_begin < elements.back().m_end ||
             (elements.back().m_begin == elements.back().m_end && bounds.m_begin == elements.back().m_end)))
        {
            overlapping = true;
            try
            {
                Block(number).Delete();
                ++deleted;
            }
            catch (const NmError::CmError&)
            {
                // Still there: it does not count as deleted.
            }
            continue;
        }
        compound.AddElementWithNumber(number, SliceOf(bounds.m_begin, bounds.m_end), bounds.m_largestEnd);
    }
    compound.Close();
    if (!overlapping)
        return false;
    // Caught by Rebuild, which removes the compound and primary indexes and passes the error on.
    if (!m_thorough)
        throw NmError::CmIntegrityError(QM_LOCATION, "Found overlapping blocks!", 1);
    // Another attempt would meet the same blocks again, so without a deletion it ends in an error
    // rather than in an endless repetition.
    if (deleted == 0)
        throw NmError::CmIntegrityError(QM_LOCATION, "Found overlapping blocks, but none could be deleted!", 1);
    return true;
}
} // namespace NmDatabase
