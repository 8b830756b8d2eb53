#pragma once

#include <functional>

namespace NmTestSupport
{
// Runs `body` in a child process of its own, inside new user and network namespaces (only a
// network namespace where user namespaces are refused) whose loopback interface is up with
// multicast and a route for 224.0.0.0/4, so that multicast groups can be joined and reached
// without touching the machine's network. The child's exit status is body's result (0 for
// success, 1 to 76 for failures the body names on the standard error stream).
// NamespaceRefused when the machine permits no such namespace; the caller skips then.
inline constexpr int NamespaceRefused = 77;
int RunInNetworkNamespace(const std::function<int()>& body);
} // namespace NmTestSupport
