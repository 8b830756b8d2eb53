#pragma once

#include "Database/Core/ITable.h"

namespace NmDatabase
{
// Decides which archive tables a selection may take; refused tables are passed over. Called
// under the register's lock.
class CmArchiveFilter
{
public:
    virtual bool Accept(NmInterface::ImTable& table) = 0;

protected:
    ~CmArchiveFilter() = default;
};
} // namespace NmDatabase
