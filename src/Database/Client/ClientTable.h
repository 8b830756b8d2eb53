#pragma once

#include "Database/Client/ClientTableReadCursor.h"
#include "Database/Client/ClientTableWriteCursor.h"

#include "Primitives/Common/CiString.h"
#include "Primitives/File/Directory.h"
#include "Primitives/TimeStamp/TimeSlice.h"

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>

namespace NmDatabase
{
class ImClientTransport;

// One time range of a column; the flag is the server's answer, carried by the last range only.
struct SmColumnTimeRange
{
    NmTimeStamp::CmTimeSlice m_range;
    bool m_flag = false;
};

// A time range with the companion slice the server gives for it.
struct SmExtendedColumnTimeRange
{
    NmTimeStamp::CmTimeSlice m_range;
    bool m_flag = false;
    NmTimeStamp::CmTimeStamp m_companionBegin;
    NmTimeStamp::CmTimeStamp m_companionEnd;

    // By range: valid before invalid, then by begin and end.
    bool operator<(const SmExtendedColumnTimeRange& other) const { return m_range.SortsBefore(other.m_range); }
};

class ImClientTable
{
public:
    virtual uint32_t GetColumnType(const NmCommon::cistring_t& columnName) = 0;
    virtual std::set<SmExtendedColumnTimeRange> GetColumnTimeRangesExt(const NmCommon::cistring_t& columnName) = 0;
    virtual std::list<SmColumnTimeRange> GetTableTimeRangesOfCommittedRecords(
        const NmTimeStamp::CmTimeSlice& slice) = 0;
    // The table keeps the cursor; it is released through the table.
    virtual ImClientTableReadCursor* OpenTableReadCursor(bool archive) = 0;
    // A cursor of another table is ignored.
    virtual void CloseTableReadCursor(ImClientTableReadCursor* cursor) = 0;
    virtual std::list<std::string> ListColumnNames() = 0;

protected:
    ~ImClientTable() = default;
};

// The client's handle on one open table; it owns the read cursors and the one write cursor
// opened on it, and closes them with itself. A copy shares only the transport and is closed.
// Failures: the client error of the operation with the cause inside; closing reports nothing.
class CmClientTable : public ImClientTable
{
public:
    explicit CmClientTable(ImClientTransport& transport);
    CmClientTable(const CmClientTable& other);
    CmClientTable& operator=(const CmClientTable&) = delete;
    virtual ~CmClientTable();

    void Open(const std::string& tableName, uint32_t createMode, const NmFile::CmDirectory& bank = {},
              const std::string& description = {}, const std::string& group = {}, uint32_t columnMask = 0,
              const std::string& deviceType = {});
    // Cursors first, then the table; a failure stops it there and the table stays open.
    void Close();
    bool IsOpen() const { return m_open; }
    uint32_t GetHandle() const { return m_tableHandle; }

    uint32_t GetColumnType(const NmCommon::cistring_t& columnName) override;
    std::set<SmExtendedColumnTimeRange> GetColumnTimeRangesExt(const NmCommon::cistring_t& columnName) override;
    std::list<SmColumnTimeRange> GetTableTimeRangesOfCommittedRecords(const NmTimeStamp::CmTimeSlice& slice) override;
    ImClientTableReadCursor* OpenTableReadCursor(bool archive) override;
    void CloseTableReadCursor(ImClientTableReadCursor* cursor) override;
    std::list<std::string> ListColumnNames() override;

    void CloseTableReadCursor(CmClientTableReadCursor* cursor);
    // One at a time: a second while one is held is refused.
    CmClientTableWriteCursor* OpenTableWriteCursor(bool alternateMode);
    // The table's own write cursor.
    CmClientTableWriteCursor* OpenTableWriteCursor();
    void CloseTableWriteCursor(CmClientTableWriteCursor* cursor);
    void SetMetaData(const std::string& key, const std::string& value);
    void GetTimeRangesExt(const NmCommon::cistring_t& columnName, std::set<SmExtendedColumnTimeRange>& ranges);
    void GetTimeRangesInTimeRange(const NmCommon::cistring_t& columnName, bool fromTables,
                                  const NmTimeStamp::CmTimeSlice& slice, std::list<SmColumnTimeRange>& ranges);

private:
    void RequireOpen() const;

    ImClientTransport* m_transport;
    bool m_open = false;
    uint32_t m_tableHandle = 0;
    std::list<CmClientTableReadCursor> m_readCursors;
    std::unique_ptr<CmClientTableWriteCursor> m_writeCursor;
};
} // namespace NmDatabase
