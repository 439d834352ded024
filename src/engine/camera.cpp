/*
 * Turns the camera pose and view size into cull constants, then walks a node tree, drops what lies
 * outside the view or behind occluders, and queues the rest. E3D_set_camera and I3D_set_frustum
 * must run before E3D_draw_object, which sets the occlusion limit and starts the recursion in
 * I3D_cull_node. Clip flags shrink on the way down, so children skip tests their parent has
 * settled. The walk's state is global, so only one can run at a time.
 */
#include "engine/camera.h"

#include <cmath>

#include "engine/e3d_device.h"
#include "engine/frame.h"
#include "engine/later_paths.h"
#include "engine/render_queue.h"
#include "engine/scene_3di.h"
#include "engine/static_lights.h"

float gE3DCameraPosition[3] = {0, 0, 0};
float gE3DCameraRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
I3D_frustum gI3DFrustum;

namespace {

// Scratch of one walk.
float gOriginCentre[3] = {0, 0, 0};
float gOcclusionLimit = 0;

// Stretches a radius measured square to a side plane into a distance along x or y at fixed depth:
// f = 300 and s = 400 give 500 / 300 = 1.67.
float Normaliser(float f, float s) { return f != 0 ? std::sqrt(f * f + s * s) / f : 1.0f; }

void CameraSpace(const float p[3], float out[3]) {
  float d[3] = {p[0] - gE3DCameraPosition[0], p[1] - gE3DCameraPosition[1], p[2] - gE3DCameraPosition[2]};
  I3D_vec_mul_mat3(d, gE3DCameraRotation, out);
}

}  // namespace

void E3D_set_camera(const float position[3], const float rotation[9]) {
  for (int i = 0; i < 3; ++i) gE3DCameraPosition[i] = position[i];
  for (int i = 0; i < 9; ++i) gE3DCameraRotation[i] = rotation[i];
}

void I3D_set_frustum(int x, int y, int width, int height, float f, float far_distance) {
  I3D_frustum& q = gI3DFrustum;
  q.right = float(width) / 2, q.left = -float(width) / 2;
  q.top = float(height) / 2, q.bottom = -float(height) / 2;
  q.centre_x = (q.right - q.left) / 2, q.centre_y = (q.top - q.bottom) / 2;
  q.focal = f;
  q.far_distance = far_distance;
  // At depth z the view reaches z times the slope: width 640 with f = 320 gives a right slope of
  // 1, so x = 10 is the edge at z = 10.
  q.slope_left = q.left / f, q.slope_top = q.top / f, q.slope_right = q.right / f,
  q.slope_bottom = q.bottom / f;
  q.norm_left = Normaliser(f, q.left), q.norm_top = Normaliser(f, q.top);
  q.norm_right = Normaliser(f, q.right), q.norm_bottom = Normaliser(f, q.bottom);
  // Guard edges are in screen pixels, where y grows downward, so the vertical ones are subtracted
  // from the centre to match camera space, where y grows upward.
  float gl = gE3D.guard_left - q.centre_x, gt = q.centre_y - gE3D.guard_top;
  float gr = gE3D.guard_right - q.centre_x, gb = q.centre_y - gE3D.guard_bottom;
  q.guard_left = gl / f, q.guard_top = gt / f, q.guard_right = gr / f, q.guard_bottom = gb / f;
  q.guard_norm_left = Normaliser(f, gl), q.guard_norm_top = Normaliser(f, gt);
  q.guard_norm_right = Normaliser(f, gr), q.guard_norm_bottom = Normaliser(f, gb);
  q.viewport[0] = x, q.viewport[1] = y, q.viewport[2] = x + width, q.viewport[3] = y + height;
  const bool guard =
      gE3D.guard_left != 0 && gE3D.guard_top != 0 && gE3D.guard_right != 0 && gE3D.guard_bottom != 0;
  const float rect[4] = {guard ? gE3D.guard_left : float(x), guard ? gE3D.guard_top : float(y),
                         guard ? gE3D.guard_right : float(x + width),
                         guard ? gE3D.guard_bottom : float(y + height)};
  // Must follow the focal assignment above, because the clip rectangle derives its near limit from
  // gI3DFrustum.focal.
  I3D_set_clip_rect(rect);
}

// Returns 1 when the node itself was accepted for drawing, 0 when it was dropped or only its
// children were queued. A caller's out_flags stays untouched when the frustum test rejects the
// node.
int I3D_cull_node(E3D_node* n, std::uint32_t in, std::uint32_t* out_flags) {
  const I3D_frustum& q = gI3DFrustum;
  // The bounds must be current before centre and radius are read below.
  if (n->flags & kNodeAnimated) I3D_update_animated_bounds(n);
  float c[3];
  CameraSpace(n->centre, c);
  const float x = c[0], y = c[1], z = c[2], r = n->radius;
  std::uint32_t out = in;
  if (in & (kClipSides | kClipNear | kClipFar)) {
    // Rejects a sphere wholly beyond one plane. With a right slope of 1 the norm is 1.41, so at z
    // = 10 and r = 1 the node goes once x passes 11.41.
    if (z + r < q.focal || z - r > q.far_distance || z * q.slope_right < x - r * q.norm_right ||
        x + r * q.norm_left < z * q.slope_left || z * q.slope_top < y - r * q.norm_top ||
        y + r * q.norm_bottom < z * q.slope_bottom)
      return 0;
    if (in & kClipSides) {
      out = in & ~kClipSides;
      if (z * q.slope_right <= x + r * q.norm_right || x - r * q.norm_left <= z * q.slope_left ||
          z * q.slope_top <= y + r * q.norm_top || y - r * q.norm_bottom <= z * q.slope_bottom) {
        out |= kClipSides;
        if ((in & kClipGuardBand) && !(in & kClipNoGuardTest)) {
          // The sphere crosses a screen edge; the guard bit survives only if it also reaches the
          // guard band's edge.
          bool guard = z * q.guard_right <= x + r * q.guard_norm_right ||
                       x - r * q.guard_norm_left <= z * q.guard_left ||
                       z * q.guard_top <= y + r * q.guard_norm_top ||
                       y - r * q.guard_norm_bottom <= z * q.guard_bottom;
          out = (in & ~(kClipSides | kClipGuardBand)) | kClipSides | (guard ? kClipGuardBand : 0);
        }
      }
    }
    if (out & (kClipNear | kClipFar)) {
      out &= ~(kClipNear | kClipFar);
      if (q.far_distance <= z + r) out |= kClipFar;
      if (z - r <= q.focal) out |= kClipNear;
    }
  }
  if (out_flags) *out_flags = out;

  if (out & kClipOcclusion) {
    // An occluder is drawn into the occlusion data and never queued. Its 0 also keeps a merged
    // group above it from replacing its children.
    if (n->flags & kNodeSpecialCull) {
      float rot[9];
      if (n->flags & kNodeOwnRotation)
        I3D_mat3_mul(n->rotation, gE3DCameraRotation, rot);
      else
        for (int i = 0; i < 9; ++i) rot[i] = gE3DCameraRotation[i];
      I3D_occlusion_draw_occluder(c, n->half_extents, rot);
      return 0;
    }
    if ((n->flags & (kNodeOwnRotation | kNodeAnimated | kNodeObjectOrigin | kNodeInOrigin)) &&
        r <= z * gOcclusionLimit) {
      if (n->flags & kNodeGroup) {
        // 1 means hidden. 0 ends occlusion testing for the whole subtree, while other answers let
        // the children test themselves.
        int answer = I3D_occlusion_test_box(c, n->half_extents, r, gE3DCameraRotation);
        if (answer == 1) return 0;
        if (answer == 0) out &= ~kClipOcclusion;
      } else if (I3D_occlusion_test_sphere(c, r) != 0) {
        return 0;
      }
      if (out_flags) *out_flags = out;
    }
  }

  const bool merged = (n->flags & (kNodeObjectOrigin | kNodeInOrigin)) != 0;
  // A merged group that needs no side, near or occlusion work skips its children and is queued
  // whole.
  if ((n->flags & kNodeGroup) && !(merged && !(out & (kClipSides | kClipNear | kClipOcclusion)))) {
    if (n->flags & kNodeObjectOrigin) gOriginCentre[0] = x, gOriginCentre[1] = y, gOriginCentre[2] = z;
    const int mark = gI3DQueue.count;
    int axis = n->split_axis >= 0 && n->split_axis <= 2 ? n->split_axis : 0;
    E3D_node* near_child = n->first_child;
    E3D_node* far_child = n->second_child;
    // Walks the camera's side of the split first, so occluders there are in place before the far
    // side is tested.
    if (n->split_value < gE3DCameraPosition[axis]) near_child = n->second_child, far_child = n->first_child;
    // A missing child counts as accepted, so it does not block merging.
    int q1 = near_child ? I3D_cull_node(near_child, out, nullptr) : 1;
    int q2 = far_child ? I3D_cull_node(far_child, out, nullptr) : 1;
    if (merged) {
      if (!(q1 && q2)) return 0;
      // Both halves were accepted: their entries are discarded and the group is queued in their
      // place.
      gI3DQueue.count = mark;
    }
  }

  // Only the drawn position moves to the origin's centre; the tests above used the node's own.
  if (n->flags & kNodeInOrigin) c[0] = gOriginCentre[0], c[1] = gOriginCentre[1], c[2] = gOriginCentre[2];

  if ((n->flags & (kNodeMeshMask | kNodeAnimated)) && !(n->flags & kNodeNeverQueued)) {
    if (n->flags & kNodeAnimated) {
      I3D_draw_animated_node(n, c, out);
      return 1;
    }
    I3D_queue_entry* e = I3D_queue_append();
    // With no entry to fill the node still counts as accepted.
    if (!e) return 1;
    e->node = n;
    e->position[0] = c[0], e->position[1] = c[1], e->position[2] = c[2];
    e->clip_flags = out;
    e->bones = nullptr;
    e->light_count = 0;
    e->zero = 0;
    if ((n->flags & kNodePointLights) && gE3D.dynamic_lighting) {
      I3D_gather_lights(n);
      e->light_count = gI3DGatheredLights.count;
      // Copied because the gathered list is shared between nodes.
      for (int i = 0; i < gI3DGatheredLights.count; ++i) e->lights[i] = gI3DGatheredLights.lights[i];
    }
    return 1;
  }
  return 0;
}

int E3D_draw_object(E3D_node* root, std::uint32_t clip_flags) {
  if (!root) return 0;
  // Limits occlusion tests to nodes small on screen: factor 0.25, width 640 and focal 320 give
  // 0.5, so a radius of 5 is tested from depth 10 on.
  gOcclusionLimit =
      gI3DView.focal != 0 ? gI3DView.occlusion_factor * float(gI3DView.width) / gI3DView.focal : 0;
  return I3D_cull_node(root, clip_flags, nullptr);
}
