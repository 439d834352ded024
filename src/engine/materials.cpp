/*
 * Keeps one copy of each distinct material in three static arrays and finds it again by value or
 * by name. Adding and looking up use the same list choice and the same equality test, so an entry
 * is found by value only while its flags, stage flags and texture slots stay as they were when
 * merged. Entries are appended and not moved, so a pointer handed out stays on its entry until the
 * lists are cleared.
 */
#include "engine/materials.h"

#include <cstring>
#include <initializer_list>

#include "engine/scene_env.h"

namespace {

I3D_material_entry gOpaque[kMaxOpaqueMaterials];
I3D_material_entry gAlphaTest[kMaxAlphaTestMaterials];
I3D_material_entry gBlended[kMaxBlendedMaterials];

// A missing texture counts as slot -1, so two empty stages compare equal.
int SlotOf(const E3D_texture_ref* ref) { return ref ? ref->slot : -1; }

// Raises ASCII letters only and cuts the text at 255 characters, so dst needs room for 256 bytes.
void UpperCopy(const char* src, char* dst) {
  size_t n = 0;
  for (; src[n] != '\0' && n < 255; ++n) {
    char c = src[n];
    dst[n] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
  }
  dst[n] = '\0';
}

bool SameText(const char* stored, const char* wanted) {
  return stored != nullptr && std::strcmp(stored, wanted) == 0;
}

bool TexturesMatch(const E3D_material& m, const char* texture) {
  if (texture == nullptr) return true;
  if (*texture == '\0') return m.stage_flags[0] == 0;
  for (int i = 0; i < 4; ++i)
    if (m.stage_flags[i] != 0 && m.stage_textures[i] != nullptr &&
        SameText(m.stage_textures[i]->name, texture))
      return true;
  return false;
}

}  // namespace

I3D_material_list I3D_opaque_materials = {gOpaque, kMaxOpaqueMaterials, 0};
I3D_material_list I3D_alpha_test_materials = {gAlphaTest, kMaxAlphaTestMaterials, 0};
I3D_material_list I3D_blended_materials = {gBlended, kMaxBlendedMaterials, 0};

I3D_material_list* I3D_material_list_of(const E3D_material& m) {
  // The blend bits are tested first: flags 0x1 with stage-0 flags 0x2 goes to the blended list,
  // not the alpha-tested one.
  if (m.flags & kMaterialBlendedMask) return &I3D_blended_materials;
  if (m.stage_flags[0] & kStageAlphaTest) return &I3D_alpha_test_materials;
  return &I3D_opaque_materials;
}

// Stage count and scroll pointer are not compared, so materials differing only there share the
// entry of the first one added.
bool I3D_materials_equal(const E3D_material& a, const E3D_material& b) {
  if (a.flags != b.flags) return false;
  for (int i = 0; i < 4; ++i) {
    if (a.stage_flags[i] != b.stage_flags[i]) return false;
    if (SlotOf(a.stage_textures[i]) != SlotOf(b.stage_textures[i])) return false;
  }
  return true;
}

int I3D_add_material(const E3D_material* m) {
  if (m->flags & kMaterialNotMerged) return 0;
  I3D_material_list* list = I3D_material_list_of(*m);
  for (int i = 0; i < list->count; ++i)
    if (I3D_materials_equal(list->entries[i].material, *m)) return 0;
  // The last entry is never counted, so a full list refuses the material.
  if (list->count + 1 >= list->capacity) return -1;
  I3D_material_entry& e = list->entries[list->count++];
  e.chain = nullptr;
  // The copy is shallow: name, textures and scroll stay shared with the source and must outlive
  // their use through the entry.
  e.material = *m;
  return 0;
}

I3D_material_entry* compare_material_defs(const E3D_material* m) {
  I3D_material_list* list = I3D_material_list_of(*m);
  for (int i = 0; i < list->count; ++i)
    if (I3D_materials_equal(list->entries[i].material, *m)) return &list->entries[i];
  if (list == &I3D_blended_materials)
    scene_env::error_box("Internal Error 917a: compare_material_defs");
  else if (list == &I3D_alpha_test_materials)
    scene_env::error_box("Internal Error 917b: compare_material_defs");
  else
    scene_env::error_box("Internal Error 917c: compare_material_defs");
  return nullptr;
}

E3D_material* E3D_find_material(const char* name, const char* texture) {
  if (name == nullptr) return nullptr;
  char upper_name[256], upper_texture[256];
  UpperCopy(name, upper_name);
  if (texture) UpperCopy(texture, upper_texture);
  for (I3D_material_list* list : {&I3D_opaque_materials, &I3D_alpha_test_materials, &I3D_blended_materials})
    for (int i = 0; i < list->count; ++i) {
      E3D_material& m = list->entries[i].material;
      if (SameText(m.name, upper_name) && TexturesMatch(m, texture ? upper_texture : nullptr)) return &m;
    }
  return nullptr;
}

void I3D_clear_material_lists() {
  for (I3D_material_list* list : {&I3D_opaque_materials, &I3D_alpha_test_materials, &I3D_blended_materials}) {
    // Resetting the used entries drops their chains and borrowed pointers.
    for (int i = 0; i < list->count; ++i) list->entries[i] = {};
    list->count = 0;
  }
}
