#pragma once

#include <string>

// The shell's file operation for one item, as the file layer uses it for its second attempt at
// a move or a tree removal: silent, without confirmation and without any user interface.
namespace NmPlatform
{
enum class EmShellOperation
{
    Move = 1,   // moves the item, without replacing an existing target
    Delete = 3, // removes the item and, for a directory, everything in it; links are removed, never followed
};

// Returns 0 on success, otherwise the system error code of the failure. `aborted` tells whether
// the operation was abandoned before its end (never, without a user to cancel it).
int ShellFileOperation(EmShellOperation operation, const std::string& from, const std::string& to, bool& aborted);
} // namespace NmPlatform
