/*
 * Forwards small calls to the engine's globals and keeps no state here, so each getter gives the
 * value of the moment. Both release functions lower the live-texture counter through
 * count_texture, while the byte total is separate and stays as it was when a texture is released.
 */
#include "engine/scene_env.h"

#include "engine/e3d_device.h"
#include "engine/frame.h"
#include "platform/win32/messagebox.h"

namespace scene_env {

void error_box(const char* text) { I3D_error_box(text); }

void warning_box(const char* caption, const char* text) {
  win32::MessageBox(nullptr, text, caption, win32::MB_OK | win32::MB_ICONWARNING);
}

int texture_detail() { return gE3D.texture_detail; }
int texture_edge_limit() { return gE3D.max_texture_size; }
bool has_dxt1() { return gE3D.has_dxt1 != 0; }
d3d8::IDirect3DDevice8* device() { return gE3DDevice; }
d3d8::IDirect3DBaseTexture8* white_texture() { return gI3DShared.white_texture; }
void set_texture_create_failed(bool failed) { gE3DTextureCreateFailed = failed ? 1 : 0; }
void add_texture_bytes(int64_t bytes) { gE3DStats.texture_bytes += int(bytes); }
void reset_texture_bytes() { gE3DStats.texture_bytes = 0; }
void count_texture(int delta) { gE3D.live_textures += delta; }

// Slots hold their own reference, also on the shared white texture, which
// the live counter does not count.
void release_texture(d3d8::IDirect3DBaseTexture8* texture) {
  if (texture != white_texture()) count_texture(-1);
  texture->Release();
}

void release_staging(d3d8::IDirect3DTexture8* texture) {
  // Without a check for the white texture the count always drops by one, so only textures that
  // were counted belong here.
  count_texture(-1);
  texture->Release();
}

void discard_managed_resources() {
  // Zero bytes asks Direct3D to evict all its managed resources, not none.
  if (gE3DDevice) gE3DDevice->ResourceManagerDiscardBytes(0);
}

void unbind_texture_stages() {
  if (gE3DDevice)
    for (win32::DWORD stage = 0; stage < 4; ++stage) gE3DDevice->SetTexture(stage, nullptr);
}

void forget_texture_bindings() {
  // The hook is optional; until it is installed this does nothing.
  if (gI3DFrameSeams.forget_state) gI3DFrameSeams.forget_state();
}

}  // namespace scene_env
