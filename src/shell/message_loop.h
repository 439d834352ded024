#pragma once
// The one message loop and the game window's procedure.
#include <cstdint>

#include "platform/win32/types.h"

#include "base/game_state.h"

// The window's screen rectangle, kept current on every move.
extern win32::RECT gWindowRect;

// Runs the current screen until WM_QUIT has been taken from the queue.
void MessageLoop();

win32::LRESULT WndProc(win32::HWND window, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam);
