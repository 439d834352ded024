#pragma once
// The pre-transformed batch the 2D layer draws through: the engine's batch
// interface unless a test puts a recorder in its place.
#include <cstdint>

struct E3D_material;

// x, y in pixels, z depth, 1/w, diffuse, specular, u, v: 32 bytes.
struct c2DVertex {
  float x, y, z, rhw;
  std::uint32_t diffuse, specular;
  float u, v;
};
static_assert(sizeof(c2DVertex) == 32);

class c2DBatch {
 public:
  virtual ~c2DBatch() = default;
  virtual void StartObjects() = 0;
  // Null when the reservation fails.
  virtual std::uint16_t* LockIndices(int count) = 0;
  virtual c2DVertex* LockVertices(int count) = 0;
  virtual void UnlockIndices() = 0;
  virtual void UnlockVertices() = 0;
  virtual void Draw(int vertexCount, int indexCount, E3D_material* material) = 0;
};

c2DBatch& Get2DBatch();
// Null: the engine's batch interface again.
void Set2DBatch(c2DBatch* batch);
