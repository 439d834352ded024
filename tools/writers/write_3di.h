#pragma once
// 3DI scene files: a 32-bit memory image of the engine's records with every
// address stored as an image offset and listed in the relocation table, which
// comes last.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace writers {

struct Scene3diVertex {
  float x = 0, y = 0, z = 0;
  uint32_t diffuse = 0xFFFFFFFF;
  float u = 0, v = 0;
  uint8_t normal[3] = {128, 128, 255};  // indices into the engine's normal table
  float u2 = 0, v2 = 0;
};

// One vertex array; flags as the engine reads them (0x10 second coordinates,
// 0x80 / 0x100 / 0x800 normals, 0x400 bone groups).
struct Scene3diVertexData {
  uint32_t flags = 0;
  std::vector<Scene3diVertex> vertices;
  bool normals = false;  // add_mesh_leaf sets it when the flags ask for normals
  std::vector<std::pair<uint32_t, uint32_t>> bone_groups;  // {matrix byte offset, vertex count}
};

// 16-bit indices, three per triangle; kind 0 selects the other layout.
struct Scene3diIndexData {
  uint32_t kind = 1;
  std::vector<uint16_t> indices;
};

struct Scene3diBatch {
  int vertex_data = 0;  // index into Scene3di::vertex_data
  uint32_t first_vertex = 0;
  uint32_t vertex_count = 0;
  int index_data = 0;  // index into Scene3di::index_data
  uint32_t first_triangle = 0;
  uint32_t triangle_count = 0;
  int material = 0;  // index into Scene3di::materials
};

struct Scene3diNode {
  uint32_t flags = 0;
  std::string properties;
  bool has_properties = true;
  float centre[3] = {};
  float radius = 0;
  float half_extents[3] = {};
  int split_axis = 0;
  float split_value = 0;
  int first_child = -1;  // index into Scene3di::nodes
  int second_child = -1;
  std::vector<Scene3diBatch> batches;  // written as the batch list of a mesh leaf
  int animation = -1;                  // index into Scene3di::animations: the node's instance (flag 0x20)
};

// Animated models. A channel's keys are runs {keys, frame count}; a channel
// without runs has no keys.
struct Scene3diKeyRun {
  std::vector<int16_t> keys;
  uint8_t frames = 1;
};
using Scene3diChannel = std::vector<Scene3diKeyRun>;

struct Scene3diBone {
  int32_t parent = -1;
  int32_t position_controller[3] = {-1, -1, -1};
  int32_t rotation_controller[3] = {-1, -1, -1};
  float position_base[3] = {};
  float rotation_base[3] = {};
  float position_scale[3] = {1, 1, 1};
  float rotation_scale[3] = {1, 1, 1};
};

struct Scene3diSequence {
  uint8_t root_lock = 0;
  int32_t locked_bone = 0;
  float box_min[3] = {-1, -1, -1};
  float box_max[3] = {1, 1, 1};
  // Per bone: position x, y, z, then rotation x, y, z.
  std::vector<std::array<Scene3diChannel, 6>> channels;
  // 0: keys in the model's key area; e: keys in the instance's extra block e.
  uint32_t extra_block = 0;
};

struct Scene3diController {
  uint32_t flags = 0;  // 0x8000 angle steps; kind 1, 2, 4 position, 8, 16, 32 rotation
  float minimum = 0, maximum = 0;
  int32_t input = 0;
};

struct Scene3diBoneBox {
  int32_t bone = 0;
  float min[3] = {-1, -1, -1};
  float max[3] = {1, 1, 1};
};

struct Scene3diMeshSlot {
  int32_t ticks_per_variant = 1;
  std::vector<int> variants;  // node indices; -1 for an empty variant
};

struct Scene3diAnimation {
  std::vector<Scene3diBone> bones;
  std::vector<Scene3diController> controllers;
  std::vector<Scene3diBoneBox> boxes;
  std::vector<Scene3diSequence> sequences;
  std::vector<Scene3diMeshSlot> slots;
  // The instance's start values.
  int32_t sequence_a = 0, sequence_b = 0;
  float time_a = 0, time_b = 0, blend_weight = 0;
  int32_t mesh_ticks = 0;
  uint8_t inputs[16] = {};
  uint8_t blend_input = 0;
};

struct Scene3diMaterial {
  uint32_t flags = 0;
  int32_t stage_count = 1;
  int stage_textures[4] = {-1, -1, -1, -1};  // indices into Scene3di::textures
  uint32_t stage_flags[4] = {};
  std::string name;
  uint32_t reserved = 0;
  bool scroll = false;
  float scroll_offsets[8] = {};
};

struct Scene3diObject {
  std::string name;
  int root = 0;  // index into Scene3di::nodes
};

struct Scene3di {
  std::vector<std::string> textures;
  std::vector<Scene3diMaterial> materials;
  std::vector<Scene3diVertexData> vertex_data;
  std::vector<Scene3diIndexData> index_data;
  std::vector<Scene3diNode> nodes;
  std::vector<Scene3diObject> objects;
  std::vector<Scene3diAnimation> animations;
};

// Where the writer put things, for tests that alter a file.
struct Scene3diLayout {
  uint32_t relocation_offset = 0;
  uint32_t relocation_count = 0;
  std::vector<uint32_t> node_offsets;      // by node index
  std::vector<uint32_t> material_offsets;  // by material index
  uint32_t objects_offset = 0;
  uint32_t textures_offset = 0;
  uint32_t batch_refs_offset = 0;
  std::vector<uint32_t> instance_offsets;  // by animation index
  std::vector<uint32_t> model_offsets;
};

std::vector<uint8_t> write_3di(const Scene3di& scene, Scene3diLayout* layout = nullptr);

// Adds a mesh leaf with its own vertex and index data and one batch; returns
// the node index.
int add_mesh_leaf(Scene3di& scene, const std::vector<Scene3diVertex>& vertices,
                  const std::vector<uint16_t>& indices, int material, uint32_t vertex_flags = 0);

// A unit square of two triangles in the z = 0 plane around (cx, cy).
std::vector<Scene3diVertex> square_vertices(float cx, float cy, float half);

}  // namespace writers
