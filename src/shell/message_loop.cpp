/*
 * Runs the screen chosen by gLoopMode between window messages and supplies the window's procedure.
 * While both gAppActive flags are set, a pass polls input, runs one frame and takes at most one
 * message without waiting. Otherwise it blocks in GetMessage, so an inactive program does not
 * spin.
 */
#include "shell/message_loop.h"

#include "engine/e3d.h"
#include "media/video_screen.h"
#include "menu/menu_services.h"
#include "platform/win32/window.h"
#include "shell/frame_step.h"
#include "world/game.h"
#include "base/input.h"

win32::RECT gWindowRect = {};

namespace {

bool FramesMayRun() { return gAppActive[0] != 0 && gAppActive[1] != 0; }

void RunOneFrame() {
  switch (gLoopMode) {
    case kLoopGame:
      MainRenderLoop(Game, 0);
      break;
    case kLoopMenu:
      gMenu.RenderLoop();
      break;
    case kLoopVideo:
      gVideoScreen.Frame();
      break;
    default:
      break;
  }
}

}  // namespace

void MessageLoop() {
  win32::MSG message = {};
  win32::PeekMessage(&message, nullptr, 0, 0, win32::PM_NOREMOVE);
  // The peek may have copied a message that is still queued. Clearing its number keeps the loop
  // from ending before WM_QUIT is really taken.
  message.message = 0;
  while (message.message != win32::WM_QUIT) {
    bool taken;
    if (gAppActive[0] != 0) {
      if (gAppActive[1] != 0) {
        PollInput();
        RunOneFrame();
      }
      // Asked again because the frame may have changed a flag, and then waiting is right.
      if (FramesMayRun()) {
        taken = win32::PeekMessage(&message, nullptr, 0, 0, win32::PM_REMOVE) != 0;
      } else {
        win32::GetMessage(&message, nullptr, 0, 0);
        taken = true;
      }
    } else {
      win32::GetMessage(&message, nullptr, 0, 0);
      taken = true;
    }
    if (taken) {
      win32::TranslateMessage(&message);
      win32::DispatchMessage(&message);
    }
  }
}

win32::LRESULT WndProc(win32::HWND window, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam) {
  switch (message) {
    case win32::WM_DESTROY:
      win32::PostQuitMessage(0);
      return 0;
    // Answered here, so these never reach the engine's procedure.
    case win32::WM_CLOSE:
    case win32::WM_KEYDOWN:
    case win32::WM_KEYUP:
      return 0;
    case win32::WM_MOVE:
      win32::GetWindowRect(window, &gWindowRect);
      break;
    case win32::WM_ACTIVATE:
      AcquireInput(win32::LOWORD(wParam) != 0 ? 1 : 0);
      break;
    default:
      break;
  }
  return win32::CallWindowProc(E3D_window_proc, window, message, wParam, lParam);
}
