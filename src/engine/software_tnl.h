#pragma once
// The software transform and lighting loops: scene vertex blocks to
// pre-transformed, lit and fogged vertices, in three families (FPU, SSE,
// 3DNow!) that compute the same formulas with their own precision, plus the
// passes that fill the second texture-coordinate pair.
#include <cstdint>

enum class I3D_tnl_family { kSse, k3dnow, kFpu };

struct I3D_tnl_job {
  int first_vertex = 0;
  int vertex_count = 0;
  const void* blocks = nullptr;   // E3D_vertex_block
  const void* normals = nullptr;  // E3D_normal_block
  const void* second_uv = nullptr;
  void* destination = nullptr;  // the output vertex of first_vertex
  int stride = 32;
  int light_count = 0;
  int uv_offset = 32;  // byte offset of the generated coordinate pair
};

constexpr int kI3DTnlLights = 4;

// After a device restore or a change of transform path.
void I3D_reset_software_loops();
void I3D_set_tnl_matrix(I3D_tnl_family f, const float rotation[9], const float translation[3]);
void I3D_set_tnl_ambient(I3D_tnl_family f, std::uint32_t colour);
void I3D_set_tnl_light(I3D_tnl_family f, int index, std::uint32_t colour, float constant, float linear,
                       float quadratic);
void I3D_set_tnl_light_position(I3D_tnl_family f, int index, const float position[3]);
// Texture offsets: u[0], v[0] of stage 0 and u[1], v[1] of stage 1.
void I3D_set_tnl_scroll(I3D_tnl_family f, const float u[4], const float v[4]);
// All three families.
void I3D_set_tnl_fog(float start, float end);
void I3D_set_tnl_depth_scale();
void I3D_set_tnl_viewport(int x, int y, int width, int height, float focal, float far_distance);
void I3D_share_tnl_matrix(I3D_tnl_family f);
// sse2 (SSE family only): the loop without vertex fog.
void I3D_transform_lit(I3D_tnl_family f, I3D_tnl_job* job, int sse2);
void I3D_transform_unlit(I3D_tnl_family f, I3D_tnl_job* job);
void I3D_copy_second_uv(I3D_tnl_family f, I3D_tnl_job* job);
void I3D_reflection_uv(I3D_tnl_family f, I3D_tnl_job* job);
void I3D_normal_uv(I3D_tnl_family f, I3D_tnl_job* job);
