#pragma once

#include "Database/Records/ColumnSummary.h"

namespace NmDatabase
{
// What a table tells of one of its columns: kind 1 from the cached statistics, 2 computed from
// the column's records.
struct SmColumnInformation : SmColumnSummary
{
};
} // namespace NmDatabase
