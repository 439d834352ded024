#include "platform/win32/messagebox.h"

#include <SDL.h>
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "platform/win32/text.h"
#include "platform/win32/window.h"

namespace win32 {

namespace {

std::mutex gObserverLock;
MessageBoxObserver& Observer() {
  static auto* observer = new MessageBoxObserver;
  return *observer;
}

int FirstButton(UINT type) {
  return (type & 0xF) == MB_YESNO || (type & 0xF) == MB_YESNOCANCEL ? IDYES : IDOK;
}

Uint32 SdlKind(UINT type) {
  switch (type & 0xF0) {
    case MB_ICONHAND:
      return SDL_MESSAGEBOX_ERROR;
    case MB_ICONEXCLAMATION:
      return SDL_MESSAGEBOX_WARNING;
    default:
      return SDL_MESSAGEBOX_INFORMATION;
  }
}

// The processes this one started that are still there.
std::set<pid_t> Children() {
  std::set<pid_t> out;
  const pid_t self = getpid();
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return out;
  while (dirent* e = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (end == e->d_name || *end != '\0') continue;
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &parent) == 2 && parent == self)
      out.insert(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return out;
}

// While a box waits, a quit request (SIGTERM, SIGINT) ends it. SDL shows the
// box in a child process and waits for that: the watch ends the child, and
// the box returns as if closed. Where no child shows up within seconds the
// program ends at once, as it would without a handler.
class QuitWatch {
 public:
  QuitWatch() : before_(Children()), thread_([this] { Run(); }) {}
  ~QuitWatch() {
    {
      std::lock_guard guard(lock_);
      done_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  bool Ended() const { return ended_; }

 private:
  void Run() {
    using namespace std::chrono;
    std::unique_lock lock(lock_);
    steady_clock::time_point askedAt{};
    while (!done_) {
      changed_.wait_for(lock, milliseconds(50));
      if (done_ || !QuitRequested()) continue;
      if (askedAt == steady_clock::time_point{}) askedAt = steady_clock::now();
      bool found = false;
      for (pid_t child : Children()) {
        if (before_.count(child) != 0) continue;
        // Marked first: the box returns as soon as its process is gone.
        ended_ = true;
        kill(child, SIGKILL);
        found = true;
      }
      if (!found && !ended_ && steady_clock::now() - askedAt > seconds(10)) {
        std::signal(SIGTERM, SIG_DFL);
        kill(getpid(), SIGTERM);
      }
    }
  }

  const std::set<pid_t> before_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool done_ = false;
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

int ShowWithSdl(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  SDL_MessageBoxButtonData buttons[3];
  int count = 0;
  auto add = [&](int id, const char* label, Uint32 flags) { buttons[count++] = {flags, id, label}; };
  switch (type & 0xF) {
    case MB_OKCANCEL:
      add(IDOK, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
      add(IDCANCEL, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
      break;
    case MB_YESNO:
      add(IDYES, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
      add(IDNO, "No", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
      break;
    case MB_YESNOCANCEL:
      add(IDYES, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
      add(IDNO, "No", 0);
      add(IDCANCEL, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
      break;
    default:
      add(IDOK, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
      break;
  }
  SDL_MessageBoxData box{};
  box.flags = SdlKind(type);
  box.window = owner ? GetSdlWindow(owner) : nullptr;
  box.title = caption.c_str();
  box.message = text.c_str();
  box.numbuttons = count;
  box.buttons = buttons;
  int pressed = -1;
  int shown;
  bool ended;
  {
    QuitWatch watch;
    shown = SDL_ShowMessageBox(&box, &pressed);
    ended = watch.Ended();
  }
  // Closed without a button: the answer of its escape button.
  const int closed = count > 1 ? buttons[count - 1].buttonid : IDOK;
  if (ended) {
    std::fprintf(stderr, "[%s] %s\n(the box was closed: the program was asked to end)\n", caption.c_str(),
                 text.c_str());
    std::fflush(stderr);
    return closed;
  }
  if (shown != 0) return -1;
  return pressed < 0 ? closed : pressed;
}

}  // namespace

bool IsHeadless() {
  const char* v = std::getenv("DROVANE_HEADLESS");
  return v != nullptr && std::strcmp(v, "1") == 0;
}

void SetMessageBoxObserver(MessageBoxObserver observer) {
  std::lock_guard guard(gObserverLock);
  Observer() = std::move(observer);
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  const std::string text1252 = text ? text : "";
  const std::string caption1252 = caption ? caption : "Error";
  {
    std::lock_guard guard(gObserverLock);
    if (Observer()) Observer()(caption1252, text1252, type);
  }
  const std::string utf8Text = Cp1252ToUtf8(text1252);
  const std::string utf8Caption = Cp1252ToUtf8(caption1252);
  // A program asked to end waits for no one.
  if (!IsHeadless() && !QuitRequested()) {
    const int answer = ShowWithSdl(owner, utf8Text, utf8Caption, type);
    if (answer >= 0) return answer;
  }
  std::fprintf(stderr, "[%s] %s\n", utf8Caption.c_str(), utf8Text.c_str());
  std::fflush(stderr);
  return FirstButton(type);
}

}  // namespace win32
