/*
 * Prints a text report of a loaded scene without starting a device. One handle feeds the object
 * trees and the texture table, while the merged materials come from three global lists, so all
 * printing happens between load and unload. Texture files are only opened for their header facts
 * when a folder is given, and a problem with one is reported in its line without changing the
 * return value.
 */
#include "e3dview/scene_info.h"

#include <filesystem>
#include <string>

#include "core/library_archive.h"
#include "core/pak.h"
#include "engine/materials.h"
#include "engine/scene_3di.h"
#include "engine/texture_file.h"

namespace {

// Names may be null, and passing null to %s is undefined.
const char* Or(const char* text, const char* fallback) { return text ? text : fallback; }

// Tries NAME.DDS, then NAME.VIS in the folder; *path is the file read.
int ReadTexture(const char* folder, const char* name, I3D_texture_file* f, std::string* path) {
  // Result 2 stands for a file that was not found and is the one result that moves on to the next
  // extension. A DDS that exists but is refused is therefore reported itself, and the VIS is not
  // tried.
  int result = 2;
  for (const char* ext : {".DDS", ".VIS"}) {
    *path = std::string(folder) + "\\" + name + ext;
    result = I3D_read_texture_file(path->c_str(), f);
    if (result != 2) return result;
  }
  return result;
}

// The loader bounds the depth of every tree, so recursion is safe here.
void PrintNode(std::FILE* out, const E3D_node* n, int depth) {
  // Children are passed on unchecked, so this test is what ends the recursion at a leaf.
  if (n == nullptr) return;
  // The width with an empty string makes the indent: 2 spaces at depth 0, 4 at depth 1. Batches
  // get 2 more than their node.
  std::fprintf(out, "%*snode flags 0x%x centre (%g %g %g) radius %g", 2 * depth + 2, "", n->flags,
               n->centre[0], n->centre[1], n->centre[2], n->radius);
  if (n->flags & kNodeGroup) std::fprintf(out, " split %d at %g", n->split_axis, n->split_value);
  if (n->properties && *n->properties) std::fprintf(out, " \"%s\"", n->properties);
  std::fprintf(out, "\n");
  if (n->batches)
    for (uint32_t b = 0; b < n->batches->count; ++b) {
      // The runs and the material are read without a null test, so a loaded batch must have them;
      // only entry may be null here.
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
    // A stage is printed when its flags are non-zero, whatever its texture pointer says; a flagged
    // stage without a texture shows "-".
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
  // Run in an install folder, the scene and its textures may come from the
  // library archives that Lib.ini names.
  const bool libraries = std::filesystem::exists("Lib.ini");
  if (libraries) {
    gUseLibraries = 1;
    OpenLibraries("Lib.ini");
    gLibraryFileMode = 1;
  }
  // Closes the archives on the failed load as well as at the normal end.
  struct CloseAtEnd {
    bool libraries;
    ~CloseAtEnd() {
      if (!libraries) return;
      gLibraryFileMode = 0;
      CloseLibraries();
    }
  } close_at_end{libraries};
  E3D_3di_handle h;
  int result = E3D_load_3di(scene_path, &h);
  // The handle is not unloaded on this path; only a successful load is paired with E3D_unload_3di.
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
    std::string file;
    I3D_texture_file f;
    // Without a folder ReadTexture must not run, since it builds a string from that pointer. The 2
    // is then only a filler: the missing folder is tested first below, so nothing is reported as
    // not found.
    int r = texture_folder ? ReadTexture(texture_folder, name, &f, &file) : 2;
    if (!texture_folder) {
      std::fprintf(out, "\n");
    } else if (r == 2) {
      std::fprintf(out, ": not found\n");
    } else if (r != 0) {
      std::fprintf(out, ": %s refused (0x%x)\n", file.c_str(), unsigned(r));
    } else {
      std::fprintf(out, ": %s %dx%d, %d levels, %s\n", file.c_str(), f.width, f.height, f.levels,
                   f.kind == kTextureKindVis ? "VIS" : "DDS");
    }
  }
  // Comes last because the names printed above are pointers taken from the handle.
  E3D_unload_3di(&h);
  return 0;
}
