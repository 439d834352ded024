// Windows on SDL2, and the SDL events that become messages.
#include "platform/win32/window.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/win32/error.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/sync.h"
#include "platform/win32/text.h"

namespace win32 {

namespace detail {
void InstallQuitSignals();  // message_queue.cpp
void RequestQuit();         // message_queue.cpp
}

namespace {

// A window copies proc at creation, so SetWindowLongPtr later changes that one window and not its
// class.
struct ClassRecord {
  WNDPROC proc;
  UINT style;
};

// The handle given to the game is this record's address. sdl stays null for a headless window
// without a video driver; the other fields then carry its whole state.
struct WindowRecord {
  SDL_Window* sdl = nullptr;
  Uint32 sdlId = 0;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  int x = 0;  // client area on the screen
  int y = 0;
  int width = 0;
  int height = 0;
  bool visible = false;
  bool active = false;
  bool minimized = false;
  LONG_PTR userData = 0;
};

// Window records are used on the main thread; the lock keeps the table sound
// for the few calls other threads make (PostMessage asks IsWindowHandle).
std::recursive_mutex gLock;
// Keyed by the Fold form of the name. The map is not freed, so no destructor runs at exit.
std::map<std::string, ClassRecord>& Classes() {
  static auto* classes = new std::map<std::string, ClassRecord>;
  return *classes;
}
// Owns the records. Each is its own allocation, so handles and pointers from Find stay good while
// other windows come and go.
std::map<HWND, std::unique_ptr<WindowRecord>>& Windows() {
  static auto* windows = new std::map<HWND, std::unique_ptr<WindowRecord>>;
  return *windows;
}
HWND gActive = nullptr;
ATOM gNextAtom = 0xC000;
POINT gCursor = {0, 0};
int gCursorCount = 0;
bool gVideo = false;
bool gVideoTried = false;
std::string gWindowSystemError;

// Makes class names case-insensitive for A to Z; bytes above ASCII are left as they are, and null
// becomes an empty name.
std::string Fold(const char* s) {
  std::string out = s ? s : "";
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The lock is released on return, so the pointer holds until the window is destroyed; look it up
// again after running a window procedure that may do that.
WindowRecord* Find(HWND window) {
  std::lock_guard guard(gLock);
  auto it = Windows().find(window);
  return it == Windows().end() ? nullptr : it->second.get();
}

HWND FindBySdlId(Uint32 id) {
  std::lock_guard guard(gLock);
  for (auto& [h, w] : Windows()) {
    if (w->sdl && w->sdlId == id) return h;
  }
  return nullptr;
}

// WS_CAPTION is more than one bit, so all of them must be set; a border alone does not count.
int CaptionOf(const WindowRecord& w) { return (w.style & WS_CAPTION) == WS_CAPTION ? kCaptionHeight : 0; }

// SDL's letter codes are lowercase ASCII while Win32 wants uppercase: SDLK_w becomes 0x57. F5
// becomes 0x70 + 4 = 0x74. Left and right modifiers share one code, and a key with no entry gives
// 0.
WPARAM VirtualKey(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<WPARAM>('A' + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<WPARAM>(k);
  if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<WPARAM>(0x70 + (k - SDLK_F1));
  switch (k) {
    case SDLK_BACKSPACE:
      return 0x08;
    case SDLK_TAB:
      return 0x09;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return 0x0D;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return 0x10;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return 0x11;
    case SDLK_LALT:
    case SDLK_RALT:
      return 0x12;
    case SDLK_PAUSE:
      return 0x13;
    case SDLK_ESCAPE:
      return 0x1B;
    case SDLK_SPACE:
      return 0x20;
    case SDLK_PAGEUP:
      return 0x21;
    case SDLK_PAGEDOWN:
      return 0x22;
    case SDLK_END:
      return 0x23;
    case SDLK_HOME:
      return 0x24;
    case SDLK_LEFT:
      return 0x25;
    case SDLK_UP:
      return 0x26;
    case SDLK_RIGHT:
      return 0x27;
    case SDLK_DOWN:
      return 0x28;
    case SDLK_PRINTSCREEN:
      return 0x2C;
    case SDLK_INSERT:
      return 0x2D;
    case SDLK_DELETE:
      return 0x2E;
    default:
      return 0;
  }
}

// Activation can be reported twice, by ShowWindow or SetFocus and then by SDL; the early return
// keeps it to one WM_ACTIVATE. The message is posted, so the window procedure does not run inside
// this call.
void SetActive(HWND window, WindowRecord& w, bool active, bool minimized) {
  if (w.active == active) return;
  w.active = active;
  if (active) {
    gActive = window;
  } else if (gActive == window) {
    gActive = nullptr;
  }
  PostMessage(window, WM_ACTIVATE, MAKELPARAM(active ? WA_ACTIVE : WA_INACTIVE, minimized ? 1 : 0), 0);
}

// The record is updated before anything is posted, so when SDL later reports the same placement
// nothing is posted again.
void UpdatePlacement(HWND window, WindowRecord& w, int x, int y, int width, int height) {
  const bool moved = x != w.x || y != w.y;
  const bool sized = width != w.width || height != w.height;
  w.x = x;
  w.y = y;
  w.width = width;
  w.height = height;
  if (moved) PostMessage(window, WM_MOVE, 0, MAKELPARAM(x, y));
  if (sized)
    PostMessage(window, WM_SIZE, w.minimized ? SIZE_MINIMIZED : SIZE_RESTORED, MAKELPARAM(width, height));
}

// Sees every SDL event as it is queued, without taking it: SDL's queue stays
// the input layer's.
int WatchEvent(void*, SDL_Event* e) {
  if (e->type == SDL_WINDOWEVENT) {
    HWND h = FindBySdlId(e->window.windowID);
    // SDL may call a watch on whichever thread adds the event. PostMessage asks IsWindowHandle
    // while this lock is held, which works because gLock is recursive.
    std::lock_guard guard(gLock);
    WindowRecord* w = h ? Find(h) : nullptr;
    if (!w) return 0;
    switch (e->window.event) {
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        SetActive(h, *w, true, false);
        break;
      case SDL_WINDOWEVENT_FOCUS_LOST:
        SetActive(h, *w, false, w->minimized);
        break;
      case SDL_WINDOWEVENT_MOVED:
        UpdatePlacement(h, *w, e->window.data1, e->window.data2, w->width, w->height);
        break;
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        UpdatePlacement(h, *w, w->x, w->y, e->window.data1, e->window.data2);
        break;
      case SDL_WINDOWEVENT_MINIMIZED:
        // width and height are left alone, so this WM_SIZE carries the last recorded size, not
        // zero.
        w->minimized = true;
        PostMessage(h, WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(w->width, w->height));
        SetActive(h, *w, false, true);
        break;
      case SDL_WINDOWEVENT_MAXIMIZED:
        w->minimized = false;
        PostMessage(h, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(w->width, w->height));
        break;
      case SDL_WINDOWEVENT_RESTORED:
        w->minimized = false;
        PostMessage(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w->width, w->height));
        break;
      case SDL_WINDOWEVENT_SHOWN:
        w->visible = true;
        break;
      case SDL_WINDOWEVENT_HIDDEN:
        w->visible = false;
        break;
      case SDL_WINDOWEVENT_CLOSE:
        // The window manager's close request (its close button) asks the
        // program to end, as SIGTERM does; it is not the game's WM_CLOSE,
        // which the game swallows.
        detail::RequestQuit();
        break;
      default:
        break;
    }
  } else if (e->type == SDL_QUIT) {
    detail::RequestQuit();
  } else if (e->type == SDL_KEYDOWN || e->type == SDL_KEYUP) {
    HWND h = FindBySdlId(e->key.windowID);
    if (!h) h = gActive;
    if (!h) return 0;
    const bool down = e->type == SDL_KEYDOWN;
    // The low word is a repeat count of 1. Bit 30 says the key was down before, bit 31 that it is
    // being released: first press 1, held repeat 0x40000001, release 0xC0000001.
    LPARAM flags = 1;
    if (!down) flags |= static_cast<LPARAM>(0xC0000000u);
    if (down && e->key.repeat) flags |= 0x40000000;
    PostMessage(h, down ? WM_KEYDOWN : WM_KEYUP, VirtualKey(e->key.keysym.sym), flags);
  }
  return 0;
}

// Tried once per run, on the first window; later calls return the stored outcome, a failure
// included.
bool EnsureVideo() {
  if (gVideoTried) return gVideo;
  gVideoTried = true;
  // Quit signals are ours (see InstallQuitSignals), not SDL's.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Otherwise SDL would add an SDL_QUIT when the last window is closed, and WatchEvent would ask
  // for the end twice.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // Read before the setenv below, so it tells what the user chose. A chosen driver is kept even if
  // it shows nothing.
  const bool driverChosen = std::getenv("SDL_VIDEODRIVER") != nullptr;
  gVideo = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  std::string why = gVideo ? "" : SDL_GetError();
  if (gVideo && !driverChosen && !IsHeadless()) {
    // When no display answers SDL settles for a driver that shows nothing.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      gVideo = false;
    }
  }
  // Without a display the program runs invisibly only when asked to.
  if (!gVideo && !driverChosen && IsHeadless()) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    gVideo = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  }
  if (!gVideo) {
    const char* display = std::getenv("DISPLAY");
    gWindowSystemError = std::string("no window can be opened") + (why.empty() ? "" : " (" + why + ")") + ": " +
                         (display && display[0] ? "the display \"" + std::string(display) + "\" cannot be reached"
                                                : std::string("DISPLAY is not set")) +
                         "; DROVANE_HEADLESS=1 runs the game without a window";
  }
  if (gVideo) {
    SDL_AddEventWatch(WatchEvent, nullptr);
    // Keep the GL library loaded for the whole run, not per window: the
    // Direct3D stand-in needs it, and drivers unloaded midway hide their own
    // leaks from the sanitizer's suppressions.
    SDL_GL_LoadLibrary(nullptr);
  }
  return gVideo;
}

// Created hidden, so nothing shows until CreateWindow has a record for it and the game has seen
// WM_CREATE. Null when there is no video.
SDL_Window* MakeSdlWindow(const std::string& title, int x, int y, int width, int height, DWORD style) {
  if (!EnsureVideo()) return nullptr;
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if ((style & WS_THICKFRAME) != 0) flags |= SDL_WINDOW_RESIZABLE;
  if ((style & WS_CAPTION) != WS_CAPTION) flags |= SDL_WINDOW_BORDERLESS;
  // The Direct3D stand-in renders with OpenGL 3.3 core on this window.
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  // SDL picks the pixel format while creating the window, so these attributes have to be set
  // before SDL_CreateWindow.
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  const int sx = x == CW_USEDEFAULT ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : x;
  const int sy = y == CW_USEDEFAULT ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : y;
  SDL_Window* w = SDL_CreateWindow(title.c_str(), sx, sy, width, height, flags | SDL_WINDOW_OPENGL);
  // The second try without OpenGL lets a driver that lacks it still open a window.
  if (w == nullptr) w = SDL_CreateWindow(title.c_str(), sx, sy, width, height, flags);
  return w;
}

}  // namespace

namespace detail {

WNDPROC ProcedureOf(HWND window) {
  std::lock_guard guard(gLock);
  WindowRecord* w = Find(window);
  return w ? w->proc : nullptr;
}

bool IsWindowHandle(HWND window) { return Find(window) != nullptr; }

// SDL_PumpEvents queues what the system has, and queuing runs WatchEvent, which posts the
// messages. Before EnsureVideo has succeeded there is nothing to pump.
void PumpWindowEvents() {
  if (!gVideo) return;
  SDL_PumpEvents();
  // Window events were seen by the watch; the rest of SDL's queue is the input layer's.
  SDL_FlushEvent(SDL_WINDOWEVENT);
  SDL_FlushEvent(SDL_QUIT);
}

}  // namespace detail

// The resource number itself serves as the handle and nothing is loaded, so there is nothing to
// free; number 0 gives a null handle. LoadCursor works the same way.
HICON LoadIcon(HINSTANCE, int resource) {
  return reinterpret_cast<HICON>(static_cast<std::intptr_t>(resource));
}

HCURSOR LoadCursor(HINSTANCE, int resource) {
  return reinterpret_cast<HCURSOR>(static_cast<std::intptr_t>(resource));
}

ATOM RegisterClass(const WNDCLASS* windowClass) {
  if (windowClass == nullptr || windowClass->lpfnWndProc == nullptr ||
      windowClass->lpszClassName == nullptr || windowClass->lpszClassName[0] == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard guard(gLock);
  // emplace leaves an existing class untouched, so a second registration fails, and names that
  // differ in case count as one.
  auto [it, added] = Classes().emplace(Fold(windowClass->lpszClassName),
                                       ClassRecord{windowClass->lpfnWndProc, windowClass->style});
  if (!added) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  return gNextAtom++;
}

HWND CreateWindow(const char* className, const char* title, DWORD style, int x, int y, int width, int height,
                  HWND, void*, HINSTANCE, void*) {
  ClassRecord cls{};
  {
    std::lock_guard guard(gLock);
    auto it = Classes().find(Fold(className));
    if (it == Classes().end()) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    // Copied so that gLock is not held while the window procedure handles WM_CREATE.
    cls = it->second;
  }
  detail::InstallQuitSignals();
  auto record = std::make_unique<WindowRecord>();
  record->proc = cls.proc;
  record->style = style & ~WS_VISIBLE;
  const int caption = CaptionOf(*record);
  // Sizes given are the window's; the client area lies below the caption.
  const int clientWidth = width == CW_USEDEFAULT || width <= 0 ? kDefaultWindowWidth : width;
  const int clientHeight =
      width == CW_USEDEFAULT || height <= caption ? kDefaultWindowHeight : height - caption;
  const int clientX = x == CW_USEDEFAULT ? CW_USEDEFAULT : x;
  const int clientY = x == CW_USEDEFAULT || y == CW_USEDEFAULT ? CW_USEDEFAULT : y + caption;
  record->sdl =
      MakeSdlWindow(Cp1252ToUtf8(title ? title : ""), clientX, clientY, clientWidth, clientHeight, style);
  // A headless run goes on without an SDL window; otherwise creation fails. When video did not
  // start, EnsureVideo has already stored the reason, so it is left alone.
  if (record->sdl == nullptr && !IsHeadless()) {
    if (gVideo) gWindowSystemError = std::string("the window cannot be created (") + SDL_GetError() + ")";
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  record->width = clientWidth;
  record->height = clientHeight;
  record->x = clientX == CW_USEDEFAULT ? 0 : clientX;
  record->y = clientY == CW_USEDEFAULT ? caption : clientY;
  // The window system may choose another place or size, so the real values replace the requested
  // ones.
  if (record->sdl) {
    record->sdlId = SDL_GetWindowID(record->sdl);
    SDL_GetWindowPosition(record->sdl, &record->x, &record->y);
    SDL_GetWindowSize(record->sdl, &record->width, &record->height);
  }
  HWND h = reinterpret_cast<HWND>(record.get());
  {
    std::lock_guard guard(gLock);
    Windows().emplace(h, std::move(record));
  }
  // The window is already in the table, so the handler can use the handle; with -1 it refuses the
  // window, which then also gets WM_DESTROY.
  if (cls.proc(h, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(h);
    return nullptr;
  }
  if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
  return h;
}

BOOL DestroyWindow(HWND window) {
  WindowRecord* w = Find(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Sent while the handle still works and without gLock, so the handler can make calls on the
  // window.
  w->proc(window, WM_DESTROY, 0, 0);
  std::unique_ptr<WindowRecord> doomed;
  {
    std::lock_guard guard(gLock);
    auto it = Windows().find(window);
    if (it == Windows().end()) return TRUE;  // destroyed from inside its own WM_DESTROY
    doomed = std::move(it->second);
    Windows().erase(it);
    if (gActive == window) gActive = nullptr;
  }
  // Destroyed after the record has left the table, so events SDL raises here find no window and
  // are dropped.
  if (doomed->sdl) SDL_DestroyWindow(doomed->sdl);
  return TRUE;
}

BOOL IsWindow(HWND window) { return Find(window) != nullptr; }

// Returns whether the window was visible before, not success. The state is set here rather than
// left to SDL's events, since a window without sdl gets none.
BOOL ShowWindow(HWND window, int command) {
  WindowRecord* w = Find(window);
  if (!w) return FALSE;
  const bool wasVisible = w->visible;
  switch (command) {
    case SW_HIDE:
      if (w->sdl) SDL_HideWindow(w->sdl);
      w->visible = false;
      SetActive(window, *w, false, false);
      return wasVisible;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
      if (w->sdl) {
        SDL_ShowWindow(w->sdl);
        SDL_MinimizeWindow(w->sdl);
      }
      w->visible = true;
      w->minimized = true;
      SetActive(window, *w, false, true);
      return wasVisible;
    case SW_SHOWMAXIMIZED:
      if (w->sdl) {
        SDL_ShowWindow(w->sdl);
        SDL_MaximizeWindow(w->sdl);
      }
      break;
    default:
      if (w->sdl) {
        SDL_ShowWindow(w->sdl);
        if (command == SW_RESTORE) SDL_RestoreWindow(w->sdl);
      }
      break;
  }
  w->visible = true;
  w->minimized = false;
  if (w->sdl) SDL_RaiseWindow(w->sdl);
  // No focus event may come (headless driver, no window manager): the shown window is the active one.
  SetActive(window, *w, true, false);
  return wasVisible;
}

BOOL UpdateWindow(HWND window) { return IsWindow(window); }

BOOL SetWindowText(HWND window, const char* text) {
  WindowRecord* w = Find(window);
  if (!w) return FALSE;
  if (w->sdl) SDL_SetWindowTitle(w->sdl, Cp1252ToUtf8(text ? text : "").c_str());
  return TRUE;
}

// Adds the caption back above the client area: a client at 100, 120 of 640 by 480 under a caption
// 20 high gives 100, 100, 740, 600.
BOOL GetWindowRect(HWND window, RECT* rect) {
  WindowRecord* w = Find(window);
  if (!w || rect == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = {w->x, w->y - CaptionOf(*w), w->x + w->width, w->y + w->height};
  return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  WindowRecord* w = Find(window);
  if (!w || rect == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = {0, 0, w->width, w->height};
  return TRUE;
}

// Takes whole-window coordinates and turns them into the client area the record holds; a new
// client size is at least 1 by 1. The z-order argument is ignored.
BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags) {
  WindowRecord* w = Find(window);
  if (!w) return FALSE;
  const int caption = CaptionOf(*w);
  int cx = w->x, cy = w->y, cw = w->width, ch = w->height;
  if ((flags & SWP_NOMOVE) == 0) {
    cx = x;
    cy = y + caption;
  }
  if ((flags & SWP_NOSIZE) == 0) {
    cw = width > 0 ? width : 1;
    ch = height - caption > 0 ? height - caption : 1;
  }
  if (w->sdl) {
    if ((flags & SWP_NOSIZE) == 0) SDL_SetWindowSize(w->sdl, cw, ch);
    if ((flags & SWP_NOMOVE) == 0) SDL_SetWindowPosition(w->sdl, cx, cy);
  }
  UpdatePlacement(window, *w, cx, cy, cw, ch);
  if (flags & SWP_SHOWWINDOW) ShowWindow(window, SW_SHOW);
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
  return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER);
}

LONG_PTR GetWindowLongPtr(HWND window, int index) {
  WindowRecord* w = Find(window);
  if (!w) return 0;
  switch (index) {
    case GWL_STYLE:
      return static_cast<LONG_PTR>(w->style | (w->visible ? WS_VISIBLE : 0));
    case GWL_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_USERDATA:
      return w->userData;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
}

LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value) {
  WindowRecord* w = Find(window);
  if (!w) return 0;
  const LONG_PTR old = GetWindowLongPtr(window, index);
  switch (index) {
    case GWL_STYLE:
      // Visibility is kept in visible, so the WS_VISIBLE bit in value is dropped and does not show
      // the window.
      w->style = static_cast<DWORD>(value) & ~WS_VISIBLE;
      if (w->sdl) {
        SDL_SetWindowBordered(w->sdl, (w->style & WS_CAPTION) == WS_CAPTION ? SDL_TRUE : SDL_FALSE);
        SDL_SetWindowResizable(w->sdl, (w->style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
      }
      break;
    case GWL_WNDPROC:
      // Zero is ignored because DestroyWindow calls proc without a check.
      if (value) w->proc = reinterpret_cast<WNDPROC>(value);
      break;
    case GWL_USERDATA:
      w->userData = value;
      break;
    default:
      return 0;
  }
  return old;
}

HWND GetActiveWindow() {
  std::lock_guard guard(gLock);
  return gActive;
}

// Focus and activation are one thing here. An unknown handle changes nothing and still returns the
// active window.
HWND SetFocus(HWND window) {
  WindowRecord* w = Find(window);
  HWND previous = GetActiveWindow();
  if (w) {
    if (w->sdl) SDL_RaiseWindow(w->sdl);
    SetActive(window, *w, true, false);
  }
  return previous;
}

// SDL gives the mouse relative to the client area, so the window's origin is added: 5, 7 in a
// window at 100, 120 is 105, 127.
BOOL GetCursorPos(POINT* point) {
  if (point == nullptr) return FALSE;
  if (gVideo) {
    if (SDL_Window* focus = SDL_GetMouseFocus()) {
      if (HWND h = FindBySdlId(SDL_GetWindowID(focus))) {
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        WindowRecord* w = Find(h);
        gCursor = {w->x + mx, w->y + my};
      }
    }
  }
  *point = gCursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  // Stored first, so GetCursorPos reports it even when no window has the mouse and no warp
  // happens.
  gCursor = {x, y};
  if (gVideo) {
    if (SDL_Window* focus = SDL_GetMouseFocus()) {
      if (HWND h = FindBySdlId(SDL_GetWindowID(focus))) {
        WindowRecord* w = Find(h);
        SDL_WarpMouseInWindow(focus, x - w->x, y - w->y);
      }
    }
  }
  return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
  WindowRecord* w = Find(window);
  if (!w || point == nullptr) return FALSE;
  point->x -= w->x;
  point->y -= w->y;
  return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
  WindowRecord* w = Find(window);
  if (!w || point == nullptr) return FALSE;
  point->x += w->x;
  point->y += w->y;
  return TRUE;
}

// Calls are counted, so two hides need two shows. The first hide from 0 gives -1 and hides the
// pointer; 0 or more shows it.
int ShowCursor(BOOL show) {
  gCursorCount += show ? 1 : -1;
  if (gVideo) SDL_ShowCursor(gCursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return gCursorCount;
}

// Runs the procedure directly on the calling thread, past the queue, and returns its result; an
// unknown window gives 0.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = detail::ProcedureOf(window);
  return proc ? proc(window, message, wParam, lParam) : 0;
}

// The 0 returned for WM_CREATE lets CreateWindow go on.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM, LPARAM) {
  if (message == WM_CLOSE) DestroyWindow(window);
  return 0;
}

const std::string& WindowSystemError() { return gWindowSystemError; }

// Null for an unknown handle and also for a headless window without an SDL one, so callers must
// allow for both.
SDL_Window* GetSdlWindow(HWND window) {
  WindowRecord* w = Find(window);
  return w ? w->sdl : nullptr;
}

}  // namespace win32
