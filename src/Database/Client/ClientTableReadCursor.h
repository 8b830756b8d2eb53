#pragma once

#include "Database/Core/ITableReadCursor.h"

#include <cstdint>

namespace NmDatabase
{
class ImClientTransport;

// A read cursor as a client table hands it out.
class ImClientTableReadCursor : public NmInterface::ImTableReadCursor
{
public:
    virtual ~ImClientTableReadCursor() = default;
};

// The client side of one server read cursor: every move and read goes to the server, nothing is
// kept here. A copy shares the transport, table and archive flag and is not open. Failures:
// CmClientTableReadCursorError with the operation's code and the cause inside. One thread at a
// time.
class CmClientTableReadCursor : public ImClientTableReadCursor
{
public:
    CmClientTableReadCursor(ImClientTransport& transport, uint32_t tableHandle, bool archive);
    CmClientTableReadCursor(const CmClientTableReadCursor& other);
    CmClientTableReadCursor& operator=(const CmClientTableReadCursor&) = delete;
    // Closes an open cursor, quietly.
    ~CmClientTableReadCursor() override;

    // Access mode 3 with the archive flag, else 2.
    void Open();
    // A failed close is swallowed and the cursor stays open.
    void Close();
    bool IsOpen() const { return m_open; }

    NmTimeStamp::CmTimeStamp GetCurrentTimeStamp() override;
    uint32_t GetColumnId(const NmCommon::cistring_t& columnName) override;
    bool MoveFirst(uint32_t columnId) override;
    bool MoveLast(uint32_t columnId) override;
    bool MovePrevious(uint32_t columnId) override;
    bool MoveNext(uint32_t columnId) override;
    bool MoveTo(uint32_t columnId, const NmTimeStamp::CmTimeStamp& time, uint32_t mode) override;
    NmTimeStamp::CmTimeSlice GetTimeSlice(uint32_t columnId) override;
    uint64_t GetNumberOfSubRecords(uint32_t columnId) override;
    // Records the requests still hold are deleted first; the server fills them anew.
    void GetRecords(const std::vector<uint32_t>& columnIds, std::vector<SmRecordRequest>& requests) override;
    uint32_t GetColumnType(uint32_t columnId) override;
    // Replaces the list's content.
    void GetColumnNamesOfType(uint32_t columnType, std::list<std::string>& names) override;

private:
    void RequireOpen() const;

    ImClientTransport* m_transport;
    bool m_open = false;
    bool m_archive;
    uint32_t m_tableHandle;
    uint32_t m_cursorHandle = 0;
};
} // namespace NmDatabase
