#pragma once

#include <cstdint>

namespace NmDatabase
{
class TableDatabaseWrapper;
namespace NmInterface
{
class ImTable;
}

// Changes a table's archiving state with its table database row kept in step: the row is
// marked 6 (in change) first, so a crash between the steps leaves a row the next load checks;
// then the table's state changes and its whole row is written again as settled (0).
void SetTableStateTracked(const TableDatabaseWrapper& wrapper, NmInterface::ImTable& table, uint32_t state);
} // namespace NmDatabase
