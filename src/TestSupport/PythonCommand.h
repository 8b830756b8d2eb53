#pragma once

#include <string>

namespace NmTestSupport
{
// The python interpreter the checks run, shell-quoted for the start of a command. The `python3` on
// the path may be a wrapper that starts a shell and scripts on every call, which costs crash sweeps
// most of their time; it is asked once per process for the interpreter it stands for.
const std::string& PythonCommand();

// The same interpreter unquoted, for an argument list that no shell reads.
const std::string& PythonPath();
} // namespace NmTestSupport
