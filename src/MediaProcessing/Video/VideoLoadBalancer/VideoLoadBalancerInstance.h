#pragma once

#include "MediaProcessing/Video/VideoLoadBalancer/VideoLoadBalancer.h"
#include "Primitives/Thread/CriticalSection.h"

#include <memory>

namespace NmMediaProcessing
{
// The process's one balancer, made with the process's adapter manager on the first call (the
// first decoder's) and kept until the library is unloaded. Errors of the manager's creation pass
// to the caller, and the next call tries again. Safe from any thread.
std::shared_ptr<ImVideoLoadBalancer> GetInstance();

// Where GetInstance keeps the balancer, and the lock it makes it under; both are built when the
// library is loaded and destroyed, balancer and all, when it is unloaded.
std::shared_ptr<ImVideoLoadBalancer>& VideoLoadBalancerHolder();
NmThread::CmCriticalSection& VideoLoadBalancerCreationLock();
} // namespace NmMediaProcessing
