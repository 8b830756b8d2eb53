#pragma once

#include <string>

namespace NmTestSupport
{
// Runs a shell command and returns what it wrote to its standard output. The command's exit
// status goes to exitStatus when given (-1 when it could not be started).
std::string CommandOutput(const std::string& command, int* exitStatus = nullptr);

// The text quoted for the shell, so that a path or an argument passes through unchanged.
std::string ShellQuoted(const std::string& text);
} // namespace NmTestSupport
