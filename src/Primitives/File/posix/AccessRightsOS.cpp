#include "Primitives/File/AccessRights.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/File/File.h"
#include "Primitives/File/FileError.h"

#include "Platform/LastError/LastError.h"

#include <sys/stat.h>

namespace NmFile
{
void AddAceToObjectsSecurityDescriptor(const std::string& objectName, uint32_t accessRights, uint32_t accessMode)
{
    struct stat info
    {
    };
    if (::stat(objectName.c_str(), &info) != 0)
    {
        NmPlatform::SetLastErrorFromErrno();
        throw NmError::CmSystemError(QM_LOCATION, "Error getting pointer to existing DACL of object!");
    }
    mode_t bits = 0;
    if ((accessRights & (GenericRead | GenericAll)) != 0)
        bits |= S_IRGRP;
    if ((accessRights & (GenericWrite | GenericAll)) != 0)
        bits |= S_IWGRP;
    if ((accessRights & (GenericExecute | GenericAll)) != 0)
        bits |= S_IXGRP;
    const mode_t old = info.st_mode & 07777;
    const mode_t merged = accessMode == DenyAccess ? (old & ~bits) : (old | bits);
    if (merged != old && ::chmod(objectName.c_str(), merged) != 0)
    {
        NmPlatform::SetLastErrorFromErrno();
        throw NmError::CmSystemError(QM_LOCATION, "Error attaching new DACL to the object's DACL!");
    }
}

void CmFile::ModifyAccessRights(bool allow, bool read, bool write, bool execute) const
{
    try
    {
        uint32_t rights = 0;
        if (read && write && execute)
            rights = GenericAll;
        else
            rights = (read ? GenericRead : 0u) | (write ? GenericWrite : 0u) | (execute ? GenericExecute : 0u);
        AddAceToObjectsSecurityDescriptor(m_path, rights, allow ? GrantAccess : DenyAccess);
    }
    catch (const NmError::CmError& error)
    {
        throw CmFileError(QM_LOCATION, "Error modifying access rights of file '" + m_path + "'!", FileErrorAccessRights,
                          error);
    }
}
} // namespace NmFile
