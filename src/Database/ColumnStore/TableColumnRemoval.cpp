#include "Database/ColumnStore/TableColumn.h"

#include "Database/ColumnStore/posix/ColumnFiles.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Storage/DatabaseStorage.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <algorithm>
#include <list>

namespace NmDatabase
{

void CmTableColumn::RemoveAllRecords()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    try
    {
        CheckState();
        suspended_readers_t readers;
        suspended_writers_t writers;
        SuspendCursors(readers, writers);
        try
        {
            // With every cursor closed nothing else may hold the files about to go.
            if (m_storageData.m_compoundTable.GetOpenCount() > 0)
                throw NmError::CmIntegrityError(QM_LOCATION, "Compound table is not closed!", 1);
            if (m_storageData.m_primaryTable.GetOpenCount() > 0)
                throw NmError::CmIntegrityError(QM_LOCATION, "Primary table is not closed!", 1);
            if (!m_storageData.m_secondaryTables.empty())
                throw NmError::CmIntegrityError(QM_LOCATION, "Not all secondary tables are closed!", 1);
            if (!m_storageData.m_blocks.empty())
                throw NmError::CmIntegrityError(QM_LOCATION, "Not all blocks are closed!", 1);
            m_storageData.m_timeSpaceAllocator->FreeAllFileSpace();
            m_storageData.m_timeSpaceAllocator->ClearTimeRange();
            // The files go behind the storage's back: nothing it kept of them may serve a read.
            m_storageData.m_tableColumnStorage->ReleaseKeptStreams();
            DeleteColumnFiles(GetPath(), *m_storageData.m_timeSpaceAllocator);
            m_storageData.m_compoundTable.Open();
            m_storageData.m_compoundTable.Close();
            m_storageData.m_primaryTable.Open();
            m_storageData.m_primaryTable.Close();
            m_storageData.m_timeSlices.Clear();
            m_storageData.m_timeSlices.Reset(NmTimeStamp::CmTimeSlice(), NmTimeStamp::CmTimeSlice(), 0);
        }
        catch (const NmError::CmError&)
        {
            ResumeCursors(readers, writers);
            throw;
        }
        ResumeCursors(readers, writers);
    }
    catch (const NmError::CmError& error)
    {
        RecordFatalError(QM_LOCATION, "Fatal error occurred while removing records from table column!", error);
        throw CmTableColumnError(QM_LOCATION, "Error removing table column records!", 19, error);
    }
}

void CmTableColumn::DeleteColumnFiles(const std::string& path, ImTimeSpaceAllocator& allocator)
{
    std::list<NmFile::CmFile> files;
    CmDatabaseStorage::ListFolder(path, files);
    // Without "pindex.idx" a column cut short here is repaired from what is left, never read
    // through indexes that name deleted blocks; the first sync makes sure of that, the last that
    // no deleted file comes back.
    const auto primary =
        std::find_if(files.begin(), files.end(), [](const auto& f) { return f.GetName() == "pindex.idx"; });
    if (primary != files.end())
    {
        CmDatabaseStorage::RemoveFileWithRetry(*primary);
        files.erase(primary);
        SyncDirectory(path);
    }
    for (const NmFile::CmFile& file : files)
    {
        const std::string name = file.GetName();
        uint32_t number = 0;
        if (CmBlock::IsBlockFile(file, number) || CmSecondaryTable::ParseFileName(file) || name == "cindex.idx")
            CmDatabaseStorage::RemoveFileWithRetry(file);
        else if (name == "config.xml")
            // Every byte of the column was freed; the configuration stays and stays counted.
            allocator.AllocateFileSpace(CmDatabaseStorage::GetFileSize(file.GetPath()));
    }
    SyncDirectory(path);
}
} // namespace NmDatabase
