#pragma once

#include "Platform/Seam/SeamScope.h"

#include <functional>

// The test seams of the live face, each a call made at one point so that a test can let another
// party act right then:
// - after StartLiveStream has queued its live request, before the start returns (the server's
//   first image arrives);
// - in GetLiveData between leaving the toolkit lock and the wait for the next item (a Break from
//   another thread lands there).
// Safe to use from any thread; with nothing injected each point pays one atomic load.
namespace NmToolkit
{
class CmLiveFaults
{
public:
    using call_t = std::function<void()>;

    // Every StartLiveStream of a TCP connection makes `call` after queueing its request.
    static void InjectAfterStartRequest(call_t call);
    // Every GetLiveData that gets as far as its wait makes `call` just before it.
    static void InjectBeforeTakeWait(call_t call);
    static void Clear();

    // Make the injected call, if any.
    static void AfterStartRequest();
    static void BeforeTakeWait();
};

using CmLiveFaultScope = NmPlatform::CmSeamScope<CmLiveFaults>;
} // namespace NmToolkit
