#include "shell/two_d_batch.h"

namespace {

// Until the engine's pre-transformed batches are there, reservations fail and nothing is drawn.
class EngineBatch final : public c2DBatch {
 public:
  void StartObjects() override {}
  std::uint16_t* LockIndices(int) override { return nullptr; }
  c2DVertex* LockVertices(int) override { return nullptr; }
  void UnlockIndices() override {}
  void UnlockVertices() override {}
  void Draw(int, int, E3D_material*) override {}
};

EngineBatch gEngineBatch;
c2DBatch* gBatch = &gEngineBatch;

}  // namespace

c2DBatch& Get2DBatch() { return *gBatch; }
void Set2DBatch(c2DBatch* batch) { gBatch = batch ? batch : &gEngineBatch; }
