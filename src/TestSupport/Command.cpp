/*
 * Runs shell commands through a pipe and quotes text for use in them.
 */
#include "TestSupport/Command.h"

#include <cstdio>
#include <sys/wait.h>

namespace NmTestSupport
{
std::string CommandOutput(const std::string& command, int* exitStatus)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        if (exitStatus != nullptr)
            *exitStatus = -1;
        return output;
    }
    char buffer[4096];
    size_t count = 0;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, count);
    const int status = pclose(pipe);
    // A shell ended by a signal also gives -1, as it has no exit status.
    if (exitStatus != nullptr)
        *exitStatus = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

std::string ShellQuoted(const std::string& text)
{
    std::string quoted = "'";
    // Single quotes cannot be escaped inside single quotes, so each one closes the string, adds \'
    // and reopens it: it's becomes 'it'\''s'.
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}
} // namespace NmTestSupport
