#pragma once

#include <memory>

namespace NmDatabase
{
class ImStorage;
class IPendingDelete;

// Finishes the deletions of table folders that could not be removed when their tables were
// deleted. Run by the database's periodic work; a folder that still cannot go stays recorded for
// the next run.
class LingeringTablesDeleter
{
public:
    // `pendingDeletes` is not owned; the master table manager outlives the deleter.
    LingeringTablesDeleter(std::shared_ptr<ImStorage> storage, IPendingDelete* pendingDeletes);

    // Only the file layer's errors are swallowed; anything else reaches the caller.
    void DeleteLingeringTables();

private:
    std::shared_ptr<ImStorage> m_storage;
    IPendingDelete* m_pendingDeletes;
};
} // namespace NmDatabase
