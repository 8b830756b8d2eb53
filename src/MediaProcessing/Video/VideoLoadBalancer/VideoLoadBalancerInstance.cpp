#include "MediaProcessing/Video/VideoLoadBalancer/VideoLoadBalancerInstance.h"

#include "MediaProcessing/Video/HardwareInformation/CpuUtilizationRetriever.h"
#include "MediaProcessing/Video/HardwareInformation/DX11Information.h"
#include "MediaProcessing/Video/HardwareInformation/GpuUtilizationRetriever.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterManagerHalfway.h"
#include "Platform/PerfCounters/PerfCounters.h"
#include "Primitives/Thread/CriticalSectionScope.h"

namespace NmMediaProcessing
{
std::shared_ptr<ImVideoLoadBalancer>& VideoLoadBalancerHolder()
{
    // What the manager, its threads and its adapters use until they go (the Direct3D 11
    // register, the load monitors, the counters they publish in) is built first, so that it goes
    // after the balancer at exit.
    static std::shared_ptr<ImVideoLoadBalancer> holder = []
    {
        NmHardwareInformation::CmDX11InformationHolder::Get();
        NmHardwareInformation::CpuUtilizationRetrieverCreationLock();
        NmHardwareInformation::CpuUtilizationRetrieverHolder();
        NmHardwareInformation::GpuUtilizationRetrieverCreationLock();
        NmHardwareInformation::GpuUtilizationRetrieverHolder();
        NmPlatform::InitializePerfCounters();
        return std::shared_ptr<ImVideoLoadBalancer>();
    }();
    return holder;
}

NmThread::CmCriticalSection& VideoLoadBalancerCreationLock()
{
    static NmThread::CmCriticalSection lock("video load balancer creation");
    return lock;
}

std::shared_ptr<ImVideoLoadBalancer> GetInstance()
{
    NmThread::CmCriticalSectionScope scope(VideoLoadBalancerCreationLock(), true);
    std::shared_ptr<ImVideoLoadBalancer>& holder = VideoLoadBalancerHolder();
    if (!holder)
        holder = std::make_shared<CmVideoLoadBalancer>(CmVideoAdapterManagerHalfway::Create());
    return holder;
}
} // namespace NmMediaProcessing
