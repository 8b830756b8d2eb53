#pragma once

#include "Database/Core/ITableWriteCursor.h"
#include "Primitives/Common/CiString.h"

#include <cstdint>
#include <vector>

namespace NmDatabase
{
class ImClientTransport;

// The write cursor of a client table: a server write cursor through the master table (the live
// path) or, in the alternate mode, the table's own. Failures: CmClientTableWriteCursorError with
// the operation's code and the cause inside.
class CmClientTableWriteCursor
{
public:
    CmClientTableWriteCursor(ImClientTransport& transport, uint32_t tableHandle, bool alternateMode);
    // Closes an open cursor, quietly.
    ~CmClientTableWriteCursor();
    CmClientTableWriteCursor(const CmClientTableWriteCursor&) = delete;
    CmClientTableWriteCursor& operator=(const CmClientTableWriteCursor&) = delete;

    void Open();
    // Failures of the server pass on; the cursor then stays open.
    void Close();
    uint32_t GetColumnId(const NmCommon::cistring_t& columnName);
    // One record per id, the whole batch in one call.
    void AddRecords(const std::vector<uint32_t>& columnIds, const std::vector<SmRecordToAdd>& records);
    bool IsOpen() const { return m_open; }

private:
    void RequireOpen() const;

    ImClientTransport* m_transport;
    uint32_t m_tableHandle;
    bool m_alternateMode;
    bool m_open = false;
    uint32_t m_cursorHandle = ~0u;
};
} // namespace NmDatabase
