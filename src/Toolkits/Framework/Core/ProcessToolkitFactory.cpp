/*
 * Each object is a function-local static, built once on first call, even when threads race.
 */
#include "Toolkits/Framework/Core/ProcessToolkitFactory.h"

namespace NmToolkit
{
CmToolkitFactory& ProcessToolkitFactory()
{
    static CmToolkitFactory factory;
    return factory;
}

NmThread::CmCriticalSection& ProcessToolkitFactoryLock()
{
    static NmThread::CmCriticalSection lock;
    return lock;
}
} // namespace NmToolkit
