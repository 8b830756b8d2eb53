#pragma once

#include <string>

namespace NmTestSupport
{
// Runs `command` through the shell and returns what it wrote to its standard output. Throws
// std::runtime_error when it cannot be started or exits with a status other than 0.
std::string CaptureOutput(const std::string& command);

// The text quoted for the shell, so a path or an argument passes through unchanged.
std::string ShellQuoted(const std::string& text);
} // namespace NmTestSupport
