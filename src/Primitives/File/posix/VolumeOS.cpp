/*
 * Answers questions about mounted file systems: available and total space through statvfs, the
 * list of roots, and the name of the volume behind a path. Roots and volume names come from the
 * process's mount table, which is read again by each function that needs it, so two steps of one
 * lookup can see different tables. A volume lookup first resolves the path to its mount point and
 * then turns that mount into a name. The directory's space and volume name methods wrap lower
 * errors in CmFileError, while VolNameFind lets its CmSystemError through.
 */
#include "Primitives/File/Directory.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/File/FileError.h"
#include "Primitives/File/posix/MountTable.h"
#include "Primitives/File/posix/VolNameFind.h"

#include "Platform/FileSystem/FileCalls.h"
#include "Platform/LastError/LastError.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>

namespace NmFile
{
namespace
{
struct statvfs QueryFileSystem(const std::string& path)
{
    struct statvfs info
    {
    };
    if (!NmPlatform::QueryFileSystem(path, info))
    {
        throw NmError::CmSystemError(QM_LOCATION, "Error getting file-system information");
    }
    return info;
}

bool IsRemote(const SmMount& mount)
{
    return GetDriveType(mount) == DriveRemote;
}

// The mount whose mount point holds `path` (an absolute path without links): the longest
// mount point that is the path or one of its ancestors; of stacked mounts the last, visible one.
const SmMount* FindMount(const std::vector<SmMount>& mounts, const std::string& path)
{
    const SmMount* best = nullptr;
    for (const SmMount& mount : mounts)
    {
        const std::string& point = mount.m_mountPoint;
        // The test for a slash after the prefix keeps siblings apart: /mnt/data holds /mnt/data/x
        // but not /mnt/database. Root needs its own case because its mount point already ends in
        // the slash.
        const bool holds =
            point == "/" || path == point ||
            (path.size() > point.size() && path.compare(0, point.size(), point) == 0 && path[point.size()] == '/');
        // Two holding mounts of equal length share one mount point, so >= lets the later one
        // replace the earlier.
        if (holds && (best == nullptr || point.size() >= best->m_mountPoint.size()))
            best = &mount;
    }
    return best;
}

// A tmpfs mount with device number 0:45 is named "tmpfs:0:45", while one whose source is /dev/sda1
// keeps that source as its name.
std::string MountName(const SmMount& mount)
{
    if (IsRemote(mount) || mount.m_source.rfind("/dev/", 0) == 0)
        return mount.m_source;
    return mount.m_type + ":" + std::to_string(mount.m_major) + ":" + std::to_string(mount.m_minor);
}
} // namespace

uint64_t CmDirectory::GetAvailableSpace() const
{
    return GetAvailableSpace(m_path);
}

uint64_t CmDirectory::GetAvailableSpace(const std::string& path)
{
    try
    {
        const struct statvfs info = QueryFileSystem(path);
        // f_bavail leaves out blocks reserved for privileged users, and it counts in units of
        // f_frsize, not f_bsize. The cast comes before the product so that it is worked out in 64
        // bits.
        return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
    }
    catch (const NmError::CmError& error)
    {
        throw CmFileError(QM_LOCATION, "Error getting available space on file-system of '" + path + "'!",
                          FileErrorSpace, error);
    }
}

uint64_t CmDirectory::GetTotalSpace(const std::string& path)
{
    try
    {
        const struct statvfs info = QueryFileSystem(path);
        return static_cast<uint64_t>(info.f_blocks) * info.f_frsize;
    }
    catch (const NmError::CmError& error)
    {
        throw CmFileError(QM_LOCATION, "Error getting total space on file-system of '" + path + "'!", FileErrorSpace,
                          error);
    }
}

std::list<CmDirectory> CmDirectory::GetRoots(uint32_t mask)
{
    std::vector<SmMount> mounts;
    ReadMountTable(mounts);
    // Stacked mounts on one point show as one root, the visible (last) one deciding its kind.
    std::map<std::string, uint32_t> points;
    for (const SmMount& mount : mounts)
        points[mount.m_mountPoint] = GetDriveType(mount);
    std::list<CmDirectory> roots;
    // The map is ordered by mount point, so the roots come out sorted by path and not in table
    // order.
    for (const auto& [point, type] : points)
    {
        bool take = false;
        switch (type)
        {
        // These two kinds have no mask bit of their own. The mask is compared as a whole, so they
        // are listed only when it equals DriveMaskAll.
        case DriveUnknown:
        case DriveNoRootDir: take = mask == DriveMaskAll; break;
        case DriveRemovable: take = (mask & DriveMaskRemovable) != 0; break;
        case DriveFixed: take = (mask & DriveMaskFixed) != 0; break;
        case DriveRemote: take = (mask & DriveMaskRemote) != 0; break;
        case DriveCdRom: take = (mask & DriveMaskCdRom) != 0; break;
        case DriveRamDisk: take = (mask & DriveMaskRamDisk) != 0; break;
        default: throw CmFileError(QM_LOCATION, "Unexpected drive type", FileErrorDriveType);
        }
        if (take)
            roots.emplace_back(point);
    }
    return roots;
}

std::string CmDirectory::GetVolumeName() const
{
    try
    {
        return VolNameFind::GetVolumeName(m_path);
    }
    catch (const NmError::CmError& error)
    {
        throw CmFileError(QM_LOCATION, "Error getting volume name of directory '" + m_path + "'!", FileErrorVolumeName,
                          error);
    }
}

std::string VolNameFind::GetVolumeName(const std::string& path)
{
    std::string volume = WrapGetVolumePathName(path);
    // Trailing slashes would spoil the exact comparison with a mount point below; the size test
    // keeps "/" from becoming empty.
    while (volume.size() > 1 && volume.back() == '/')
        volume.pop_back();
    std::vector<SmMount> mounts;
    if (ReadMountTable(mounts))
    {
        // A remote mount is answered here by its source, without the second lookup.
        const SmMount* mount = FindMount(mounts, volume);
        if (mount != nullptr && mount->m_mountPoint == volume && IsRemote(*mount))
            return mount->m_source;
    }
    std::string name;
    // The name is asked for with a closing slash, /mnt/data/ for /mnt/data, and root already has
    // one. The callee strips it again.
    const uint32_t result = WrapGetVolumeNameForVolumeMountPoint(volume + (volume == "/" ? "" : "/"), name);
    if (result == 0)
        return name;
    // The path is not found if, for instance, the mount left the table since it was read above;
    // the path is then resolved like a device name.
    if (result == NmPlatform::ErrorPathNotFound || result == NmPlatform::ErrorInvalidParameter)
        return WrapQueryDosDevice(volume);
    // The callee returns its code instead of throwing, so the code is made the last error before
    // the exception is built.
    NmPlatform::SetLastError(result);
    throw NmError::CmSystemError(QM_LOCATION, "Unable to retrieve volume name");
}

std::string VolNameFind::WrapGetVolumePathName(const std::string& path)
{
    char resolved[PATH_MAX];
    // FindMount compares plain text, so links and ".." have to be resolved first.
    if (::access(path.c_str(), F_OK) != 0 || ::realpath(path.c_str(), resolved) == nullptr)
    {
        NmPlatform::SetLastErrorFromErrno();
        throw NmError::CmSystemError(QM_LOCATION, "Unable to retrieve the full length of the path");
    }
    std::vector<SmMount> mounts;
    // The pointer refers to an element of `mounts`, so the vector must stay alive and unchanged
    // until the mount point is copied out.
    const SmMount* mount = ReadMountTable(mounts) ? FindMount(mounts, resolved) : nullptr;
    if (mount == nullptr)
    {
        NmPlatform::SetLastErrorFromErrno();
        throw NmError::CmSystemError(QM_LOCATION, "Unable to retrieve the volume path name");
    }
    return mount->m_mountPoint;
}

// Unlike FindMount, this wants an exact mount point: a directory below one gives
// ErrorPathNotFound.
uint32_t VolNameFind::WrapGetVolumeNameForVolumeMountPoint(const std::string& mountPoint, std::string& out)
{
    std::string point = mountPoint;
    while (point.size() > 1 && point.back() == '/')
        point.pop_back();
    std::vector<SmMount> mounts;
    if (!ReadMountTable(mounts))
        return NmPlatform::ErrorCodeFromErrno(errno);
    const SmMount* found = nullptr;
    // The loop does not stop at the first match, because the last mount on a point is the visible
    // one.
    for (const SmMount& mount : mounts)
    {
        if (mount.m_mountPoint == point)
            found = &mount;
    }
    if (found == nullptr)
        return NmPlatform::ErrorPathNotFound;
    out = MountName(*found);
    return 0;
}

std::string VolNameFind::WrapQueryDosDevice(const std::string& device)
{
    char resolved[PATH_MAX];
    // Links are followed to the end, so a name under /dev/disk/by-label can yield /dev/sda1.
    if (::realpath(device.c_str(), resolved) == nullptr)
    {
        NmPlatform::SetLastErrorFromErrno();
        throw NmError::CmSystemError(QM_LOCATION, "Unable to retrieve information about MS-DOS device");
    }
    return resolved;
}
} // namespace NmFile
