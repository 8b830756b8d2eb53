#include "Primitives/Thread/posix/ThreadOS.h"

#include "Primitives/Thread/posix/ThreadId.h"
#include "Platform/Clock/Clock.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace NmThread
{
namespace
{
// The kernel keeps 15 bytes of a thread's name; a longer one is cut at a character boundary so
// that the name stays valid UTF-8.
constexpr size_t MaxNameBytes = 15;
} // namespace

int CmThreadOS::StartOS(ProcedureOS procedure, void* startRecord)
{
    m_launch = {procedure, startRecord, this};
    pthread_t handle;
    const int result = pthread_create(&handle, nullptr, &CmThreadOS::Trampoline, &m_launch);
    if (result != 0)
        return result;
    m_handle = handle;
    m_hasHandle = true;
    return 0;
}

void* CmThreadOS::Trampoline(void* launch)
{
    const SmLaunch& l = *static_cast<SmLaunch*>(launch);
    l.thread->m_threadId.store(CurrentThreadIdOS(), std::memory_order_release);
    const uint32_t exitCode = l.procedure(l.startRecord);
    return reinterpret_cast<void*>(static_cast<uintptr_t>(exitCode));
}

int CmThreadOS::JoinOS(uint32_t& exitCode)
{
    void* result = nullptr;
    const int error = pthread_join(m_handle, &result);
    if (error != 0)
        return error;
    exitCode = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(result));
    m_hasHandle = false;
    m_handle = pthread_t{};
    m_threadId.store(0, std::memory_order_release);
    return 0;
}

bool CmThreadOS::IsCurrentThreadOS() const
{
    // The identifier is published by the thread itself before its procedure runs, so on that
    // thread the comparison always sees it.
    return m_threadId.load(std::memory_order_acquire) == CurrentThreadIdOS();
}

void CmThreadOS::SetThreadNameOS(const char* name)
{
    char cut[MaxNameBytes + 1] = {};
    size_t length = std::strlen(name);
    if (length > MaxNameBytes)
    {
        length = MaxNameBytes;
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(cut, name, length);
    pthread_setname_np(pthread_self(), cut);
}

void CmThreadOS::SleepOS(uint32_t milliseconds)
{
    NmPlatform::CmClock::Sleep(milliseconds);
}
} // namespace NmThread
