#pragma once
// Windows and message queues on SDL2.
//
// Every thread has its own queue; windows belong to the main thread (the one
// running main), whose queue also receives the window-system events turned
// into messages: WM_ACTIVATE (focus), WM_MOVE, WM_SIZE, WM_KEYDOWN/WM_KEYUP.
// Keyboard, mouse and joystick states are not sent through here;
// the input layer reads SDL itself. ShowWindow posts WM_ACTIVATE(WA_ACTIVE)
// itself, since no window manager sends focus under a headless driver.
// The layer sees SDL events through an event watch and takes only window
// and quit events out of SDL's queue; keyboard, mouse and joystick events
// stay there for the input layer to drain.
//
// Quitting: PostQuitMessage makes the next retrieval answer WM_QUIT before
// any other message. SIGINT, SIGTERM (once a window exists), the window
// manager's close request (the close button; it never arrives as WM_CLOSE)
// and the environment variable DROVANE_QUIT_AFTER=N (WM_QUIT at the Nth
// retrieval of the main thread) request the end of the program: from then on the main
// thread's queue answers WM_QUIT whenever it is empty, so every later message
// loop ends too, and QuitRequested() tells the start-up code to stop.
//
// The window rectangle is the client area plus a caption of kCaptionHeight
// pixels above it, the frame the game's windowed mouse code allows for.
#include <string>

#include "platform/win32/types.h"

struct SDL_Window;

namespace win32 {

// Messages
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_ENTERSIZEMOVE = 0x0231;
constexpr UINT WM_EXITSIZEMOVE = 0x0232;
constexpr UINT WM_USER = 0x0400;

// WM_ACTIVATE low word
constexpr WORD WA_INACTIVE = 0;
constexpr WORD WA_ACTIVE = 1;
constexpr WORD WA_CLICKACTIVE = 2;

// WM_SIZE wParam
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// PeekMessage
constexpr UINT PM_NOREMOVE = 0x0;
constexpr UINT PM_REMOVE = 0x1;

// Window styles
constexpr DWORD WS_OVERLAPPED = 0x00000000u;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000u;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000u;
constexpr DWORD WS_THICKFRAME = 0x00040000u;
constexpr DWORD WS_SYSMENU = 0x00080000u;
constexpr DWORD WS_BORDER = 0x00800000u;
constexpr DWORD WS_CAPTION = 0x00C00000u;
constexpr DWORD WS_MAXIMIZE = 0x01000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_MINIMIZE = 0x20000000u;
constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);
constexpr int kDefaultWindowWidth = 800;
constexpr int kDefaultWindowHeight = 600;
constexpr int kCaptionHeight = 18;

// ShowWindow commands beyond types.h
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

// GetWindowLong / SetWindowLong
constexpr int GWL_WNDPROC = -4;
constexpr int GWL_STYLE = -16;
constexpr int GWL_USERDATA = -21;

// SetWindowPos
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline HWND const HWND_TOP = nullptr;

// Resources
constexpr int IDC_ARROW = 32512;
constexpr int IDI_APPLICATION = 32512;

constexpr LPARAM MAKELPARAM(int low, int high) {
  return static_cast<LPARAM>(static_cast<std::uint32_t>((low & 0xFFFF) | ((high & 0xFFFF) << 16)));
}

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
using ATOM = WORD;

struct WNDCLASS {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  void* hbrBackground;
  const char* lpszMenuName;
  const char* lpszClassName;
};

// Tokens; nothing is loaded (the icon of the window comes from nowhere).
HICON LoadIcon(HINSTANCE instance, int resource);
HCURSOR LoadCursor(HINSTANCE instance, int resource);

// 0 (ERROR_INVALID_PARAMETER) without a procedure or name; class names ignore case.
ATOM RegisterClass(const WNDCLASS* windowClass);
// Creates the window hidden (WS_VISIBLE shows it); the procedure receives
// WM_CREATE. Null when the class is unknown, and when no real window can be
// opened (no display reachable: WindowSystemError tells why). Only with
// DROVANE_HEADLESS=1 does a missing display give a window without an SDL
// window (GetSdlWindow gives null), after trying SDL's offscreen driver.
HWND CreateWindow(const char* className, const char* title, DWORD style, int x, int y, int width, int height,
                  HWND parent, void* menu, HINSTANCE instance, void* parameter);
// Sends WM_DESTROY, then the window is gone.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
// Returns whether the window was visible before.
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
BOOL SetWindowText(HWND window, const char* text);  // Windows-1252
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
// Window rectangle in screen coordinates (see the caption note above).
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
// GWL_STYLE, GWL_WNDPROC and GWL_USERDATA.
LONG_PTR GetWindowLongPtr(HWND window, int index);
LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value);
HWND GetActiveWindow();
HWND SetFocus(HWND window);

BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);
BOOL ScreenToClient(HWND window, POINT* point);
BOOL ClientToScreen(HWND window, POINT* point);
int ShowCursor(BOOL show);

// Queue. The window filters (window, first and last message) are accepted
// and not applied: every message of the thread's queue qualifies.
BOOL PeekMessage(MSG* message, HWND window, UINT first, UINT last, UINT removal);
// Blocks; 0 for WM_QUIT, else non-zero.
BOOL GetMessage(MSG* message, HWND window, UINT first, UINT last);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessage(const MSG* message);
// To the window's (main) thread; callable from any thread. A null window
// posts to the calling thread.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// WM_CLOSE destroys the window; everything else answers 0.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// True once a signal or the quit switch asked the program to end.
bool QuitRequested();

// Why the window system could not give a window; empty while it could.
const std::string& WindowSystemError();

// The SDL window behind a window (null for none), for the Direct3D stand-in's
// GL context. Windows are created with SDL_WINDOW_OPENGL where GL exists.
SDL_Window* GetSdlWindow(HWND window);

// Tests: empties every queue, forgets the quit state and reads
// DROVANE_QUIT_AFTER again. Windows stay.
void ResetMessageQueuesForTesting();

}  // namespace win32
