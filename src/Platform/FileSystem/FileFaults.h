#pragma once

#include "Platform/Seam/SeamScope.h"

#include <cstdint>
#include <string>

// The test seam of the file stand-in. Linux has no share modes, offline files or the busy states
// of the system this library was written for, yet the file layer retries on them; tests make the
// stand-in's calls fail with those errors here, so the retry paths run without patching the logic.
// Faults are keyed by the exact path text the file layer passes. Safe to use from any thread;
// with nothing injected a call costs one atomic load.
namespace NmPlatform
{
struct SmFileTree;

enum class EmFileCall : uint32_t
{
    Open,            // opening a file (handles, standard-library streams)
    Read,            // one read of an open file
    Write,           // one write of an open file
    WriteShort,      // one write of an open file takes half the bytes and reports success
    Move,            // renaming or moving a file or directory
    Delete,          // deleting a file
    CreateDirectory, // creating one directory
    RemoveDirectory, // removing one empty directory
    OpenDirectory,   // starting a listing
    CopyFile,        // copying one file
    ShellOperation,  // a shell file operation (tree move or delete)
    Sync,            // making an open file's data and size durable
    SyncDirectory,   // making the names in a directory durable
    SetSize,         // setting an open file's length
    Allocate,        // reserving room for an open file
    QueryFileSystem, // asking a file system for its size and free room
};

// What a power loss does to the changes that were never synced.
enum class EmPowerLoss
{
    KeepAll,      // nothing: the process died, the system went on
    DropUnsynced, // every unsynced change is undone
    TearUnsynced, // each unsynced write is kept, dropped or cut at a 512-byte boundary, and each
                  // unsynced name change kept or undone, as the seed chooses
};

class CmFileFaults
{
public:
    // After `skip` calls that go ahead, the next `count` calls of `call` on `path` fail with the
    // system error `code` (any non-zero value for WriteShort).
    static void Inject(EmFileCall call, const std::string& path, uint32_t code, uint32_t count = 1, uint32_t skip = 0);
    // Marks a file as offline (its data kept on remote storage) or back online.
    static void SetOffline(const std::string& path, bool offline);
    // Reports `bytes` as the room free for the caller on the volume of exactly this path.
    static void SetFreeSpace(const std::string& path, uint64_t bytes);
    // Forgets every fault, offline mark and free-space figure, and ends a power-loss recording.
    static void Clear();

    // Journals every change the file calls make under `root` from now on: creating, writing
    // (offset and bytes), sizing, allocating, renaming and deleting files, and making and
    // removing directories. A file's changes count as durable once SyncFile syncs it, a name
    // change once SyncDirectory syncs the directory holding the new name. Streams of the
    // standard library write past the journal; only their opening is seen.
    static void RecordPowerLoss(const std::string& root);
    // The same from `start`, which must be what the root holds (SmFileTree::Read of it, or
    // written there by its WriteTo): spares reading the root again.
    static void RecordPowerLoss(const std::string& root, const SmFileTree& start);
    // Syncs of files and directories under `root` (none: an empty root) succeed without
    // waiting for the disk, injected sync faults still failing them, until Clear: a crash run
    // decides what survives from its journal, and the disk's own syncs only cost it time.
    static void SkipDiskSyncs(const std::string& root);
    // The `change`-th journaled change (counted from 1) and every later change or sync under
    // the root fail with EIO's code and change nothing, as after the process died. Reads work.
    static void CrashAt(uint64_t change);
    // How many changes were journaled so far: the crash points of a workload are 1 to this.
    static uint64_t JournaledChanges();
    // Ends the recording and rewrites the root as the power loss leaves it. Synced bytes and
    // names never change; with KeepAll nothing does.
    static void ApplyPowerLoss(EmPowerLoss mode, uint64_t seed);
    // How many injected failures of `call` on `path` are still to come.
    static uint32_t Pending(EmFileCall call, const std::string& path);

    // Used by the stand-in: the code the call is to fail with (one pending failure is used up),
    // or 0 when it is to go ahead.
    static uint32_t Take(EmFileCall call, const std::string& path);
    static bool IsOffline(const std::string& path);
    // False when no figure was set for the path.
    static bool FreeSpace(const std::string& path, uint64_t& bytes);
};

// Clears the seam, and ends any power-loss recording, for a test scope.
using CmFileFaultScope = CmSeamScope<CmFileFaults>;
} // namespace NmPlatform
