/*
 * Feeds one byte buffer to the 3DI parser and, if it is accepted, reads widely through the result
 * so that a bad offset or count shows up as a faulty read. Touch walks objects, nodes, batches,
 * materials and references, and calls Animate for nodes with animation data. Both fold what they
 * read into a sum that ends in gSink. The handle owns the scene from the fill call until it is
 * freed.
 */
#include "fuzz_3di_input.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <span>

#include "engine/keyframe_animation.h"
#include "engine/scene_3di.h"

namespace {

// Volatile makes the final store observable, so the optimiser cannot drop the reads behind the
// sum.
volatile float gSink;

// The animation reads the instance and model in the image as the file gave them.
float Animate(const E3D_3di_handle& h, const E3D_node* n) {
  std::span<uint8_t> img = I3D_3di_image(&h);
  I3D_animation_instance inst;
  // The opener takes an offset, so the node's pointer is turned back into a distance from the
  // image start. An animation it refuses adds 0.
  if (!I3D_open_animation(img, size_t(n->animation - img.data()), &inst)) return 0;
  inst.scene = &h;
  // Runs before the matrix loop at the end, which reads the bone matrices back from the image.
  I3D_compute_bones(inst);
  float lo[3], hi[3], sum = 0;
  if (I3D_get_animated_box(inst, lo, hi)) sum += lo[0] + hi[2];
  for (uint32_t s = 0; s < inst.slot_count; ++s)
    if (size_t v = I3D_select_mesh_variant(inst, s)) {
      // Offsets in the image need not be aligned for a uint32_t, hence memcpy. The index comes
      // from the file, so the node lookup may return null.
      uint32_t mesh;
      std::memcpy(&mesh, img.data() + v + kVariantMesh, 4);
      if (const E3D_node* m = I3D_3di_node_at(&h, mesh)) sum += m->centre[0];
    }
  for (uint32_t b = 0; b < inst.bone_count; ++b) {
    float m;
    // Byte 36 is the tenth float of the bone's matrix.
    std::memcpy(&m, img.data() + inst.at + kInstanceBoneMatrices + kBoneMatrixBytes * b + 36, 4);
    sum += m;
  }
  return sum;
}

void Touch(const E3D_3di_handle& h) {
  float sum = 0;
  // An explicit stack replaces recursion. Null roots and children are pushed too and dropped after
  // the pop.
  std::vector<const E3D_node*> stack;
  for (int i = 0; i < h.object_count; ++i) {
    if (h.objects[i].name) sum += float(std::strlen(h.objects[i].name));
    stack.push_back(h.objects[i].root);
  }
  while (!stack.empty()) {
    const E3D_node* n = stack.back();
    stack.pop_back();
    if (n == nullptr) continue;
    sum += n->centre[0] + float(n->split_axis);
    if (n->properties) sum += float(std::strlen(n->properties));
    if (n->animation) sum += Animate(h, n);
    if (n->batches)
      for (uint32_t b = 0; b < n->batches->count; ++b) {
        const E3D_mesh_batch& batch = n->batches->batches[b];
        const E3D_vertex_run& vr = *batch.vertex_run;
        const E3D_vertex_data& vd = *vr.data;
        for (uint32_t v = vr.first_vertex; v < vr.first_vertex + vr.vertex_count; ++v) {
          // Vertices are stored in blocks of four: vertex 6 is block 1, lane 2. Normals share that
          // layout, but second_uv has one entry per vertex.
          const E3D_vertex_block& b = vd.blocks[v >> 2];
          // Positions reach the transform, the clipper and the queries.
          if (!std::isfinite(b.x[v & 3]) || !std::isfinite(b.y[v & 3]) || !std::isfinite(b.z[v & 3]))
            std::abort();
          sum += b.z[v & 3];
          if (vd.normals) sum += vd.normals[v >> 2].y[v & 3];
          if (vd.second_uv) sum += vd.second_uv[v].v;
        }
        // The dispatcher transforms the groups from the run's first vertex on.
        if (vd.format_flags & kVertexBoneGroups) {
          // v runs on across the groups instead of restarting: from first vertex 4, groups of 1
          // and 3 vertices read vertex 4, then 5 to 7.
          uint32_t v = vr.first_vertex;
          for (uint32_t g = 0; g < vd.bone_group_count; ++g)
            for (uint32_t k = 0; k < vd.bone_groups[g].vertex_count; ++k, ++v) sum += vd.blocks[v >> 2].x[v & 3];
        }
        // Every run's triangles, in either index layout, as the draw path and
        // the clipper read them.
        const E3D_index_run& ir = *batch.index_run;
        // Runs count triangles, the array holds indices: first triangle 1 with a count of 2 covers
        // indices 3 to 8.
        for (uint32_t t = 3 * ir.first_triangle; t < 3 * (ir.first_triangle + ir.triangle_count); ++t) {
          uint16_t v = ir.data->indices[t];
          sum += vd.blocks[v >> 2].x[v & 3];
        }
        // Covers the whole array as well, including indices outside this batch's run.
        for (uint32_t t = 0; t < ir.data->index_count; ++t) sum += ir.data->indices[t];
        sum += float(batch.material->flags);
      }
    stack.push_back(n->first_child);
    stack.push_back(n->second_child);
  }
  for (int i = 0; i < h.material_count; ++i) {
    const E3D_material& m = h.materials[i];
    if (m.name) sum += float(std::strlen(m.name));
    if (m.scroll) sum += m.scroll[7];
    for (const E3D_texture_ref* t : m.stage_textures)
      if (t && t->name) sum += float(std::strlen(t->name));
  }
  for (int i = 0; i < h.batch_ref_count; ++i) sum += float(h.batch_refs[i]->vertex_run->vertex_count);
  gSink = sum;
}

}  // namespace

int fuzz_3di_one(const uint8_t* data, size_t size) {
  I3D_scene_ptr scene;
  int result = I3D_parse_3di(std::span<const uint8_t>(data, size), &scene);
  // A refused input has no handle yet, so there is nothing to free.
  if (result != 0) return result;
  E3D_3di_handle h;
  I3D_fill_3di_handle(std::move(scene), &h);
  Touch(h);
  // Changes the scene, so it follows the read pass, and it needs the handle still alive.
  E3D_set_object_flags(&h, 0x40);
  I3D_free_3di_handle(&h);
  return 0;
}
