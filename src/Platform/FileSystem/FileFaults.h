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
};

class CmFileFaults
{
public:
    // After `skip` calls that go ahead, the next `count` calls of `call` on `path` fail with the
    // system error `code` (any non-zero value for WriteShort).
    static void Inject(EmFileCall call, const std::string& path, uint32_t code, uint32_t count = 1, uint32_t skip = 0);
    // Marks a file as offline (its data kept on remote storage) or back online.
    static void SetOffline(const std::string& path, bool offline);
    // Forgets every fault and offline mark.
    static void Clear();
    // How many injected failures of `call` on `path` are still to come.
    static uint32_t Pending(EmFileCall call, const std::string& path);

    // Used by the stand-in: the code the call is to fail with (one pending failure is used up),
    // or 0 when it is to go ahead.
    static uint32_t Take(EmFileCall call, const std::string& path);
    static bool IsOffline(const std::string& path);
};

using CmFileFaultScope = CmSeamScope<CmFileFaults>;
} // namespace NmPlatform
