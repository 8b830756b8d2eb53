#pragma once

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

// Clears the seam when a test scope begins and ends, so no call leaks into the next test.
class CmLiveStartFaultScope
{
public:
    CmLiveStartFaultScope() { CmLiveStartFaults::Clear(); }
    ~CmLiveStartFaultScope() { CmLiveStartFaults::Clear(); }
    CmLiveStartFaultScope(const CmLiveStartFaultScope&) = delete;
    CmLiveStartFaultScope& operator=(const CmLiveStartFaultScope&) = delete;
};
} // namespace NmToolkit
