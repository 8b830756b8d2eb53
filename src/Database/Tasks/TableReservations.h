#pragma once

#include "Primitives/Common/CiString.h"
#include "Primitives/Thread/CriticalSection.h"

#include <set>
#include <string>

namespace NmDatabase
{
// Exclusive use of a table name for the length of one operation (create, delete, move, repair,
// archive, dump, split). A reservation is a name in a set and nothing more; names compare as
// table names do (ASCII letters without case). Any thread may call.
class ITableReservations
{
public:
    // Reserves the name; when it is taken, fails with TableReservationError "Reserving table
    // '<name>' failed." or, with `wait`, tries again every 10 ms (on the clock in use) until it
    // is free, without limit.
    virtual void Reserve(const std::string& name, bool wait) = 0;
    virtual void Reserve(const std::string& name) = 0;
    // True when the name was free and is now reserved.
    virtual bool TryReserve(const std::string& name) = 0;
    // True when the name was reserved and no longer is.
    virtual bool Release(const std::string& name) = 0;
    virtual bool IsReserved(const std::string& name) = 0;

protected:
    ~ITableReservations() = default;
};

class TableReservations : public ITableReservations
{
public:
    TableReservations() = default;
    virtual ~TableReservations() = default;
    TableReservations(const TableReservations&) = delete;
    TableReservations& operator=(const TableReservations&) = delete;

    void Reserve(const std::string& name, bool wait) override;
    void Reserve(const std::string& name) override;
    bool TryReserve(const std::string& name) override;
    bool Release(const std::string& name) override;
    bool IsReserved(const std::string& name) override;

private:
    NmThread::CmCriticalSection m_lock; // held for the set only, never while waiting
    std::set<NmCommon::cistring_t> m_names;
};

// The names one operation holds, given back when the scope ends (also when an error passes),
// unless it was dismissed to hand them to a later scope that adopts them. Belongs to the thread
// that made it.
class TableReservationsScope
{
public:
    explicit TableReservationsScope(ITableReservations& owner);
    // Reserves the name at once, without waiting.
    TableReservationsScope(ITableReservations& owner, const std::string& name);
    // With reserveNow false, adopts a name that is already reserved; a name that is not:
    // std::logic_error.
    TableReservationsScope(ITableReservations& owner, const std::string& name, bool reserveNow);
    ~TableReservationsScope();
    TableReservationsScope(const TableReservationsScope&) = delete;
    TableReservationsScope& operator=(const TableReservationsScope&) = delete;

    void AddTable(const std::string& name);
    void AddTable(const std::string& name, bool wait);
    // Records the name only when it could be reserved, so the scope never gives back another
    // holder's reservation.
    bool TryAddTable(const std::string& name);
    // Keeps the names reserved past the scope's end.
    void Dismiss() { m_active = false; }
    // Ends the process (hard stop) when the scope does not hold the name.
    void CheckContains(const std::string& name) const;

private:
    ITableReservations* m_owner;
    std::set<NmCommon::cistring_t> m_names;
    bool m_active = true;
};

// Ends the process (hard stop) when the name is not reserved.
void CheckReserved(ITableReservations& reservations, const std::string& name);
} // namespace NmDatabase
