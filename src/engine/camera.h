#pragma once
// The camera, the frustum constants of the view, and the cull that walks the
// submitted node trees and fills the render queue.
#include <cstdint>

struct E3D_node;

extern float gE3DCameraPosition[3];
extern float gE3DCameraRotation[9];  // row by row; columns are right, up, forward

struct I3D_frustum {
  float right = 0, left = 0, top = 0, bottom = 0;
  float centre_x = 0, centre_y = 0;
  float focal = 0;  // near plane
  float far_distance = 0;
  float slope_left = 0, slope_top = 0, slope_right = 0, slope_bottom = 0;
  float norm_left = 1, norm_top = 1, norm_right = 1, norm_bottom = 1;
  float guard_left = 0, guard_top = 0, guard_right = 0, guard_bottom = 0;
  float guard_norm_left = 1, guard_norm_top = 1, guard_norm_right = 1, guard_norm_bottom = 1;
  int viewport[4] = {};  // left, top, right, bottom
};
extern I3D_frustum gI3DFrustum;

// Clip-flag bits of the cull.
constexpr std::uint32_t kClipSides = 0x1;
constexpr std::uint32_t kClipNear = 0x2;
constexpr std::uint32_t kClipFar = 0x4;
constexpr std::uint32_t kClipGuardBand = 0x8;
constexpr std::uint32_t kClipNoGuardTest = 0x20;
constexpr std::uint32_t kClipOcclusion = 0x100;

void E3D_set_camera(const float position[3], const float rotation[9]);
void I3D_set_frustum(int x, int y, int width, int height, float focal, float far_distance);
// Returns 1 when the root (or its merged group) was queued.
int E3D_draw_object(E3D_node* root, std::uint32_t clip_flags);
int I3D_cull_node(E3D_node* node, std::uint32_t flags, std::uint32_t* out_flags);

// Animated nodes (their instance belongs to the animation unit).
void I3D_update_animated_bounds(E3D_node* node);
void I3D_set_animated_camera_transform(E3D_node* node);
void I3D_draw_animated_node(E3D_node* node, const float centre[3], std::uint32_t flags);
void I3D_get_bone_position(const E3D_node* node, int bone, float out[3]);
