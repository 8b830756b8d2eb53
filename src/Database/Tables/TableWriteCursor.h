#pragma once

#include "Database/Core/ITableWriteCursor.h"
#include "Database/Security/Certificate.h"

#include "Primitives/Common/CiString.h"
#include "Primitives/TimeStamp/TimeSlice.h"

#include <cstdint>
#include <list>
#include <map>
#include <vector>

namespace NmThread
{
class CmCriticalSection;
}

namespace NmDatabase
{
class CmTableColumn;
class CmWriteCursor;

// Appends records to several columns of one table in one call, one column write cursor per
// column, the columns named by their stored names. With integrity, every media record is hashed,
// the due hashes are signed into the signature column once they span the signature interval, and
// every data record moves the commit sequence on. The cursor shares the table's lock, buffering
// flag and role fields, reads the fields at every use and owns none of them. Failures are
// CmTableWriteCursorError, except the size check of AddRecords.
class CmTableWriteCursor : public ImTableWriteCursor
{
public:
    using columns_t = std::map<NmCommon::cistring_t, CmTableColumn*>;

    CmTableWriteCursor(const Signatures::CmCertificate& signingContext, uint32_t signatureInterval,
                       NmThread::CmCriticalSection* lock, const bool* buffering, CmTableColumn* const* mediaColumn,
                       CmTableColumn* const* commitSequenceColumn, CmTableColumn* const* signatureColumn,
                       bool integrity);
    CmTableWriteCursor(const CmTableWriteCursor&) = delete;
    CmTableWriteCursor& operator=(const CmTableWriteCursor&) = delete;
    // The column write cursors stay with their columns: the table closes it first.
    virtual ~CmTableWriteCursor() = default;

    // Every id is checked before the first record is written; records written before a failure
    // stay. A signature that cannot be appended does not fail the batch: its hashes are lost and
    // the chain goes on from the last signature written.
    void AddRecords(const std::vector<NmCommon::cistring_t>& columnIds, const std::vector<SmRecordToAdd>& records,
                    uint8_t batchFlag) override;
    NmCommon::cistring_t GetColumnId(const NmCommon::cistring_t& name);
    // Aligns the commit sequence with `slice`. On failure, a second open included, every column
    // write cursor is closed again and the cursor holds no column.
    void Open(const columns_t& columns, const NmTimeStamp::CmTimeSlice& slice);
    // A valid `slice` aligns the commit sequence first, ignoring a failure of that. Returns the
    // columns whose write cursors were closed.
    std::list<CmTableColumn*> Close(const NmTimeStamp::CmTimeSlice& slice);
    void Deactivate();
    bool IsOpen();
    // A checkpoint of every column (CmWriteCursor::Flush): the records added so far survive a
    // crash from then on. Every column is tried; the first failure is CmTableWriteCursorError
    // code 10, and the failing column is fatal. Nothing on a cursor that is not open.
    void Flush();
    // The checkpoint, when records came since the last one and it lies `milliseconds` or more
    // in the past on the clock in use. AddRecords makes it every RecordFlushInterval while
    // records arrive; the server's timer makes it for the last records before a pause.
    void FlushIfDue(uint64_t milliseconds);

private:
    struct SmEntry
    {
        CmWriteCursor* m_writeCursor = nullptr;
        CmTableColumn* m_column = nullptr;
    };

    void CheckIsOpenActive() const;
    SmEntry& GetColumnIdInternal(const NmCommon::cistring_t& name);
    std::vector<SmEntry*> ExternalToInternal(const std::vector<NmCommon::cistring_t>& columnIds);
    CmWriteCursor* FindWriteCursor(const CmTableColumn* column);
    void AlignCommitSequence(const NmTimeStamp::CmTimeSlice& slice);
    void AddRecord(SmEntry& entry, const SmRecordToAdd& toAdd, uint8_t batchFlag);
    void SignDueHashes(CmTableColumn& media, uint32_t algorithm);
    void ReleaseColumns();

    Signatures::CmCertificate m_signingContext;
    uint32_t m_signatureInterval;
    NmThread::CmCriticalSection* m_lock;
    const bool* m_buffering;
    CmTableColumn* const* m_mediaColumn;
    CmTableColumn* const* m_commitSequenceColumn;
    CmTableColumn* const* m_signatureColumn;
    bool m_integrity;
    bool m_active = true;
    bool m_open = false;
    // Records added since the last checkpoint, and when it was (monotonic milliseconds).
    bool m_unflushed = false;
    uint64_t m_lastFlush = 0;
    std::map<NmCommon::cistring_t, SmEntry> m_columns;
};
} // namespace NmDatabase
