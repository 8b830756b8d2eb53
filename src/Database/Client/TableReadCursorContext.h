#pragma once

#include "Database/Core/ITableReadCursor.h"

#include "Primitives/Common/CiString.h"

#include <exception>
#include <map>
#include <set>
#include <string>

namespace NmDatabase
{
// Opens read cursors on tables named by the caller and closes them again; the context keeps the
// tables open while they have cursors.
class ImTableReadCursorContext
{
public:
    virtual NmInterface::ImTableReadCursor* OpenTableReadCursor(const std::string& tableName, bool archive) = 0;
    // Quiet: a cursor this context did not open, or closed already, is ignored.
    virtual void CloseTableReadCursor(NmInterface::ImTableReadCursor* cursor) noexcept = 0;
    virtual ~ImTableReadCursorContext() = default;
};

// The bookkeeping of a context over tables of type Table handing out cursors of type Cursor:
// cursors on one table, whatever the case of the names they were asked with, share one open
// table, opened at the first cursor and closed with the last. A derived class opens and closes
// the tables and calls CloseAll from its destructor.
template <class Table, class Cursor> class CmTableReadCursorContextBaseTemplate : public ImTableReadCursorContext
{
public:
    NmInterface::ImTableReadCursor* OpenTableReadCursor(const std::string& tableName, bool archive) override
    {
        auto [found, inserted] = m_entries.try_emplace(NmCommon::cistring_t(tableName));
        SmEntry& entry = found->second;
        if (inserted)
            entry.m_name = tableName;
        if (entry.m_table == nullptr)
        {
            try
            {
                entry.m_table = OpenTable(tableName);
            }
            catch (const std::exception&)
            {
                if (inserted)
                    m_entries.erase(found);
                throw;
            }
        }
        try
        {
            Cursor* cursor = entry.m_table->OpenTableReadCursor(archive);
            m_owners.emplace(static_cast<NmInterface::ImTableReadCursor*>(cursor), SmOwner{cursor, &entry});
            entry.m_cursors.insert(cursor);
            return cursor;
        }
        catch (const std::exception&)
        {
            if (entry.m_cursors.empty())
            {
                CloseTable(entry.m_table);
                m_entries.erase(found);
            }
            throw;
        }
    }

    void CloseTableReadCursor(NmInterface::ImTableReadCursor* cursor) noexcept override
    {
        // Looked up before anything is read through it: a cursor closed before is gone.
        const auto owner = m_owners.find(cursor);
        if (owner == m_owners.end())
            return;
        Cursor* own = owner->second.m_cursor;
        SmEntry& entry = *owner->second.m_entry;
        m_owners.erase(owner);
        entry.m_cursors.erase(own);
        try
        {
            entry.m_table->CloseTableReadCursor(own);
        }
        catch (...)
        {
        }
        if (!entry.m_cursors.empty())
            return;
        Table* table = entry.m_table;
        m_entries.erase(NmCommon::cistring_t(entry.m_name));
        CloseTable(table);
    }

protected:
    virtual Table* OpenTable(const std::string& tableName) = 0;
    virtual void CloseTable(Table* table) noexcept = 0;

    // Closes every cursor and table still open, in name order.
    void CloseAll() noexcept
    {
        for (auto& [name, entry] : m_entries)
        {
            if (entry.m_table == nullptr)
                continue;
            for (Cursor* cursor : entry.m_cursors)
            {
                try
                {
                    entry.m_table->CloseTableReadCursor(cursor);
                }
                catch (...)
                {
                }
            }
            CloseTable(entry.m_table);
            entry.m_table = nullptr;
        }
        m_entries.clear();
        m_owners.clear();
    }

private:
    struct SmEntry
    {
        std::string m_name;
        Table* m_table = nullptr;
        std::set<Cursor*> m_cursors;
    };

    struct SmOwner
    {
        Cursor* m_cursor;
        SmEntry* m_entry;
    };

    std::map<NmCommon::cistring_t, SmEntry> m_entries;
    std::map<NmInterface::ImTableReadCursor*, SmOwner> m_owners;
};
} // namespace NmDatabase
