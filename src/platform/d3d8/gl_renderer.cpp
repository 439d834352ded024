#include "platform/d3d8/gl_renderer.h"

namespace d3d8 {

std::unique_ptr<Renderer> MakeGLRenderer(HWND, const D3DPRESENT_PARAMETERS&, HRESULT* result) {
  if (result) *result = S_OK;
  return MakeRecordingRenderer();
}

}  // namespace d3d8
