// Multimedia timers: one thread per timer, sleeping to absolute deadlines.
#include "platform/winmm/timer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace winmm {
namespace {

// Runs callbacks on per-timer threads and tracks the timers in one registry. timeSetEvent checks
// its arguments, registers a shared Timer and starts Run on it; timeKillEvent takes the entry out,
// marks the timer killed, wakes its thread and joins or detaches it. The registry mutex guards the
// map, the ids and the manual flag, while a timer's own mutex guards its killed mark. Neither is
// held during a callback, so a callback may set or kill timers.
struct Timer {
  UINT id = 0;
  UINT delay = 0;
  bool periodic = false;
  LPTIMECALLBACK callback = nullptr;
  DWORD_PTR user = 0;
  std::mutex mutex;
  std::condition_variable wake;
  bool killed = false;  // guarded by mutex
  std::thread thread;
};

struct Registry {
  std::mutex mutex;
  std::map<UINT, std::shared_ptr<Timer>> timers;
  UINT nextId = 1;
  bool manual = false;
};

Registry& R() {
  static Registry* registry = new Registry;  // timers may be killed during static destruction
  return *registry;
}

thread_local Timer* tCurrentTimer = nullptr;

// Takes the shared_ptr by value so the Timer outlives its registry entry when a callback kills its
// own timer.
void Run(std::shared_ptr<Timer> timer) {
  tCurrentTimer = timer.get();
  const auto period = std::chrono::milliseconds(timer->delay);
  auto deadline = std::chrono::steady_clock::now() + period;
  std::unique_lock lock(timer->mutex);
  while (true) {
    if (timer->wake.wait_until(lock, deadline, [&] { return timer->killed; })) break;
    lock.unlock();
    timer->callback(timer->id, 0, timer->user, 0, 0);
    lock.lock();
    if (!timer->periodic || timer->killed) break;
    // Absolute deadlines: a late call does not push the later ones back. A
    // callback that overran whole periods skips them rather than bursting.
    deadline += period;
    // With a period of 10, a call due at 10 that ends at 37 moves the deadline to 30: one call
    // follows at once, and the next is due at 40.
    auto now = std::chrono::steady_clock::now();
    while (deadline + period <= now) deadline += period;
  }
  tCurrentTimer = nullptr;
}

}  // namespace

MMRESULT timeSetEvent(UINT delay, UINT, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags) {
  if (!callback || delay == 0 || delay > 1000000) return 0;
  if (flags & ~(TIME_PERIODIC | TIME_CALLBACK_FUNCTION)) return 0;
  auto timer = std::make_shared<Timer>();
  timer->delay = delay;
  timer->periodic = flags & TIME_PERIODIC;
  timer->callback = callback;
  timer->user = user;
  Registry& r = R();
  // Held until the entry is stored: a callback that fires at once and kills its own id waits for
  // this lock, then finds the timer with its thread set.
  std::lock_guard lock(r.mutex);
  timer->id = r.nextId++;
  if (r.nextId == 0) r.nextId = 1;
  if (!r.manual) timer->thread = std::thread(Run, timer);
  r.timers.emplace(timer->id, timer);
  return timer->id;
}

MMRESULT timeKillEvent(UINT timerId) {
  Registry& r = R();
  std::shared_ptr<Timer> timer;
  {
    std::lock_guard lock(r.mutex);
    auto it = r.timers.find(timerId);
    if (it == r.timers.end()) return MMSYSERR_INVALPARAM;
    timer = std::move(it->second);
    r.timers.erase(it);
  }
  {
    std::lock_guard lock(timer->mutex);
    timer->killed = true;
  }
  timer->wake.notify_all();
  // The registry lock is already released, so a callback still running can use the registry and
  // finish before the join.
  if (timer->thread.joinable()) {
    if (tCurrentTimer == timer.get()) {
      // From its own callback: the thread ends when the callback returns.
      timer->thread.detach();
    } else {
      timer->thread.join();
    }
  }
  return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT period) { return period == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR; }
MMRESULT timeEndPeriod(UINT period) { return period == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR; }

void SetTimersManualForTesting(bool manual) {
  std::lock_guard lock(R().mutex);
  R().manual = manual;
}

bool RunTimerForTesting(UINT timerId) {
  std::shared_ptr<Timer> timer;
  {
    std::lock_guard lock(R().mutex);
    auto it = R().timers.find(timerId);
    if (it == R().timers.end()) return false;
    timer = it->second;
  }
  // Marks the timer as current so a callback killing its own timer does not join; the outer value
  // is restored for nested runs.
  Timer* outer = tCurrentTimer;
  tCurrentTimer = timer.get();
  timer->callback(timer->id, 0, timer->user, 0, 0);
  tCurrentTimer = outer;
  return true;
}

}  // namespace winmm
