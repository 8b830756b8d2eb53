#pragma once

#include "Database/Core/Tables/TableDatabaseWrapper.h"

#include <string>

namespace NmDatabase
{
// What bank loading needs of the database's register of named tables. Any thread may call it;
// the caller holds reservations of the names it hands over.
class IMasterTableManager
{
public:
    // Table name (ignoring case) to opened table.
    using tables_t = TableDatabaseWrapper::tables_t;

    virtual ~IMasterTableManager() = default;

    // A table of that name is known; with `includeArchives` archive tables count too.
    virtual bool HasTable(const std::string& name, bool includeArchives) = 0;
    // Takes every table out of `tables` (left empty) into the master tables: a live table under
    // its own name, an archive table under its archive source.
    virtual void RegisterTables(tables_t& tables) = 0;
};
} // namespace NmDatabase
