#pragma once

#include "Primitives/Thread/Condition.h"
#include "Primitives/Thread/posix/ThreadOS.h"

#include <cstdint>

namespace NmThread
{
// The base of every thread of the system. `Run` starts the thread, `Join` waits for it and
// returns its result. Without a plain function the thread runs BeforeThreadFunction,
// ThreadFunction and AfterThreadFunction of the derived class; with one it runs only that.
// Run, Join and IsRunning belong to the owning thread. A derived class makes its thread end
// before its own destructor finishes: the base destructor only waits.
class CmThread : public CmThreadOS
{
public:
    using PlainThreadFunction = bool (*)(uint64_t argument);

    CmThread();
    explicit CmThread(PlainThreadFunction function);
    ~CmThread() override;

    // Starts the thread with `argument`. Fails while a thread started earlier is not joined yet.
    void Run(uint64_t argument);
    // Waits without limit for the thread and returns its result; true at once without a thread.
    bool Join();
    // handleOnly: whether a thread was started and not joined yet; otherwise whether that thread
    // has not finished its function either.
    bool IsRunning(bool handleOnly);
    // Whether the calling thread is this object's thread.
    bool IsCurrentThread() const { return IsCurrentThreadOS(); }

    // Names the calling thread for debuggers and system tools, cut to 15 bytes; always true.
    static bool SetThreadName(const char* name);
    static void Sleep(uint32_t milliseconds);
    static uint32_t CurrentThreadId();

protected:
    virtual void BeforeThreadFunction(uint64_t argument);
    virtual void AfterThreadFunction(uint64_t argument);
    // The thread's work; its result is what Join returns.
    virtual bool ThreadFunction(uint64_t argument);

private:
    struct SmStartRecord
    {
        uint64_t argument;
        CmThread* self;
    };
    static uint32_t ThreadProcedure(void* startRecord);
    bool RunFunctions();

    SmStartRecord m_start{0, nullptr};
    PlainThreadFunction m_function;
    CmCondition m_finished;
};
} // namespace NmThread
