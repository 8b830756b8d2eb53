/*
 * Switches the calling thread to a GPU's CUDA context and back. A checker reads the thread's
 * current context, asks the manager to push the device's own one if a different one is current,
 * and has it popped in the destructor. The manager finds contexts by device id in the NVIDIA
 * register, which the first call of Instance starts, so Instance has to come before a lookup.
 * Locks are taken in a fixed order: the checker's bind or unbind section first, then the manager's
 * m_lock.
 */
#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaContextManager.h"

#include "MediaProcessing/Video/HardwareInformation/NvidiaErrorText.h"
#include "MediaProcessing/Video/HardwareInformation/NvidiaInitialization.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace NmMediaProcessing
{
using namespace NmPlatform;
using NmError::CmIntegrityError;
using NmHardwareInformation::CmNvidiaInitialization;
using NmHardwareInformation::CudaDriverErrorText;
using NmThread::CmCriticalSectionScope;

namespace
{
std::mutex& InstanceLock()
{
    static std::mutex lock;
    return lock;
}

std::unique_ptr<CmNvidiaContextManager>& Holder()
{
    static std::unique_ptr<CmNvidiaContextManager> holder;
    return holder;
}

// Set once the manager is built and InitCUDA has returned. The release store pairs with the
// acquire loads, so a thread that sees the pointer also sees the finished manager.
std::atomic<CmNvidiaContextManager*> g_instance{nullptr};

// Around the binds and the unbinds of checkers, so those of different threads never overlap.
NmThread::CmCriticalSection& BindSection()
{
    static NmThread::CmCriticalSection section;
    return section;
}

// Separate from BindSection, so a bind and an unbind meet only at the manager's m_lock, which both
// take.
NmThread::CmCriticalSection& UnbindSection()
{
    static NmThread::CmCriticalSection section;
    return section;
}

// Null when the register does not know the device; callers must tell that apart from a real
// context.
CUcontext ContextOf(const std::string& deviceId)
{
    const auto device = CmNvidiaInitialization::Instance().GetHardwareDevice(deviceId);
    return device == nullptr ? nullptr : device->m_cudaContext;
}
} // namespace

CmNvidiaContextManager* CmNvidiaContextManager::Instance()
{
    if (CmNvidiaContextManager* instance = g_instance.load(std::memory_order_acquire))
        return instance;
    std::lock_guard<std::mutex> guard(InstanceLock());
    // Looked at again under the lock: another thread may have finished building while this one
    // waited.
    if (CmNvidiaContextManager* instance = g_instance.load(std::memory_order_acquire))
        return instance;
    // Held locally until InitCUDA returns. If that throws, this manager is destroyed and
    // g_instance stays null, so a later call starts from the beginning.
    std::unique_ptr<CmNvidiaContextManager> instance(new CmNvidiaContextManager);
    {
        CmCriticalSectionScope scope(instance->m_lock, true);
        CmNvidiaInitialization::Instance().InitCUDA();
    }
    Holder() = std::move(instance);
    g_instance.store(Holder().get(), std::memory_order_release);
    return Holder().get();
}

void CmNvidiaContextManager::BindThreadToContextOfSpecificDevice(const std::string& deviceId)
{
    CmCriticalSectionScope scope(m_lock, true);
    const CUcontext context = ContextOf(deviceId);
    if (context == nullptr)
        throw CmIntegrityError(QM_LOCATION,
                               "Device ID: " + deviceId +
                                   " - Error binding thread to context of device! The specified device could not be "
                                   "found.",
                               2);
    if (const CUresult status = cuCtxPushCurrent_v2(context))
        throw CmIntegrityError(QM_LOCATION,
                               CudaDriverErrorText(status, "CUDA - Error binding thread to context of device! "), 2);
}

void CmNvidiaContextManager::UnbindThreadFromContextOfSpecificDevice(const std::string& deviceId)
{
    CmCriticalSectionScope scope(m_lock, true);
    CUcontext current = nullptr;
    // A context that cannot be read counts as none, so the unbind ends quietly here.
    if (cuCtxGetCurrent(&current) != CUDA_SUCCESS || current == nullptr)
        return;
    // A pop takes whatever is on top, so the top is compared first. An unknown device gives null,
    // which cannot equal the non-null current context.
    if (ContextOf(deviceId) == current)
        cuCtxPopCurrent_v2(nullptr);
}

CmNvidiaContextChecker::CmNvidiaContextChecker(const std::string& deviceId)
    : m_deviceId(deviceId)
{
    if (m_deviceId.empty())
        return;
    if (const CUresult status = cuCtxGetCurrent(&m_savedContext))
        throw NmError::CmSystemError(
            QM_LOCATION, CudaDriverErrorText(status, "Error could not get current context to bind to current thread"));
    // Fetched before ContextOf below, because this call is what starts the register on first use.
    CmNvidiaContextManager* manager = CmNvidiaContextManager::Instance();
    if (m_savedContext != nullptr)
    {
        // Another GPU's context is no place for this device's work; an unknown device on a
        // bound thread is left to the work to find out, as before.
        const CUcontext own = ContextOf(m_deviceId);
        if (own == nullptr || own == m_savedContext)
            return;
    }
    CmCriticalSectionScope scope(BindSection(), true);
    manager->BindThreadToContextOfSpecificDevice(m_deviceId);
    // Set after the push has succeeded. A throwing bind leaves the constructor, and then no
    // destructor runs, so nothing is popped that was not pushed.
    m_pushed = true;
}

CmNvidiaContextChecker::~CmNvidiaContextChecker()
{
    if (!m_pushed)
        return;
    try
    {
        CmCriticalSectionScope scope(UnbindSection(), true);
        CmNvidiaContextManager::Instance()->UnbindThreadFromContextOfSpecificDevice(m_deviceId);
    }
    catch (...)
    {
        // Nothing leaves a destructor; the manager exists since the checker pushed through it.
    }
}
} // namespace NmMediaProcessing
