#pragma once
// The clipper for pre-transformed triangles: a clip code per vertex, inside
// triangles copied, outside ones dropped, the rest cut into fans against the
// near plane and the clip rectangle, new vertices appended after the batch.
#include <cstdint>

struct I3D_clip_job {
  int first_triangle = 0;
  int triangle_count = 0;
  int first_vertex = 0;
  int vertex_count = 0;
  void* vertices = nullptr;  // addressed by the run's own indices
  int stride = 32;
  std::uint8_t* clip_codes = nullptr;
  const std::uint16_t* indices = nullptr;  // the caller's, three per triangle
  std::uint16_t* out_indices = nullptr;
  // Room the clipper may use: triangles in out_indices, and vertices it may
  // add after first_vertex + vertex_count. It never writes past either; a
  // triangle that does not fit is left out whole.
  int out_triangle_capacity = 0;
  int new_vertex_capacity = 0;
  // Results.
  int out_triangles = 0;
  int out_vertex_count = 0;
};

// Clip-code bits.
constexpr std::uint8_t kClipCodeLeft = 0x01;
constexpr std::uint8_t kClipCodeTop = 0x02;
constexpr std::uint8_t kClipCodeNear = 0x04;
constexpr std::uint8_t kClipCodeRight = 0x10;
constexpr std::uint8_t kClipCodeBottom = 0x20;
constexpr std::uint8_t kClipCodeFar = 0x40;  // SSE and 3DNow! codes only
constexpr std::uint8_t kClipCodeDepth = kClipCodeNear | kClipCodeFar;

// Chooses the kernel set from the transform path (SSE, 3DNow!, else FPU).
void I3D_select_clip_kernels();
// x min, y min, x max, y max in pixels; also recomputes the near plane.
void I3D_set_clip_rect(const float rect[4]);
void I3D_clip(I3D_clip_job* job);

// The clip volume in use, for tests and the view code.
struct I3D_clip_volume {
  float x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  float near_rhw = 0;
};
const I3D_clip_volume& I3D_get_clip_volume();
