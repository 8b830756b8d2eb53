/*
 * Forks a child, gives it a network namespace with a working loopback, runs the caller's function
 * there and passes the result back as the exit status. The parent never changes its own
 * namespaces; it only waits. Trouble outside the body's own result is reported as 74 to 77.
 */
#include "TestSupport/NetworkNamespace.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace NmTestSupport
{
namespace
{
bool WriteFile(const char* path, const std::string& text)
{
    const int handle = ::open(path, O_WRONLY);
    if (handle < 0)
        return false;
    const bool written = ::write(handle, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(handle);
    return written;
}

// The child's own user becomes root of a new user namespace, which may then make the network
// namespace and keep its powers across the exec of ip(8).
bool EnterNamespaces()
{
    // Read before unshare: inside a new, still unmapped user namespace both calls would return the
    // overflow id.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0)
    {
        // The kernel lets an unprivileged process write gid_map only after setgroups is denied.
        return WriteFile("/proc/self/setgroups", "deny") &&
               WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
               WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    return ::unshare(CLONE_NEWNET) == 0;
}
} // namespace

int RunInNetworkNamespace(const std::function<int()>& body)
{
    // Output still buffered here would be copied by the fork and could be written twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return 76;
    if (child == 0)
    {
        if (!EnterNamespaces())
            ::_exit(NamespaceRefused);
        if (std::system("ip link set lo up multicast on && ip route add 224.0.0.0/4 dev lo") != 0)
            ::_exit(NamespaceRefused);
        int result = 75;
        try
        {
            result = body();
        }
        catch (const std::exception& error)
        {
            std::fprintf(stderr, "namespace body failed: %s\n", error.what());
        }
        // Needed because _exit does not flush stdio.
        std::fflush(nullptr);
        ::_exit(result);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return 74;
    return WEXITSTATUS(status);
}
} // namespace NmTestSupport
