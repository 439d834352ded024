#pragma once
// Counters and time. Everything reads one clock: the host's steady clock, or
// a clock a test installs so that time moves only when the test says so.
#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/win32/types.h"

namespace win32 {

// 10 MHz, as many systems report it.
constexpr LONGLONG kPerformanceFrequency = 10000000;

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
BOOL QueryPerformanceCounter(LARGE_INTEGER* counter);
// Milliseconds, wrapping at 2^32 like the originals.
DWORD GetTickCount();
DWORD timeGetTime();
void Sleep(DWORD milliseconds);
// The processor's time-stamp counter as the timer reads it: here a counter
// of the same clock in nanoseconds, so its calibration against the
// performance counter gives 1e9 ticks per second.
std::uint64_t ReadTimeStampCounter();

// Installs a clock (nanoseconds, never going back) and what Sleep does under
// it (by default it returns at once). Empty functions restore the host clock.
void SetClockForTesting(std::function<std::uint64_t()> nowNanoseconds, std::function<void(DWORD)> sleep = {});

// A test clock: it moves by Advance, by Sleep, and by an optional step at
// every reading (so a busy wait on it ends). Installed while it lives.
class ManualClock {
 public:
  explicit ManualClock(std::uint64_t stepPerReadingNs = 0, std::uint64_t startNs = 1000000000ull);
  ~ManualClock();
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  void Advance(std::uint64_t nanoseconds) { now_ += nanoseconds; }
  void AdvanceMilliseconds(std::uint64_t ms) { now_ += ms * 1000000ull; }
  std::uint64_t Now() const { return now_; }

 private:
  std::atomic<std::uint64_t> now_;
  std::uint64_t step_;
};

}  // namespace win32
