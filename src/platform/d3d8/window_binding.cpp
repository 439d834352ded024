/*
 * Resolves a window handle to its SDL window; null gives null.
 */
#include "platform/d3d8/framework.h"
#include "platform/win32/window.h"

namespace d3d8 {

SDL_Window* WindowForHandle(HWND window) { return window ? win32::GetSdlWindow(window) : nullptr; }

}  // namespace d3d8
