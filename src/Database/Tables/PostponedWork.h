#pragma once

#include <list>
#include <set>
#include <string>

// The work a bank could not finish before the database stopped: table directories still to be
// deleted and tables still waiting for repair. The shutdown writes them into the bank's
// directory and the bank's next load reads them back. Each file is plain 8-bit text, one entry
// per line, every line ended by a line feed; a reader skips empty lines and keeps any other
// byte, a carriage return included. Only the shutdown and the loading thread of the bank touch
// the files. Nothing is reported: work that cannot be written or read is simply not resumed.
namespace NmDatabase
{
constexpr const char* PostponedDeletesFileName = "postponed_deletes.txt";
constexpr const char* PostponedRepairsFileName = "postponed_repairs.txt";

// The list is written to a temporary file beside the old one, synced, renamed over it and the
// directory synced, so a crash or a power cut leaves the old list or the new one, never a part.
void WritePostponedDeletes(const std::string& bankDirectory, const std::set<std::string>& entries);
void WritePostponedRepairs(const std::string& bankDirectory, const std::set<std::string>& entries);

// Appends the file's entries in file order and leaves the file for the shutdown to replace. A
// missing file reads as none at once; one that cannot be opened is tried six times, 200 ms
// apart. The deletes are directories that will be removed, so only those that lie inside the
// bank directory (not the bank itself, no ".." component) are kept; the others are dropped.
void ReadPostponedDeletes(const std::string& bankDirectory, std::list<std::string>& entries);
void ReadPostponedRepairs(const std::string& bankDirectory, std::list<std::string>& entries);
} // namespace NmDatabase
