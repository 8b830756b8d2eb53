/*
 * Runs a thread object's work on an operating system thread and carries its bool result back to
 * the joining thread. Run fills the start record and starts ThreadProcedure, which calls
 * RunFunctions, sets the finished condition and returns the result as exit code 1 or 0; Join turns
 * that code back into a bool. Exceptions from the work are absorbed on the way, except a forced
 * unwind, which passes through.
 */
#include "Primitives/Thread/Thread.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Thread/ThreadError.h"
#include "Primitives/Thread/posix/ThreadId.h"

#include <cxxabi.h>

#include <exception>
#include <iostream>

namespace NmThread
{
namespace
{
void Report(const NmError::CmError& error)
{
    std::cerr << error.GetDescription() << std::endl;
}

// Any other exception would end the process from the thread's start routine; it ends only the
// thread, with result false.
void ReportForeign(const std::exception_ptr& exception)
{
    // Rethrowing is the way to learn the type behind the pointer, so that its message can be
    // printed when there is one.
    try
    {
        std::rethrow_exception(exception);
    }
    catch (const std::exception& e)
    {
        std::cerr << "Unhandled exception in thread " << CmThread::CurrentThreadId() << ": " << e.what() << std::endl;
    }
    catch (...)
    {
        std::cerr << "Unhandled exception in thread " << CmThread::CurrentThreadId() << std::endl;
    }
}
} // namespace

CmThread::CmThread()
    : CmThread(nullptr)
{
}

CmThread::CmThread(PlainThreadFunction function)
    : m_function(function)
    , m_finished(false, false)
{
}

CmThread::~CmThread()
{
    if (!HasHandleOS())
        return;
    // An exception leaving a destructor would end the process, so a failed join is dropped.
    try
    {
        Join();
    }
    catch (const NmError::CmError&)
    {
    }
}

void CmThread::Run(uint64_t argument)
{
    // A second thread would leave the first one unjoinable, running on after this object ends.
    if (HasHandleOS())
        throw CmThreadError(QM_LOCATION, "Error running thread!", 0);
    // Both steps come before the start: the new thread reads the record, and a condition still set
    // from an earlier run would make IsRunning report false.
    m_start = {argument, this};
    m_finished.Reset();
    if (StartOS(&CmThread::ThreadProcedure, &m_start) != 0)
        throw CmThreadError(QM_LOCATION, "Error running thread!", 0);
}

bool CmThread::Join()
{
    if (!HasHandleOS())
        return true;
    uint32_t exitCode = 0;
    if (const int result = JoinOS(exitCode); result != 0)
        ThrowSystemFailure<CmThreadError>(result, QM_LOCATION, "Error joining thread!", 4);
    return exitCode != 0;
}

bool CmThread::IsRunning(bool handleOnly)
{
    if (!HasHandleOS())
        return false;
    return handleOnly || !m_finished.IsSet();
}

bool CmThread::SetThreadName(const char* name)
{
    if (name != nullptr)
        SetThreadNameOS(name);
    return true;
}

void CmThread::Sleep(uint32_t milliseconds)
{
    SleepOS(milliseconds);
}

uint32_t CmThread::CurrentThreadId()
{
    return CurrentThreadIdOS();
}

void CmThread::BeforeThreadFunction(uint64_t)
{
}

void CmThread::AfterThreadFunction(uint64_t)
{
}

bool CmThread::ThreadFunction(uint64_t)
{
    return true;
}

uint32_t CmThread::ThreadProcedure(void* startRecord)
{
    CmThread& self = *static_cast<SmStartRecord*>(startRecord)->self;
    const bool result = self.RunFunctions();
    try
    {
        // Set after the functions have returned, so IsRunning stays true through
        // AfterThreadFunction.
        self.m_finished.Set();
    }
    catch (const NmError::CmError& error)
    {
        Report(error);
    }
    return result ? 1 : 0;
}

// Where a CmError arises decides the result: one in BeforeThreadFunction skips the work and gives
// false unreported; one in ThreadFunction is reported and gives false, but AfterThreadFunction
// still runs; one in AfterThreadFunction is dropped and the result stands.
bool CmThread::RunFunctions()
{
    const uint64_t argument = m_start.argument;
    bool result = false;
    try
    {
        if (m_function != nullptr)
            return m_function(argument);
        try
        {
            BeforeThreadFunction(argument);
        }
        catch (const NmError::CmError&)
        {
            return false;
        }
        try
        {
            result = ThreadFunction(argument);
        }
        catch (const NmError::CmError& error)
        {
            Report(error);
            result = false;
        }
        try
        {
            AfterThreadFunction(argument);
        }
        catch (const NmError::CmError&)
        {
        }
    }
    catch (const NmError::CmError& error)
    {
        Report(error);
        result = false;
    }
    catch (abi::__forced_unwind&)
    {
        // With glibc, thread cancellation and pthread_exit unwind the stack with this exception;
        // swallowing it would abort the process.
        throw;
    }
    catch (...)
    {
        ReportForeign(std::current_exception());
        result = false;
    }
    return result;
}
} // namespace NmThread
