#pragma once

#include "Primitives/Thread/Thread.h"

namespace NmImageServer
{
// A read thread of a connection, TCP or multicast: the connection asks it to end with Stop and
// then joins it.
class CmStopableThread : public NmThread::CmThread
{
public:
    // Asks the thread to end and returns at once; safe from any thread.
    virtual void Stop() = 0;
};
} // namespace NmImageServer
