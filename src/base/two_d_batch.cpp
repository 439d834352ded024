/*
 * Forwards the 2D layer's batch calls to the engine and lets another batch be swapped in through
 * one shared pointer.
 */
#include "base/two_d_batch.h"

#include "engine/render_queue.h"

// Only the size is checked here; the cast in LockVertices also needs the same field order.
static_assert(sizeof(c2DVertex) == sizeof(E3D_tl_vertex));

namespace {

class EngineBatch final : public c2DBatch {
 public:
  void StartObjects() override { E3D_start_objects(); }
  std::uint16_t* LockIndices(int count) override { return E3D_lock_indices(count); }
  c2DVertex* LockVertices(int count) override {
    // The same 32-byte layout, field for field.
    return reinterpret_cast<c2DVertex*>(E3D_lock_vertices(count, 0));
  }
  void UnlockIndices() override { E3D_unlock_indices(); }
  void UnlockVertices() override { E3D_unlock_vertices(0); }
  void Draw(int vertexCount, int indexCount, E3D_material* material) override {
    E3D_draw_primitives(vertexCount, indexCount, material, 0);
  }
};

EngineBatch gEngineBatch;
c2DBatch* gBatch = &gEngineBatch;

}  // namespace

c2DBatch& Get2DBatch() { return *gBatch; }
// Not owned: the batch must outlive its use.
void Set2DBatch(c2DBatch* batch) { gBatch = batch ? batch : &gEngineBatch; }
