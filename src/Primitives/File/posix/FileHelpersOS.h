#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace NmFile
{
// Tree operations of the file layer, over UTF-8 paths. Links are leaves everywhere: a walk
// reports a link as a file and never enters it, a copy recreates the link, a deletion removes
// the link and leaves what it points to alone. Nothing is undone after a failure and nothing is
// retried; the errors are those of each function's comment.
class CmFileHelpersOS
{
public:
    // (directory as the walk was given it, entry name, size in bytes or 0 for a directory,
    // directory flag) -> true to go on.
    using EntryFunction = std::function<bool(const std::string&, const std::string&, uint64_t, bool)>;
    // Called with true before a subdirectory is copied and with false after each file; false
    // cancels the copy. Must not be empty.
    using CopyFunction = std::function<bool(bool)>;

    // Calls `entry` for every entry of `directory` ("." and ".." never), in the file system's
    // order, and with `recursive` descends into each directory right after reporting it unless
    // its call returned false. Returns false as soon as any call, at any depth, returned false.
    // Errors, also the entry function's: CmFileError code 16 "Error listing directory!".
    static bool Enumerate(const std::string& directory, bool recursive, const EntryFunction& entry);

    // Copies the contents of `source` into `destination` (created when missing), replacing files
    // of the same name and keeping the destination's others. Returns false when `copy` cancelled.
    // Errors: CmFileError code 21 "Error copying directory!".
    static bool CopyDirectory(const std::string& source, const std::string& destination, CopyFunction copy);

    // Creates the directory, with `recursive` first its missing ancestors. An existing directory
    // is an error: CmFileError code 18 "Error making new directory!".
    static void CreateFolder(const std::string& path, bool recursive);

    // Deletes everything in the directory, then the directory (a link: only the link).
    static void DeleteDirectory(const std::string& path);
    // Deletes everything in the directory. Errors arrive as Enumerate's (code 16).
    static void DeleteDirectoryContents(const std::string& path);

    static bool IsDirectory(const std::string& path);

    // Handle functions of the system file stream. The path names the file in messages only.
    // Opens with sharing for other readers and writers. Read access with a mode that creates or
    // empties is refused (code 6); a failed open is code 6 around the system error. `size`, when
    // given, receives the file's length at the opening.
    static int Open(const std::string& path, uint32_t openMode, uint32_t access, uint64_t* size = nullptr);
    static void Seek(int handle, const std::string& path, int64_t offset, uint32_t origin);
    static uint64_t GetPosition(int handle, const std::string& path);
    static uint64_t GetSize(int handle, const std::string& path);
    // Moves the position to `size` and ends the file there.
    static void SetSize(int handle, const std::string& path, uint64_t size);
    // Whether the file's data is offline (kept on remote storage and fetched slowly).
    static bool IsOffline(int handle, const std::string& path);
    // Writes the system's buffers of the file to the disk.
    static void Flush(int handle, const std::string& path);
};
} // namespace NmFile
