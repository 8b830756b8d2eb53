#include "Primitives/File/posix/MountTable.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace NmFile
{
namespace
{
// The table escapes space, tab, newline and backslash in paths as three octal digits.
std::string Unescape(const std::string& text)
{
    std::string result;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\\' && i + 3 < text.size())
        {
            const std::string digits = text.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos)
            {
                result += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

bool IsRemovableDevice(uint32_t major, uint32_t minor)
{
    const std::string base = "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    // A partition's flag sits on its disk, one level up.
    for (const char* flag : {"/removable", "/../removable"})
    {
        std::ifstream file(base + flag);
        int value = 0;
        if (file >> value)
            return value == 1;
    }
    return false;
}
} // namespace

std::vector<SmMount> ParseMountTable(const std::string& text)
{
    std::vector<SmMount> mounts;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        // id parent major:minor root mount-point options [optional fields...] - type source super-options
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint, options, field;
        if (!(fields >> id >> parent >> device >> root >> mountPoint >> options))
            continue;
        while (fields >> field && field != "-")
        {
        }
        SmMount mount;
        if (field != "-" || !(fields >> mount.m_type >> mount.m_source))
            continue;
        unsigned major = 0, minor = 0;
        if (std::sscanf(device.c_str(), "%u:%u", &major, &minor) != 2)
            continue;
        mount.m_major = major;
        mount.m_minor = minor;
        mount.m_mountPoint = Unescape(mountPoint);
        mount.m_source = Unescape(mount.m_source);
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

bool ReadMountTable(std::vector<SmMount>& mounts)
{
    std::ifstream file("/proc/self/mountinfo");
    if (!file)
    {
        if (errno == 0)
            errno = ENOENT;
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    mounts = ParseMountTable(text.str());
    return true;
}

uint32_t GetDriveType(const SmMount& mount)
{
    static const std::set<std::string> remote = {
        "nfs",   "nfs4",   "cifs",      "smb3",       "smbfs", "ncpfs",          "afs",  "ceph",       "9p",
        "davfs", "lustre", "glusterfs", "fuse.sshfs", "gpfs",  "fuse.glusterfs", "coda", "fuse.rclone"};
    static const std::set<std::string> kernel = {
        "proc",        "sysfs",      "devtmpfs",   "devpts",   "cgroup",    "cgroup2", "mqueue",    "debugfs",
        "tracefs",     "securityfs", "pstore",     "bpf",      "configfs",  "fusectl", "hugetlbfs", "autofs",
        "binfmt_misc", "nsfs",       "rpc_pipefs", "efivarfs", "selinuxfs", "nfsd",    "rootfs"};
    if (remote.count(mount.m_type) != 0)
        return DriveRemote;
    if (kernel.count(mount.m_type) != 0)
        return DriveNoRootDir;
    if (mount.m_type == "iso9660" || mount.m_type == "udf")
        return DriveCdRom;
    if (mount.m_type == "tmpfs" || mount.m_type == "ramfs")
        return DriveRamDisk;
    if (mount.m_source.rfind("/dev/", 0) == 0)
        return IsRemovableDevice(mount.m_major, mount.m_minor) ? DriveRemovable : DriveFixed;
    // Stacked and image file systems (overlay, squashfs, zfs datasets, ...) hold the system's data.
    static const std::set<std::string> fixed = {"overlay", "squashfs", "zfs", "btrfs", "xfs", "ext4", "fuseblk"};
    return fixed.count(mount.m_type) != 0 ? DriveFixed : DriveUnknown;
}
} // namespace NmFile
