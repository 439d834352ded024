#pragma once
// Fixed-function state reduced to a key, and the GLSL that the key stands for.
// Only what changes the generated code is in the key; values (matrices,
// colours, fog range, alpha reference) travel as uniforms.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/d3d8/device_core.h"

namespace d3d8 {

constexpr int kShaderStages = 4;
constexpr int kShaderLights = 8;
constexpr int kShaderTexSets = 8;

struct StageKey {
  std::uint8_t colour_op, colour_arg[3], alpha_op, alpha_arg[3];  // args 1, 2, 0
  std::uint8_t coord_set, coord_gen;  // set index; generation 0 none, 1 normal, 2 position, 3 reflection
  std::uint8_t transform_count, projected;
  std::uint8_t texture;  // 0 none, 1 2D, 2 cube
  std::uint8_t to_temp;  // result goes to the temporary register
};

struct StateKey {
  std::uint8_t pretransformed, has_normal, has_diffuse, has_specular;
  std::uint8_t tex_sets;
  std::uint8_t tex_size[kShaderTexSets];  // floats per set, 1..4
  std::uint8_t lighting, colour_vertex, local_viewer, normalize_normals, specular;
  std::uint8_t source_ambient, source_diffuse, source_specular, source_emissive;
  std::uint8_t light_type[kShaderLights];  // 0 off, else the light type
  std::uint8_t fog, fog_table, fog_vertex, range_fog;
  std::uint8_t flat;
  std::uint8_t alpha_test, alpha_func;
  std::uint8_t stage_count;  // stages before the first disabled colour operation
  StageKey stages[kShaderStages];
};

// The key of the state a draw runs with. Zero-filled first so equal states give equal bytes.
StateKey MakeStateKey(const DeviceState& state, DWORD fvf);
bool operator==(const StateKey& a, const StateKey& b);
struct StateKeyHash {
  std::size_t operator()(const StateKey& k) const;
};

std::string VertexShaderSource(const StateKey& key);
std::string FragmentShaderSource(const StateKey& key);

// Vertex layout of an FVF code: byte offsets, -1 when absent.
struct VertexLayout {
  int position = -1, position_floats = 0, normal = -1, diffuse = -1, specular = -1;
  int tex[kShaderTexSets] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int tex_floats[kShaderTexSets] = {};
  int tex_sets = 0;
  int stride = 0;
};
VertexLayout LayoutOf(DWORD fvf);

}  // namespace d3d8
