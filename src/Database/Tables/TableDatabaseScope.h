#pragma once

#include "Database/Metadata/VoidTableDatabase.h"
#include "Primitives/Common/CiString.h"

namespace NmDatabase
{
class ImStorageBank;
class TableDatabaseWrapper;

// The table database a bank load uses for one storage: the storage's own when the database has
// one and it verifies, the void one otherwise. A storage selected against a configured table
// database is registered with it until the scope ends, unless Release hands the registration
// on. Belongs to the bank-loading thread.
class TableDatabaseScope
{
public:
    explicit TableDatabaseScope(TableDatabaseWrapper* wrapper);
    TableDatabaseScope(const TableDatabaseScope&) = delete;
    TableDatabaseScope& operator=(const TableDatabaseScope&) = delete;
    ~TableDatabaseScope();

    ITableDatabase& Select(ImStorageBank& storage);
    // Keeps the registration when the scope ends.
    void Release() { m_registered = false; }

    // The storage's table database could not be used and the void one stands in.
    bool FellBack() const { return m_fellBack; }

private:
    TableDatabaseWrapper* m_wrapper;
    bool m_fellBack = false;
    bool m_registered = false;
    NmCommon::cistring_t m_storageId;
    VoidTableDatabase m_void;
};
} // namespace NmDatabase
