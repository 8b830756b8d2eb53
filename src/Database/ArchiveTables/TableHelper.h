#pragma once

#include <memory>
#include <string>

namespace NmDatabase
{
class ImTableManager;
class ITableReservations;
namespace NmInterface
{
class ImTable;
}

// Opens and closes tables through the table manager, with or without the reservation of the
// table's name. No lock and no state of its own; any thread may call. Errors of the manager and
// of the reservations pass unchanged.
class TableHelper
{
public:
    using table_t = std::shared_ptr<NmInterface::ImTable>;

    TableHelper(std::shared_ptr<ImTableManager> tableManager, std::shared_ptr<ITableReservations> reservations);
    TableHelper(const TableHelper&) = delete;
    TableHelper& operator=(const TableHelper&) = delete;
    virtual ~TableHelper() = default;

    // Reserves the name at once (TableReservationError when it is held elsewhere) and opens the
    // table; the name stays reserved until CloseAndReleaseTable. A failed opening gives the name
    // back.
    virtual void OpenAndReserveTable(table_t& table, const std::string& name);
    // Opens the table of a name the caller holds.
    virtual void OpenReservedTable(table_t& table, const std::string& name);
    // Closes the table and gives its name back. std::logic_error, with the table still open,
    // when the name is not reserved.
    virtual void CloseAndReleaseTable(const table_t& table);
    // Closes the table and opens it again into `table`.
    virtual void ReopenTable(table_t& table);
    virtual void CloseTable(const table_t& table);
    // A table of the name is open, and it is a live table unless archives count too.
    virtual bool TableExists(const std::string& name, bool alsoArchives);
    virtual void OpenTable(table_t& table, const std::string& name);

private:
    void Release(const table_t& table);

    std::shared_ptr<ImTableManager> m_tableManager;
    std::shared_ptr<ITableReservations> m_reservations;
};
} // namespace NmDatabase
