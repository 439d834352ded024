#include "engine/scene_env.h"

#include <cstdio>

// Until the device unit is linked in there is no device: nothing is created,
// so nothing is ever released here.
namespace scene_env {

void error_box(const char*) {}
void warning_box(const char* caption, const char* text) { std::fprintf(stderr, "%s %s\n", caption, text); }
int texture_detail() { return 0; }
int texture_edge_limit() { return 1024; }
bool has_dxt1() { return true; }
d3d8::IDirect3DDevice8* device() { return nullptr; }
d3d8::IDirect3DBaseTexture8* white_texture() { return nullptr; }
void set_texture_create_failed(bool) {}
void add_texture_bytes(int64_t) {}
void reset_texture_bytes() {}
void count_texture(int) {}
void release_texture(d3d8::IDirect3DBaseTexture8*) {}
void release_staging(d3d8::IDirect3DTexture8*) {}
void discard_managed_resources() {}
void unbind_texture_stages() {}
void forget_texture_bindings() {}

}  // namespace scene_env
