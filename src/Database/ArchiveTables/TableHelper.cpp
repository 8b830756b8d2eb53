#include "Database/ArchiveTables/TableHelper.h"

#include "Database/Tasks/TableReservations.h"
#include "Database/Core/ITable.h"
#include "Database/Core/ITableManager.h"

namespace NmDatabase
{
TableHelper::TableHelper(std::shared_ptr<ImTableManager> tableManager, std::shared_ptr<ITableReservations> reservations)
    : m_tableManager(std::move(tableManager))
    , m_reservations(std::move(reservations))
{
}

void TableHelper::OpenAndReserveTable(table_t& table, const std::string& name)
{
    TableReservationsScope scope(*m_reservations, name);
    table = m_tableManager->OpenTable(name);
    scope.Dismiss();
}

void TableHelper::OpenReservedTable(table_t& table, const std::string& name)
{
    CheckReserved(*m_reservations, name);
    table = m_tableManager->OpenTable(name);
}

void TableHelper::CloseAndReleaseTable(const table_t& table)
{
    // Adopted before the table is given back: a name that is not reserved leaves it open.
    TableReservationsScope scope(*m_reservations, table->GetName(), false);
    Release(table);
}

void TableHelper::ReopenTable(table_t& table)
{
    const std::string name = table->GetName();
    Release(table);
    table.reset();
    table = m_tableManager->OpenTable(name);
}

void TableHelper::CloseTable(const table_t& table)
{
    Release(table);
}

bool TableHelper::TableExists(const std::string& name, bool alsoArchives)
{
    return m_tableManager->IsTableOpen(name, alsoArchives);
}

void TableHelper::OpenTable(table_t& table, const std::string& name)
{
    table = m_tableManager->OpenTable(name);
}

void TableHelper::Release(const table_t& table)
{
    // A handle without a manager: it gives the use back here and never again when it goes.
    CmTableWrapperSharedPtr handle(nullptr, table);
    m_tableManager->ReleaseTable(handle);
}
} // namespace NmDatabase
