#pragma once
// Materials: the merged copies of every distinct scene material in three
// lists (opaque, alpha-tested, blended), which are also the render buckets.
#include <cstdint>

#include "engine/texture_slots.h"

struct E3D_material {
  uint32_t flags = 0;  // top byte: material kind 0..5
  int32_t stage_count = 0;
  E3D_texture_ref* stage_textures[4] = {};
  uint32_t stage_flags[4] = {};  // stage 0 bit 0x2: alpha test
  const char* name = nullptr;
  uint32_t reserved = 0;
  float* scroll = nullptr;  // u offsets of stages 0..3, then their v offsets
};

constexpr uint32_t kMaterialBlendedMask = 0x3;
constexpr uint32_t kMaterialSkipSegmentQuery = 0x4000;
constexpr uint32_t kMaterialNoCollision = 0x8000;
constexpr uint32_t kMaterialNoRender = 0x10000;
constexpr uint32_t kMaterialScroll = 0x20000;
constexpr uint32_t kMaterialNotMerged = 0x80000;
constexpr uint32_t kStageAlphaTest = 0x2;

// The render queue's chain of batches queued with one material in a pass.
struct I3D_chain_element;

struct I3D_material_entry {
  I3D_chain_element* chain = nullptr;
  E3D_material material;
};

struct I3D_material_list {
  I3D_material_entry* entries;
  int capacity;
  int count;
};

constexpr int kMaxOpaqueMaterials = 1000;
constexpr int kMaxAlphaTestMaterials = 500;
constexpr int kMaxBlendedMaterials = 500;

// Drawn in this order: opaque, alpha-tested, blended.
extern I3D_material_list I3D_opaque_materials;
extern I3D_material_list I3D_alpha_test_materials;
extern I3D_material_list I3D_blended_materials;

// The list a material belongs to by its flags and stage-0 flag word.
I3D_material_list* I3D_material_list_of(const E3D_material& m);

// Flags, stage flags and the slots of the stage textures; names take no part.
bool I3D_materials_equal(const E3D_material& a, const E3D_material& b);

// Merges a material into its list. Returns 0, or -1 when the list is full.
int I3D_add_material(const E3D_material* m);

// The equal entry of the material's list, or none (after an internal error).
I3D_material_entry* compare_material_defs(const E3D_material* m);

// The material of the first entry named `name` (upper-cased) whose textures
// match: no texture name matches any entry, an empty one an entry without a
// stage-0 texture, another one an entry using that texture on a used stage.
E3D_material* E3D_find_material(const char* name, const char* texture);

// Empties the three lists.
void I3D_clear_material_lists();
