/*
 * Select hands out the configured table database or the void one, and the destructor ends the
 * registration that Select made.
 */
#include "Database/Tables/TableDatabaseScope.h"

#include "Database/Banks/StorageBank.h"
#include "Database/Tables/TableDatabaseWrapper.h"

namespace NmDatabase
{
TableDatabaseScope::TableDatabaseScope(TableDatabaseWrapper* wrapper)
    : m_wrapper(wrapper)
{
}

TableDatabaseScope::~TableDatabaseScope()
{
    if (m_registered)
        m_wrapper->Unregister(m_storageId);
}

ITableDatabase& TableDatabaseScope::Select(ImStorageBank& storage)
{
    if (!m_wrapper->HasTableDatabase())
        return m_void;
    ITableDatabase* selected = &m_wrapper->GetTableDatabase();
    if (!m_wrapper->Verify(storage))
    {
        selected = &m_void;
        m_fellBack = true;
    }
    // Reached after a false Verify too: the caller then gets m_void, yet the storage is
    // registered. A throwing Verify registers nothing.
    m_storageId = storage.GetId();
    m_wrapper->Register(m_storageId);
    m_registered = true;
    return *selected;
}
} // namespace NmDatabase
