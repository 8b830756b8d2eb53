#pragma once

#include "Primitives/Common/CiString.h"

#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace NmDatabase
{
// The tables whose directories are still to be removed, by table name: each with its table
// directory and the name of its bank. Entries stay until the directory is gone. Any thread may
// call it.
class IPendingDelete
{
public:
    // Table directory and bank name.
    using pending_t = std::pair<std::string, NmCommon::cistring_t>;
    using pending_map_t = std::map<NmCommon::cistring_t, pending_t>;
    // Parent directory to the table directories pending in it.
    using by_directory_t = std::map<NmCommon::cistring_t, std::set<std::string>>;

    // Each directory is registered under its last path component ("/" or "\" split them) as
    // table name.
    virtual void RegisterPendingDeletes(const NmCommon::cistring_t& bankName,
                                        const std::list<std::string>& tableDirectories) = 0;
    virtual by_directory_t GetPendingDeletesByDirectory() = 0;
    virtual pending_map_t GetPendingDeletes() = 0;
    virtual void UnregisterPendingDelete(const NmCommon::cistring_t& name) = 0;

protected:
    ~IPendingDelete() = default;
};
} // namespace NmDatabase
