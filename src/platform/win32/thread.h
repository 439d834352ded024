#pragma once
// Threads, events, waits and critical sections with the Win32 meaning.
// Handles close with CloseHandle (handle.h); closing a thread's handle does
// not stop the thread.
#include <cstddef>
#include <mutex>

#include "platform/win32/handle.h"
#include "platform/win32/types.h"

namespace win32 {

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD CREATE_SUSPENDED = 0x4;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// Wake masks of MsgWaitForMultipleObjects; any mask wakes on any message here.
constexpr DWORD QS_KEY = 0x1;
constexpr DWORD QS_MOUSEMOVE = 0x2;
constexpr DWORD QS_MOUSEBUTTON = 0x4;
constexpr DWORD QS_POSTMESSAGE = 0x8;
constexpr DWORD QS_TIMER = 0x10;
constexpr DWORD QS_PAINT = 0x20;
constexpr DWORD QS_SENDMESSAGE = 0x40;
constexpr DWORD QS_HOTKEY = 0x80;
constexpr DWORD QS_ALLPOSTMESSAGE = 0x100;
constexpr DWORD QS_ALLINPUT = 0x4FF;

constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

// The thread's result becomes its exit code. Ids are small numbers, never 0.
HANDLE CreateThread(void* security, std::size_t stackSize, LPTHREAD_START_ROUTINE start, void* parameter,
                    DWORD flags, DWORD* threadId);
DWORD ResumeThread(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
BOOL SetThreadPriority(HANDLE thread, int priority);  // accepted, not applied
HANDLE GetCurrentThread();                            // a pseudo handle for SetThreadPriority
DWORD GetCurrentThreadId();

// Auto-reset events release one waiter and clear; manual-reset events stay set.
HANDLE CreateEvent(void* security, BOOL manualReset, BOOL initialState, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Waits on events and threads (a thread is signalled when it has ended).
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds);
// Also wakes with WAIT_OBJECT_0 + count when the calling thread's message
// queue has a message (a posted WM_QUIT included).
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask);

// Recursive, as the original.
struct CRITICAL_SECTION {
  std::recursive_mutex mutex;
};
void InitializeCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);

}  // namespace win32
