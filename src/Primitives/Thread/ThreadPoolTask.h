#pragma once

namespace NmThread
{
// A piece of work for a thread pool. Execute runs on a worker thread; an NmError::CmError it
// throws is dropped and the worker goes on with the next task.
class ImThreadPoolTask
{
public:
    virtual ~ImThreadPoolTask() = default;
    virtual void Execute() = 0;
};
} // namespace NmThread
