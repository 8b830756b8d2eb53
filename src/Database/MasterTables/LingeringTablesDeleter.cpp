#include "Database/MasterTables/LingeringTablesDeleter.h"

#include "Database/Banks/Storage.h"
#include "Database/Core/PendingDelete.h"
#include "Primitives/Common/Error.h"

#include <utility>

namespace NmDatabase
{
LingeringTablesDeleter::LingeringTablesDeleter(std::shared_ptr<ImStorage> storage, IPendingDelete* pendingDeletes)
    : m_storage(std::move(storage))
    , m_pendingDeletes(pendingDeletes)
{
}

void LingeringTablesDeleter::DeleteLingeringTables()
{
    // A copy, so that deletions recorded meanwhile wait for the next run.
    const IPendingDelete::pending_map_t pending = m_pendingDeletes->GetPendingDeletes();
    for (const auto& [name, entry] : pending)
    {
        try
        {
            const NmFile::CmDirectory folder(entry.first);
            m_storage->RemoveFolderWithRetry(folder);
            m_pendingDeletes->UnregisterPendingDelete(name);
        }
        catch (const NmError::CmError&)
        {
            // Still held open or refused; the next run tries again.
        }
    }
}
} // namespace NmDatabase
