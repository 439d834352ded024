/*
 * Runs Win32 threads, events and waits on the C++ standard library. Events and thread states are
 * plain flags guarded by SyncLock; a change that can satisfy a wait is made under that lock and
 * followed by notify_all on SyncChanged. The public wait functions go through Wait, which checks
 * its objects, sleeps on the condition and checks again. Critical sections stand apart and use
 * their own recursive mutex.
 */
#include "platform/win32/thread.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/win32/error.h"
#include "platform/win32/kernel_object.h"
#include "platform/win32/sync.h"

namespace win32 {

namespace {

// Waitable objects; their state is guarded by SyncLock.
struct Waitable : detail::KernelObject {
  virtual bool SignalledLocked() const = 0;
  virtual void ConsumeLocked() {}  // what a satisfied wait does to the object
};

// An auto-reset event is cleared by ConsumeLocked under the same lock hold that saw it set, so one
// SetEvent releases one waiter.
struct EventObject : Waitable {
  EventObject(bool manual, bool initial) : manualReset(manual), set(initial) {}
  bool SignalledLocked() const override { return set; }
  void ConsumeLocked() override {
    if (!manualReset) set = false;
  }
  bool manualReset;
  bool set;
};

// Shared by the handle's object and the running thread, so the thread can still record its end
// after the handle is closed.
struct ThreadState {
  bool started = false;
  bool finished = false;
  DWORD exitCode = STILL_ACTIVE;
};

struct ThreadObject : Waitable {
  bool SignalledLocked() const override { return state->finished; }
  std::shared_ptr<ThreadState> state = std::make_shared<ThreadState>();
  DWORD id = 0;
};

std::atomic<DWORD> gNextThreadId{1};
thread_local DWORD tThreadId = 0;

// A pseudo handle: it names the calling thread and is never in the table.
HANDLE const kCurrentThread = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-2));

// Objects are checked before messages, and the lowest signalled index wins. The shared pointers in
// items keep each object alive if its handle is closed during the wait.
DWORD Wait(DWORD count, const HANDLE* objects, bool waitAll, DWORD milliseconds, bool messages) {
  if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && objects == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<Waitable>> items;
  for (DWORD i = 0; i < count; ++i) {
    auto w = detail::LookupOrFail<Waitable>(objects[i]);
    if (!w) return WAIT_FAILED;
    items.push_back(std::move(w));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  const bool pumps = messages && detail::IsMainThread();
  std::unique_lock lock(detail::SyncLock());
  for (;;) {
    // Nothing is consumed until all are signalled, so a failed check leaves the auto-reset events
    // set for other waiters. With no objects the other branch runs and finds nothing.
    if (waitAll && count > 0) {
      bool all = true;
      for (auto& w : items) all = all && w->SignalledLocked();
      if (all) {
        for (auto& w : items) w->ConsumeLocked();
        return WAIT_OBJECT_0;
      }
    } else {
      for (DWORD i = 0; i < count; ++i) {
        if (items[i]->SignalledLocked()) {
          items[i]->ConsumeLocked();
          return WAIT_OBJECT_0 + i;
        }
      }
    }
    if (messages && detail::QueueHasMessageLocked()) return WAIT_OBJECT_0 + count;
    if (milliseconds == 0) return WAIT_TIMEOUT;
    // Window-system events arrive without a notification: the main thread looks every few ms.
    auto until = pumps ? std::chrono::steady_clock::now() + std::chrono::milliseconds(5)
                       : std::chrono::steady_clock::time_point::max();
    if (milliseconds != INFINITE && deadline < until) until = deadline;
    if (until == std::chrono::steady_clock::time_point::max()) {
      detail::SyncChanged().wait(lock);
    } else {
      detail::SyncChanged().wait_until(lock, until);
    }
    if (pumps) {
      // The pump posts to queues that SyncLock guards, and the mutex is not recursive, so it must
      // be released first.
      lock.unlock();
      detail::PumpWindowEvents();
      lock.lock();
    }
    if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= deadline) {
      // One last look, so a signal that raced the deadline is not lost.
      milliseconds = 0;
    }
  }
}

}  // namespace

namespace detail {

// Allocated once and not freed, so detached threads can still lock it while the process exits.
std::mutex& SyncLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

std::condition_variable& SyncChanged() {
  static auto* cv = new std::condition_variable;
  return *cv;
}

}  // namespace detail

DWORD GetCurrentThreadId() {
  // Threads from CreateThread have their id set before start runs; others, such as the main
  // thread, get one at their first call.
  if (tThreadId == 0) tThreadId = gNextThreadId++;
  return tThreadId;
}

HANDLE GetCurrentThread() { return kCurrentThread; }

HANDLE CreateThread(void*, std::size_t, LPTHREAD_START_ROUTINE start, void* parameter, DWORD flags,
                    DWORD* threadId) {
  if (start == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = std::make_shared<ThreadObject>();
  object->id = gNextThreadId++;
  object->state->started = (flags & CREATE_SUSPENDED) == 0;
  const DWORD id = object->id;
  std::shared_ptr<ThreadState> state = object->state;
  try {
    std::thread([state, start, parameter, id] {
      tThreadId = id;
      {
        // A suspended thread is a real thread parked here until ResumeThread sets started.
        std::unique_lock lock(detail::SyncLock());
        detail::SyncChanged().wait(lock, [&] { return state->started; });
      }
      const DWORD code = start(parameter);
      std::lock_guard guard(detail::SyncLock());
      state->exitCode = code;
      state->finished = true;
      detail::SyncChanged().notify_all();
    }).detach();
  } catch (const std::system_error&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (threadId) *threadId = id;
  return detail::RegisterHandle(object);
}

DWORD ResumeThread(HANDLE thread) {
  auto t = detail::LookupOrFail<ThreadObject>(thread);
  if (!t) return 0xFFFFFFFFu;
  std::lock_guard guard(detail::SyncLock());
  // Suspension does not nest: the result is 1 for the call that starts the thread and 0 for later
  // ones.
  const DWORD previous = t->state->started ? 0 : 1;
  t->state->started = true;
  detail::SyncChanged().notify_all();
  return previous;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
  auto t = detail::Lookup<ThreadObject>(thread);
  if (!t || exitCode == nullptr) {
    SetLastError(t ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard guard(detail::SyncLock());
  *exitCode = t->state->exitCode;
  return TRUE;
}

BOOL SetThreadPriority(HANDLE thread, int) {
  if (thread != kCurrentThread && !detail::Lookup<ThreadObject>(thread)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

// The name is ignored, so two calls with the same name make two separate events.
HANDLE CreateEvent(void*, BOOL manualReset, BOOL initialState, const char*) {
  return detail::RegisterHandle(std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event) {
  auto e = detail::LookupOrFail<EventObject>(event);
  if (!e) return FALSE;
  std::lock_guard guard(detail::SyncLock());
  e->set = true;
  // All waiters must wake because they share one condition and may wait on other objects; those
  // not satisfied sleep again.
  detail::SyncChanged().notify_all();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  auto e = detail::LookupOrFail<EventObject>(event);
  if (!e) return FALSE;
  std::lock_guard guard(detail::SyncLock());
  e->set = false;
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  return Wait(1, &object, false, milliseconds, false);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds) {
  // Wait accepts zero objects for the sake of the message form; here such a wait could not be
  // satisfied.
  if (count == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  return Wait(count, objects, waitAll != FALSE, milliseconds, false);
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds, DWORD) {
  return Wait(count, objects, waitAll != FALSE, milliseconds, true);
}

// The mutex is built and destroyed with the struct, so the section must be a constructed object,
// not raw memory.
void InitializeCriticalSection(CRITICAL_SECTION*) {}
void DeleteCriticalSection(CRITICAL_SECTION*) {}
void EnterCriticalSection(CRITICAL_SECTION* section) { section->mutex.lock(); }
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) { return section->mutex.try_lock() ? TRUE : FALSE; }
void LeaveCriticalSection(CRITICAL_SECTION* section) { section->mutex.unlock(); }

}  // namespace win32
