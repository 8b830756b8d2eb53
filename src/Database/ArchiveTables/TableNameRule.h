#pragma once

#include <cstddef>
#include <string>

namespace NmDatabase
{
// A table's name becomes the name of its folder inside its bank, so it must stay one plain
// folder name: never ".", "..", nor a name holding "/", "\" or a NUL byte, which would place or
// later delete a folder outside the bank.
//
// Names clients choose leave room for what the database appends to them: "_ARCHIVE_" with the
// time and "_NN" are 31 bytes, and folder names end at 255 bytes.
constexpr size_t MaximumTableFolderNameBytes = 255;
constexpr size_t MaximumClientTableNameBytes = MaximumTableFolderNameBytes - 31;

// Whether `name` (not empty) makes a folder inside the bank and is no longer than `maximumBytes`.
bool IsValidTableFolderName(const std::string& name, size_t maximumBytes);
} // namespace NmDatabase
