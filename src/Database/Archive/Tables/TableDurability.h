#pragma once

#include "Primitives/File/Directory.h"

// The order a table's row in the table database relies on after a power loss: a new table's
// row may say "nothing pending" only once its folder is whole on disk, and a deleted table's
// row may go only once its folder is gone for good. Failures are NmError::CmError.
namespace NmDatabase
{
// Makes every file and folder below the table's folder durable, and the folder's own name in
// its bank.
void SyncTableFolder(const NmFile::CmDirectory& tableFolder);
// Makes the bank folder's names durable, so a removed table folder stays removed.
void SyncBankFolder(const NmFile::CmDirectory& bankFolder);
} // namespace NmDatabase
