#pragma once
// Calls into the software transform loops, the clipper, the occlusion buffer
// and the animation instances. Their real bodies belong to later units; the
// stand-ins in later_paths.cpp transform nothing, clip by passing triangles
// through, answer "visible" and leave animated nodes unqueued.
#include <cstdint>

struct E3D_node;
struct E3D_light;

// ---- software transform and lighting ---------------------------------------
enum class I3D_tnl_family { kSse, k3dnow, kFpu };

struct I3D_tnl_job {
  int first_vertex = 0;
  int vertex_count = 0;
  const void* blocks = nullptr;   // E3D_vertex_block
  const void* normals = nullptr;  // E3D_normal_block
  const void* second_uv = nullptr;
  void* destination = nullptr;
  int stride = 32;
  int light_count = 0;
  int uv_offset = 32;  // byte offset of the generated coordinate pair
};

// False while the loops are not built: the dispatcher then draws nothing for
// software batches.
bool I3D_software_tnl_ready();
void I3D_reset_software_loops();
void I3D_set_tnl_matrix(I3D_tnl_family f, const float rotation[9], const float translation[3]);
void I3D_set_tnl_ambient(I3D_tnl_family f, std::uint32_t colour);
void I3D_set_tnl_light(I3D_tnl_family f, int index, std::uint32_t colour, float constant, float linear,
                       float quadratic);
void I3D_set_tnl_light_position(I3D_tnl_family f, int index, const float position[3]);
void I3D_set_tnl_scroll(I3D_tnl_family f, const float u[4], const float v[4]);
void I3D_share_tnl_matrix(I3D_tnl_family f);
void I3D_transform_lit(I3D_tnl_family f, I3D_tnl_job* job, int sse2);
void I3D_transform_unlit(I3D_tnl_family f, I3D_tnl_job* job);
void I3D_copy_second_uv(I3D_tnl_family f, I3D_tnl_job* job);
void I3D_reflection_uv(I3D_tnl_family f, I3D_tnl_job* job);
void I3D_normal_uv(I3D_tnl_family f, I3D_tnl_job* job);

// ---- clipper ----------------------------------------------------------------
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
  // add after first_vertex + vertex_count. It never writes past either.
  int out_triangle_capacity = 0;
  int new_vertex_capacity = 0;
  // Results.
  int out_triangles = 0;
  int out_vertex_count = 0;
};
void I3D_clip(I3D_clip_job* job);

// ---- occlusion buffer -------------------------------------------------------
void I3D_occlusion_draw_occluder(const float centre[3], const float half_extents[3], const float rotation[9]);
// 1 occluded, 0 wholly visible, other values: partly.
int I3D_occlusion_test_box(const float centre[3], const float half_extents[3], float radius,
                           const float rotation[9]);
int I3D_occlusion_test_sphere(const float centre[3], float radius);
