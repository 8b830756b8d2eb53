#include "MediaProcessing/Video/VideoLoadBalancer/VideoLoadBalancerInstance.h"

#include "MediaProcessing/Video/VideoAdapters/VideoAdapterManagerHalfway.h"
#include "Primitives/Thread/CriticalSectionScope.h"

namespace NmMediaProcessing
{
std::shared_ptr<ImVideoLoadBalancer>& VideoLoadBalancerHolder()
{
    static std::shared_ptr<ImVideoLoadBalancer> holder;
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
