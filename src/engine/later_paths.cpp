#include "engine/later_paths.h"

#include <algorithm>
#include <cstring>

#include "engine/camera.h"
#include "engine/scene_3di.h"

// Animated nodes keep the bounds of their file and queue no meshes until the
// animation unit provides their instances.
void I3D_update_animated_bounds(E3D_node*) {}
void I3D_set_animated_camera_transform(E3D_node*) {}
void I3D_draw_animated_node(E3D_node*, const float*, std::uint32_t) {}
void I3D_get_bone_position(const E3D_node* node, int, float out[3]) {
  out[0] = node->centre[0], out[1] = node->centre[1], out[2] = node->centre[2];
}
