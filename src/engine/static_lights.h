#pragma once
// Static point lights: a fixed table, a bounding-sphere tree over it, and the
// four strongest lights that reach an object.
#include <cstdint>

struct E3D_node;

struct E3D_light {
  std::uint32_t user = 0;  // not read by the engine
  float position[3] = {};
  float range = 0;
  float constant = 0;        // a0
  float linear = 0;          // a1
  float quadratic = 0;       // a2
  std::uint32_t colour = 0;  // 0x..RRGGBB
};

constexpr int kE3DMaxStaticLights = 999;
constexpr int kI3DLightNodes = 1998;
constexpr int kE3DLightsPerObject = 4;

struct I3D_light_node {
  float centre[3] = {};
  float radius = 0;
  int count = 0;  // lights of a leaf; 0 in an inner node
  E3D_light** lights = nullptr;
  I3D_light_node* first_child = nullptr;
  I3D_light_node* second_child = nullptr;
};

struct I3D_light_list {
  int count = 0;
  E3D_light* lights[kE3DLightsPerObject] = {};
};
extern I3D_light_list gI3DGatheredLights;

void E3D_clear_static_lights();
E3D_light* E3D_add_static_light();
void E3D_init_light(E3D_light* light, float range, float strength);
void E3D_build_static_lights();
void I3D_gather_lights(const E3D_node* node);

// Luminance of a colour word, 0 .. 255/256.
float I3D_light_luminance(std::uint32_t colour);
// Strength of a light at distance d.
float I3D_light_strength(const E3D_light& light, float distance);
void I3D_query_light_tree(const float position[3], float radius, const I3D_light_node* node,
                          I3D_light_list* list);

// For tests and tools.
int I3D_static_light_count();
const I3D_light_node* I3D_light_tree_root();
int I3D_light_nodes_used();
