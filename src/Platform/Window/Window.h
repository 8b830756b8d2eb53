#pragma once

#include "Platform/Com/Com.h"

#include <cstdint>

// Windows as the Direct3D 9 path needs them: hidden windows of a registered class, whose window
// procedure runs on the thread that created them when that thread dispatches its messages, and
// the session notifications such windows receive. No window is ever shown. On this machine
// nothing changes the session, so session change messages come only from the test seam
// (WindowFaults.h). Safe from any thread.

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using ATOM = uint16_t;
using HINSTANCE = void*;
using HICON = void*;
using HCURSOR = void*;
using HBRUSH = void*;
using HMENU = void*;
using HGDIOBJ = void*;
using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_WTSSESSION_CHANGE = 0x02B1;

// The wParam of WM_WTSSESSION_CHANGE.
constexpr WPARAM WTS_CONSOLE_CONNECT = 1;
constexpr WPARAM WTS_CONSOLE_DISCONNECT = 2;
constexpr WPARAM WTS_REMOTE_CONNECT = 3;
constexpr WPARAM WTS_REMOTE_DISCONNECT = 4;
constexpr WPARAM WTS_SESSION_LOCK = 7;
constexpr WPARAM WTS_SESSION_UNLOCK = 8;

constexpr DWORD NOTIFY_FOR_THIS_SESSION = 0;
constexpr UINT CS_VREDRAW = 0x1;
constexpr UINT CS_HREDRAW = 0x2;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;
constexpr int WHITE_BRUSH = 0;
constexpr int SM_REMOTESESSION = 0x1000;
const char* const IDI_APPLICATION = "application";
const char* const IDC_ARROW = "arrow";

struct WNDCLASSA
{
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const char* lpszMenuName;
    const char* lpszClassName;
};

struct MSG
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// 0 when a class of that name exists already (last error 1410) or the class has no procedure.
ATOM RegisterClassA(const WNDCLASSA* windowClass);
// A window of a registered class, belonging to the calling thread; null with the last error set
// for an unknown class. Nothing is sent to the procedure while the window is made.
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* parameter);
// Calls the procedure with WM_DESTROY on the calling thread, then the window is gone and its
// queued messages with it.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues a message for the window's thread.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The calling thread's next queued message (for any of its windows when `window` is null), taken
// off the queue with PM_REMOVE; FALSE when none is waiting. The range filter is not supported:
// pass 0 and 0.
BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT remove);
// Runs the window's procedure on the calling thread; 0 for a window that is gone.
LRESULT DispatchMessageA(const MSG* message);
HICON LoadIconA(HINSTANCE instance, const char* name);
HCURSOR LoadCursorA(HINSTANCE instance, const char* name);
HGDIOBJ GetStockObject(int object);

// The window receives WM_WTSSESSION_CHANGE until unregistered or destroyed.
// SM_REMOTESESSION: non-zero in a remote desktop session, which this machine never is unless
// the test seam says so; 0 for every other index.
int GetSystemMetrics(int index);

BOOL WTSRegisterSessionNotification(HWND window, DWORD flags);
BOOL WTSUnRegisterSessionNotification(HWND window);
