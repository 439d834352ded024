#pragma once
// What the texture, slot, scene and material units need of the engine's
// device state, gathered in one place.
#include <cstdint>

namespace d3d8 {
class IDirect3DDevice8;
class IDirect3DBaseTexture8;
class IDirect3DTexture8;
}  // namespace d3d8

namespace scene_env {

// The engine's silent error report.
void error_box(const char* text);
// A warning box without owner (the allocation failure of a texture read).
void warning_box(const char* caption, const char* text);

int texture_detail();
int texture_edge_limit();
bool has_dxt1();

// The device, or none before the device objects exist.
d3d8::IDirect3DDevice8* device();
// Stands in for every texture that cannot be created.
d3d8::IDirect3DBaseTexture8* white_texture();

void set_texture_create_failed(bool failed);
void add_texture_bytes(int64_t bytes);
void reset_texture_bytes();
// Live-texture counter of the leak report.
void count_texture(int delta);
// Releases a texture of a slot; the white texture is shared and never counted.
void release_texture(d3d8::IDirect3DBaseTexture8* texture);
void release_staging(d3d8::IDirect3DTexture8* texture);
void discard_managed_resources();

// Texture-stage binding cache: unbind the four stages, or forget what is bound.
void unbind_texture_stages();
void forget_texture_bindings();

}  // namespace scene_env
