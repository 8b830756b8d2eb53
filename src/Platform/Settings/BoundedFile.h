#pragma once

#include <cstdint>
#include <string>

namespace NmPlatform
{
// Reads a whole regular file of at most maxSize bytes into `content`: the files the library takes
// from its environment (settings, zone files), which must never make it allocate what a file
// claims. ErrorSuccess, the error of a failed system call (ErrorFileNotFound when the file or a
// folder on its path is missing), or ErrorBadDb when it is no regular file or is larger than
// maxSize. `content` is changed only on success.
uint32_t ReadBoundedFile(const std::string& path, uint64_t maxSize, std::string& content);
} // namespace NmPlatform
