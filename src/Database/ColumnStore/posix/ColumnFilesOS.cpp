#include "Database/ColumnStore/posix/ColumnFiles.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/File/FileError.h"

#include "Platform/FileSystem/FileCalls.h"

namespace NmDatabase
{
void SyncDirectory(const std::string& directoryPath)
{
    if (!NmPlatform::SyncDirectory(directoryPath))
        throw NmFile::CmFileError(QM_LOCATION, "Error syncing directory '" + directoryPath + "'!",
                                  NmFile::FileErrorFlush, NmError::CmSystemError(QM_LOCATION, "SyncDirectory"));
}

void ReplaceFile(const std::string& from, const std::string& to)
{
    if (!NmPlatform::ReplaceFile(from, to))
        throw NmFile::CmFileError(QM_LOCATION, "Error moving file '" + from + "' to file '" + to + "'",
                                  NmFile::FileErrorMoveFile, NmError::CmSystemError(QM_LOCATION, "MoveFileEx"));
}
} // namespace NmDatabase
