// Stand-in start-up until the shell's own arrives: the game's window and its
// message loop, so the program starts, shows itself and ends on WM_QUIT.
#include "platform/win32/time.h"
#include "platform/win32/types.h"
#include "platform/win32/window.h"

namespace {

bool gActive = false;

win32::LRESULT WndProc(win32::HWND window, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam) {
  switch (message) {
    case win32::WM_DESTROY:
      win32::PostQuitMessage(0);
      return 0;
    case win32::WM_ACTIVATE:
      gActive = win32::LOWORD(wParam) != win32::WA_INACTIVE;
      return 0;
    case win32::WM_CLOSE:
    case win32::WM_KEYDOWN:
    case win32::WM_KEYUP:
      return 0;
    default:
      return win32::DefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace

int WinMain(win32::HINSTANCE instance, win32::HINSTANCE, char*, int show) {
  win32::WNDCLASS wc{};
  wc.lpfnWndProc = WndProc;
  wc.hInstance = instance;
  wc.hIcon = win32::LoadIcon(instance, 101);
  wc.hCursor = win32::LoadCursor(nullptr, win32::IDC_ARROW);
  wc.lpszClassName = "Drovane";
  if (!win32::RegisterClass(&wc)) return 0;
  win32::HWND window = win32::CreateWindow("Drovane", "Drovane", win32::WS_CAPTION | win32::WS_MINIMIZEBOX,
                                           win32::CW_USEDEFAULT, win32::CW_USEDEFAULT, win32::CW_USEDEFAULT,
                                           win32::CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 0;
  win32::ShowWindow(window, show);

  win32::MSG msg{};
  win32::PeekMessage(&msg, nullptr, 0, 0, win32::PM_NOREMOVE);
  // The game's loop shape: never block while active (one pass per frame), sleep in GetMessage otherwise.
  while (msg.message != win32::WM_QUIT) {
    bool got = true;
    if (gActive) {
      got = win32::PeekMessage(&msg, nullptr, 0, 0, win32::PM_REMOVE);
      if (!got) win32::Sleep(5);  // no frame to run yet
    } else if (win32::GetMessage(&msg, nullptr, 0, 0) < 0) {
      break;
    }
    if (got) {
      win32::TranslateMessage(&msg);
      win32::DispatchMessage(&msg);
    }
  }
  win32::DestroyWindow(window);
  return 0;
}
