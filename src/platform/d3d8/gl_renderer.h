#pragma once
// The OpenGL 3.3 core renderer (libepoxy on an SDL2 GL context).
#include <memory>

#include "platform/d3d8/device_core.h"

namespace d3d8 {

// Opens a GL context on the window behind `window` (or on a hidden window of
// its own) and renders into an off-screen framebuffer in the back-buffer format.
std::unique_ptr<Renderer> MakeGLRenderer(HWND window, const D3DPRESENT_PARAMETERS& params, HRESULT* result);

}  // namespace d3d8
