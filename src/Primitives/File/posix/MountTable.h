#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace NmFile
{
// One line of the process's mount table (/proc/self/mountinfo).
struct SmMount
{
    std::string m_mountPoint;
    std::string m_type;   // file system type
    std::string m_source; // device, share or pseudo name
    uint32_t m_major = 0;
    uint32_t m_minor = 0;
};

// The drive kinds of the mount table, in the system's numbering.
enum DriveType : uint32_t
{
    DriveUnknown = 0,
    DriveNoRootDir = 1, // the kernel's own file systems, which hold no data
    DriveRemovable = 2,
    DriveFixed = 3,
    DriveRemote = 4,
    DriveCdRom = 5,
    DriveRamDisk = 6,
};

// The mounts in table order; false when the table cannot be read (errno tells why).
bool ReadMountTable(std::vector<SmMount>& mounts);
// Parses the table's text; lines that do not parse are skipped.
std::vector<SmMount> ParseMountTable(const std::string& text);
uint32_t GetDriveType(const SmMount& mount);
} // namespace NmFile
