#include "Database/Tables/Table.h"

#include "Database/Banks/StorageBank.h"
#include "Database/Banks/TableBank.h"
#include "Database/Records/PruningSettings.h"
#include "Database/Tables/ArchivePruning.h"
#include "Database/Storage/DatabaseStorage.h"

#include "Primitives/Common/Error.h"

// A table filled from another one by an archive run: as a copy of its directory, or record by
// record with pruning. Neither holds the table's lock for the whole run.
namespace NmDatabase
{
bool CmTable::ArchiveFrom(ImTable& source, ImArchiveProgressCallback& progress)
{
    const std::string password = source.GetPassword();
    const SmConvertedPasswords converted = ConvertPassword(password);
    // Only the states this run set are reset: a source that another run archives or dumps keeps
    // its state, so that run's tables go on refusing dumps and second runs.
    bool sourceSet = false;
    bool destinationSet = false;
    const auto resetStates = [&]
    {
        if (sourceSet)
            source.SetArchivingState(0);
        if (destinationSet)
            SetArchivingState(0);
    };
    try
    {
        source.SetArchivingState(1);
        sourceSet = true;
        const NmFile::CmDirectory from(source.GetDirectory());
        OpenForRewrite();
        SetArchivingState(2);
        destinationSet = true;
        const bool complete = CmDatabaseStorage::CopyTableDirectory(from, GetDirectoryObject(), progress, *this);
        if (complete)
        {
            Reload(converted, password);
            CmDatabaseStorage::SyncTableDirectory(GetDirectoryObject());
            CmDatabaseStorage::UnmarkTableTemporaryWithRetry(GetDirectoryObject());
        }
        resetStates();
        return complete;
    }
    catch (const NmError::CmError&)
    {
        resetStates();
        throw;
    }
}

void CmTable::ArchiveWithPruningFrom(ImTable& source, ImArchiveProgressCallback& progress,
                                     const SmPruningSettings& pruning, const std::string& archiveSource)
{
    MarkTemporary();
    CmArchivePruning run(pruning, m_certificate, progress);
    run.CopyColumns(source, *this);
    SetArchiveSource(archiveSource);
    CmDatabaseStorage::SyncTableDirectory(GetDirectoryObject());
    UnmarkTemporary();
}
} // namespace NmDatabase
