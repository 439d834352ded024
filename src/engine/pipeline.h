#pragma once
// The last two steps of every draw: the material setup (textures on stages,
// blend and stage operations by kind and flags) and the draw of the current
// batch, with the caches that keep redundant device calls away.
#include <cstdint>

#include "platform/d3d8/d3d8_types.h"

namespace d3d8 {
class IDirect3DVertexBuffer8;
class IDirect3DIndexBuffer8;
class IDirect3DBaseTexture8;
}  // namespace d3d8

struct E3D_material;
struct E3D_texture_ref;
struct E3D_node;
struct E3D_mesh_batch;
struct E3D_vertex_run;
struct E3D_index_run;
struct I3D_queue_entry;

// What the callers fill before a draw.
struct I3D_current_batch {
  d3d8::IDirect3DVertexBuffer8* vertex_buffer = nullptr;
  int stride = 0;
  std::uint32_t fvf = 0;
  d3d8::IDirect3DIndexBuffer8* index_buffer = nullptr;
  int base_vertex = 0;
  int first_vertex = 0;
  int vertex_count = 0;
  int first_triangle = 0;
  int triangle_count = 0;
  int last_lock_count = 0;  // advances the batch position after the draw

  I3D_queue_entry* entry = nullptr;
  E3D_node* node = nullptr;
  E3D_mesh_batch* mesh_batch = nullptr;
  E3D_material* material = nullptr;
  E3D_vertex_run* vertex_run = nullptr;
  E3D_index_run* index_run = nullptr;
  std::uint32_t clip_code = 0;
  std::uint32_t format_flags = 0;  // the vertex data's flags as the dispatcher left them
};
extern I3D_current_batch gI3DCurrent;

// Marks the tint as the current material.
extern E3D_material* const kI3DTintMarker;

struct I3D_binding_cache {
  const E3D_texture_ref* stage_ref[4];
  d3d8::IDirect3DBaseTexture8* stage_texture[4];
  std::uint32_t fvf;
  d3d8::IDirect3DVertexBuffer8* stream;
  d3d8::IDirect3DIndexBuffer8* indices;
  int base_vertex;
  const E3D_material* material;
};
extern I3D_binding_cache gI3DBindings;

struct I3D_blend_pair {
  std::uint32_t source = 0, destination = 0;  // 0: no usable row
};
struct I3D_blend_pairs {
  I3D_blend_pair alpha, add, darken;
};
extern I3D_blend_pairs gI3DBlendPairs;

constexpr int kE3DRenderOptions = 8;
extern int gE3DRenderOptions[kE3DRenderOptions];

void I3D_forget_textures();
void I3D_forget_streams();
void I3D_forget_state();
void I3D_bind_texture(int stage, E3D_texture_ref* ref);
void I3D_setup_material(E3D_material* m);
void I3D_draw_current();
void I3D_draw_batch();
void I3D_reset_pipeline();
win32::HRESULT E3D_set_render_options(const int* options);
win32::HRESULT I3D_apply_render_options();
win32::HRESULT I3D_choose_blend_pairs();
void I3D_texture_scroll(int stage, float u, float v);
void I3D_texture_projection(int stage);
void I3D_projected_texgen(int stage);

// The bias that maps projected positions to texture coordinates.
extern const d3d8::D3DMATRIX kI3DTextureBias;

// Puts the render units' steps into the device's life; runs once.
void I3D_install_render_units();
