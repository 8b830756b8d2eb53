#pragma once

#include <cstdint>
#include <string>

namespace NmFile
{
// Finds the name of the file system that holds a path. Mounts come from the process's mount
// table: the volume path of a path is the mount point that holds it, and the name of a mount is
// its source when that names a device or a remote share, otherwise the file system type and
// device number, so every path on one file system (bind mounts included) yields one name.
// Failures raise NmError::CmSystemError, unwrapped.
class VolNameFind
{
public:
    static std::string GetVolumeName(const std::string& path);

    // The mount point that holds the path. Fails with "Unable to retrieve the full length of the
    // path" when the path does not exist, "Unable to retrieve the volume path name" otherwise.
    static std::string WrapGetVolumePathName(const std::string& path);
    // The volume name of a mount point into `out`; returns 0 or the system error code, leaving
    // `out` unchanged.
    static uint32_t WrapGetVolumeNameForVolumeMountPoint(const std::string& mountPoint, std::string& out);
    // The target a device name resolves to. Fails with "Unable to retrieve information about
    // MS-DOS device".
    static std::string WrapQueryDosDevice(const std::string& device);
};
} // namespace NmFile
