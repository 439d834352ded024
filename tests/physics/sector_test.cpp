/*
 * Checks how world positions map to cells of the sector grid, how the 5 x 5 focus window is placed
 * and numbered, and that bodies change cells as they move. Both tests build the 16 x 16 world
 * first; the second also runs a step and then looks into the grid's own body lists.
 */
#include <set>

#include "physics_fixture.h"

class SectorGrid : public PhysicsScratch {};

TEST_F(SectorGrid, CellsFocusOrderAndClamping) {
  WriteHull("box", writers::box_hull(1000, 1000, 1000, 1));
  InitWorld();
  int32_t nx, nz, x, z;
  TAMotion_GetSectorCounts(nx, nz);
  EXPECT_EQ(nx, 16);
  EXPECT_EQ(nz, 16);
  TAMotion_GetSectorAt(tamotion::V(0, 0, 0), x, z);
  EXPECT_EQ(x, 8);
  EXPECT_EQ(z, 8);
  // Position 0 falls in cell 8 and a cell is 200000 mm wide, so z = 1e9 would give index 5008; it
  // is clamped to 15.
  TAMotion_GetSectorAt(tamotion::V(-1600000, 0, 1e9f), x, z);  // wholly outside: border cells
  EXPECT_EQ(x, 0);
  EXPECT_EQ(z, 15);
  TAMotion_GetFocusSector(0, x, z);
  EXPECT_EQ(x, -1);  // no focus before the first update

  TAMotion_SetFocusPoint(tamotion::V(-1e7f, 0, -1e7f));  // the corner cell (0, 0)
  TAMotion_GetFocusCentre(x, z);
  // The centre stays two cells away from the border so that the whole window, here cells 0 to 4,
  // lies inside the grid.
  EXPECT_EQ(x, 2);
  EXPECT_EQ(z, 2);
  // Offsets from the centre: the centre itself, then the ring of 8 around it, then the outer ring
  // of 16.
  const int order[25][2] = {{0, 0},  {-1, 0}, {-1, -1}, {0, -1}, {1, -1},  {1, 0},  {1, 1},  {0, 1},  {-1, 1},
                            {-2, 0}, {-2, -1}, {-2, -2}, {-1, -2}, {0, -2}, {1, -2}, {2, -2}, {2, -1}, {2, 0},
                            {2, 1},  {2, 2},  {1, 2},   {0, 2},   {-1, 2}, {-2, 2}, {-2, 1}};
  std::set<std::pair<int, int>> distinct;
  for (int n = 0; n < 25; ++n) {
    TAMotion_GetFocusSector(n, x, z);
    EXPECT_EQ(x, 2 + order[n][0]) << n;
    EXPECT_EQ(z, 2 + order[n][1]) << n;
    distinct.insert({x, z});
  }
  EXPECT_EQ(distinct.size(), 25u);
  for (int n : {-1, 25}) {
    TAMotion_GetFocusSector(n, x, z);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(z, -1);
  }
}

TEST_F(SectorGrid, BodiesFollowTheirPositions) {
  WriteFile("Physics.ini", "[default]\r\nactive = 1\r\ngravity = 0\r\ncd_lin = 0\r\nvmax = 100000\r\n");
  WriteHull("box", writers::box_hull(1000, 1000, 1000, 1));
  InitWorld();
  TAMotion_body a = TAMotion_CreateBody(nullptr, At(0, 0, 0), "box", -1);
  TAMotion_body far = TAMotion_CreateBody(nullptr, At(1e8f, 0, 0), "box", -1);
  TAMotion_ResetPhysics();
  TAMotion_SetFocusBody(a);
  int32_t x, z;
  TAMotion_GetBodySector(far, x, z);
  EXPECT_EQ(x, 15);
  TAMotion_SetVelocity(a, tamotion::V(250000, 0, 0));  // 250 m/s: 200 m per 0.8 s
  TAMotion_Simulate(0.8f, 0);
  TAMotion_GetBodySector(a, x, z);
  EXPECT_EQ(x, 9);
  TAMotion_GetFocusCentre(x, z);
  EXPECT_EQ(x, 9);  // the focus follows its body at the end of the integration
  // Cells are stored row by row as x + 16 * z, so this is cell (9, 8).
  const auto& cell = tamotion::World().grid.cells[9 + 16 * 8].bodies;
  ASSERT_EQ(cell.size(), 1u);
  EXPECT_EQ(cell[0]->handle, a);
  EXPECT_TRUE(tamotion::World().grid.cells[8 + 16 * 8].bodies.empty());
  // Neighbours of the centre by the |dz| + 10 |dx| rule.
  TAMotion_SetPosition(far, tamotion::V(500000, 0, 300000));  // cell (10, 9)
  TAMotion_GetBodySector(far, x, z);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(z, 9);
  // From the centre (9, 8) to cell (10, 9) the rule gives 1 + 10 = 11. The centre's own body is no
  // neighbour.
  EXPECT_EQ(tamotion::InFocusNeighbour(tamotion::BodyOf(far)), 1);
  EXPECT_EQ(tamotion::InFocusCentre(tamotion::BodyOf(a)), 1);
  EXPECT_EQ(tamotion::InFocusNeighbour(tamotion::BodyOf(a)), 0);
}
