#pragma once
// The periodic multimedia timer. Each timer is a thread that sleeps to
// absolute deadlines (start + k x period), so lateness does not add up, and
// calls the callback on that thread. timeKillEvent joins the thread: once it
// returns the callback is not running and never runs again. Called from the
// timer's own callback it only marks the timer killed (the thread ends after
// the callback returns) instead of waiting for itself.
#include "platform/winmm/winmm_types.h"

namespace winmm {

constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT TIMERR_NOCANDO = 97;

constexpr UINT TIME_ONESHOT = 0x0;
constexpr UINT TIME_PERIODIC = 0x1;
constexpr UINT TIME_CALLBACK_FUNCTION = 0x0;

using LPTIMECALLBACK = void (*)(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR reserved1,
                                DWORD_PTR reserved2);

// delay: milliseconds (1..1000000); resolution is accepted and ignored.
// Returns the timer's id (never 0), or 0 on failure.
MMRESULT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags);
// MMSYSERR_INVALPARAM for an unknown id.
MMRESULT timeKillEvent(UINT timerId);
MMRESULT timeBeginPeriod(UINT period);  // accepted
MMRESULT timeEndPeriod(UINT period);

// Test hook: while manual, new timers start no thread; RunTimerForTesting
// calls a timer's callback once on the calling thread (false for an unknown
// or killed id). Existing timers keep their threads.
void SetTimersManualForTesting(bool manual);
bool RunTimerForTesting(UINT timerId);

}  // namespace winmm
