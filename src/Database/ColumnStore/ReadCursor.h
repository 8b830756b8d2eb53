#pragma once

#include "Database/ColumnStore/TableColumnData.h"
#include "Database/Core/IReadCursor.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <cstdint>

namespace NmDatabase
{
// Reads one table column's records in time order, all of them or the committed ones only. Every
// operation runs under the column's lock; a lower failure while moving or reading becomes the
// column's fatal error, after which every cursor of the column refuses work until the column
// handled it. Failures are CmReadCursorError.
class CmReadCursor final : public ImReadCursor
{
public:
    CmReadCursor(SmTableColumnState& state, NmInterface::ImTableColumn& column, SmColumnStorageData& storage);
    CmReadCursor(const CmReadCursor&) = delete;
    CmReadCursor& operator=(const CmReadCursor&) = delete;
    ~CmReadCursor() override;

    // A fresh cursor stands on the last record it can see; a nested open only counts.
    void Open(bool includeBuffered);

    uint64_t GetMetaData() override;
    uint64_t GetMetaDataOfFirstRecord() override;
    void Close(bool reopenLater) override;
    bool IsOpen() override { return m_openCount > 0; }
    void Deactivate() override;
    bool IsActive() override;
    bool IsValid() override;
    void Reopen() override;
    void Invalidate() override { m_valid = false; }
    bool IsLastRecord() override;
    bool IsFirstRecord() override;
    void GetPreviousTimeSlice(NmTimeStamp::CmTimeSlice& slice) override;
    void GetFirstTimeSlice(NmTimeStamp::CmTimeSlice& slice) override;
    void GetLastTimeSlice(NmTimeStamp::CmTimeSlice& slice) override;
    void GetNextTimeSlice(NmTimeStamp::CmTimeSlice& slice) override;
    void GetTimeSlice(NmTimeStamp::CmTimeSlice& slice) override;
    // `move` made on this cursor and, when it found a record, the slice of that record
    // (GetTimeSlice) under the same hold of the lock.
    template <class Move> bool MoveAndGetTimeSlice(const Move& move, NmTimeStamp::CmTimeSlice& slice)
    {
        NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
        if (!move(*this))
            return false;
        // A move succeeds only on a record, with the state it checked unchanged: TimeSliceHeld
        // without its check.
        slice = m_data.AdjustSlice(m_data.GetTimeSliceAt(), m_includeBuffered);
        return true;
    }
    // A table's read of this column at `time`, under the column's lock, which the caller holds
    // (ImTableColumn::GetCriticalSection) for this and the read after it: a cursor not yet
    // `placed` makes MoveTo(time, Nearest) first and is placed once that returns. True when it
    // stands on a record whose slice (GetTimeSlice) covers `time`, whose read is then planned
    // into `prefetch` when one is given (PlanRecordRead).
    bool PlaceAtHeld(const NmTimeStamp::CmTimeStamp& time, bool& placed, CmRecordPrefetch* prefetch);
    // GetRecordReplacing under the column's lock, which the caller holds.
    void GetRecordReplacingHeld(CmRecord*& record, const CmRecordPrefetch* prefetched);
    // What PlaceAndReadHeld did.
    enum class EmPlacedRead
    {
        Uncovered,
        Read,
        Planned
    };
    // PlaceAtHeld, and when covered GetRecordReplacingHeld, unless PlanRecordRead would plan the
    // read: then it is planned into `plan` instead, with `record` left as it was.
    EmPlacedRead PlaceAndReadHeld(const NmTimeStamp::CmTimeStamp& time, bool& placed, CmRecord*& record,
                                  CmRecordPrefetch& plan);
    uint32_t GetNumberOfSubRecords() override;
    uint32_t MoveToAndGetNumberOfSubRecords(const NmTimeStamp::CmTimeStamp& time, movemode_t mode) override;
    uint64_t GetFileSize() override;
    void GetRecord(CmRecord& record) override;
    CmRecord* GetRecordReusing(CmRecord* record) override;
    void GetRecordReplacing(CmRecord*& record) override;
    // The same with the bytes of `prefetched` where its block takes them.
    void GetRecordReplacing(CmRecord*& record, const CmRecordPrefetch* prefetched);
    // What GetRecord would read from its block file, planned under the column's lock when the
    // cursor stands on a record of a block it holds; `prefetch` stays unplanned otherwise, and
    // any failure is left for GetRecord to meet.
    void PlanRecordRead(CmRecordPrefetch& prefetch);
    bool MoveFirst() override;
    bool MoveLast() override;
    bool MovePrevious() override;
    bool MoveNext() override;
    bool MoveTo(const NmTimeStamp::CmTimeStamp& time, movemode_t mode) override;
    // MoveNext and MoveTo under the column's lock, which the caller holds.
    bool MoveNextHeld();
    bool MoveToHeld(const NmTimeStamp::CmTimeStamp& time, movemode_t mode);
    void MoveToAndGetTimeSlice(NmTimeStamp::CmTimeSlice& slice, const NmTimeStamp::CmTimeStamp& time,
                               movemode_t mode) override;

    void CheckStateValid() const;
    void CheckStateValidForMove() const;
    void DecryptRecordIfEncrypted(CmRecord& record);

private:
    // Checks (a) to (c), then a positioned cursor with `message` and `code`.
    void CheckPositioned(const char* message, uint32_t code) const;
    // The *Held members run under the lock their caller holds.
    void ReadRecordHeld(CmRecord& record, const CmRecordPrefetch* prefetched);
    // ReadRecordHeld of `element`, the current one, without its position check, which the caller
    // made under the same hold, or false with `plan` planned (TableColumnData::GetRecordOrPlan).
    bool ReadPlacedRecordHeld(const SmSecondaryTableElement& element, CmRecord& record, CmRecordPrefetch& plan);
    // The slice and the clear bytes of a record just read from the block.
    void FinishRecordHeld(CmRecord& record);
    NmTimeStamp::CmTimeSlice TimeSliceHeld() const;
    uint64_t FileSizeHeld() const;
    void PlanRecordReadHeld(CmRecordPrefetch& prefetch) const;
    // Runs `work` under the lock and turns every failure into `message` and `code`, recording
    // other errors than the cursor's own as the column's fatal error with `fatal` (none when null).
    template <class Work>
    auto Translated(const NmError::SmSourcePlace& place, const char* message, uint32_t code, const char* fatal,
                    const Work& work) -> decltype(work());
    template <class Work>
    auto TranslatedHeld(const NmError::SmSourcePlace& place, const char* message, uint32_t code, const char* fatal,
                        const Work& work) -> decltype(work());
    // The element of the record found for `time`, or for a committed-only cursor of the nearer
    // committed neighbour of a buffered one; null when there is none. Integrity error 1 when the
    // runs disagree with the indexes.
    const SmSecondaryTableElement* SeekVisible(const NmTimeStamp::CmTimeStamp& time);
    // Where a Nearest move stands when it succeeds: the record's slice (GetTimeSlice) and its
    // element, valid until the position or the indexes change.
    struct SmNearest
    {
        NmTimeStamp::CmTimeSlice slice;
        const SmSecondaryTableElement* element = nullptr;
    };
    bool MoveToUnlocked(const NmTimeStamp::CmTimeStamp& time, movemode_t mode, SmNearest* nearest = nullptr);
    // PlaceAtHeld without the plan: the element of the record covering `time`, else null.
    const SmSecondaryTableElement* PlaceHeld(const NmTimeStamp::CmTimeStamp& time, bool& placed);
    bool MoveNextUnlocked(bool includeBuffered);
    bool MovePreviousUnlocked(bool includeBuffered);
    bool MoveToSlice(const NmTimeStamp::CmTimeSlice& slice);
    NmTimeStamp::CmTimeSlice NeighbourSlice(bool next);

    SmTableColumnState& m_state;
    NmInterface::ImTableColumn& m_column;
    TableColumnData m_data;
    bool m_active = true;
    uint64_t m_openCount = 0;
    uint64_t m_pendingReopens = 0;
    bool m_valid = false;
    bool m_includeBuffered = false;
};
} // namespace NmDatabase
