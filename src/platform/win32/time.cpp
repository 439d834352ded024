/*
 * Serves the counters and Sleep from one nanosecond clock, which is the host's steady clock or an
 * installed function. Installing and reading both go through the lock in TheClock(). ManualClock
 * installs itself on construction and removes itself on destruction.
 */
#include "platform/win32/time.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace win32 {

namespace {

struct Clock {
  std::mutex lock;
  std::function<std::uint64_t()> now;
  std::function<void(DWORD)> sleep;
};

Clock& TheClock() {
  static auto* clock = new Clock;
  return *clock;
}

std::uint64_t Now() {
  Clock& c = TheClock();
  {
    std::lock_guard guard(c.lock);
    // Called under the lock, so an installed clock must not itself read the time or call Sleep.
    if (c.now) return c.now();
  }
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

}  // namespace

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (frequency == nullptr) return FALSE;
  frequency->QuadPart = kPerformanceFrequency;
  return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter) {
  if (counter == nullptr) return FALSE;
  // One tick is 100 ns: 1,234,567 ns reads as 12,345.
  counter->QuadPart = static_cast<LONGLONG>(Now() / (1000000000ull / kPerformanceFrequency));
  return TRUE;
}

DWORD GetTickCount() { return static_cast<DWORD>(Now() / 1000000ull); }

DWORD timeGetTime() { return GetTickCount(); }

std::uint64_t ReadTimeStampCounter() { return Now(); }

void Sleep(DWORD milliseconds) {
  std::function<void(DWORD)> sleep;
  {
    Clock& c = TheClock();
    std::lock_guard guard(c.lock);
    if (c.now) {
      if (!c.sleep) return;
      // Copied out so that it runs without the lock and may read the clock.
      sleep = c.sleep;
    }
  }
  if (sleep) {
    sleep(milliseconds);
    return;
  }
  if (milliseconds == 0) {
    std::this_thread::yield();
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
}

void SetClockForTesting(std::function<std::uint64_t()> nowNanoseconds, std::function<void(DWORD)> sleep) {
  Clock& c = TheClock();
  std::lock_guard guard(c.lock);
  c.now = std::move(nowNanoseconds);
  // Without a clock the sleep function is dropped too, so Sleep goes back to really sleeping.
  c.sleep = c.now ? std::move(sleep) : nullptr;
}

ManualClock::ManualClock(std::uint64_t stepPerReadingNs, std::uint64_t startNs)
    : now_(startNs), step_(stepPerReadingNs) {
  // fetch_add returns the value before the step, so the first reading is startNs.
  SetClockForTesting([this] { return now_.fetch_add(step_); },
                     [this](DWORD ms) { now_ += static_cast<std::uint64_t>(ms) * 1000000ull; });
}

// Removed before now_ goes away, since the installed functions hold this.
ManualClock::~ManualClock() { SetClockForTesting({}); }

}  // namespace win32
