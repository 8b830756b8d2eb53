#pragma once

// The file layer the SQLite engine uses for every database of the system: the engine's own unix
// layer (its locking included) with every open, write, truncation, sync and delete passed
// through the file calls (FileCalls.h), so the fault seam and the power-loss journal see the
// database files as they see every other file. Two differences from the engine's own layer
// make a returned commit durable: the first sync of a file it created also syncs the directory,
// and deleting a file (a rollback journal at the end of a commit) syncs the directory, so a
// deleted journal cannot come back after a power loss and roll the commit back.
namespace NmPlatform
{
// The layer's name for sqlite3_open_v2; registered (not as the default) on the first call.
// Safe from any thread.
const char* SqliteVfsName();
} // namespace NmPlatform
