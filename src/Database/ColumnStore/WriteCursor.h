#pragma once

#include "Database/ColumnStore/TableColumnState.h"
#include "Database/Core/ITableColumn.h"

#include "Primitives/Common/Location.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace NmDatabase
{
class CmRecord;

// Whether a record of `storedLength` bytes must start a new block after `dataSize` bytes under
// the block size limit `maximum`: the limit never passes what the 32-bit offsets of the indexes
// can reach.
bool BlockTooFullFor(uint64_t dataSize, uint64_t storedLength, uint64_t maximum);

// The only road by which records enter a table column's files: each one is appended to the
// current block and to the in-memory indexes, which are written when the last writer closes.
// While the cursor is open the primary index stays marked open, so a crash leaves the column to
// be repaired, and the compound index on disk names the blocks' data sizes as of the last
// checkpoint (the open, each secondary index written, each Flush): the repair reads records
// only within them, never a tail the crash cut, and nothing of a block they do not name. One cursor per column,
// shared by its writers through an open count; every operation runs under the column's lock. A
// failure after the checks becomes the column's fatal error, which blocks writing until the
// column handled it. Failures are CmWriteCursorError.
class CmWriteCursor
{
public:
    // Write mode 2 turns open and close records into one record spanning the open period;
    // mode 3 lets ExtendRecord leave a record open-ended.
    CmWriteCursor(SmTableColumnState& state, NmInterface::ImTableColumn& column, SmColumnStorageData& storage,
                  uint32_t writeMode);
    CmWriteCursor(const CmWriteCursor&) = delete;
    CmWriteCursor& operator=(const CmWriteCursor&) = delete;
    ~CmWriteCursor();

    void Open() { Open_Internal(false); }
    void Open_Internal(bool reopen);
    // The last close writes the block, then the secondary, the compound and last the primary
    // index, whose "CLOS" says that the column was closed cleanly.
    void Close(bool countForReopen);
    bool IsOpen() const { return m_openCount > 0; }
    void Deactivate();
    void RestoreOpens();
    // A record that begins before the end of the column's latest one is reported to the column
    // and skipped.
    void AddRecord(CmRecord& record, bool open, bool keepMetaData, uint32_t hashAlgorithm, bool committed);
    void ExtendRecord(const NmTimeStamp::CmTimeStamp& end);
    // A checkpoint: the current block's bytes reach the disk, then the compound index naming
    // them. Every record added before survives a crash from then on. Nothing when nothing was
    // added or extended since the last checkpoint.
    void Flush();

private:
    template <class Work>
    void Wrapped(const NmError::SmSourcePlace& place, const char* message, uint32_t code, const char* fatal,
                 const Work& work);
    void Check(const char* fatalText) const;
    void TakeSecondary(const NmTimeStamp::CmTimeSlice* newElement);
    void TakeBlock(const NmTimeStamp::CmTimeSlice* newElement);
    void OpenBlock(uint32_t number, uint32_t dataSize);
    void LetBlockGo();
    void Checkpoint();
    // False when the secondary index could not be written closed.
    bool LetSecondaryGo();
    // Ends an open record that an earlier writer left, at the column's adjusted end.
    void CloseLeftOpenRecord();
    void AddRecordUnwrapped(CmRecord& record, bool open, bool keepMetaData, uint32_t hashAlgorithm, bool committed);
    void ExtendRecordUnwrapped(const NmTimeStamp::CmTimeStamp& end);

    NmInterface::ImTableColumn* m_tableColumn;
    SmTableColumnState* m_state;
    SmColumnStorageData* m_storageData;
    uint32_t m_writeMode;
    uint64_t m_recordsInBlock = 0;
    // The block a counted close let go and the records this cursor had put there.
    struct SmSuspendedBlock
    {
        uint32_t m_number;
        uint64_t m_records;
    };
    std::optional<SmSuspendedBlock> m_suspendedBlock;
    std::unique_ptr<CmRecord> m_encryptionRecord;
    uint64_t m_maxSecondaryElements = 2000;
    bool m_active = true;
    bool m_openRecordPending = false;
    bool m_warningReported = false;
    // Records added or extended since the last checkpoint.
    bool m_unflushed = false;
    uint64_t m_openCount = 0;
    uint64_t m_pendingReopenCount = 0;
    uint32_t m_blockNumber = 0;
    uint32_t m_secondaryNumber = 0;
    CmBlock* m_block = nullptr;
    CmSecondaryTable* m_secondaryTable = nullptr;
};
} // namespace NmDatabase
