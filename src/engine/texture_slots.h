#pragma once
// The texture slot table, texture references, the loader callback and the
// user textures.
#include <cstdint>

namespace d3d8 {
class IDirect3DBaseTexture8;
class IDirect3DTexture8;
}  // namespace d3d8

struct E3D_texture_slot {
  d3d8::IDirect3DBaseTexture8* texture = nullptr;  // default pool; the white texture when creation failed
  d3d8::IDirect3DTexture8* staging = nullptr;      // system memory; dynamic user textures only
  const char* name = nullptr;                      // owned by whoever registered it
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t levels = 0;
  uint8_t bits = 0;  // 16 or 32 for VIS, 0 for DDS, 16/24/32 for dynamic textures
  uint8_t alpha = 0;
  uint8_t dynamic = 0;
};

// A caller-owned reference to a slot by name; it must stay at its address
// while the engine knows it.
struct E3D_texture_ref {
  const char* name = nullptr;
  int32_t slot = -1;
};

struct E3D_locked_texture {
  void* bits = nullptr;
  int32_t pitch = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// Fills a slot's textures and its width, height, levels and bits; 0 when the
// slot now holds them.
using E3D_texture_loader = int (*)(E3D_texture_slot* slot);

constexpr int kMaxTextureSlots = 512;
constexpr int kMaxUserTextures = 149;

struct I3D_user_texture_info {
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t levels = 0;
  uint8_t bits = 0;
  uint8_t alpha = 0;
  uint8_t dynamic = 0;
  uint8_t render_target = 0;
  uint8_t spare = 0;
};

// Installs the callback and returns it.
E3D_texture_loader E3D_set_texture_loader(E3D_texture_loader loader);

int I3D_add_texture(E3D_texture_ref* ref);
int I3D_load_slot(E3D_texture_ref* ref);
int E3D_add_user_texture(E3D_texture_ref* ref, int now);
int E3D_add_user_texture_dynamic(E3D_texture_ref* ref, int width, int height);
void E3D_delete_all_user_textures();
void E3D_create_textures();
void I3D_release_slot_textures();
int I3D_texture_in_use(const char* name);

// Texture loading and dynamic textures.
int E3D_load_texture(const char* path, E3D_texture_slot* slot);
int I3D_create_texture_surface(E3D_texture_slot* slot, int render_target);
int E3D_lock_texture_surface(E3D_texture_ref* ref, E3D_locked_texture* locked);
void E3D_unlock_texture_surface(E3D_texture_ref* ref);

// The slot table.
E3D_texture_slot* I3D_slot(int index);
int I3D_slot_count();
void I3D_set_slot_count(int count);
int I3D_user_texture_count();

// Textures-dirty flag: the slots are rebuilt at the next frame start.
void I3D_mark_textures_dirty();
bool I3D_textures_dirty();

// Releases every slot texture and forgets the table and the user textures
// (engine shutdown).
void I3D_free_texture_slots();
