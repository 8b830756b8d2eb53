#pragma once

#include "Database/Core/ITableReadCursor.h"
#include "Primitives/Common/CiString.h"

#include <list>
#include <map>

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
    virtual void Deactivate() = 0;
    virtual bool IsOpen() = 0;
    virtual bool IsActive() = 0;
    virtual std::list<NmInterface::ImTableColumn*> Close() = 0;
    virtual void Open(const std::map<NmCommon::cistring_t, NmInterface::ImTableColumn*>& columns) = 0;
    virtual ~ImServerTableReadCursor() = default;
};
} // namespace NmDatabase
