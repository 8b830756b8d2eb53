#pragma once

#include <string>

// The two file calls of the column store that the file layer does not offer.
namespace NmDatabase
{
// Makes the names inside the directory durable, so a created or renamed file survives a power
// loss. Failure: NmFile::CmFileError code 28 around the system error.
void SyncDirectory(const std::string& directoryPath);
// Renames `from` over `to` in one step. Failure: NmFile::CmFileError code 8 around the system
// error.
void ReplaceFile(const std::string& from, const std::string& to);
} // namespace NmDatabase
