#pragma once

#include "Primitives/Thread/ThreadPool.h"

#include <functional>

namespace NmThread
{
// A task that calls one callable.
class CmThreadPool::CmClosureTask : public ImThreadPoolTask
{
public:
    // Fails with the integrity error on an empty callable.
    explicit CmClosureTask(std::function<void()> function);
    void Execute() override;

private:
    std::function<void()> m_function;
};
} // namespace NmThread
