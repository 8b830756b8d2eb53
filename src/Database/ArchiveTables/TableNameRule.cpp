/*
 * Checks table names by their bytes alone, without touching the disk.
 */
#include "Database/ArchiveTables/TableNameRule.h"

namespace NmDatabase
{
bool IsValidTableFolderName(const std::string& name, size_t maximumBytes)
{
    // The explicit length 3 keeps the NUL in the searched set; a plain literal would end before
    // it.
    return !name.empty() && name.size() <= maximumBytes && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}
} // namespace NmDatabase
