/*
 * Connects the shared cursor template to a client connection: the base gets a table by name from
 * OpenTable and gives it back through CloseTable, and the connection keeps owning it in between.
 */
#pragma once

#include "Database/Client/ClientConnection.h"
#include "Database/Client/ClientTable.h"
#include "Database/Client/ClientTableReadCursor.h"
#include "Database/Client/TableReadCursorContext.h"

#include <string>

namespace NmDatabase::NmClient
{
// A read cursor context that opens and closes its tables through one client connection, which
// it does not own.
class CmClientConnectionDrivenTableReadCursorContext
    : public CmTableReadCursorContextBaseTemplate<ImClientTable, ImClientTableReadCursor>
{
public:
    explicit CmClientConnectionDrivenTableReadCursorContext(ImClientConnection& connection)
        : m_connection(connection)
    {
    }
    CmClientConnectionDrivenTableReadCursorContext(const CmClientConnectionDrivenTableReadCursorContext&) = delete;
    CmClientConnectionDrivenTableReadCursorContext& operator=(const CmClientConnectionDrivenTableReadCursorContext&) =
        delete;
    // Has to run here: in the base destructor a virtual call no longer reaches the CloseTable
    // override below.
    ~CmClientConnectionDrivenTableReadCursorContext() override { CloseAll(); }

protected:
    ImClientTable* OpenTable(const std::string& tableName) override { return m_connection.OpenTable(tableName); }

    void CloseTable(ImClientTable* table) noexcept override
    {
        // An exception leaving a noexcept function ends the program, so failures stop here. With
        // CmClientConnection, a table that failed to close stays listed and the connection's own
        // Close tries it again.
        try
        {
            m_connection.CloseTable(table);
        }
        catch (...)
        {
        }
    }

private:
    ImClientConnection& m_connection;
};
} // namespace NmDatabase::NmClient
