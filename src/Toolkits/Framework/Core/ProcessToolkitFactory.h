#pragma once

#include "Primitives/Thread/CriticalSection.h"
#include "Toolkits/Framework/Core/ToolkitFactory.h"

namespace NmToolkit
{
// The process-wide toolkit factory, built at load, and the lock its users hold around their use
// of it (the factory guards itself; the lock keeps a user's several calls together).
CmToolkitFactory& ProcessToolkitFactory();
NmThread::CmCriticalSection& ProcessToolkitFactoryLock();
} // namespace NmToolkit
