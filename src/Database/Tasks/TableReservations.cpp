/*
 * Keeps a locked set of reserved table names, and scopes that record which names they took and
 * give them back. Reserving rests on TryReserve, where a single insert under the lock both tests
 * and takes the name, so two threads cannot both get it. No holder is stored: Release frees a name
 * whoever took it, so each scope keeps its own list.
 */
#include "Database/Tasks/TableReservations.h"

#include "Database/Core/HardStop.h"
#include "Database/Core/TableDatabaseException.h"
#include "Platform/Clock/Clock.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <stdexcept>

namespace NmDatabase
{
namespace
{
constexpr uint32_t RetryMilliseconds = 10;

[[noreturn]] void NotReserved(const std::string& name)
{
    HardStop("Table '" + name + "' was not reserved as expected.");
}
} // namespace

void TableReservations::Reserve(const std::string& name, bool wait)
{
    while (!TryReserve(name))
    {
        if (!wait)
            throw TableReservationError("NmDatabase::TableReservations::Reserve", __LINE__,
                                        ("Reserving table '" + name + "' failed.").c_str());
        // The lock is not held here, so the holder can release the name meanwhile.
        NmPlatform::CmClock::Sleep(RetryMilliseconds);
    }
}

void TableReservations::Reserve(const std::string& name)
{
    Reserve(name, false);
}

bool TableReservations::TryReserve(const std::string& name)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_names.insert(name).second;
}

bool TableReservations::Release(const std::string& name)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_names.erase(name) == 1;
}

// The answer can be out of date as soon as the lock is released; use TryReserve to take a name.
bool TableReservations::IsReserved(const std::string& name)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_names.count(name) > 0;
}

TableReservationsScope::TableReservationsScope(ITableReservations& owner)
    : m_owner(&owner)
{
}

TableReservationsScope::TableReservationsScope(ITableReservations& owner, const std::string& name)
    : m_owner(&owner)
{
    AddTable(name);
}

TableReservationsScope::TableReservationsScope(ITableReservations& owner, const std::string& name, bool reserveNow)
    : m_owner(&owner)
{
    if (reserveNow)
        AddTable(name);
    else
    {
        // An adopted name must have stayed reserved since the earlier scope was dismissed. From
        // here on this scope releases it.
        if (!owner.IsReserved(name))
            throw std::logic_error("TableReservationsScope::AddTable cannot add table that is not reserved.");
        m_names.insert(name);
    }
}

TableReservationsScope::~TableReservationsScope()
{
    if (!m_active)
        return;
    for (const NmCommon::cistring_t& name : m_names)
        m_owner->Release(name.str());
}

void TableReservationsScope::AddTable(const std::string& name)
{
    AddTable(name, false);
}

void TableReservationsScope::AddTable(const std::string& name, bool wait)
{
    // Reserve comes first: if it throws, the name is not recorded and another holder's reservation
    // is not released. A name this scope already holds counts as taken too.
    m_owner->Reserve(name, wait);
    m_names.insert(name);
}

bool TableReservationsScope::TryAddTable(const std::string& name)
{
    if (!m_owner->TryReserve(name))
        return false;
    m_names.insert(name);
    return true;
}

// Looks at this scope's own names, whereas CheckReserved accepts a reservation by any holder.
void TableReservationsScope::CheckContains(const std::string& name) const
{
    if (m_names.count(name) == 0)
        NotReserved(name);
}

void CheckReserved(ITableReservations& reservations, const std::string& name)
{
    if (!reservations.IsReserved(name))
        NotReserved(name);
}
} // namespace NmDatabase
