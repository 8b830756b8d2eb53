#pragma once

#include "Primitives/File/File.h"
#include "Primitives/File/posix/FileHelpersOS.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>

namespace NmFile
{
class CmDirectory;

// What exists at a directory's path.
enum DirectoryStatus : uint32_t
{
    DirectoryStatusNone = 0,      // nothing
    DirectoryStatusDirectory = 1, // a directory
    DirectoryStatusOther = 2,     // something that is not a directory
};

enum DirectoryConstant : uint32_t
{
    DirectoryConstantTemporary = 0, // the user's temporary directory
};

// Drive kinds of GetRoots, one bit each; DriveMaskAll also lists mounts of unknown kind and
// the kernel's own file systems.
enum DriveMask : uint32_t
{
    DriveMaskFixed = 0x1,
    DriveMaskCdRom = 0x2,
    DriveMaskRemovable = 0x4,
    DriveMaskRamDisk = 0x8,
    DriveMaskRemote = 0x10,
    DriveMaskAll = 0xFFFFFFFF,
};

// One listed file: its path (the directory's joined with the name), size and last-write time
// (UTC; the default time when it cannot be read).
struct SmFileListEntry
{
    CmFile m_file;
    uint64_t m_size = 0;
    NmTimeStamp::CmTimeStamp m_lastWriteTime;
};

// One directory named by its UTF-8 path, held without a trailing separator. Like CmFile a value
// that holds only its path and asks the file system on every call; no operation changes the
// path. Listings report links as files and never follow them below the listed directory.
// Failures throw CmFileError with the operation's code and the cause as inner error.
class CmDirectory
{
public:
    using ListFilterFunction = std::function<bool(const std::string& name, bool isDirectory)>;

    CmDirectory() = default;
    // The path loses one trailing separator; "", "/" and "\" stay as they are.
    explicit CmDirectory(const std::string& path);
    // Joined as CmFile joins, then one trailing separator is removed.
    CmDirectory(const std::string& basePath, const std::string& relativePath);
    explicit CmDirectory(DirectoryConstant constant);
    CmDirectory(const CmDirectory&) = default;
    CmDirectory& operator=(const CmDirectory&) = default;
    virtual ~CmDirectory();

    std::string GetPath() const { return m_path; }
    std::string GetName() const;
    bool operator==(const CmDirectory& other) const;
    bool operator!=(const CmDirectory& other) const { return !(*this == other); }
    bool operator<(const CmDirectory& other) const;
    CmDirectory operator+(const CmDirectory& other) const;
    CmFile operator+(const CmFile& file) const;

    // The text before the last separator; empty when there is none or it is the first character.
    std::string GetParentPath() const;
    // "/" for an absolute path, "./" for a relative one.
    std::string GetRoot() const;
    bool IsAbsolute() const;
    // True when `other` is a proper ancestor by path text (letter case ignored).
    bool IsSubdirectoryOf(const CmDirectory& other) const;

    // Never throw.
    uint32_t GetStatus() const;
    static uint32_t GetStatusOfPath(const std::string& path);

    // The bytes of all files below the directory, at any depth (a link counts its own size).
    uint64_t GetSize() const;
    static uint64_t GetDirectorySize(const std::string& path);

    // One level, in the file system's order, "." and ".." left out.
    void List(std::list<SmFileListEntry>& files, std::list<CmDirectory>& directories) const;
    void List(std::list<CmFile>& files, std::list<CmDirectory>& directories) const;
    static void ListDirectory(const std::string& path, std::list<CmFile>& files, std::list<CmDirectory>& directories);
    // Subdirectories only; hidden ones (names starting with ".") only with includeHidden.
    std::list<CmDirectory> ListDirectories(bool includeHidden) const;
    // Keeps the entries for which `filter` (name, directory flag) returns true.
    void ListFilter(std::list<CmFile>& files, std::list<CmDirectory>& directories,
                    const ListFilterFunction& filter) const;
    static void ListFilter(const std::string& path, std::list<CmFile>& files, std::list<CmDirectory>& directories,
                           const ListFilterFunction& filter);
    // Names only: files with their sizes, and the subdirectory names, both in byte order.
    void Index(std::map<std::string, uint64_t>& files, std::set<std::string>& directories) const;
    static void IndexDirectory(const std::string& path, std::map<std::string, uint64_t>& files,
                               std::set<std::string>& directories);
    // Every file below `directory` as a path relative to it: a directory's own files first,
    // then its subdirectories' depth first.
    void ListFilesRecursive(const CmDirectory& directory, std::list<CmFile>& files, bool clearFirst) const;
    static bool Enumerate(const std::string& path, bool recursive, CmFileHelpersOS::EntryFunction callback);

    // Creates the directory; with recursive first every missing ancestor. An existing directory
    // fails like any other refusal.
    void Make(bool recursive) const;
    static void MakeDirectory(const std::string& path, bool recursive);
    // Removes the directory; with recursive first everything in it. A link in the directory's
    // place is removed alone.
    void Remove(bool recursive, int32_t overwritePasses) const;
    static int32_t RemoveTree(const std::string& path);
    // Renames or moves without replacing; one second attempt through the shell when refused.
    void Move(const CmDirectory& target) const;
    static void Move(const std::string& fromPath, const std::string& toPath);
    static bool Copy(const std::string& source, const std::string& destination, CmFileHelpersOS::CopyFunction callback);
    // Writes (or with an empty name removes) the folder's "desktop.ini" and returns by how many
    // bytes the folder's contents grew. Nothing of it is synced.
    int64_t SetDisplayName(const std::string& name) const;
    static constexpr const char* DisplayNameFileName = "desktop.ini";
    void TouchFile(const std::string& name) const;
    void InitFromConstant(uint32_t constant);

    // The volume that holds the directory: bytes free for the caller, total bytes.
    uint64_t GetAvailableSpace() const;
    static uint64_t GetAvailableSpace(const std::string& path);
    static uint64_t GetTotalSpace(const std::string& path);
    // One directory per mount point whose kind the mask selects, in path order.
    static std::list<CmDirectory> GetRoots(uint32_t mask);
    // A name of the file system that holds the directory, the same for every path on it.
    std::string GetVolumeName() const;

private:
    void InitFromPath(const std::string& path);

    std::string m_path;
};

// Creates exactly one directory; returns 0. Failure: CmFileError code 18.
int32_t MakeSingleDirectory(const std::string& path);
} // namespace NmFile
