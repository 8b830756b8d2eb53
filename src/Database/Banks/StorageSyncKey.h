#pragma once

#include "Primitives/File/Directory.h"

#include <string>

namespace NmDatabase
{
// A bank's "synckey": one key text, no line end, which tells peers whether the bank they knew
// is the one now in service.
class CmStorageSyncKey
{
public:
    static constexpr const char* FileName = "synckey";

    // The whole file becomes the key, replaced through a temporary twin so that a crash leaves
    // the old key or the new one. An empty key is the integrity error "Attempt to write empty
    // storage sync key." and leaves the file as it was.
    static void Write(const NmFile::CmDirectory& bankDirectory, const std::string& key);
    // The whole content; empty when there is no file.
    static std::string Read(const NmFile::CmDirectory& bankDirectory);
};
} // namespace NmDatabase
