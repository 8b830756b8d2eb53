#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace NmPlatform
{
// A file's bytes: past the stored ones and up to its length it reads as zeros, so a
// preallocated file costs what was written to it, not its length.
struct SmFileContent
{
    std::string bytes;
    uint64_t size = 0;
};

// The files and directories under a root, held in memory by their full paths: what the
// power-loss journal starts from, and what a power loss or a crash run's next cut writes back.
struct SmFileTree
{
    std::map<std::string, SmFileContent> files;
    std::set<std::string> directories;

    // What is under `root` now, the root itself left out; paths spelled from NormalRoot.
    static SmFileTree Read(const std::string& root);
    // The root as the file calls' paths spell it: no dot parts, no trailing slash.
    static std::string NormalRoot(const std::string& root);
    // Replaces everything under `root` by the tree; the zeros past a file's bytes become a hole.
    void WriteTo(const std::string& root) const;
};
} // namespace NmPlatform
