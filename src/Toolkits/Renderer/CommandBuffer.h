#pragma once

#include "Primitives/Thread/ConditionVariable.h"
#include "Primitives/Thread/Mutex.h"
#include "Toolkits/Renderer/Commands.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

namespace NmToolkit
{
// The queue of a source renderer's commands. Push and Wake come from any thread; Wait,
// ExecuteNext and ReplayHeldCommand from the source renderer's thread only. Commands execute
// outside the buffer's mutex, so a command may push further commands.
class CmCommandBuffer
{
public:
    CmCommandBuffer() = default;
    CmCommandBuffer(const CmCommandBuffer&) = delete;
    CmCommandBuffer& operator=(const CmCommandBuffer&) = delete;
    virtual ~CmCommandBuffer();

    void Push(std::shared_ptr<CmCmdBase> command);
    // Ends the current or next wait at once.
    void Wake();
    void ExecuteNext();
    // Runs the last held command again, keeping it.
    void ReplayHeldCommand();
    // `milliseconds`: 0 returns at once; > 0 waits up to that long for any command; -1 without
    // limit for any command; below -1 up to -n ms for a command that interrupts waits.
    void Wait(int64_t milliseconds);

    size_t Size();

private:
    // Under the mutex.
    bool HasInterruptingCommand() const;

    std::deque<std::shared_ptr<CmCmdBase>> m_queue;
    NmThread::CmConditionVariable m_available;
    NmThread::CmConditionVariable m_interrupt;
    NmThread::CmMutex m_mutex{NmThread::EmMutexKind::Plain};
    std::shared_ptr<CmCmdBase> m_held;
    std::atomic<bool> m_wake{false};
};
} // namespace NmToolkit
