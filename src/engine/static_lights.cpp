/*
 * Keeps point lights in a table, builds a sphere tree over them and collects the lights that
 * matter most to a node. The expected order is clear, add, fill in position and colour,
 * E3D_init_light, then build; gathering finds nothing before the build. Building sorts the array
 * of light pointers in place, and the tree nodes refer to slices of that array. A gather
 * overwrites gI3DGatheredLights, so its result holds until the next one.
 */
#include "engine/static_lights.h"

#include <cfloat>
#include <cmath>

#include "engine/camera.h"
#include "engine/e3d_device.h"
#include "engine/scene_3di.h"

I3D_light_list gI3DGatheredLights;

namespace {

E3D_light gLights[kE3DMaxStaticLights];
E3D_light* gLightRefs[kE3DMaxStaticLights];
int gLightCount = 0;
I3D_light_node gNodes[kI3DLightNodes];
int gNextNode = 1;
bool gTreeBuilt = false;

float Axis(const E3D_light* l, int axis) { return l->position[axis]; }

// Centres the node on the box around its light positions, then widens the radius to take in each
// light's own range. Up to kE3DLightsPerObject lights stay a leaf; more are split at the median.
// Returns 0, or -1 when the nodes run out.
int BuildTree(I3D_light_node* node) {
  const int n = node->count;
  float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  for (int i = 0; i < n; ++i)
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::fmin(lo[a], Axis(node->lights[i], a));
      hi[a] = std::fmax(hi[a], Axis(node->lights[i], a));
    }
  float radius = 0;
  for (int a = 0; a < 3; ++a) node->centre[a] = n > 0 ? (lo[a] + hi[a]) * 0.5f : 0.0f;
  for (int i = 0; i < n; ++i) {
    const E3D_light* l = node->lights[i];
    float dx = l->position[0] - node->centre[0], dy = l->position[1] - node->centre[1],
          dz = l->position[2] - node->centre[2];
    radius = std::fmax(radius, std::sqrt(dx * dx + dy * dy + dz * dz) + l->range);
  }
  node->radius = radius;
  if (n <= kE3DLightsPerObject) return 0;

  node->count = 0;
  float ex = hi[0] - lo[0], ey = hi[1] - lo[1], ez = hi[2] - lo[2];
  int axis;
  // Picks the longest side of the box: extents 10, 4, 6 give axis 0. Ties go to the later axis.
  if (ex <= ey)
    axis = ez >= ey ? 2 : 1;
  else
    axis = ez >= ex ? 2 : 0;

  E3D_light** s = node->lights;
  // Shell sort, ascending along the chosen axis, so that each half is a contiguous slice for a
  // child.
  for (int gap = n / 2; gap > 0; gap /= 2)
    for (int i = gap; i < n; ++i)
      for (int j = i; j >= gap && Axis(s[j - gap], axis) >= Axis(s[j], axis); j -= gap) {
        E3D_light* t = s[j];
        s[j] = s[j - gap];
        s[j - gap] = t;
      }

  if (gNextNode + 2 > kI3DLightNodes) {
    I3D_error_box("Internal Error 7819: to many static lights");
    return -1;
  }
  I3D_light_node* a = &gNodes[gNextNode++];
  I3D_light_node* b = &gNodes[gNextNode++];
  *a = {};
  *b = {};
  // Nine lights split into 4 and 5, and the 5 again into 2 and 3.
  a->count = n / 2;
  a->lights = s;
  b->count = n - n / 2;
  b->lights = s + n / 2;
  node->first_child = a;
  node->second_child = b;
  if (BuildTree(a) != 0) return -1;
  return BuildTree(b);
}

float Distance(const float a[3], const float b[3]) {
  float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

float I3D_light_luminance(std::uint32_t c) {
  unsigned r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  // The weights add up to 255, so white gives 255 * 255 / 65280 = 255/256.
  return float(76 * r + 150 * g + 29 * b) / 65280.0f;
}

float I3D_light_strength(const E3D_light& l, float d) {
  return I3D_light_luminance(l.colour) / (l.constant + l.linear * d + l.quadratic * d * d);
}

void E3D_clear_static_lights() {
  gLightCount = 0;
  gTreeBuilt = false;
}

// The slot keeps what an earlier light left in it, so the caller must set the fields. A light
// added after a build is not found until the next build.
E3D_light* E3D_add_static_light() {
  if (gLightCount >= kE3DMaxStaticLights) return nullptr;
  E3D_light* l = &gLights[gLightCount];
  gLightRefs[gLightCount++] = l;
  return l;
}

void E3D_init_light(E3D_light* light, float range, float strength) {
  if (!light) return;
  light->range = range;
  light->constant = 1;
  light->linear = 0;
  float lum = I3D_light_luminance(light->colour);
  float r2 = range * range;
  // A black light or one without range has no strength to shape: it stays
  // unattenuated (and black lights add nothing). A strength of 0 at the range
  // is approached, not reached, so the falloff stays finite.
  if (lum <= 0 || !(r2 > 0)) {
    light->quadratic = 0;
    return;
  }
  float k = strength / lum;
  if (!(k > 1e-6f)) k = 1e-6f;
  // Solves lum / (1 + q * range²) = strength for q. With k = 0.1 and range 10, q = 0.9 / (100 *
  // 0.1) = 0.09, and at distance 10 the divisor is 1 + 9 = 10.
  light->quadratic = (1 - k) / (r2 * k);
}

void E3D_build_static_lights() {
  I3D_light_node& root = gNodes[0];
  root = {};
  root.count = gLightCount;
  root.lights = gLightRefs;
  // Node 0 is the root, so children are handed out from 1.
  gNextNode = 1;
  BuildTree(&root);
  gTreeBuilt = true;
}

// Adds to the list, so the caller sets its count to 0 first. The per-axis test is coarse and only
// prunes; leaves check the true distance.
void I3D_query_light_tree(const float p[3], float r, const I3D_light_node* t, I3D_light_list* list) {
  for (int a = 0; a < 3; ++a)
    if (p[a] + r < t->centre[a] - t->radius || p[a] - r > t->centre[a] + t->radius) return;
  if (t->first_child == nullptr && t->second_child == nullptr) {
    for (int i = t->count - 1; i >= 0; --i) {
      E3D_light* l = t->lights[i];
      float d = Distance(p, l->position);
      if (!(d <= r + l->range)) continue;
      if (list->count < kE3DLightsPerObject) {
        list->lights[list->count++] = l;
        continue;
      }
      float s = I3D_light_strength(*l, d);
      int weakest = -1;
      float weakest_s = 0;
      for (int k = 0; k < kE3DLightsPerObject; ++k) {
        float sk = I3D_light_strength(*list->lights[k], Distance(p, list->lights[k]->position));
        // Only a strictly weaker entry gives way: with 0.5, 0.2, 0.3, 0.4 held, a newcomer of 0.25
        // replaces the 0.2.
        if (sk < s && (weakest < 0 || sk < weakest_s)) weakest = k, weakest_s = sk;
      }
      if (weakest >= 0) list->lights[weakest] = l;
    }
    return;
  }
  if (t->first_child) I3D_query_light_tree(p, r, t->first_child, list);
  if (t->second_child) I3D_query_light_tree(p, r, t->second_child, list);
}

void I3D_gather_lights(const E3D_node* node) {
  I3D_light_list& list = gI3DGatheredLights;
  list.count = 0;
  if (!node) return;
  float p[3] = {node->centre[0], node->centre[1], node->centre[2]};
  // Animated nodes are lit at the position of bone 0 instead of their stored centre.
  if (node->flags & kNodeAnimated) I3D_get_bone_position(node, 0, p);
  if (gLightCount > 0 && gTreeBuilt) I3D_query_light_tree(p, node->radius, &gNodes[0], &list);
}

int I3D_static_light_count() { return gLightCount; }
const I3D_light_node* I3D_light_tree_root() { return gTreeBuilt ? &gNodes[0] : nullptr; }
int I3D_light_nodes_used() { return gNextNode; }
