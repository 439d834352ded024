#pragma once
// The frame calls' state: the stored view and fog, the projection, tint,
// line batch and statistics, and the seams through which later engine units
// take part in a frame.
#include <cstdint>

#include "engine/e3d.h"
#include "platform/d3d8/d3d8_types.h"

struct I3D_view {
  int x = 0, y = 0, width = 0, height = 0;
  float zoom = 0, far_distance = 0;
  float focal = 0;  // width x zoom, pixels
  float centre_x = 0, centre_y = 0;
  float occlusion_factor = 0;
  float occlusion_threshold = 0;
};
extern I3D_view gI3DView;

struct I3D_fog {
  float start = 0, end = 0;
  std::uint32_t colour = 0;
  int on = 0;
  int keep = 0;  // fog stays on for blended materials
};
extern I3D_fog gI3DFog;

extern d3d8::D3DMATRIX gI3DProjection;
extern const d3d8::D3DMATRIX gI3DIdentity;

extern int gE3DTintOn;
extern std::uint32_t gE3DTintColour;

struct I3D_statistics {
  int objects, polygons, vertices, texture_bytes, fifth, index_buffer_bytes, vertex_buffer_bytes,
      material_changes;
};
extern I3D_statistics gE3DStats;
extern int gE3DTextureCreateFailed;

constexpr int kE3DLineBatch = 128;
constexpr std::uint32_t kE3DFvfLine = 0x44;  // XYZRHW | DIFFUSE, 20 bytes

// Later units plug into the frame here; each may stay null.
struct I3D_frame_seams {
  void (*occlusion_resize)(int columns, int rows, float zoom) = nullptr;
  void (*occlusion_clear)() = nullptr;
  // Writes the occlusion buffer into a locked back buffer of 16 or 32 bits per
  // pixel, at most width x height pixels.
  void (*occlusion_write)(void* bits, int pitch, int bits_per_pixel, int width, int height) = nullptr;
  // Frustum and projection constants of culling, clipper and transform loops.
  void (*set_projection)(int x, int y, int width, int height, float focal, float far_distance) = nullptr;
  void (*fog_range)(float start, float end) = nullptr;
  void (*text_reset)() = nullptr;
  void (*text_draw)() = nullptr;
  int (*textures_dirty)() = nullptr;
  void (*create_textures)() = nullptr;
  // Forget the pipeline's binding caches (texture, stream, material).
  void (*forget_state)() = nullptr;
};
extern I3D_frame_seams gI3DFrameSeams;

void I3D_fog_suspend();
void I3D_fog_resume();
// After a device restore: the stored view again, and the stored fog (keep 0) when on.
void I3D_reapply_view_and_fog();
// Engine shutdown: the line batch and tint are dropped.
void I3D_frame_exit();

// Fixed 3 x 3 operations, nine floats row by row.
void I3D_mat3_mul(const float* a, const float* b, float* out);
void I3D_vec_mul_mat3(const float* v, const float* m, float* out);
void I3D_vec_mul_mat3_add(const float* v, const float* t, const float* m, float* out);
void I3D_mat3_mul_vec(const float* v, const float* m, float* out);
