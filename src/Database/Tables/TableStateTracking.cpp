/*
 * Brackets a change of archiving state between two writes to the table database, with 6 before it
 * and 0 after it.
 */
#include "Database/Tables/TableStateTracking.h"

#include "Database/Core/ITable.h"
#include "Database/Tables/TableDatabaseWrapper.h"

namespace NmDatabase
{
namespace
{
constexpr ITableDatabase::RecoveryAction StateInChange = 6;
constexpr ITableDatabase::RecoveryAction StateSettled = 0;
} // namespace

// Nothing is caught here, so an exception from the middle step leaves the row at 6.
void SetTableStateTracked(const TableDatabaseWrapper& wrapper, NmInterface::ImTable& table, uint32_t state)
{
    wrapper.UpdateTableDatabaseState(table, StateInChange);
    table.SetArchivingState(state);
    wrapper.UpdateTableDatabase(table, StateSettled);
}
} // namespace NmDatabase
