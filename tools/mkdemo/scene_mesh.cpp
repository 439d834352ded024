/*
 * Builds textured meshes out of quads and boxes, hangs them in a Scene3di as a tree of nodes and
 * turns the scene into file bytes. Everything in the scene refers to its parts by index:
 * AddMaterial returns the index AddLeaf takes, AddLeaf returns node indices for AddGroupTree to
 * join in pairs, and AddObject gives the resulting root a name. SceneBytes belongs at the end,
 * since it patches the written bytes of the nodes present at that moment.
 */
#include "mkdemo/scene_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mkdemo {
namespace {

Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec3 Add(Vec3 a, Vec3 b, float s) { return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s}; }

float Axis(const float* v, int k) { return v[k]; }

}  // namespace

void Mesh::Face(Vec3 c, Vec3 n, Vec3 up, float halfRight, float halfUp, float uRepeat, float vRepeat,
                std::uint32_t colour, bool inward) {
  // The viewer looks along -n; right = up x forward in the game's left-handed frame.
  Vec3 right = Cross(up, Vec3{-n.x, -n.y, -n.z});
  // Corners run top left, top right, bottom right, bottom left, in step with uv, whose v grows
  // downwards. n and up must be unit length and perpendicular, because right is not normalised and
  // would stretch the quad. For n = (0, 0, 1) and up = (0, 1, 0) right is (-1, 0, 0).
  const Vec3 corners[4] = {Add(Add(c, right, -halfRight), up, halfUp), Add(Add(c, right, halfRight), up, halfUp),
                           Add(Add(c, right, halfRight), up, -halfUp), Add(Add(c, right, -halfRight), up, -halfUp)};
  const float uv[4][2] = {{0, 0}, {uRepeat, 0}, {uRepeat, vRepeat}, {0, vRepeat}};
  // Indices count from the start of the whole mesh and have 16 bits, so one mesh must stay within
  // 65536 vertices, or 16384 faces.
  auto first = std::uint16_t(vertices.size());
  for (int i = 0; i < 4; ++i) {
    writers::Scene3diVertex v;
    v.x = corners[i].x, v.y = corners[i].y, v.z = corners[i].z;
    v.u = uv[i][0], v.v = uv[i][1];
    v.diffuse = colour;
    vertices.push_back(v);
  }
  // The engine culls triangles that run clockwise on the screen: a front face
  // runs counter-clockwise as seen from in front.
  const std::uint16_t front[6] = {0, 2, 1, 0, 3, 2}, back[6] = {0, 1, 2, 0, 2, 3};
  for (std::uint16_t k : inward ? back : front) indices.push_back(std::uint16_t(first + k));
}

void Mesh::Box(Vec3 lo, Vec3 hi, float texel, bool top, bool bottom) {
  Vec3 c{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
  float hx = (hi.x - lo.x) / 2, hy = (hi.y - lo.y) / 2, hz = (hi.z - lo.z) / 2;
  // Repeats are whole numbers so the texture ends cleanly at the edges, and at least one: with
  // texel 1000 a side of 2600 gets 3 repeats, a side of 300 gets 1.
  auto rep = [&](float half) { return std::max(1.0f, std::round(2 * half / texel)); };
  const Vec3 yUp{0, 1, 0};
  Face({c.x, c.y, hi.z}, {0, 0, 1}, yUp, hx, hy, rep(hx), rep(hy), 0xFFD8D8D8);
  Face({c.x, c.y, lo.z}, {0, 0, -1}, yUp, hx, hy, rep(hx), rep(hy), 0xFFB0B0B0);
  Face({hi.x, c.y, c.z}, {1, 0, 0}, yUp, hz, hy, rep(hz), rep(hy), 0xFFC4C4C4);
  Face({lo.x, c.y, c.z}, {-1, 0, 0}, yUp, hz, hy, rep(hz), rep(hy), 0xFFA0A0A0);
  // Y would be parallel to this normal and make the right axis zero, so Z serves as up and the
  // half sizes become hx and hz.
  if (top) Face({c.x, hi.y, c.z}, {0, 1, 0}, {0, 0, 1}, hx, hz, rep(hx), rep(hz), 0xFFFFFFFF);
  if (bottom) Face({c.x, lo.y, c.z}, {0, -1, 0}, {0, 0, -1}, hx, hz, rep(hx), rep(hz), 0xFF808080);
}

int AddMaterial(writers::Scene3di& scene, const std::string& name, const std::string& texture, std::uint32_t flags,
                std::uint32_t stage0Flags) {
  int tex = -1;
  // A texture already listed is shared rather than added again; the comparison is case-sensitive.
  for (size_t i = 0; i < scene.textures.size(); ++i)
    if (scene.textures[i] == texture) tex = int(i);
  if (tex < 0) {
    tex = int(scene.textures.size());
    scene.textures.push_back(texture);
  }
  writers::Scene3diMaterial m;
  // The engine finds materials by their upper-case names (it upper-cases only
  // the name it is asked for), so they are stored that way.
  m.name = name;
  for (char& c : m.name) c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
  // 0x20: the texture of stage 0 is the base texture.
  m.flags = flags | 0x20;
  m.stage_textures[0] = tex;
  m.stage_flags[0] = stage0Flags;
  scene.materials.push_back(m);
  return int(scene.materials.size()) - 1;
}

int AddLeaf(writers::Scene3di& scene, const Mesh& mesh, int material, const std::string& properties,
            const Vec3* centreAt) {
  int node = writers::add_mesh_leaf(scene, mesh.vertices, mesh.indices, material, 0x1);
  // This reference is good only as long as no further node is added, since growing the vector may
  // move its elements.
  writers::Scene3diNode& n = scene.nodes[size_t(node)];
  n.properties = properties;
  // The engine draws a leaf's vertices relative to its centre.
  if (centreAt) {
    // Built around the origin; the node sits at centreAt.
    n.centre[0] = centreAt->x, n.centre[1] = centreAt->y, n.centre[2] = centreAt->z;
  } else {
    for (auto& v : scene.vertex_data[size_t(n.batches.at(0).vertex_data)].vertices)
      v.x -= n.centre[0], v.y -= n.centre[1], v.z -= n.centre[2];
  }
  return node;
}

// Joins neighbours in the list level by level: 5 nodes become 3, 2, then 1. Pairing follows the
// order given, so callers that list nearby nodes together get tighter boxes. An empty list returns
// -1.
int AddGroupTree(writers::Scene3di& scene, std::vector<int> nodes, const std::string& properties) {
  auto bounds = [&](int i, float* lo, float* hi) {
    const writers::Scene3diNode& n = scene.nodes[size_t(i)];
    for (int k = 0; k < 3; ++k) lo[k] = n.centre[k] - n.half_extents[k], hi[k] = n.centre[k] + n.half_extents[k];
  };
  // The second condition wraps a lone leaf in a group as well, so the root returned for a
  // non-empty list is always a group node.
  while (nodes.size() > 1 || (nodes.size() == 1 && !(scene.nodes[size_t(nodes[0])].flags & 0x1))) {
    std::vector<int> next;
    for (size_t i = 0; i < nodes.size(); i += 2) {
      float lo[3], hi[3], lo2[3], hi2[3];
      bounds(nodes[i], lo, hi);
      // With an odd count the last group has one child, and -1 marks the absent second.
      int second = i + 1 < nodes.size() ? nodes[i + 1] : -1;
      if (second >= 0) {
        bounds(second, lo2, hi2);
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], lo2[k]), hi[k] = std::max(hi[k], hi2[k]);
      }
      writers::Scene3diNode g;
      g.flags = 0x1;
      g.properties = properties;
      float r2 = 0;
      for (int k = 0; k < 3; ++k) {
        g.centre[k] = (lo[k] + hi[k]) / 2;
        g.half_extents[k] = (hi[k] - lo[k]) / 2;
        r2 += g.half_extents[k] * g.half_extents[k];
      }
      // Half the diagonal of the box, so the sphere encloses it: half extents 3, 4 and 12 give a
      // radius of 13.
      g.radius = std::sqrt(r2);
      g.split_axis = 0;
      for (int k = 1; k < 3; ++k)
        if (Axis(g.half_extents, k) > Axis(g.half_extents, g.split_axis)) g.split_axis = k;
      g.split_value = g.centre[g.split_axis];
      g.first_child = nodes[i];
      g.second_child = second;
      scene.nodes.push_back(g);
      next.push_back(int(scene.nodes.size()) - 1);
    }
    nodes = next;
  }
  return nodes.empty() ? -1 : nodes[0];
}

void AddObject(writers::Scene3di& scene, const std::string& name, int root) { scene.objects.push_back({name, root}); }

std::vector<std::uint8_t> SceneBytes(const writers::Scene3di& scene) {
  writers::Scene3diLayout layout;
  std::vector<std::uint8_t> bytes = writers::write_3di(scene, &layout);
  // Bytes 52..87 of a leaf are its rotation, column by column.
  const float one = 1.0f;
  for (size_t n = 0; n < scene.nodes.size(); ++n) {
    if (scene.nodes[n].flags & 0x1) continue;
    // Entries 0, 4 and 8 are the diagonal of the 3 x 3 matrix, at bytes 52, 68 and 84 of the node.
    // The other six keep what write_3di wrote.
    for (int k : {0, 4, 8}) std::memcpy(bytes.data() + layout.node_offsets[n] + 52 + 4 * k, &one, 4);
  }
  return bytes;
}

}  // namespace mkdemo
