// The OpenGL backend's Direct3D object: what it reports, and its renderer.
#include <cstdlib>

#include "platform/d3d8/gl_renderer.h"
#include "platform/d3d8/recording.h"

namespace d3d8 {

namespace {
float EnvFloat(const char* name, float fallback) {
  const char* v = std::getenv(name);
  return v && *v ? float(std::atof(v)) : fallback;
}
}  // namespace

BackendSetup OpenGLSetup() {
  BackendSetup s;
  s.adapter_description = "Drovane OpenGL 3.3 adapter";
  s.driver = "opengl";
  s.vendor_id = 0;
  s.caps = DefaultCaps();
  // Table fog and the guard band are ours to choose: GL fogs per pixel and
  // clips in homogeneous space, so both may be offered; the defaults keep the
  // engine on its fully clipped path unless asked otherwise.
  if (EnvFloat("DROVANE_D3D_TABLE_FOG", 1) == 0) s.caps.RasterCaps &= ~D3DPRASTERCAPS_FOGTABLE;
  float band = EnvFloat("DROVANE_D3D_GUARD_BAND", 0);
  s.caps.GuardBandLeft = -band;
  s.caps.GuardBandTop = -band;
  s.caps.GuardBandRight = band;
  s.caps.GuardBandBottom = band;
  s.modes = DefaultModes();
  s.desktop = {640, 480, 60, D3DFMT_X8R8G8B8};
  s.make_renderer = [](HWND window, const D3DPRESENT_PARAMETERS& params, HRESULT* result) {
    return MakeGLRenderer(window, params, result);
  };
  return s;
}

}  // namespace d3d8
