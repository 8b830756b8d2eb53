/*
 * These are the Linux implementations of the process helpers, built on the loader's data, /proc
 * and the resource limit and signal calls. CurrentModule asks the loader which image contains this
 * code and falls back to ProgramFile when that image has no name. The termination handler leads an
 * abort into FailFast, which removes that same handler again before it raises the signal.
 */
#include "Primitives/Process/Process.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Process/ProcessError.h"

#include <dlfcn.h>
#include <link.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace NmProcess
{
namespace
{
// An address inside this module's own image.
const char g_moduleAnchor = 0;

void AbortHandler(int)
{
    // This call does not return, so abort does not resume after the handler.
    CmProcess::FailFast();
}
} // namespace

NmFile::CmFile CmProcess::CurrentModule()
{
    Dl_info info{};
    link_map* map = nullptr;
    // The lookup goes by the address of a constant in this image, so the result is the library
    // holding this code and not the one of the caller.
    if (::dladdr1(&g_moduleAnchor, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
        info.dli_fbase == nullptr || map == nullptr)
        throw CmProcessError(QM_LOCATION, "Failed to get parent module handle!", ProcessErrorModule);
    // The program itself has no name in the loader's list; the kernel knows its file.
    if (map->l_name != nullptr && map->l_name[0] != '\0')
    {
        char resolved[PATH_MAX];
        // The loader's name may be relative or a symbolic link. If it cannot be resolved, it is
        // returned as the loader has it.
        return NmFile::CmFile(::realpath(map->l_name, resolved) != nullptr ? resolved : map->l_name);
    }
    return ProgramFile();
}

NmFile::CmFile CmProcess::ProgramFile()
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink cuts a long path without an error, so a completely filled buffer counts as
    // truncated. A failure gives -1 and is reported as 0 characters.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer)
        throw CmProcessError(QM_LOCATION,
                             "Failed to get retrieve an un-truncated module name! " +
                                 std::to_string(length < 0 ? 0 : length) + " characters received.",
                             ProcessErrorModule);
    // readlink writes no terminating zero, so the length has to be passed.
    return NmFile::CmFile(std::string(buffer, static_cast<size_t>(length)));
}

int32_t CmProcess::GetUpperFileHandlesLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return -1;
    // Infinity and anything beyond 32 bits are reported as INT32_MAX; a failed query gives -1
    // above.
    return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > INT32_MAX ? INT32_MAX
                                                                         : static_cast<int32_t>(limit.rlim_cur);
}

void CmProcess::SetUpperFileHandlesLimit(int32_t limit)
{
    rlimit current{};
    // Negative values are refused before the cast, which would turn -1 into the value of
    // RLIM_INFINITY. The query also supplies the hard limit that is handed back unchanged.
    bool set = limit >= 0 && ::getrlimit(RLIMIT_NOFILE, &current) == 0;
    if (set)
    {
        current.rlim_cur = static_cast<rlim_t>(limit);
        // Reading the limit back makes success mean that the value is really in force.
        set = ::setrlimit(RLIMIT_NOFILE, &current) == 0 && GetUpperFileHandlesLimit() == limit;
    }
    if (!set)
        throw CmProcessError(QM_LOCATION,
                             "Failed to set upper file handle limit (" + std::to_string(limit) + ") of process!",
                             ProcessErrorFileLimit);
}

void CmProcess::InstallTerminationHandlers()
{
    struct sigaction action
    {
    };
    action.sa_handler = AbortHandler;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGABRT, &action, nullptr);
}

void CmProcess::FailFast()
{
    // Back to the default action first, so no handler (ours included) can catch the signal.
    struct sigaction action
    {
    };
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGABRT, &action, nullptr);
    // SIGABRT is blocked while its own handler runs, so when called from AbortHandler the raise
    // would merely leave the signal pending. Should raise return nevertheless, _exit ends the
    // process with status 134.
    sigset_t abortOnly;
    sigemptyset(&abortOnly);
    sigaddset(&abortOnly, SIGABRT);
    ::pthread_sigmask(SIG_UNBLOCK, &abortOnly, nullptr);
    ::raise(SIGABRT);
    ::_exit(128 + SIGABRT);
}
} // namespace NmProcess
