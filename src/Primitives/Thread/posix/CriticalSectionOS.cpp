#include "Primitives/Thread/posix/CriticalSectionOS.h"

namespace NmThread
{
void CmCriticalSectionOS::InitializeOS()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}
} // namespace NmThread
