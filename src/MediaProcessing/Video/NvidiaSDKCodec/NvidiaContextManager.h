#pragma once

#include "Platform/Cuda/Cuda.h"
#include "Primitives/Thread/CriticalSection.h"

#include <string>

namespace NmMediaProcessing
{
// Makes a GPU's one CUDA context current on the calling thread, or takes it off again. GPUs are
// named by their device id, the PCI bus id of the NVIDIA register. Pushes, pops and lookups are
// serialised by the manager's own lock. Failures throw the integrity error, code 2.
class CmNvidiaContextManager
{
public:
    // The process's manager; its first call starts the NVIDIA register, and when that start
    // throws, the next call builds the manager again. Destroyed at unload.
    static CmNvidiaContextManager* Instance();

    CmNvidiaContextManager(const CmNvidiaContextManager&) = delete;
    CmNvidiaContextManager& operator=(const CmNvidiaContextManager&) = delete;

    // Pushes the device's context onto the calling thread.
    void BindThreadToContextOfSpecificDevice(const std::string& deviceId);
    // Pops the calling thread's current context when it is the device's; never fails.
    void UnbindThreadFromContextOfSpecificDevice(const std::string& deviceId);

private:
    CmNvidiaContextManager() = default;

    NmThread::CmCriticalSection m_lock;
};

// Binds the calling thread to a GPU's context for a scope: the device's context is pushed unless
// it is already the thread's current one, and what was pushed is popped at the scope's end,
// unless the thread's current context has been changed meanwhile. A thread left bound to another
// GPU (decoder creation leaves contexts current) thus works in the right one for the scope and
// gets its own back after. An empty device id (no NVIDIA device) does nothing. Destroy it on the
// thread that built it.
class CmNvidiaContextChecker
{
public:
    // Throws NmError::CmSystemError when the current context cannot be read, and the manager's
    // errors when the device is unknown or its context cannot be pushed.
    explicit CmNvidiaContextChecker(const std::string& deviceId);
    ~CmNvidiaContextChecker();
    CmNvidiaContextChecker(const CmNvidiaContextChecker&) = delete;
    CmNvidiaContextChecker& operator=(const CmNvidiaContextChecker&) = delete;

private:
    const std::string m_deviceId;
    NmPlatform::CUcontext m_savedContext = nullptr; // current when the checker was built
    bool m_pushed = false;
};
} // namespace NmMediaProcessing
