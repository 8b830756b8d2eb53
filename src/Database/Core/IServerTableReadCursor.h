#pragma once

#include "Database/Core/ITableReadCursor.h"
#include "Primitives/Common/CiString.h"

#include <list>
#include <map>

// The server cursor's own operations, as (result, name, parameters, arguments): Close gives back
// the columns the cursor was opened over.
#define QM_SERVER_TABLE_READ_CURSOR_OPERATIONS(X)                                                                      \
    X(void, Deactivate, (), ())                                                                                        \
    X(bool, IsOpen, (), ())                                                                                            \
    X(bool, IsActive, (), ())                                                                                          \
    X(std::list<NmInterface::ImTableColumn*>, Close, (), ())                                                           \
    X(void, Open, (const std::map<NmCommon::cistring_t, NmInterface::ImTableColumn*>& columns), (columns))

// Declares the table read cursor's operations and the server cursor's own as overrides, for a
// class that implements them all.
#define QM_SERVER_TABLE_READ_CURSOR_OVERRIDES                                                                          \
    QM_TABLE_READ_CURSOR_OVERRIDES                                                                                     \
    QM_SERVER_TABLE_READ_CURSOR_OPERATIONS(QM_TABLE_READ_CURSOR_OVERRIDE)

namespace NmDatabase
{
namespace NmInterface
{
class ImTableColumn;
}

// The table read cursor as the table that owns it drives it: opened over the table's columns,
// deactivated when the table is, closed by the table, which then releases the columns it gets
// back.
class ImServerTableReadCursor : public NmInterface::ImTableReadCursor
{
public:
#define QM_SERVER_TABLE_READ_CURSOR_PURE(Result, Name, Parameters, Arguments) virtual Result Name Parameters = 0;
    QM_SERVER_TABLE_READ_CURSOR_OPERATIONS(QM_SERVER_TABLE_READ_CURSOR_PURE)
#undef QM_SERVER_TABLE_READ_CURSOR_PURE
    virtual ~ImServerTableReadCursor() = default;
};
} // namespace NmDatabase
