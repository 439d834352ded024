// Per-thread message queues and the program's quit sources.
#include <csignal>
#include <cstdlib>
#include <deque>
#include <thread>
#include <unordered_map>

#include "platform/win32/sync.h"
#include "platform/win32/thread.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"

namespace win32 {

namespace detail {
// Window side (window.cpp).
WNDPROC ProcedureOf(HWND window);
bool IsWindowHandle(HWND window);
}  // namespace detail

namespace {

// Quit is a flag beside the messages, not an entry among them: several PostQuitMessage calls
// before the next removal give one WM_QUIT, with the last exit code.
struct Queue {
  std::deque<MSG> messages;
  bool quitPosted = false;
  int quitCode = 0;
};

// Static initialisation runs on the thread that then runs main.
const std::thread::id kMainThread = std::this_thread::get_id();
const DWORD kMainThreadId = GetCurrentThreadId();

// The handler can only set this flag, since it must not take SyncLock; Take copies it into
// quitRequested at the main thread's next look.
volatile std::sig_atomic_t gSignalled = 0;

void OnQuitSignal(int sig) {
  if (gSignalled) {
    // Asked again while the first request is being served: end at once.
    std::signal(sig, SIG_DFL);
    // The signal is blocked while its own handler runs, so this one is delivered on return, by
    // then under the default action, and ends the process.
    std::raise(sig);
    return;
  }
  gSignalled = 1;
}

// Guarded by SyncLock.
struct QueueState {
  std::unordered_map<DWORD, Queue> queues;
  bool quitRequested = false;
  long long quitAfter = -1;  // retrievals of the main thread before WM_QUIT; -1: no switch
  long long retrievals = 0;
  bool switchRead = false;
};

QueueState& State() {
  static auto* state = new QueueState;
  return *state;
}

void ReadQuitSwitchLocked(QueueState& s) {
  s.switchRead = true;
  s.quitAfter = -1;
  if (const char* v = std::getenv("DROVANE_QUIT_AFTER")) {
    char* end = nullptr;
    const long long n = std::strtoll(v, &end, 10);
    // The whole value must be a number from 0 up: "12" gives 12, while "12x", "-3" and an empty
    // value leave the switch off.
    if (end != v && *end == '\0' && n >= 0) s.quitAfter = n;
  }
}

MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m{};
  m.hwnd = window;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetTickCount();
  return m;
}

// Does not check that the thread exists: an unknown id simply gets a queue. Threads waiting in
// GetMessage share one condition, so each is woken and looks at its own queue again.
bool PostTo(DWORD threadId, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const MSG m = MakeMessage(window, message, wParam, lParam);
  std::lock_guard guard(detail::SyncLock());
  State().queues[threadId].messages.push_back(m);
  detail::SyncChanged().notify_all();
  return true;
}

// One look at the calling thread's queue; counts = a retrieval that removes.
bool Take(MSG* out, bool remove) {
  const bool main = detail::IsMainThread();
  if (main) detail::PumpWindowEvents();
  std::lock_guard guard(detail::SyncLock());
  QueueState& s = State();
  Queue& q = s.queues[GetCurrentThreadId()];
  if (main) {
    if (!s.switchRead) ReadQuitSwitchLocked(s);
    if (gSignalled) s.quitRequested = true;
  }
  // The order of the three sources matters: a posted quit overtakes queued messages, while an
  // outside request waits until the queue is empty.
  if (q.quitPosted) {
    *out = MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0);
    if (remove) q.quitPosted = false;
    return true;
  }
  if (!q.messages.empty()) {
    *out = q.messages.front();
    if (remove) q.messages.pop_front();
    return true;
  }
  // The request is not cleared here, so each later look at an empty main queue yields WM_QUIT
  // again, with code 0.
  if (main && s.quitRequested) {
    *out = MakeMessage(nullptr, WM_QUIT, 0, 0);
    return true;
  }
  return false;
}

// Runs before Take. With a limit of 3, the third removing call sets the request, and that same
// call returns WM_QUIT if nothing is queued. Calls that find no message count as well.
void CountRetrieval() {
  if (!detail::IsMainThread()) return;
  std::lock_guard guard(detail::SyncLock());
  QueueState& s = State();
  if (!s.switchRead) ReadQuitSwitchLocked(s);
  ++s.retrievals;
  if (s.quitAfter >= 0 && s.retrievals >= s.quitAfter && !s.quitRequested) {
    s.quitRequested = true;
    detail::SyncChanged().notify_all();
  }
}

}  // namespace

namespace detail {

bool IsMainThread() { return std::this_thread::get_id() == kMainThread; }

// The caller holds SyncLock. The sources must match those of Take: reporting one that Take does
// not deliver would make GetMessage loop without sleeping. Using find means that asking creates no
// queue.
bool QueueHasMessageLocked() {
  QueueState& s = State();
  auto it = s.queues.find(GetCurrentThreadId());
  const bool own = it != s.queues.end() && (it->second.quitPosted || !it->second.messages.empty());
  return own || (IsMainThread() && (s.quitRequested || gSignalled));
}

void RequestQuit() {
  std::lock_guard guard(detail::SyncLock());
  State().quitRequested = true;
  detail::SyncChanged().notify_all();
}

void InstallQuitSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace detail

BOOL PeekMessage(MSG* message, HWND, UINT, UINT, UINT removal) {
  if (message == nullptr) return FALSE;
  const bool remove = (removal & PM_REMOVE) != 0;
  // Looks that leave the message in place do not count towards the quit switch.
  if (remove) CountRetrieval();
  return Take(message, remove) ? TRUE : FALSE;
}

BOOL GetMessage(MSG* message, HWND, UINT, UINT) {
  if (message == nullptr) return -1;
  CountRetrieval();
  const bool main = detail::IsMainThread();
  for (;;) {
    if (Take(message, true)) return message->message == WM_QUIT ? FALSE : TRUE;
    std::unique_lock lock(detail::SyncLock());
    // A message may have come between Take's unlock and this lock. Its notification is already
    // spent, so waiting without this second look could sleep past it.
    if (detail::QueueHasMessageLocked()) continue;
    // The short wait also picks up a signal, as the handler notifies no one.
    if (main) {
      // Window-system events come without a notification: look again soon.
      detail::SyncChanged().wait_for(lock, std::chrono::milliseconds(5));
    } else {
      detail::SyncChanged().wait(lock);
    }
  }
}

BOOL TranslateMessage(const MSG* message) {
  return message != nullptr && (message->message == WM_KEYDOWN || message->message == WM_SYSKEYDOWN);
}

LRESULT DispatchMessage(const MSG* message) {
  if (message == nullptr || message->hwnd == nullptr) return 0;
  WNDPROC proc = detail::ProcedureOf(message->hwnd);
  return proc ? proc(message->hwnd, message->message, message->wParam, message->lParam) : 0;
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window == nullptr) return PostTo(GetCurrentThreadId(), nullptr, message, wParam, lParam);
  if (!detail::IsWindowHandle(window)) return FALSE;
  return PostTo(kMainThreadId, window, message, wParam, lParam);
}

BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  if (threadId == 0) return FALSE;
  return PostTo(threadId, nullptr, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
  std::lock_guard guard(detail::SyncLock());
  Queue& q = State().queues[GetCurrentThreadId()];
  q.quitPosted = true;
  q.quitCode = exitCode;
  detail::SyncChanged().notify_all();
}

LRESULT CallWindowProc(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return procedure ? procedure(window, message, wParam, lParam) : 0;
}

bool QuitRequested() {
  std::lock_guard guard(detail::SyncLock());
  // gSignalled is read too, since quitRequested follows it only when the main thread next looks.
  return State().quitRequested || gSignalled;
}

void ResetMessageQueuesForTesting() {
  std::lock_guard guard(detail::SyncLock());
  QueueState& s = State();
  s.queues.clear();
  s.quitRequested = false;
  s.retrievals = 0;
  gSignalled = 0;
  ReadQuitSwitchLocked(s);
}

}  // namespace win32
