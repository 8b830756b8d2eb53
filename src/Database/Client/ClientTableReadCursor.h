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

    // GetRecords deletes the records the requests still hold first; the server fills them anew.
    // GetColumnNamesOfType replaces the list's content.
    QM_TABLE_READ_CURSOR_OVERRIDES

private:
    void RequireOpen() const;

    ImClientTransport* m_transport;
    bool m_open = false;
    bool m_archive;
    uint32_t m_tableHandle;
    uint32_t m_cursorHandle = 0;
};
} // namespace NmDatabase
