#pragma once
// The one message loop and the game window's procedure.
#include <cstdint>

#include "platform/win32/types.h"

// gLoopMode: what one pass of the loop runs.
constexpr std::int32_t kLoopGame = 0;
constexpr std::int32_t kLoopMenu = 1;
constexpr std::int32_t kLoopVideo = 2;
constexpr std::int32_t kLoopNothing = 3;
extern std::int32_t gLoopMode;

// The window's screen rectangle, kept current on every move.
extern win32::RECT gWindowRect;

// Runs the current screen until WM_QUIT has been taken from the queue.
void MessageLoop();

win32::LRESULT WndProc(win32::HWND window, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam);
