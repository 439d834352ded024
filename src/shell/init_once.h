#pragma once
#include "platform/win32/types.h"

// One-time set-up after the engine and sound are up; 1, or 0 after a message.
int InitOnce(win32::HWND window, win32::HINSTANCE instance, const char* menuMode);
