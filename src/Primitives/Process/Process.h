#pragma once

#include "Primitives/File/File.h"

#include <cstdint>

namespace NmProcess
{
// Helpers of process scope. All are static and may be called from any thread.
class CmProcess
{
public:
    // The file of the module that holds this code: the shared library, or the program when the
    // code is linked into it. Failure: CmProcessError code 3.
    static NmFile::CmFile CurrentModule();
    // The file of the program the process runs. Failure: CmProcessError code 3.
    static NmFile::CmFile ProgramFile();

    // The process's limit of open files (its soft descriptor limit).
    static int32_t GetUpperFileHandlesLimit();
    // Sets the limit within the hard limit. A limit the system refuses: CmProcessError code 5.
    static void SetUpperFileHandlesLimit(int32_t limit);

    // Makes an abort end the process by fail-fast. A pure virtual call already ends in an abort
    // here, so it takes the same road.
    static void InstallTerminationHandlers();
    // Ends the process at once by the abort signal, past any handler installed for it; no clean-up
    // runs.
    [[noreturn]] static void FailFast();
};
} // namespace NmProcess
