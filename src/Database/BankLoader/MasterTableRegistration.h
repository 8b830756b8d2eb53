#pragma once

#include "Database/Tables/TableDatabaseWrapper.h"

#include <string>

namespace NmDatabase
{
// What bank loading asks of the master tables: whether a name is known already, and taking the
// loaded tables over. The master table manager offers it among its other faces.
class ImMasterTableRegistration
{
public:
    // Table name (ignoring case) to opened table.
    using tables_t = TableDatabaseWrapper::tables_t;

    virtual ~ImMasterTableRegistration() = default;

    // A table of that name is known; with `includeArchives` archive tables count too.
    virtual bool TableExists(const std::string& name, bool includeArchives) = 0;
    // Takes every table out of `tables` (left empty) into the master tables: a live table under
    // its own name, an archive table under its archive source. The caller holds reservations of
    // all the names.
    virtual void AddTables(tables_t& tables) = 0;
};
} // namespace NmDatabase
