#include "platform/d3d8/framework.h"

namespace d3d8 {

// The game's window handle does not lead to an SDL window yet; the OpenGL
// backend then draws into a hidden window of its own.
SDL_Window* WindowForHandle(HWND) { return nullptr; }

}  // namespace d3d8
