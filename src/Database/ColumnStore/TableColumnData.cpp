/*
 * Moves a read position over the records of a column and fetches the record it stands on. The
 * primary table lists the secondary tables by number, an element of a secondary table gives a
 * record's time slice, block and offsets, and the block holds the record itself. Between
 * OpenReadOnly and Release, Seek and the moves set the position that the other calls read. One
 * secondary table and one block at most stay held for it; both live in maps of the shared storage
 * and are erased there once nobody has them open.
 */
#include "Database/ColumnStore/TableColumnData.h"

#include "Database/ColumnStore/IndexSearch.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Records/Record.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <utility>

namespace NmDatabase
{
TableColumnData::TableColumnData(SmColumnStorageData& storage, NmInterface::ImTableColumn& adjuster)
    : m_storage(storage)
    , m_adjuster(adjuster)
{
}

void TableColumnData::OpenReadOnly()
{
    m_storage.m_primaryTable.OpenReadOnly();
    try
    {
        m_storage.m_compoundTable.OpenReadOnly();
    }
    catch (...)
    {
        // Both tables are opened or neither: without this close, a failure of the second would
        // leave the first open with nobody to release it.
        m_storage.m_primaryTable.CloseReadOnly();
        throw;
    }
    // Nothing is held yet, so Current throws until a seek has loaded a secondary table.
    m_secondary = nullptr;
    m_block = nullptr;
}

// Gives up the block, then the secondary table, then the two tables opened by OpenReadOnly. If a
// secondary table was held the answer is false, as the position pointed into it; otherwise the
// caller's value comes back unchanged.
bool TableColumnData::Release(bool valid)
{
    ReleaseBlock();
    if (m_secondary != nullptr)
    {
        ReleaseSecondary();
        valid = false;
    }
    m_storage.m_primaryTable.CloseReadOnly();
    m_storage.m_compoundTable.CloseReadOnly();
    return valid;
}

// Opens the secondary table with this number, adding it to the shared map if needed; Let is the
// counterpart. Given a time, it also sets the position inside the table, so the caller need not
// search again.
CmSecondaryTable& TableColumnData::Acquire(uint32_t number, const NmTimeStamp::CmTimeStamp* near)
{
    const auto found = m_storage.FindOrAddSecondary(number);
    try
    {
        if (near != nullptr)
            m_secondaryPosition = found->second.OpenReadOnlyNear(*near);
        else
            found->second.OpenReadOnly();
    }
    catch (const CmSecondaryTableError& error)
    {
        // An entry that nobody else has open is taken out of the map again after this error, so
        // the failed attempt leaves no unopened table behind. One that others still use must stay.
        if (error.GetErrorCode() == 2 && found->second.GetOpenCount() == 0)
            m_storage.m_secondaryTables.erase(found);
        throw;
    }
    return found->second;
}

// The erase destroys the table once its last user is gone, so the reference must not be used after
// this call.
void TableColumnData::Let(CmSecondaryTable& table)
{
    table.CloseReadOnly();
    if (table.GetOpenCount() == 0)
        m_storage.m_secondaryTables.erase(table.GetNumber());
}

// The old table is let go first. If opening the new one throws, no table is held, and the number
// is not consulted until a load succeeds.
void TableColumnData::LoadSecondary(uint32_t number, const NmTimeStamp::CmTimeStamp* near)
{
    ReleaseSecondary();
    m_secondary = &Acquire(number, near);
    m_secondaryNumber = number;
}

void TableColumnData::ReleaseSecondary()
{
    if (m_secondary == nullptr)
        return;
    CmSecondaryTable* table = m_secondary;
    // Cleared before the table is let go, because Let may destroy it and no pointer to it may
    // remain, even if closing throws.
    m_secondary = nullptr;
    Let(*table);
}

void TableColumnData::ReleaseBlock()
{
    if (m_block == nullptr)
        return;
    CmBlock* block = m_block;
    m_block = nullptr;
    block->CloseReadOnly();
    if (block->GetOpenCount() == 0)
        m_storage.m_blocks.erase(block->GetNumber());
}

// Searches in two steps, first the primary table for the right secondary table, then that table
// for the element, each starting from the last position found. Returns null if either is empty.
// The pointer is into the held secondary table and lasts no longer than that is held.
const SmSecondaryTableElement* TableColumnData::Seek(const NmTimeStamp::CmTimeStamp& stamp)
{
    auto& primary = m_storage.m_primaryTable.GetElements();
    if (primary.empty())
        return nullptr;
    m_primaryPosition = FindIndexElementFrom(primary, stamp.GetTicks(), m_primaryPosition);
    const uint32_t number = primary[m_primaryPosition].m_number;
    if (m_secondary == nullptr || m_secondaryNumber != number)
    {
        // A seek into an index nobody holds reads only what the search needs.
        LoadSecondary(number, &stamp);
        // An empty table has no element even at position 0, so the position is checked before use.
        return m_secondaryPosition < m_secondary->GetElementCount() ? &m_secondary->ElementAt(m_secondaryPosition)
                                                                    : nullptr;
    }
    const auto& elements = m_secondary->GetElements();
    if (elements.empty())
        return nullptr;
    m_secondaryPosition = FindIndexElementFrom(elements, stamp.GetTicks(), m_secondaryPosition);
    return &elements[m_secondaryPosition];
}

// Steps within the held secondary table, or on to the first element of the next one. At the very
// end it returns false and leaves the position where it was.
bool TableColumnData::MoveNext()
{
    if (m_secondary != nullptr && m_secondaryPosition + 1 < m_secondary->GetElementCount())
    {
        ++m_secondaryPosition;
        return true;
    }
    auto& primary = m_storage.m_primaryTable.GetElements();
    if (m_primaryPosition + 1 >= primary.size())
        return false;
    ++m_primaryPosition;
    // Loaded without a time, unlike in Seek: the new position is known to be the first element.
    LoadSecondary(primary[m_primaryPosition].m_number);
    m_secondaryPosition = 0;
    return true;
}

bool TableColumnData::MovePrevious()
{
    if (m_secondaryPosition > 0)
    {
        --m_secondaryPosition;
        return true;
    }
    if (m_primaryPosition == 0)
        return false;
    --m_primaryPosition;
    LoadSecondary(m_storage.m_primaryTable.GetElements()[m_primaryPosition].m_number);
    const size_t count = m_secondary->GetElementCount();
    // Position 0 in an empty table makes Current throw, whereas count - 1 would wrap around.
    m_secondaryPosition = count > 0 ? count - 1 : 0;
    return true;
}

const SmSecondaryTableElement& TableColumnData::Current() const
{
    if (m_secondary == nullptr || m_secondaryPosition >= m_secondary->GetElementCount())
        throw NmError::CmIntegrityError(QM_LOCATION, "Read position is not on a record!", 1);
    return m_secondary->ElementAt(m_secondaryPosition);
}

NmTimeStamp::CmTimeSlice TableColumnData::GetTimeSliceAt() const
{
    const SmSecondaryTableElement& element = Current();
    return element.GetTimeSlice();
}

uint32_t TableColumnData::GetRecordSize() const
{
    const SmSecondaryTableElement& element = Current();
    // The size is the distance between the stored offsets: 100 to 164 makes 64 bytes.
    return element.m_endOffset - element.m_startOffset;
}

// Looks at the first or last element of another secondary table without moving the read position.
// A table in the shared map is asked directly; otherwise a temporary one is used that never enters
// the map. With no element to read, the result is a default time slice.
NmTimeStamp::CmTimeSlice TableColumnData::NeighbourIndexSlice(size_t primaryPosition, bool first)
{
    const uint32_t number = m_storage.m_primaryTable.GetElements()[primaryPosition].m_number;
    SmSecondaryTableElement end;
    const auto held = m_storage.m_secondaryTables.find(number);
    bool found = false;
    if (held != m_storage.m_secondaryTables.end())
        found = held->second.ReadEnds(first ? &end : nullptr, first ? nullptr : &end);
    else
    {
        // Only the one element is read from an index nobody holds.
        CmSecondaryTable index(*m_storage.m_timeSpaceAllocator, number,
                               m_storage.m_tableColumnStorage->GetSecondaryTableStorage(), *m_storage.m_settings);
        found = index.ReadEnds(first ? &end : nullptr, first ? nullptr : &end);
    }
    return found ? end.GetTimeSlice() : NmTimeStamp::CmTimeSlice();
}

NmTimeStamp::CmTimeSlice TableColumnData::GetNextElementTimeSlice()
{
    // Called only for its check: without a valid position it throws, so the held table can be used
    // below.
    Current();
    if (m_secondaryPosition + 1 < m_secondary->GetElementCount())
        return m_secondary->ElementAt(m_secondaryPosition + 1).GetTimeSlice();
    if (m_primaryPosition + 1 < m_storage.m_primaryTable.GetElements().size())
        return NeighbourIndexSlice(m_primaryPosition + 1, true);
    return NmTimeStamp::CmTimeSlice();
}

NmTimeStamp::CmTimeSlice TableColumnData::GetPreviousElementTimeSlice()
{
    Current();
    if (m_secondaryPosition > 0)
        return m_secondary->ElementAt(m_secondaryPosition - 1).GetTimeSlice();
    if (m_primaryPosition > 0)
        return NeighbourIndexSlice(m_primaryPosition - 1, false);
    return NmTimeStamp::CmTimeSlice();
}

void TableColumnData::PlanRecordRead(CmRecordPrefetch& prefetch) const
{
    const SmSecondaryTableElement* element =
        m_secondary != nullptr ? m_secondary->FindLoadedElement(m_secondaryPosition) : nullptr;
    // Plans only from what is already in memory, the loaded element and the held block. In any
    // other case the prefetch stays as it was, and GetRecord reads the usual way.
    if (element != nullptr && m_block != nullptr && m_blockNumber == element->m_blockNumber)
        m_block->PlanRecordRead(element->m_startOffset, element->m_endOffset, prefetch);
}

void TableColumnData::GetRecord(CmRecord& record, const CmRecordPrefetch* prefetched)
{
    // A copy, so the offsets stay valid whatever happens to tables while the block is opened.
    const SmSecondaryTableElement element = Current();
    ReadBlock(element,
              [&]
              {
                  m_block->GetRecord(element.m_startOffset, element.m_endOffset, record, prefetched);
                  return true;
              });
}

bool TableColumnData::GetRecordOrPlan(const SmSecondaryTableElement& element, CmRecord& record, CmRecordPrefetch& plan)
{
    // As PlanRecordRead: only the block held already plans.
    const bool held = m_block != nullptr && m_blockNumber == element.m_blockNumber;
    // Has to be settled before ReadBlock, which makes the wanted block the held one and would make
    // this true every time.
    return ReadBlock(element,
                     [&]
                     {
                         if (held)
                             return m_block->GetRecordOrPlan(element.m_startOffset, element.m_endOffset, record, plan);
                         m_block->GetRecord(element.m_startOffset, element.m_endOffset, record);
                         return true;
                     });
}

// Makes the element's block the held one, then runs the given read on it and returns its answer.
// Consecutive records in the same block skip the opening.
template <class Read> bool TableColumnData::ReadBlock(const SmSecondaryTableElement& element, const Read& read)
{
    if (m_block == nullptr || m_blockNumber != element.m_blockNumber)
    {
        ReleaseBlock();
        m_blockNumber = element.m_blockNumber;
        auto found = m_storage.m_blocks.find(m_blockNumber);
        const bool created = found == m_storage.m_blocks.end();
        if (created)
            found = m_storage.m_blocks
                        .emplace(m_blockNumber,
                                 std::make_unique<CmBlock>(*m_storage.m_timeSpaceAllocator,
                                                           m_storage.m_timeSlices.GetColumnType(), m_blockNumber,
                                                           *m_storage.m_settings,
                                                           m_storage.m_tableColumnStorage->GetBlockFileStorage()))
                        .first;
        // The compound table knows how many bytes of the block are in use, which opening needs; a
        // block it does not list cannot be read.
        const auto listed = m_storage.m_compoundTable.FindElementByBlockNumber(m_blockNumber);
        const auto dropUnused = [&]
        {
            // Undoes the insertion after a failure, but spares a block that another reader has
            // open.
            if (found->second->GetOpenCount() == 0)
                m_storage.m_blocks.erase(found);
        };
        if (listed == m_storage.m_compoundTable.GetElements().end())
        {
            dropUnused();
            throw CmReadCursorError(
                QM_LOCATION,
                "Failed to get append offset (blockid " + std::to_string(m_blockNumber) + ") from compound table!", 1);
        }
        try
        {
            found->second->OpenReadOnly(listed->m_dataSize);
        }
        catch (...)
        {
            dropUnused();
            throw;
        }
        m_block = found->second.get();
    }
    try
    {
        return read();
    }
    catch (const CmBlockError& error)
    {
        // After this error the block is let go, so the next read opens it anew; after others it
        // stays held.
        if (error.GetErrorCode() == 4)
            ReleaseBlock();
        throw;
    }
}

// Compares with the first run that counts: with a buffered run before a committed one, the
// buffered run is skipped unless asked for. The comparison is by time slice alone, so another
// record with the same slice matches too. If no run counts, the answer is false and the position
// is not even looked at.
bool TableColumnData::IsAtFirstRecord(bool includeBuffered) const
{
    const auto& runs = std::as_const(m_storage.m_timeSlices).GetRuns();
    for (const SmTableColumnSlice& run : runs)
        if (includeBuffered || run.m_committed)
            return GetTimeSliceAt() == run.m_firstRecord;
    return false;
}

bool TableColumnData::IsAtLastRecord(bool includeBuffered) const
{
    const auto& runs = std::as_const(m_storage.m_timeSlices).GetRuns();
    // The mirror image, from the back: the last run that counts decides.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run)
        if (includeBuffered || run->m_committed)
            return GetTimeSliceAt() == run->m_lastRecord;
    return false;
}

// The slice must lie within a single run, of either kind. With runs from 100 to 200 and 300 to
// 400, the slice 300 to 350 is in the column, but 150 to 350 is not, as it spans the gap.
bool TableColumnData::IsSliceInColumn(const NmTimeStamp::CmTimeSlice& slice) const
{
    for (const SmTableColumnSlice& run : std::as_const(m_storage.m_timeSlices).GetRuns())
        if (!(slice.GetBegin() < run.m_firstRecord.GetBegin()) && !(run.m_lastRecord.GetEnd() < slice.GetEnd()))
            return true;
    return false;
}
} // namespace NmDatabase
