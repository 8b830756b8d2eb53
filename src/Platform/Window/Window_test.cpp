/*
 * Checks the window calls and their fault functions with a class whose procedure records each call
 * and the thread it ran on. The records go to one list shared by all threads, which a test empties
 * with TakeCalls between steps, so each check sees just the calls since the last one. Messages
 * reach the procedure through DispatchAll, except WM_DESTROY, which DestroyWindow sends directly.
 */
#include "Platform/LastError/LastError.h"
#include "Platform/Window/Window.h"
#include "Platform/Window/WindowFaults.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace
{
struct SmCall
{
    HWND window;
    UINT message;
    WPARAM wParam;
    std::thread::id thread;
};

// Guards s_calls, since procedures run on the test's thread and on a second one.
std::mutex s_lock;
std::vector<SmCall> s_calls;

LRESULT RecordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    {
        std::lock_guard<std::mutex> guard(s_lock);
        s_calls.push_back({window, message, wParam, std::this_thread::get_id()});
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

std::vector<SmCall> TakeCalls()
{
    std::lock_guard<std::mutex> guard(s_lock);
    return std::exchange(s_calls, {});
}

uint32_t DispatchAll()
{
    uint32_t count = 0;
    MSG message;
    // Null asks for any window of the calling thread. A message that a procedure posts to this
    // thread meanwhile is dispatched and counted as well.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
    {
        DispatchMessageA(&message);
        ++count;
    }
    return count;
}

class WindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The class outlives each test and a second registration of its name fails, so a static
        // initializer registers it once for the whole process.
        static const bool registered = []
        {
            const WNDCLASSA windowClass = {CS_HREDRAW | CS_VREDRAW,
                                           RecordingProcedure,
                                           0,
                                           0,
                                           nullptr,
                                           LoadIconA(nullptr, IDI_APPLICATION),
                                           LoadCursorA(nullptr, IDC_ARROW),
                                           GetStockObject(WHITE_BRUSH),
                                           nullptr,
                                           "RecordingClass"};
            return RegisterClassA(&windowClass) != 0;
        }();
        // Checked in each test, so a failed registration stops them all, not just the first.
        ASSERT_TRUE(registered);
        TakeCalls();
    }
    void TearDown() override { TakeCalls(); }

    static HWND Create()
    {
        return CreateWindowExA(0, "RecordingClass", "RecordingClass", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr, nullptr,
                               nullptr, nullptr);
    }

    NmPlatform::CmWindowFaultScope m_faults;
};
} // namespace

TEST_F(WindowTest, AClassIsRegisteredOnceAndWindowsNeedAKnownClass)
{
    const WNDCLASSA again = {0,       RecordingProcedure, 0, 0, nullptr, nullptr, nullptr, nullptr,
                             nullptr, "RecordingClass"};
    EXPECT_EQ(0, RegisterClassA(&again));
    EXPECT_EQ(1410u, NmPlatform::GetLastError());
    EXPECT_EQ(nullptr, CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(1407u, NmPlatform::GetLastError());

    // The default count is 1: the first Create below fails, the second succeeds.
    NmPlatform::CmWindowFaults::InjectCreateWindowFailure();
    EXPECT_EQ(nullptr, Create());
    EXPECT_EQ(NmPlatform::ErrorNotEnoughMemory, NmPlatform::GetLastError());
    const HWND window = Create();
    ASSERT_NE(nullptr, window);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(DestroyWindow(window));
}

TEST_F(WindowTest, SessionChangesReachRegisteredWindowsOnTheirOwnThreadWhenItDispatches)
{
    // Later counts are compared with this one, so windows that already live do not disturb them.
    const uint64_t before = NmPlatform::CmWindowFaults::LiveWindowCount();
    const HWND registered = Create();
    // Never registered for session changes, so it must not show up among the recorded calls.
    const HWND silent = Create();
    ASSERT_TRUE(WTSRegisterSessionNotification(registered, NOTIFY_FOR_THIS_SESSION));

    // A window of another thread, whose messages only that thread dispatches.
    HWND foreign = nullptr;
    std::thread::id foreignThread;
    std::mutex lock;
    std::condition_variable changed;
    // Passes the turn between the threads, under `lock`: 1 when the foreign window is ready, 2
    // when its thread may dispatch, 3 when that thread is done.
    int stage = 0;
    std::thread other(
        [&]
        {
            std::unique_lock<std::mutex> guard(lock);
            foreign = Create();
            WTSRegisterSessionNotification(foreign, NOTIFY_FOR_THIS_SESSION);
            foreignThread = std::this_thread::get_id();
            stage = 1;
            changed.notify_all();
            // Waiting releases `lock`, which lets the main thread see stage 1. Until stage 2, the
            // injected message stays in this thread's queue.
            changed.wait(guard, [&] { return stage == 2; });
            DispatchAll();
            DestroyWindow(foreign);
            stage = 3;
            changed.notify_all();
        });
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return stage == 1; });
    }
    // Three new windows, registered, silent and foreign, of which two are registered for session
    // changes.
    EXPECT_EQ(before + 3, NmPlatform::CmWindowFaults::LiveWindowCount());
    EXPECT_EQ(2u, NmPlatform::CmWindowFaults::SessionWindowCount());

    NmPlatform::CmWindowFaults::InjectSessionChange(WTS_SESSION_LOCK);
    EXPECT_TRUE(TakeCalls().empty()) << "nothing runs before dispatching";
    // Two messages were queued, but the foreign window's waits in the other thread's queue, so
    // only one is dispatched here.
    EXPECT_EQ(1u, DispatchAll());
    std::vector<SmCall> calls = TakeCalls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(registered, calls[0].window);
    EXPECT_EQ(WM_WTSSESSION_CHANGE, calls[0].message);
    EXPECT_EQ(WTS_SESSION_LOCK, calls[0].wParam);
    EXPECT_EQ(std::this_thread::get_id(), calls[0].thread);

    {
        std::unique_lock<std::mutex> guard(lock);
        stage = 2;
        changed.notify_all();
        changed.wait(guard, [&] { return stage == 3; });
    }
    other.join();
    calls = TakeCalls();
    // The session change from DispatchAll, then WM_DESTROY from DestroyWindow, in that order.
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(foreign, calls[0].window);
    EXPECT_EQ(WTS_SESSION_LOCK, calls[0].wParam);
    EXPECT_EQ(foreignThread, calls[0].thread);
    EXPECT_EQ(WM_DESTROY, calls[1].message);

    // Unregistered windows and destroyed ones hear nothing more; queued messages go with them.
    ASSERT_TRUE(WTSUnRegisterSessionNotification(registered));
    NmPlatform::CmWindowFaults::InjectSessionChange(WTS_SESSION_UNLOCK);
    // Nothing was even queued: `registered` is unregistered, `silent` never was registered and
    // `foreign` is destroyed.
    EXPECT_EQ(0u, DispatchAll());
    ASSERT_TRUE(WTSRegisterSessionNotification(registered, NOTIFY_FOR_THIS_SESSION));
    // This time a message is queued, and destroying the window must remove it before the dispatch
    // below.
    NmPlatform::CmWindowFaults::InjectSessionChange(WTS_SESSION_UNLOCK);
    EXPECT_TRUE(DestroyWindow(registered));
    EXPECT_TRUE(DestroyWindow(silent));
    EXPECT_EQ(0u, DispatchAll());
    EXPECT_EQ(before, NmPlatform::CmWindowFaults::LiveWindowCount());
    EXPECT_FALSE(PostMessageA(registered, WM_DESTROY, 0, 0));
}
