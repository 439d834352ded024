#pragma once
// Plain meshes for the 3DI writer: boxes and quads with their texture
// coordinates, leaves and the balanced group trees above them. Units are
// millimetres, Y up; a face is wound counter-clockwise as seen from its
// front, since the engine culls clockwise triangles.
#include <cstdint>
#include <string>
#include <vector>

#include "writers/write_3di.h"

namespace mkdemo {

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

struct Mesh {
  std::vector<writers::Scene3diVertex> vertices;
  std::vector<std::uint16_t> indices;

  // One face around centre with outward normal n and the face's up axis;
  // half sizes along its right and up axes; the texture repeats uRepeat x
  // vRepeat times. inward turns the face to be seen from behind.
  void Face(Vec3 centre, Vec3 n, Vec3 up, float halfRight, float halfUp, float uRepeat, float vRepeat,
            std::uint32_t colour, bool inward = false);
  // An axis-aligned box from lo to hi; texture repeats every texel mm on the
  // sides (and the top). Sides are shaded darker than the top so the shapes
  // read without lights.
  void Box(Vec3 lo, Vec3 hi, float texel, bool top = true, bool bottom = false);
  bool empty() const { return vertices.empty(); }
};

// Material with its texture on stage 0; flags as the engine reads them (0x1
// blended, 0x4 by alpha), the base-texture bit is added.
int AddMaterial(writers::Scene3di& scene, const std::string& name, const std::string& texture,
                std::uint32_t flags = 0, std::uint32_t stage0Flags = 1);

// A mesh leaf with the identity as its own rotation; the engine takes its
// vertices relative to its centre. The mesh is in world positions, or, with
// centreAt, built around the origin for a leaf placed at centreAt.
int AddLeaf(writers::Scene3di& scene, const Mesh& mesh, int material, const std::string& properties,
            const Vec3* centreAt = nullptr);
// Group nodes over the given nodes, split along their widest axis, until one
// root is left; returns the root.
int AddGroupTree(writers::Scene3di& scene, std::vector<int> nodes, const std::string& properties);
void AddObject(writers::Scene3di& scene, const std::string& name, int root);

// The 3DI file; leaves get the identity rotation in the bytes the engine reads as theirs.
std::vector<std::uint8_t> SceneBytes(const writers::Scene3di& scene);

}  // namespace mkdemo
