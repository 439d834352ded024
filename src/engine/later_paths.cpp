#include "engine/later_paths.h"

#include <algorithm>
#include <cstring>

#include "engine/camera.h"
#include "engine/scene_3di.h"

bool I3D_software_tnl_ready() { return false; }
void I3D_reset_software_loops() {}
void I3D_set_tnl_matrix(I3D_tnl_family, const float*, const float*) {}
void I3D_set_tnl_ambient(I3D_tnl_family, std::uint32_t) {}
void I3D_set_tnl_light(I3D_tnl_family, int, std::uint32_t, float, float, float) {}
void I3D_set_tnl_light_position(I3D_tnl_family, int, const float*) {}
void I3D_set_tnl_scroll(I3D_tnl_family, const float*, const float*) {}
void I3D_share_tnl_matrix(I3D_tnl_family) {}
void I3D_transform_lit(I3D_tnl_family, I3D_tnl_job*, int) {}
void I3D_transform_unlit(I3D_tnl_family, I3D_tnl_job*) {}
void I3D_copy_second_uv(I3D_tnl_family, I3D_tnl_job*) {}
void I3D_reflection_uv(I3D_tnl_family, I3D_tnl_job*) {}
void I3D_normal_uv(I3D_tnl_family, I3D_tnl_job*) {}

// Passes the triangles through unclipped; the device clips what it can.
void I3D_clip(I3D_clip_job* job) {
  int n = std::min(job->triangle_count, job->out_triangle_capacity);
  if (n < 0) n = 0;
  if (job->indices && job->out_indices && n > 0)
    std::memcpy(job->out_indices, job->indices + 3 * job->first_triangle,
                size_t(n) * 3 * sizeof(std::uint16_t));
  job->out_triangles = n;
  job->out_vertex_count = job->vertex_count;
}

void I3D_occlusion_draw_occluder(const float*, const float*, const float*) {}
int I3D_occlusion_test_box(const float*, const float*, float, const float*) { return 0; }
int I3D_occlusion_test_sphere(const float*, float) { return 0; }

// Animated nodes keep the bounds of their file and queue no meshes until the
// animation unit provides their instances.
void I3D_update_animated_bounds(E3D_node*) {}
void I3D_set_animated_camera_transform(E3D_node*) {}
void I3D_draw_animated_node(E3D_node*, const float*, std::uint32_t) {}
void I3D_get_bone_position(const E3D_node* node, int, float out[3]) {
  out[0] = node->centre[0], out[1] = node->centre[1], out[2] = node->centre[2];
}
