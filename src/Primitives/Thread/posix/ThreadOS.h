#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace NmThread
{
// The operating-system half of a thread: its identifier (0 when there is none) and its pthread
// handle. Calls return 0 or the error number of the failing call.
class CmThreadOS
{
public:
    using ProcedureOS = uint32_t (*)(void* startRecord);

    CmThreadOS(const CmThreadOS&) = delete;
    CmThreadOS& operator=(const CmThreadOS&) = delete;
    virtual ~CmThreadOS() = default;

    // The identifier of the running thread; 0 before it has started and after `Join`.
    uint32_t GetThreadId() const { return m_threadId.load(std::memory_order_acquire); }

protected:
    CmThreadOS() = default;

    bool HasHandleOS() const { return m_hasHandle; }
    // Starts `procedure` on a new thread with the default stack size; its result is the exit code.
    int StartOS(ProcedureOS procedure, void* startRecord);
    // Waits without limit for the thread, reads its exit code and forgets the handle.
    int JoinOS(uint32_t& exitCode);
    // Whether the calling thread is this object's thread.
    bool IsCurrentThreadOS() const;

    static void SetThreadNameOS(const char* name);
    static void SleepOS(uint32_t milliseconds);

private:
    struct SmLaunch
    {
        ProcedureOS procedure;
        void* startRecord;
        CmThreadOS* thread;
    };
    static void* Trampoline(void* launch);

    pthread_t m_handle{};
    bool m_hasHandle = false;
    std::atomic<uint32_t> m_threadId{0};
    SmLaunch m_launch{};
};
} // namespace NmThread
