#pragma once

#include "Database/Client/Client.h"
#include "Database/Client/DeletableTableReadCursor.h"
#include "Primitives/File/Directory.h"
#include "Primitives/TimeStamp/TimeSlice.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/Framework/Core/PlaybackSourceToolkit.h"
#include "Toolkits/Storage/Source/StorageSourceConfiguration.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace NmDatabase
{
class CmClientConnection;
class CmRecord;
namespace NmInterface
{
class ImDeletableTableReadCursor;
}
} // namespace NmDatabase

namespace NmToolkit
{
class CmQVTStorageServerToolkit;

// The storage source's view of the media database: one read cursor over the configured tables,
// the records read at its position by column kind, and the questions asked about them. All
// moves move that one cursor. No lock: the storage source calls it under its own. The moves,
// GetRecords, the time slices, GetCurrentTimeStamp and Refresh need an open cursor; the
// cursor's and the connection's errors pass on.
class ImTableData
{
public:
    virtual ~ImTableData() = default;

    virtual void Open(const SmStorageSourceConfiguration& configuration, const std::set<int>& properties) = 0;
    // Never throws.
    virtual void Close() = 0;
    virtual void PrepareColumns(storage_column_t navigation, const std::set<int>& properties) = 0;
    // A new cursor moved back to the time of the old one; false when nothing is there.
    virtual bool Refresh() = 0;
    // Unmapped: the recording sequence's own id, or 6 for any other kind.
    virtual uint32_t GetColumnId(storage_column_t kind) = 0;
    // Null when the kind is not read or has no record at the position.
    virtual const NmDatabase::CmRecord* GetRecord(storage_column_t kind) = 0;
    virtual void GetRecords() = 0;
    // Milliseconds of the previous or next media record; false when there is none.
    virtual bool GetPrevBeginTime(int64_t& milliseconds) = 0;
    virtual bool GetPrevEndTime(int64_t& milliseconds) = 0;
    virtual bool GetNextBeginTime(int64_t& milliseconds) = 0;
    virtual bool GetNextEndTime(int64_t& milliseconds) = 0;
    virtual bool GetMetaData(storage_column_t kind, uint64_t& value) = 0;
    // A copy of the record's bytes; false, bytes untouched, without record.
    virtual bool GetSignatures(storage_column_t kind, std::vector<uint8_t>& bytes) = 0;
    virtual bool GetExportDisallowed(bool& value) = 0;
    virtual bool GetMotionLevelGrid(std::vector<uint8_t>& bytes) = 0;
    virtual NmTimeStamp::CmTimeSlice GetTimeSlice(uint32_t columnId) = 0;
    virtual void GetTimeSlice(uint32_t columnId, NmTimeStamp::CmTimeSlice& slice) = 0;
    // Inclusive: slices that only touch intersect.
    virtual bool HasIntersection(const NmTimeStamp::CmTimeSlice& a, const NmTimeStamp::CmTimeSlice& b) = 0;
    // Whether the media record meets the motion-sequence slice at the cursor (atCursor) or the
    // motion-sequence record read.
    virtual bool HasMotion(bool atCursor) = 0;
    virtual void DeleteRecords() = 0;
    virtual bool MoveFirst(storage_column_t kind) = 0;
    virtual bool MoveNext(storage_column_t kind) = 0;
    virtual bool MovePrevious(storage_column_t kind) = 0;
    virtual bool MoveLast(storage_column_t kind) = 0;
    virtual bool MoveTo(storage_column_t kind, const NmTimeStamp::CmTimeStamp& time,
                        ImPlaybackSourceToolkit::search_criteria_t criteria) = 0;
    virtual NmTimeStamp::CmTimeStamp GetCurrentTimeStamp() = 0;
};

// Reads through its own in-process server, started at each Open and stopped at each Close, or
// through the server a nested composite toolkit stands for, which it neither starts nor stops.
// Tables found in no bank are given empty stand-ins in a temporary bank, so that the cursor
// reaches their archives.
class CmTableData final : public ImTableData
{
public:
    CmTableData();
    ~CmTableData() override;
    CmTableData(const CmTableData&) = delete;
    CmTableData& operator=(const CmTableData&) = delete;

    // Unusable nested toolkit: CmConfigurationError<0>. A missing bank directory, or tables
    // missing with archives off: NmError::CmError. What was opened stays until Close.
    void Open(const SmStorageSourceConfiguration& configuration, const std::set<int>& properties) override;
    void Close() override;
    void PrepareColumns(storage_column_t navigation, const std::set<int>& properties) override;
    bool Refresh() override;
    uint32_t GetColumnId(storage_column_t kind) override;
    const NmDatabase::CmRecord* GetRecord(storage_column_t kind) override;
    void GetRecords() override;
    bool GetPrevBeginTime(int64_t& milliseconds) override;
    bool GetPrevEndTime(int64_t& milliseconds) override;
    bool GetNextBeginTime(int64_t& milliseconds) override;
    bool GetNextEndTime(int64_t& milliseconds) override;
    bool GetMetaData(storage_column_t kind, uint64_t& value) override;
    bool GetSignatures(storage_column_t kind, std::vector<uint8_t>& bytes) override;
    bool GetExportDisallowed(bool& value) override;
    bool GetMotionLevelGrid(std::vector<uint8_t>& bytes) override;
    NmTimeStamp::CmTimeSlice GetTimeSlice(uint32_t columnId) override;
    void GetTimeSlice(uint32_t columnId, NmTimeStamp::CmTimeSlice& slice) override;
    bool HasIntersection(const NmTimeStamp::CmTimeSlice& a, const NmTimeStamp::CmTimeSlice& b) override;
    bool HasMotion(bool atCursor) override;
    void DeleteRecords() override;
    bool MoveFirst(storage_column_t kind) override;
    bool MoveNext(storage_column_t kind) override;
    bool MovePrevious(storage_column_t kind) override;
    bool MoveLast(storage_column_t kind) override;
    bool MoveTo(storage_column_t kind, const NmTimeStamp::CmTimeStamp& time,
                ImPlaybackSourceToolkit::search_criteria_t criteria) override;
    NmTimeStamp::CmTimeStamp GetCurrentTimeStamp() override;

    // The column id the database gives a kind it does not read.
    static constexpr uint32_t UnmappedColumnId = 6;

private:
    void InitializeServer();
    void AddBanks();
    void CreateTemporaryBank(const std::vector<std::string>& names, bool gridNavigation);
    void RecreateCursor();
    // The read cursor; a refresh that could not reopen it leaves none, which every later call
    // reports as an error until the table is opened again.
    NmDatabase::NmInterface::ImDeletableTableReadCursor& Cursor();
    std::vector<std::string> TableNames() const;

    uint32_t m_recordingSequenceColumnId = UnmappedColumnId;
    std::unique_ptr<NmDatabase::NmInterface::ImDeletableTableReadCursor> m_cursor;
    NmDatabase::CmClient m_client;
    NmDatabase::CmClientConnection* m_connection = nullptr;
    CmQVTStorageServerToolkit* m_server = nullptr;
    std::unique_ptr<CmQVTStorageServerToolkit> m_ownServer;
    ImToolkit* m_nestedToolkit = nullptr;
    NmFile::CmDirectory m_temporaryBank;
    std::string m_temporaryBankId;
    SmStorageSourceConfiguration m_configuration;
    std::set<int> m_properties;
    static constexpr size_t NoPosition = SIZE_MAX;
    // Where a kind's column is in the lists below, asked at every move and read: by kind.
    size_t Position(storage_column_t kind) const { return kind < m_positions.size() ? m_positions[kind] : NoPosition; }
    std::array<size_t, StorageColumnIdentifiers.size()> m_positions;
    std::vector<uint32_t> m_columnIds;
    std::vector<NmDatabase::SmRecordRequest> m_records;
    // The records of the last read by position, handed to the cursor again to be read into, so
    // that stepping through a table does not make and free a record and its buffer each time;
    // dropped when the columns change or the table is closed.
    std::vector<std::unique_ptr<NmDatabase::CmRecord>> m_spareRecords;
    NmTimeStamp::CmTimeSlice m_previousMedia;
    NmTimeStamp::CmTimeSlice m_nextMedia;
};
} // namespace NmToolkit
