#pragma once

#include "Primitives/File/Directory.h"

#include <string>

// The order a table's row in the table database relies on after a power loss: a new table's
// row may say "nothing pending" only once its folder is whole on disk, and a deleted table's
// row may go only once its folder is gone for good. Failures are NmError::CmError.
namespace NmDatabase
{
class ImStorageBank;

// Makes every file and folder below the table's folder durable, and the folder's own name in
// its bank.
void SyncTableFolder(const NmFile::CmDirectory& tableFolder);
// For a table folder whose files below it were each synced by their writers: makes the names in
// the folder durable, and its display-name file where it has one, the file that the writer of
// "config.xml" leaves unsynced beside it.
void SyncTableFolderNames(const NmFile::CmDirectory& tableFolder);
// Makes the bank folder's names durable.
void SyncBankFolder(const NmFile::CmDirectory& bankFolder);
// Removes the table's folder so that no part of it comes back after a power loss: each folder's
// entries go, durably, before the folder itself, and the bank's own removal (with its retries)
// takes what is left before the bank folder is synced.
void RemoveTableFolderDurably(ImStorageBank& bank, const std::string& tableName);
} // namespace NmDatabase
