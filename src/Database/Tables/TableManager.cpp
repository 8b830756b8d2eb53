/*
 * Keeps the registry of tables by name, together with the tables waiting for deletion, which
 * reserve their names too. Lookups hand out shared pointers, so a table stays alive for its caller
 * even if it is removed from the registry meanwhile. Directory queries work on a copy of the map
 * and call the tables without holding the lock. Opening goes through OpenTable, and the handle
 * made by OpenTableWrapper leads back to ReleaseTable, which closes the table. Names compare
 * without regard to case.
 */
#include "Database/Tables/TableManager.h"

#include "Database/Core/DatabaseError.h"
#include "Database/Core/ITable.h"
#include "Database/Tables/RepairName.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/StringUtils.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <stdexcept>

namespace NmDatabase
{
namespace
{
using NmThread::CmCriticalSectionScope;

bool SamePath(const std::string& a, const std::string& b)
{
    // Compares the text only, ignoring case: "/Data" equals "/data", but "/data/" does not, as
    // nothing is normalized.
    return NmCommon::CompareNoCase(a.c_str(), b.c_str()) == 0;
}

bool Counts(NmInterface::ImTable& table, bool includeArchives)
{
    return includeArchives || table.IsLiveTable();
}
} // namespace

std::map<NmCommon::cistring_t, CmTableManager::table_t> CmTableManager::CopyTables()
{
    CmCriticalSectionScope scope(m_lock, true);
    return m_tables;
}

bool CmTableManager::IsRegisteredOrPending(const NmCommon::cistring_t& name)
{
    // MakeUniqueTableName calls this with the lock already held, so the lock has to be one that
    // its owning thread can enter again.
    CmCriticalSectionScope scope(m_lock, true);
    return m_tables.count(name) != 0 || m_pendingDeletes.count(name) != 0;
}

void CmTableManager::RegisterPendingDeletes(const NmCommon::cistring_t& bankName,
                                            const std::list<std::string>& tableDirectories)
{
    // Held across the loop so that other threads see the batch as a whole. If a name is already
    // pending, the call throws and the entries added before it stay.
    CmCriticalSectionScope scope(m_lock, true);
    for (const std::string& directory : tableDirectories)
    {
        // The name is the last path component: "/data/hall" registers "hall", and a path without a
        // separator is used whole.
        const size_t separator = directory.find_last_of("/\\");
        RegisterPendingDelete(separator == std::string::npos ? directory : directory.substr(separator + 1), directory,
                              bankName);
    }
}

IPendingDelete::by_directory_t CmTableManager::GetPendingDeletesByDirectory()
{
    CmCriticalSectionScope scope(m_lock, true);
    by_directory_t result;
    for (const auto& [name, pending] : m_pendingDeletes)
    {
        const std::string& directory = pending.first;
        const size_t separator = directory.find_last_of("/\\");
        // Groups by parent directory: "/data/hall" and "/data/yard" both land under "/data". A
        // path without a separator goes under the empty key.
        result[separator == std::string::npos ? std::string() : directory.substr(0, separator)].insert(directory);
    }
    return result;
}

IPendingDelete::pending_map_t CmTableManager::GetPendingDeletes()
{
    CmCriticalSectionScope scope(m_lock, true);
    return m_pendingDeletes;
}

void CmTableManager::UnregisterPendingDelete(const NmCommon::cistring_t& name)
{
    CmCriticalSectionScope scope(m_lock, true);
    m_pendingDeletes.erase(name);
}

bool CmTableManager::IsTableRegistered(const NmCommon::cistring_t& name)
{
    CmCriticalSectionScope scope(m_lock, true);
    return m_tables.count(name) != 0;
}

bool CmTableManager::IsTableOpen(const NmCommon::cistring_t& name, bool includeArchives)
{
    const table_t table = FindTable(name);
    return table && Counts(*table, includeArchives);
}

CmTableManager::table_t CmTableManager::FindTable(const NmCommon::cistring_t& name)
{
    CmCriticalSectionScope scope(m_lock, true);
    const auto found = m_tables.find(name);
    return found == m_tables.end() ? table_t() : found->second;
}

CmTableManager::table_t CmTableManager::FindLiveTable(const NmCommon::cistring_t& name)
{
    // An unknown name gives a null pointer, not an error; only an archive found under the name
    // throws.
    table_t table = FindTable(name);
    if (table && table->IsArchiveTable())
        throw std::logic_error("A live table was requested, but we found an archive.");
    return table;
}

CmTableManager::table_t CmTableManager::FindExistingTable(const NmCommon::cistring_t& name)
{
    table_t table = FindTable(name);
    if (!table)
        throw CmTableError(QM_LOCATION, "Table '" + name.str() + "' does not exist!", 4);
    return table;
}

CmTableManager::table_t CmTableManager::RemoveTable(const NmCommon::cistring_t& name)
{
    CmCriticalSectionScope scope(m_lock, true);
    const auto found = m_tables.find(name);
    if (found == m_tables.end())
        return table_t();
    // Moved out before the erase, so the caller receives the registry's reference and decides when
    // the table is released, outside the lock.
    table_t table = std::move(found->second);
    m_tables.erase(found);
    return table;
}

CmTableWrapperSharedPtr CmTableManager::OpenTableWrapper(const NmCommon::cistring_t& name)
{
    return CmTableWrapperSharedPtr(this, OpenTable(name));
}

CmTableManager::table_t CmTableManager::OpenTable(const NmCommon::cistring_t& name)
{
    try
    {
        table_t table = FindExistingTable(name);
        // Has to come before Open, so that a table still being written by a dump is refused
        // without being opened.
        table->EnsureNoDumpWriter();
        table->Open();
        return table;
    }
    catch (const CmTableError&)
    {
        // Table errors pass unchanged, so a missing table keeps its code 4. Other database errors
        // are wrapped with code 6 and keep the cause as inner error.
        throw;
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableError(QM_LOCATION, "Error opening '" + name.str() + "'!", 6, error);
    }
}

void CmTableManager::ReleaseTable(CmTableWrapperSharedPtr& handle)
{
    if (handle.Get())
        handle.Get()->Close();
}

std::string CmTableManager::MakeUniqueTableName(const NmCommon::cistring_t& name)
{
    CmCriticalSectionScope scope(m_lock, true);
    std::string candidate = name.str();
    // With "hall" registered and "hall_1" pending deletion, the result is "hall_2". The name is
    // not reserved; the caller still has to register it.
    for (uint64_t n = 1; IsRegisteredOrPending(candidate); ++n)
        candidate = name.str() + "_" + std::to_string(n);
    return candidate;
}

std::string CmTableManager::MakeUniqueLocalArchiveName(const NmCommon::cistring_t& name)
{
    NmTimeStamp::CmTimeStamp now;
    now.SetCurrentTime();
    const std::string base = name.str() + "_LOCAL_" + MakeTimeStampText(now.ToSystemTime(false));
    CmCriticalSectionScope scope(m_lock, true);
    std::string candidate = base;
    // The time stamp alone may not be unique, so a second archive with the same stamp gets "_1"
    // appended, the next "_2".
    for (uint64_t n = 1; m_tables.count(candidate) != 0; ++n)
        candidate = base + "_" + std::to_string(n);
    return candidate;
}

bool CmTableManager::IsDirectoryInUse(const std::string& directory)
{
    for (const auto& [name, table] : CopyTables())
        if (SamePath(table->GetParentDirectory(), directory))
            return true;
    return false;
}

std::list<std::string> CmTableManager::GetTableNames(const std::string& directory, bool includeArchives)
{
    std::list<std::string> names;
    for (const table_t& table : GetTablesInDirectory(directory, includeArchives))
        names.push_back(table->GetName());
    return names;
}

CmTableManager::tables_t CmTableManager::GetTablesInDirectory(const std::string& directory, bool includeArchives)
{
    tables_t tables;
    // An empty directory matches every table, leaving only the archive filter to decide.
    for (const auto& [name, table] : CopyTables())
        if ((directory.empty() || SamePath(table->GetParentDirectory(), directory)) && Counts(*table, includeArchives))
            tables.push_back(table);
    return tables;
}

void CmTableManager::RegisterPendingDelete(const NmCommon::cistring_t& name, const std::string& tableDirectory,
                                           const NmCommon::cistring_t& bankName)
{
    CmCriticalSectionScope scope(m_lock, true);
    // emplace changes nothing if the name is present, so the first registration survives the
    // error.
    if (!m_pendingDeletes.emplace(name, pending_t(tableDirectory, bankName)).second)
        throw std::logic_error("Trying to register twice a table for later deletion!");
}

void CmTableManager::RemoveAllTables()
{
    m_tables.clear();
}

CmTableManager::tables_t CmTableManager::RemoveTablesOfBank(const std::shared_ptr<CmTableBank>& bank)
{
    CmCriticalSectionScope scope(m_lock, true);
    tables_t removed;
    for (auto entry = m_tables.begin(); entry != m_tables.end();)
    {
        // Compares the pointers, so only tables holding this very bank object are removed, not
        // those of an equal one.
        if (entry->second->GetBank() == bank)
        {
            removed.push_back(std::move(entry->second));
            // Erasing invalidates the iterator, so the loop continues from the one erase returns
            // and advances itself only when nothing was removed.
            entry = m_tables.erase(entry);
        }
        else
            ++entry;
    }
    return removed;
}

CmTableManager::table_t CmTableManager::AddTable(const NmCommon::cistring_t& name, const table_t& table)
{
    CmCriticalSectionScope scope(m_lock, true);
    // A name already taken keeps its table, and that one is returned. The caller can tell a
    // refused insertion by comparing the result with the table it passed.
    return m_tables.emplace(name, table).first->second;
}
} // namespace NmDatabase
