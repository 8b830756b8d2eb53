/*
 * Keeps windows, classes and message queues as plain records in one table and answers the window
 * calls from it. A window remembers its procedure and the thread that created it; posting a
 * message, or injecting a session change, appends to that thread's queue, from which PeekMessageA
 * takes it on the same thread and DispatchMessageA hands it to the procedure. Failing calls set
 * the last error where the caller needs a reason. The fault functions work on the same table,
 * under the same lock.
 */
#include "Platform/LastError/LastError.h"
#include "Platform/Seam/FaultList.h"
#include "Platform/Window/Window.h"
#include "Platform/Window/WindowFaults.h"

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <variant>

namespace NmPlatform
{
namespace
{
constexpr uint32_t ErrorInvalidWindowHandle = 1400;
constexpr uint32_t ErrorCannotFindWindowClass = 1407;
constexpr uint32_t ErrorClassAlreadyExists = 1410;

struct SmWindow
{
    WNDPROC procedure;
    // Set at creation and never changed; it picks the queue that the window's messages go to.
    std::thread::id thread;
    bool sessionNotifications = false;
};

// Every window, class and thread queue of the process, under one lock. Procedures are called
// outside it, so a procedure may create, destroy and post.
class CmWindowTable
{
public:
    static CmWindowTable& Get()
    {
        static CmWindowTable table;
        return table;
    }

    std::mutex m_lock;
    // No call removes a class, so a registration lasts as long as the process.
    std::map<std::string, WNDPROC> m_classes;
    std::map<uintptr_t, SmWindow> m_windows;
    std::map<std::thread::id, std::deque<MSG>> m_queues;
    // Only ever grows, so a destroyed window's handle is not given to a later one. The first
    // window gets 0x10010, the second 0x10020.
    uintptr_t m_nextHandle = 0x10010;
    // CreateWindowExA's injected failures, with the last error each sets.
    CmFaultList<std::monostate> m_creationFailures;
};

uintptr_t Key(HWND window)
{
    return reinterpret_cast<uintptr_t>(window);
}

// Stands apart from the table, so it is atomic instead of being guarded by the table's lock.
std::atomic<bool> g_remoteSession{false};

// A handle that no pointer of ours can be mistaken for: never dereferenced.
HWND Handle(uintptr_t key)
{
    return reinterpret_cast<HWND>(key);
}
} // namespace

void CmWindowFaults::InjectSessionChange(WPARAM event)
{
    CmWindowTable& table = CmWindowTable::Get();
    std::lock_guard<std::mutex> guard(table.m_lock);
    // One message per registered window, in order of handle: two registered windows of one thread
    // put two messages in that thread's queue.
    for (const auto& [key, window] : table.m_windows)
        if (window.sessionNotifications)
            table.m_queues[window.thread].push_back(MSG{Handle(key), WM_WTSSESSION_CHANGE, event, 1});
}

void CmWindowFaults::InjectCreateWindowFailure(uint32_t count)
{
    // Added to what is still pending, under the table's lock so that two injections both count.
    CmWindowTable& table = CmWindowTable::Get();
    std::lock_guard<std::mutex> guard(table.m_lock);
    CmFaultList<std::monostate>& failures = table.m_creationFailures;
    // With 2 failures pending and a count of 1, a total of 3 is set.
    failures.Inject({}, ErrorNotEnoughMemory, failures.Pending({}) + count);
}

void CmWindowFaults::InjectRemoteSession(bool remote)
{
    g_remoteSession.store(remote);
}

void CmWindowFaults::Clear()
{
    g_remoteSession.store(false);
    CmWindowTable& table = CmWindowTable::Get();
    std::lock_guard<std::mutex> guard(table.m_lock);
    table.m_creationFailures.Clear();
    // Windows, classes and session registrations stay: only messages that wait are dropped.
    table.m_queues.clear();
}

uint64_t CmWindowFaults::LiveWindowCount()
{
    CmWindowTable& table = CmWindowTable::Get();
    std::lock_guard<std::mutex> guard(table.m_lock);
    return table.m_windows.size();
}

uint64_t CmWindowFaults::SessionWindowCount()
{
    CmWindowTable& table = CmWindowTable::Get();
    std::lock_guard<std::mutex> guard(table.m_lock);
    uint64_t count = 0;
    for (const auto& entry : table.m_windows)
        count += entry.second.sessionNotifications ? 1 : 0;
    return count;
}
} // namespace NmPlatform

int GetSystemMetrics(int index)
{
    return index == SM_REMOTESESSION && NmPlatform::g_remoteSession.load() ? 1 : 0;
}

using NmPlatform::CmWindowTable;

ATOM RegisterClassA(const WNDCLASSA* windowClass)
{
    if (windowClass == nullptr || windowClass->lpfnWndProc == nullptr || windowClass->lpszClassName == nullptr)
    {
        NmPlatform::SetLastError(NmPlatform::ErrorInvalidParameter);
        return 0;
    }
    CmWindowTable& table = CmWindowTable::Get();
    std::lock_guard<std::mutex> guard(table.m_lock);
    // emplace leaves an existing entry alone, so after a refused second registration the first
    // procedure still serves the class.
    if (!table.m_classes.emplace(windowClass->lpszClassName, windowClass->lpfnWndProc).second)
    {
        NmPlatform::SetLastError(NmPlatform::ErrorClassAlreadyExists);
        return 0;
    }
    // The new class is already counted and none is ever removed, so the first class gets 0xC001,
    // the next 0xC002.
    return static_cast<ATOM>(0xC000 + table.m_classes.size());
}

HWND CreateWindowExA(DWORD, const char* className, const char*, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE,
                     void*)
{
    CmWindowTable& table = CmWindowTable::Get();
    std::lock_guard<std::mutex> guard(table.m_lock);
    // Asked before the class is looked up, so a call with an unknown class uses up a pending
    // failure too.
    if (const auto failure = table.m_creationFailures.Take({}))
    {
        NmPlatform::SetLastError(*failure);
        return nullptr;
    }
    // A null name must not reach find, which would build a std::string from it; it counts as an
    // unknown class.
    const auto found = className != nullptr ? table.m_classes.find(className) : table.m_classes.end();
    if (found == table.m_classes.end())
    {
        NmPlatform::SetLastError(NmPlatform::ErrorCannotFindWindowClass);
        return nullptr;
    }
    const uintptr_t key = table.m_nextHandle;
    table.m_nextHandle += 0x10;
    table.m_windows.emplace(key, NmPlatform::SmWindow{found->second, std::this_thread::get_id()});
    return NmPlatform::Handle(key);
}

BOOL DestroyWindow(HWND window)
{
    CmWindowTable& table = CmWindowTable::Get();
    WNDPROC procedure = nullptr;
    {
        // This scope ends before the procedure is called, because the procedure may call back into
        // the table and the lock is not recursive. The procedure is copied out, as the entry may
        // change once the lock is gone.
        std::lock_guard<std::mutex> guard(table.m_lock);
        const auto found = table.m_windows.find(NmPlatform::Key(window));
        if (found == table.m_windows.end())
        {
            NmPlatform::SetLastError(NmPlatform::ErrorInvalidWindowHandle);
            return 0;
        }
        procedure = found->second.procedure;
    }
    // The window is still in the table here: IsWindow answers 1 inside the procedure, and what the
    // procedure posts to the window is accepted, then removed with the rest below.
    procedure(window, WM_DESTROY, 0, 0);
    std::lock_guard<std::mutex> guard(table.m_lock);
    table.m_windows.erase(NmPlatform::Key(window));
    // Without this, PeekMessageA would still hand out messages of a window that is gone.
    for (auto& [thread, queue] : table.m_queues)
        std::erase_if(queue, [window](const MSG& message) { return message.hwnd == window; });
    return 1;
}

BOOL IsWindow(HWND window)
{
    CmWindowTable& table = CmWindowTable::Get();
    std::lock_guard<std::mutex> guard(table.m_lock);
    return table.m_windows.count(NmPlatform::Key(window)) != 0 ? 1 : 0;
}

LRESULT DefWindowProcA(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CmWindowTable& table = CmWindowTable::Get();
    std::lock_guard<std::mutex> guard(table.m_lock);
    const auto found = table.m_windows.find(NmPlatform::Key(window));
    if (found == table.m_windows.end())
    {
        NmPlatform::SetLastError(NmPlatform::ErrorInvalidWindowHandle);
        return 0;
    }
    // Goes to the queue of the window's thread, not of the caller; operator[] makes the queue on
    // its first message.
    table.m_queues[found->second.thread].push_back(MSG{window, message, wParam, lParam});
    return 1;
}

BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT remove)
{
    // A range filter finds nothing, rather than returning messages outside the range.
    if (message == nullptr || filterMin != 0 || filterMax != 0)
        return 0;
    CmWindowTable& table = CmWindowTable::Get();
    std::lock_guard<std::mutex> guard(table.m_lock);
    const auto queue = table.m_queues.find(std::this_thread::get_id());
    if (queue == table.m_queues.end())
        return 0;
    // Messages of other windows are passed over and keep their place: with A, B, A queued and B
    // asked for, the second is returned, and A, A stay in order with PM_REMOVE.
    for (auto it = queue->second.begin(); it != queue->second.end(); ++it)
        if (window == nullptr || it->hwnd == window)
        {
            *message = *it;
            // Erasing ends the iterator, so the message is copied out first and the loop is left
            // at once.
            if (remove == PM_REMOVE)
                queue->second.erase(it);
            return 1;
        }
    return 0;
}

LRESULT DispatchMessageA(const MSG* message)
{
    if (message == nullptr)
        return 0;
    WNDPROC procedure = nullptr;
    {
        CmWindowTable& table = CmWindowTable::Get();
        std::lock_guard<std::mutex> guard(table.m_lock);
        const auto found = table.m_windows.find(NmPlatform::Key(message->hwnd));
        if (found == table.m_windows.end())
            return 0;
        procedure = found->second.procedure;
    }
    // Called after the lock is released, with the copied pointer, so the procedure may itself
    // create, post or destroy.
    return procedure(message->hwnd, message->message, message->wParam, message->lParam);
}

HICON LoadIconA(HINSTANCE, const char* name)
{
    // Nothing is loaded: the name pointer itself serves as the handle, so a null name gives a null
    // handle.
    return const_cast<char*>(name);
}

HCURSOR LoadCursorA(HINSTANCE, const char* name)
{
    return const_cast<char*>(name);
}

HGDIOBJ GetStockObject(int object)
{
    // Only the address matters: it gives the white brush a handle that is not null and stays
    // valid.
    static const int stock[1] = {0};
    return object == WHITE_BRUSH ? const_cast<int*>(&stock[0]) : nullptr;
}

BOOL WTSRegisterSessionNotification(HWND window, DWORD flags)
{
    CmWindowTable& table = CmWindowTable::Get();
    std::lock_guard<std::mutex> guard(table.m_lock);
    const auto found = table.m_windows.find(NmPlatform::Key(window));
    if (found == table.m_windows.end() || flags != NOTIFY_FOR_THIS_SESSION)
    {
        // A missing window outranks wrong flags: when both apply, the error is 1400.
        NmPlatform::SetLastError(found == table.m_windows.end() ? NmPlatform::ErrorInvalidWindowHandle
                                                                : NmPlatform::ErrorInvalidParameter);
        return 0;
    }
    // A flag, not a count: after two registrations a single unregistration ends the notifications.
    found->second.sessionNotifications = true;
    return 1;
}

BOOL WTSUnRegisterSessionNotification(HWND window)
{
    CmWindowTable& table = CmWindowTable::Get();
    std::lock_guard<std::mutex> guard(table.m_lock);
    const auto found = table.m_windows.find(NmPlatform::Key(window));
    if (found == table.m_windows.end())
    {
        NmPlatform::SetLastError(NmPlatform::ErrorInvalidWindowHandle);
        return 0;
    }
    // Stops later session changes only; those already queued for the window are still delivered.
    found->second.sessionNotifications = false;
    return 1;
}
