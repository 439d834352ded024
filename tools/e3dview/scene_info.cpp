#include "e3dview/scene_info.h"

#include <filesystem>
#include <string>
#include <vector>

#include "engine/materials.h"
#include "engine/scene_3di.h"
#include "engine/texture_file.h"

namespace {

const char* Or(const char* text, const char* fallback) { return text ? text : fallback; }

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 32);
    if (y >= 'a' && y <= 'z') y = char(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::string FindTexture(const char* folder, const char* name) {
  std::error_code ec;
  for (const char* ext : {".DDS", ".VIS"})
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
      if (SameIgnoringCase(entry.path().filename().string(), std::string(name) + ext))
        return entry.path().string();
  return {};
}

// The loader bounds the depth of every tree, so recursion is safe here.
void PrintNode(std::FILE* out, const E3D_node* n, int depth) {
  if (n == nullptr) return;
  std::fprintf(out, "%*snode flags 0x%x centre (%g %g %g) radius %g", 2 * depth + 2, "", n->flags,
               n->centre[0], n->centre[1], n->centre[2], n->radius);
  if (n->flags & kNodeGroup) std::fprintf(out, " split %d at %g", n->split_axis, n->split_value);
  if (n->properties && *n->properties) std::fprintf(out, " \"%s\"", n->properties);
  std::fprintf(out, "\n");
  if (n->batches)
    for (uint32_t b = 0; b < n->batches->count; ++b) {
      const E3D_mesh_batch& batch = n->batches->batches[b];
      std::fprintf(out, "%*sbatch %u: %u vertices from %u, %u triangles from %u, material %s%s\n",
                   2 * depth + 4, "", b, batch.vertex_run->vertex_count, batch.vertex_run->first_vertex,
                   batch.index_run->triangle_count, batch.index_run->first_triangle,
                   Or(batch.material->name, "(unnamed)"), batch.entry ? "" : " (not merged)");
    }
  PrintNode(out, n->first_child, depth + 1);
  PrintNode(out, n->second_child, depth + 1);
}

void PrintList(std::FILE* out, const char* title, const I3D_material_list& list) {
  std::fprintf(out, "%s materials: %d\n", title, list.count);
  for (int i = 0; i < list.count; ++i) {
    const E3D_material& m = list.entries[i].material;
    std::fprintf(out, "  %s flags 0x%x", Or(m.name, "(unnamed)"), m.flags);
    for (int k = 0; k < 4; ++k)
      if (m.stage_flags[k])
        std::fprintf(out, " stage%d 0x%x %s", k, m.stage_flags[k],
                     m.stage_textures[k] ? Or(m.stage_textures[k]->name, "(unnamed)") : "-");
    std::fprintf(out, "\n");
  }
}

}  // namespace

int e3dview_scene_info(const char* scene_path, const char* texture_folder, std::FILE* out) {
  E3D_3di_handle h;
  int result = E3D_load_3di(scene_path, &h);
  if (result != 0) {
    std::fprintf(out, "%s: cannot load (%d)\n", scene_path, result);
    return result;
  }
  std::fprintf(out, "%s: %d objects, %d textures, %d materials, %d batches\n", scene_path, h.object_count,
               h.texture_count, h.material_count, h.batch_ref_count);
  for (int i = 0; i < h.object_count; ++i) {
    std::fprintf(out, "object %d \"%s\"\n", i, Or(h.objects[i].name, ""));
    PrintNode(out, h.objects[i].root, 0);
  }
  PrintList(out, "opaque", I3D_opaque_materials);
  PrintList(out, "alpha-tested", I3D_alpha_test_materials);
  PrintList(out, "blended", I3D_blended_materials);
  std::fprintf(out, "textures: %d\n", h.texture_count);
  for (int i = 0; i < h.texture_count; ++i) {
    const char* name = Or(h.textures[i].name, "");
    std::fprintf(out, "  %s%s", name, I3D_texture_in_use(name) ? "" : " (unused)");
    std::string file = texture_folder ? FindTexture(texture_folder, name) : std::string();
    I3D_texture_file f;
    if (file.empty()) {
      std::fprintf(out, texture_folder ? ": not found\n" : "\n");
    } else if (int r = I3D_read_texture_file(file.c_str(), &f); r != 0) {
      std::fprintf(out, ": %s refused (0x%x)\n", file.c_str(), unsigned(r));
    } else {
      std::fprintf(out, ": %s %dx%d, %d levels, %s\n", file.c_str(), f.width, f.height, f.levels,
                   f.kind == kTextureKindVis ? "VIS" : "DDS");
    }
  }
  E3D_unload_3di(&h);
  return 0;
}
