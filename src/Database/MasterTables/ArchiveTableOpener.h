#pragma once

#include <memory>
#include <string>

namespace NmDatabase
{
namespace NmInterface
{
class ImTable;
}

// Opens and closes the tables of a master table for its read cursors' open table caches, without
// reserving their names. Any thread may call.
class IArchiveTableOpener
{
public:
    // Whether a table of the name is open in the database; archive tables count with
    // `alsoArchives`.
    virtual bool TableExists(const std::string& name, bool alsoArchives) = 0;
    // The table made ready for reading; every success is balanced by one CloseTable.
    virtual void OpenTable(std::shared_ptr<NmInterface::ImTable>& table, const std::string& name) = 0;
    virtual void CloseTable(const std::shared_ptr<NmInterface::ImTable>& table) = 0;

protected:
    ~IArchiveTableOpener() = default;
};
} // namespace NmDatabase
