/*
 * Finds the Python interpreter once per process and keeps its path, plain and shell-quoted, for
 * later callers.
 */
#include "TestSupport/PythonCommand.h"

#include "TestSupport/Command.h"

namespace NmTestSupport
{
const std::string& PythonPath()
{
    static const std::string path = []
    {
        int status = -1;
        std::string found = CommandOutput("python3 -c 'import sys; print(sys.executable)' 2>/dev/null", &status);
        // The printed line break would otherwise become part of the path.
        while (!found.empty() && (found.back() == '\n' || found.back() == '\r'))
            found.pop_back();
        return status == 0 && !found.empty() ? found : std::string("python3");
    }();
    return path;
}

const std::string& PythonCommand()
{
    static const std::string command = ShellQuoted(PythonPath());
    return command;
}
} // namespace NmTestSupport
