#pragma once

#include "Database/ColumnStore/TableColumnState.h"
#include "Database/Core/ITableColumn.h"

#include <cstddef>
#include <cstdint>

namespace NmDatabase
{
// Where one read cursor stands in its column's files: a primary element, the secondary index it
// names with an element in it, and the block file that element points into. Secondary indexes
// and blocks are shared with the column's other users through the storage data's maps and are
// dropped from them when the last user lets go. No lock: used under the column's.
class TableColumnData
{
public:
    TableColumnData(SmColumnStorageData& storage, NmInterface::ImTableColumn& adjuster);
    TableColumnData(const TableColumnData&) = delete;
    TableColumnData& operator=(const TableColumnData&) = delete;

    // The first user's open: both indexes for reading; none of them stays open on failure.
    void OpenReadOnly();
    // The last user's close; `valid`, or false when a secondary index was held.
    bool Release(bool valid);

    // The element the position now stands on, or null when there is none; valid until the
    // position or the indexes change.
    const SmSecondaryTableElement* Seek(const NmTimeStamp::CmTimeStamp& stamp);
    bool MoveNext();
    bool MovePrevious();
    bool IsEmpty() const { return m_storage.m_primaryTable.GetElements().empty(); }

    NmTimeStamp::CmTimeSlice GetTimeSliceAt() const;
    NmTimeStamp::CmTimeSlice GetNextElementTimeSlice();
    NmTimeStamp::CmTimeSlice GetPreviousElementTimeSlice();
    uint32_t GetRecordSize() const;
    uint64_t GetMetaDataAt() const { return Current().m_metaData; }
    // Integrity error 1 when the position is not on a record.
    const SmSecondaryTableElement& Current() const;
    uint32_t GetNumberOfSubRecordsAt() const { return Current().m_subRecordCount; }
    // "Failed to get append offset (blockid N) from compound table!" (CmReadCursorError code 1)
    // for a block the compound index does not list.
    // With a prefetch planned here, which the block takes when nothing changed since.
    void GetRecord(CmRecord& record, const CmRecordPrefetch* prefetched = nullptr);
    // The read GetRecord would make, when the cursor stands on a record of the block it holds.
    void PlanRecordRead(CmRecordPrefetch& prefetch) const;
    // GetRecord of `element`, the Current() one, unless PlanRecordRead would plan the read: then
    // planned into `plan`, false, and `record` untouched.
    bool GetRecordOrPlan(const SmSecondaryTableElement& element, CmRecord& record, CmRecordPrefetch& plan);
    // Against the first (last) committed run, or of any run with `includeBuffered`.
    bool IsAtFirstRecord(bool includeBuffered) const;
    bool IsAtLastRecord(bool includeBuffered) const;
    bool IsSliceInColumn(const NmTimeStamp::CmTimeSlice& slice) const;
    // Integrity error 1 when no run covers the slice.
    bool IsBuffered(const NmTimeStamp::CmTimeSlice& slice) const { return m_storage.m_timeSlices.IsBuffered(slice); }

    // The column's AdjustTimeSlice, which changes only the slices of a column that lets a
    // zero-length last record reach the table's end: the others keep theirs without the call.
    NmTimeStamp::CmTimeSlice AdjustSlice(const NmTimeStamp::CmTimeSlice& slice, bool includeBuffered) const
    {
        if (!m_storage.m_timeSlices.HasZeroLengthTreatment())
            return slice;
        return m_adjuster.AdjustTimeSlice(slice, includeBuffered);
    }
    NmTimeStamp::CmTimeSlice GetAdjacentSliceAfter(const NmTimeStamp::CmTimeSlice& slice)
    {
        return m_adjuster.GetNextCommittedTimeSlice(slice);
    }
    NmTimeStamp::CmTimeSlice GetAdjacentSliceBefore(const NmTimeStamp::CmTimeSlice& slice)
    {
        return m_adjuster.GetPreviousCommittedTimeSlice(slice);
    }

private:
    // The block of `element`, opened when it is not the one held; then `read` of it.
    template <class Read> bool ReadBlock(const SmSecondaryTableElement& element, const Read& read);
    // With `near`, a read-only open for the element a search for it finds, which becomes the
    // secondary position.
    CmSecondaryTable& Acquire(uint32_t number, const NmTimeStamp::CmTimeStamp* near = nullptr);
    void Let(CmSecondaryTable& table);
    void LoadSecondary(uint32_t number, const NmTimeStamp::CmTimeStamp* near = nullptr);
    void ReleaseSecondary();
    void ReleaseBlock();
    NmTimeStamp::CmTimeSlice NeighbourIndexSlice(size_t primaryPosition, bool first);

    SmColumnStorageData& m_storage;
    NmInterface::ImTableColumn& m_adjuster;
    uint32_t m_blockNumber = 0;
    CmBlock* m_block = nullptr;
    uint32_t m_secondaryNumber = 0;
    CmSecondaryTable* m_secondary = nullptr;
    size_t m_primaryPosition = 0;
    size_t m_secondaryPosition = 0;
};
} // namespace NmDatabase
