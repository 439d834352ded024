/*
 * Turns a seed into a list of building boxes, then makes from that list the visible scene, the
 * occluder boxes and a picture of the map. MakeCityLayout has to run first; the other three
 * functions read its CityLayout and change nothing in it. They share its coordinates, in
 * millimetres around the city's centre, so a changed block or street width moves all three results
 * together.
 */
#include "mkdemo/city.h"

#include <algorithm>

namespace mkdemo {

// All random values come from one generator, so the number and order of the draws are part of the
// result: one extra draw changes every building after it.
CityLayout MakeCityLayout(const std::string& name, int blocks, std::uint32_t seed) {
  CityLayout city;
  city.name = name;
  city.blocks = blocks;
  Random rnd(seed);
  for (int bz = 0; bz < blocks; ++bz)
    for (int bx = 0; bx < blocks; ++bx) {
      const float x0 = city.BlockStart(bx), z0 = city.BlockStart(bz), margin = 6000;
      // One tower, two halves or four corners on each block.
      int split = rnd.Range(1, 3);
      // A split of 1 gives 1 x 1 buildings, 2 gives 2 x 1 and 3 gives 2 x 2, with gaps of 8000. On
      // an 80000 block a tower is 80000 - 2 * 6000 = 68000 wide; a half is (68000 - 8000) / 2 =
      // 30000 wide and 68000 deep.
      int nx = split == 3 ? 2 : split, nz = split == 3 ? 2 : 1;
      float w = (city.block - 2 * margin - (nx - 1) * 8000) / nx;
      float d = (city.block - 2 * margin - (nz - 1) * 8000) / nz;
      for (int iz = 0; iz < nz; ++iz)
        for (int ix = 0; ix < nx; ++ix) {
          Building b;
          b.x0 = x0 + margin + ix * (w + 8000);
          b.z0 = z0 + margin + iz * (d + 8000);
          b.x1 = b.x0 + w;
          b.z1 = b.z0 + d;
          b.block = bz * blocks + bx;
          // The && draws Unit() for a lone tower only. glass has to be set before height, which
          // takes its range from it: 50000 to 90000 with glass, 12000 to 36000 without.
          b.glass = split == 1 && rnd.Unit() < 0.7f;
          b.height = b.glass ? 50000 + 10000 * rnd.Range(0, 4) : 12000 + 4000 * rnd.Range(0, 6);
          city.buildings.push_back(b);
        }
    }
  return city;
}

writers::Scene3di BuildLevelScene(const CityLayout& city) {
  writers::Scene3di s;
  const int grass = AddMaterial(s, "grass_mat", "grass");
  const int street = AddMaterial(s, "street_mat", "asphalt_marking");
  const int crossing = AddMaterial(s, "crossing_mat", "asphalt");
  const int brick = AddMaterial(s, "brick_mat", "brick");
  const int glass = AddMaterial(s, "glass_mat", "glass", 0x1 | 0x4);
  const int roof = AddMaterial(s, "roof_mat", "roof");
  const int sign = AddMaterial(s, "sign_mat", "sign");
  const int sky = AddMaterial(s, "sky_mat", "sky");
  const int skyTop = AddMaterial(s, "skytop_mat", "skytop");

  // Ground: grass on the blocks, marked streets between them, plain crossings.
  Mesh grassMesh, streetMesh, crossingMesh;
  const Vec3 up{0, 1, 0}, north{0, 0, 1}, east{1, 0, 0};
  const float hb = city.block / 2, hs = city.street / 2;
  // Each axis has one more street than blocks, hence <=. The guards below drop the pieces that
  // would lie beyond the last crossing: 4 blocks give 25 crossings, 40 street pieces and 16 lawns.
  for (int i = 0; i <= city.blocks; ++i)
    for (int j = 0; j <= city.blocks; ++j) {
      const float sx = city.StreetCentre(i), sz = city.StreetCentre(j);
      crossingMesh.Face({sx, 0, sz}, up, north, hs, hs, 1, 1, 0xFFFFFFFF);
      if (i < city.blocks) {  // street along x from crossing (i, j) to (i + 1, j)
        streetMesh.Face({sx + hs + hb, 0, sz}, up, east, hs, hb, 1, city.block / city.street, 0xFFFFFFFF);
      }
      if (j < city.blocks) {  // street along z
        streetMesh.Face({sx, 0, sz + hs + hb}, up, north, hs, hb, 1, city.block / city.street, 0xFFFFFFFF);
      }
      if (i < city.blocks && j < city.blocks)
        grassMesh.Face({sx + hs + hb, 0, sz + hs + hb}, up, north, hb, hb, 8, 8, 0xFFFFFFFF);
    }
  std::vector<int> ground = {AddLeaf(s, grassMesh, grass, ""), AddLeaf(s, streetMesh, street, ""),
                             AddLeaf(s, crossingMesh, crossing, "")};
  AddObject(s, "Landscape", AddGroupTree(s, ground, ""));

  // One object per block: walls and roofs of its buildings.
  for (int b = 0; b < city.blocks * city.blocks; ++b) {
    Mesh walls, glassWalls, roofs;
    for (const Building& bd : city.buildings) {
      if (bd.block != b) continue;
      // Glass and brick are gathered in separate meshes because a leaf takes one material.
      Mesh& side = bd.glass ? glassWalls : walls;
      side.Box({bd.x0, 0, bd.z0}, {bd.x1, bd.height, bd.z1}, bd.glass ? 8000 : 4000, false);
      roofs.Face({(bd.x0 + bd.x1) / 2, bd.height, (bd.z0 + bd.z1) / 2}, up, north, (bd.x1 - bd.x0) / 2,
                 (bd.z1 - bd.z0) / 2, 4, 4, 0xFFFFFFFF);
    }
    // Each building adds a roof face, so a block without roofs has no buildings and gets no
    // object.
    if (roofs.empty()) continue;
    std::vector<int> leaves;
    if (!walls.empty()) leaves.push_back(AddLeaf(s, walls, brick, ""));
    if (!glassWalls.empty()) leaves.push_back(AddLeaf(s, glassWalls, glass, ""));
    leaves.push_back(AddLeaf(s, roofs, roof, ""));
    AddObject(s, "Block" + std::to_string(b), AddGroupTree(s, leaves, ""));
  }

  // A sign board by the first crossing; its material is animated by Material.ini.
  {
    Mesh board;
    // With 4 blocks this is x = -190000, z = -203000: 2000 beyond the street's edge at -205000 and
    // still in front of the facades, which start at -199000.
    const float x = city.StreetCentre(0) + city.street, z = city.StreetCentre(0) + city.street / 2 + 2000;
    board.Face({x + 4000, 6000, z}, {0, 0, -1}, up, 4000, 2500, 1, 1, 0xFFFFFFFF);
    board.Face({x + 4000, 6000, z}, {0, 0, 1}, up, 4000, 2500, 1, 1, 0xFFFFFFFF);
    AddObject(s, "SignBoard", AddGroupTree(s, {AddLeaf(s, board, sign, "")}, ""));
  }

  // Sky box: a cube seen from inside, around the origin of its own node.
  {
    Mesh sides, top;
    // Has to exceed city.Half(), which is 235000 for 4 blocks, or the box would cut through the
    // city.
    const float h = 400000;
    sides.Face({0, 0, h}, {0, 0, 1}, up, h, h, 1, 1, 0xFFFFFFFF, true);
    sides.Face({0, 0, -h}, {0, 0, -1}, up, h, h, 1, 1, 0xFFFFFFFF, true);
    sides.Face({h, 0, 0}, {1, 0, 0}, up, h, h, 1, 1, 0xFFFFFFFF, true);
    sides.Face({-h, 0, 0}, {-1, 0, 0}, up, h, h, 1, 1, 0xFFFFFFFF, true);
    top.Face({0, h, 0}, up, north, h, h, 1, 1, 0xFFFFFFFF, true);
    // Below the horizon the bottom shows the haze of the sides' lowest row.
    sides.Face({0, -h, 0}, {0, -1, 0}, north, h, h, 1, 1, 0xFFFFFFFF, true);
    // Relies on the bottom having been added last, as the final four vertices of sides. One v for
    // all four makes the whole face show a single texture row.
    for (size_t k = sides.vertices.size() - 4; k < sides.vertices.size(); ++k) sides.vertices[k].v = 0.99f;
    const Vec3 origin{0, 0, 0};
    int root = AddGroupTree(s, {AddLeaf(s, sides, sky, "#SkyBox", &origin), AddLeaf(s, top, skyTop, "", &origin)},
                            "#SkyBox");
    AddObject(s, "SkyBox", root);
  }
  return s;
}

writers::Scene3di BuildOccluderScene(const CityLayout& city) {
  writers::Scene3di s;
  const int material = AddMaterial(s, "occluder_mat", "checker");
  int n = 0;
  for (const Building& b : city.buildings) {
    // Inset so that an occluder never hides what stands in front of the facade.
    const float inset = 1000;
    Mesh m;
    // The top is lowered like the sides, while the foot stays on the ground: a building 12000 high
    // gets a box 11000 high.
    m.Box({b.x0 + inset, 0, b.z0 + inset}, {b.x1 - inset, b.height - inset, b.z1 - inset}, 10000, true);
    AddObject(s, "Occluder" + std::to_string(n++), AddLeaf(s, m, material, ""));
  }
  return s;
}

writers::Image CityMapImage(const CityLayout& city, int size) {
  writers::Image img = writers::solid_image(size, size, 0xFF3A3A40);
  const float scale = size / city.Size();
  // The upper limit is size, not size - 1, because fill treats it as an exclusive end. With 4
  // blocks and size 470 a pixel is 1000 mm: block 0 spans 30 to 110, and mirrored it fills columns
  // 360 to 439.
  auto px = [&](float v) { return std::clamp(int((v + city.Half()) * scale), 0, size); };
  auto fill = [&](float x0, float z0, float x1, float z1, std::uint32_t c) {
    // The HUD's map frame: x mirrored (large x on the left), z growing downwards.
    for (int y = px(z0); y < px(z1); ++y)
      for (int x = size - px(x1); x < size - px(x0); ++x) img.pixels[size_t(y) * size + x] = c;
  };
  for (int i = 0; i < city.blocks; ++i)
    for (int j = 0; j < city.blocks; ++j)
      fill(city.BlockStart(i), city.BlockStart(j), city.BlockStart(i) + city.block, city.BlockStart(j) + city.block,
           0xFF4E7A3C);
  // Painted after the lawns, which would otherwise cover the buildings; the streets are the
  // background left over.
  for (const Building& b : city.buildings) fill(b.x0, b.z0, b.x1, b.z1, b.glass ? 0xFF7FA8C8 : 0xFF9A5A48);
  return img;
}

}  // namespace mkdemo
