#pragma once

#include "Database/Core/IServerTableReadCursor.h"
#include "Database/Security/Certificate.h"

#include "Primitives/Common/CiString.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace NmThread
{
class CmCriticalSection;
}

namespace NmDatabase
{
class CmReadCursor;
class CmRecordPrefetch;

// Reads one table across its columns around one table-wide current time: a move names one
// column and takes the current time to the begin of the record found there; GetRecords then
// fetches, for any columns, the record covering that time. One column read cursor per column;
// every operation holds the table's lock, which the cursor shares, so that a cursor a client
// keeps after its table is gone can still be asked and dropped; GetRecords lets it go while it
// reads the block files, and does everything else again under it. A signature
// column with nothing written yet at the current time answers with a provisional signature
// over the media column's pending hashes, signed with the table's certificate. Failures are
// CmTableReadCursorError.
class CmTableReadCursor : public ImServerTableReadCursor
{
public:
    using columns_t = std::map<NmCommon::cistring_t, NmInterface::ImTableColumn*>;

    CmTableReadCursor(const Signatures::CmCertificate& signingContext,
                      std::shared_ptr<NmThread::CmCriticalSection> lock);
    CmTableReadCursor(const CmTableReadCursor&) = delete;
    CmTableReadCursor& operator=(const CmTableReadCursor&) = delete;
    // Closes an open cursor, ignoring errors of that close.
    ~CmTableReadCursor() override;

    // MovePrevious and MoveNext on an unsynchronised column step from the current time, not from
    // the column's own last position. On failure GetRecords leaves no record in the requests.
    // Open: ids follow the name order; on failure, a second open included, every column read
    // cursor is closed again and the cursor holds no column.
    QM_SERVER_TABLE_READ_CURSOR_OVERRIDES

    // For the archive cursor, by name; "Could not look up table column!" (code 3) for a name
    // that is not there.
    NmTimeStamp::CmTimeSlice GetFirstTimeSliceOfColumn(const NmCommon::cistring_t& name);
    NmTimeStamp::CmTimeSlice GetLastTimeSliceOfColumn(const NmCommon::cistring_t& name);
    // Moves the column to its first record; 0 for an empty column.
    uint64_t GetFirstMetaDataOfColumn(const NmCommon::cistring_t& name);
    uint64_t GetNumberOfRecordsOfColumn(const NmCommon::cistring_t& name);
    bool IsSequenceColumn(const NmCommon::cistring_t& name);
    static void ClearRecordRequest(SmRecordRequest& request);
    const std::shared_ptr<NmThread::CmCriticalSection>& GetTableLock() const { return m_lock; }

private:
    struct SmTableReadCursorColumn
    {
        uint32_t m_columnId = 0;
        bool m_synchronized = false;
        CmReadCursor* m_readCursor = nullptr;
        NmInterface::ImTableColumn* m_column = nullptr;
        // The column's lock, asked of the column once.
        NmThread::CmCriticalSection* m_columnLock = nullptr;
    };

    void CheckStateIsOpenActive() const;
    SmTableReadCursorColumn& GetColumnById(uint32_t columnId);
    SmTableReadCursorColumn& GetColumnInfo(const NmCommon::cistring_t& name, bool needsCursor);
    uint32_t GetColumnIdInternal(const NmCommon::cistring_t& name);
    // Moves one column's cursor under the lock and, when it found a record, takes the current
    // time there and makes it the only synchronised column.
    template <class Move> bool MoveInternal(uint32_t columnId, const char* message, uint32_t code, const Move& move);
    void GetRecordsInternal(const std::vector<uint32_t>& columnIds, std::vector<SmRecordRequest>& requests);
    // Under the table's lock: throws unless the cursor can read the columns of the ids.
    void CheckReadable(const std::vector<uint32_t>& columnIds, const std::vector<SmRecordRequest>& requests);
    // Under the column's lock: moves an unsynchronised column to the current time first; true
    // when a record covers the current time, whose read is then planned into `prefetch` if given.
    bool PositionForRead(SmTableReadCursorColumn& entry, CmRecordPrefetch* prefetch);
    // With `covered`, what PositionForRead found under the same hold of the column's lock.
    void FillRequest(SmTableReadCursorColumn& entry, SmRecordRequest& request, const CmRecordPrefetch& prefetched,
                     bool covered);
    // The rest of the request once its record was `read`, or none covered the current time.
    void FinishRequest(SmTableReadCursorColumn& entry, SmRecordRequest& request, bool read);
    // FinishRequest where none covered the current time; apart, so that FinishRequest stays small
    // enough to be inlined.
    void FinishUncoveredRequest(SmTableReadCursorColumn& entry, SmRecordRequest& request);
    void BuildUnwrittenSignatureRecord(SmRecordRequest& request, NmInterface::ImTableColumn& signatureColumn);
    void ReleaseColumns();

    Signatures::CmCertificate m_signingContext;
    std::shared_ptr<NmThread::CmCriticalSection> m_lock;
    bool m_active = true;
    bool m_open = false;
    NmTimeStamp::CmTimeStamp m_currentTime;
    NmInterface::ImTableColumn* m_mediaColumn = nullptr;
    std::map<NmCommon::cistring_t, SmTableReadCursorColumn> m_columns;
    // The entries by id: ids are positions in the name order.
    std::vector<SmTableReadCursorColumn*> m_byId;
};
} // namespace NmDatabase
