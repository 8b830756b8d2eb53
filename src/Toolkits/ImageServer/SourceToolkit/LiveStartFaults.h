#pragma once

#include "Platform/Seam/SeamScope.h"

#include <functional>

// The test seam of StartLiveStream: a call made once the live request has been queued, before
// the start returns, so that a test can let the server's first image arrive right then. Safe to
// use from any thread; with nothing injected a start pays one atomic load.
namespace NmToolkit
{
class CmLiveStartFaults
{
public:
    using call_t = std::function<void()>;

    // Every StartLiveStream of a TCP connection makes `call` after queueing its request.
    static void InjectAfterRequest(call_t call);
    static void Clear();

    // Makes the injected call, if any.
    static void AfterRequest();
};

using CmLiveStartFaultScope = NmPlatform::CmSeamScope<CmLiveStartFaults>;
} // namespace NmToolkit
