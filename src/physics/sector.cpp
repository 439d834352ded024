// The sector grid: every free body sits in the cell of its position, and only
// the 5 x 5 block around the focus is simulated.
#include <algorithm>
#include <cmath>

#include "physics/body.h"

namespace tamotion {
namespace {

// (dx, dz) of the focus entries: the centre, the inner ring, the outer ring,
// each ring starting on the -x side and turning through -z, +x and +z.
constexpr int kFocusOrder[kFocusCells][2] = {
    {0, 0},  {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0},  {1, 1},   {0, 1},   {-1, 1},
    {-2, 0}, {-2, -1}, {-2, -2}, {-1, -2}, {0, -2}, {1, -2}, {2, -2}, {2, -1}, {2, 0},
    {2, 1},  {2, 2},  {1, 2},   {0, 2},   {-1, 2}, {-2, 2}, {-2, 1}};

TAMotion_SectorGrid& Grid() { return World().grid; }

// The offset of half the grid's extent makes world coordinate 0 the middle of the grid. With nx =
// 10 and size = 50, ox is 250 and inverse_size 0.02, so p.x = -30 gives 220 * 0.02 = 4.4 and
// column 4. Points beyond the extent yield indices outside the grid, so clamp before calling
// CellAt.
void UnclampedCell(const cVector& p, int32_t& x, int32_t& z) {
  const TAMotion_SectorGrid& g = Grid();
  x = WholePart((p.x + g.ox) * g.inverse_size);
  z = WholePart((p.z + g.oz) * g.inverse_size);
}

void ClampCell(int32_t& x, int32_t& z) {
  const TAMotion_SectorGrid& g = Grid();
  x = std::clamp(x, 0, g.nx - 1);
  z = std::clamp(z, 0, g.nz - 1);
}

// Cells lie row by row with x running fastest: with nx = 10, cell (3, 2) is element 23. Nothing
// checks the range here.
TAMotion_SectorCell& CellAt(int32_t x, int32_t z) {
  TAMotion_SectorGrid& g = Grid();
  return g.cells[static_cast<std::size_t>(x) + static_cast<std::size_t>(g.nx) * static_cast<std::size_t>(z)];
}

// Fills the gap with the last body, so removal doesn't keep the order. DeactivateBodies depends on
// this: after an expiry it looks at the same index again, where another body may now sit. A body
// that isn't in the cell is ignored.
void RemoveFromCell(TAMotion_SectorCell& c, TAMotion_BodyRecord* b) {
  auto it = std::find(c.bodies.begin(), c.bodies.end(), b);
  if (it == c.bodies.end()) return;
  *it = c.bodies.back();
  c.bodies.pop_back();
}

}  // namespace

void SectorOfPoint(const cVector& p, int32_t& x, int32_t& z) {
  UnclampedCell(p, x, z);
  ClampCell(x, z);
}

// Needs nx, nz and size set beforehand, and has to run before any position is turned into a cell,
// because the offsets and inverse_size are made here. Bodies are dropped from the cells, but their
// own sector_x and sector_z stay untouched.
void BuildSectorGrid() {
  TAMotion_SectorGrid& g = Grid();
  g.cells.assign(static_cast<std::size_t>(g.nx) * static_cast<std::size_t>(g.nz), TAMotion_SectorCell{});
  for (int32_t z = 0; z < g.nz; ++z) {
    for (int32_t x = 0; x < g.nx; ++x) {
      TAMotion_SectorCell& c = CellAt(x, z);
      c.x = x;
      c.z = z;
    }
  }
  World().always_active.clear();
  // The old pointers led into the cell array just replaced; they stay null until UpdateFocus runs.
  g.focus.fill(nullptr);
  g.always_active_linked = false;
  g.ox = g.nx * g.size / 2;
  g.oz = g.nz * g.size / 2;
  g.inverse_size = 1.0 / g.size;
}

// A permanent body goes into both always_active and its cell. IntegrateAll skips permanent bodies
// in the cells, so such a body isn't integrated twice in a step.
void InsertIntoSector(TAMotion_BodyRecord* b) {
  if (b->flags & TAMOTION_PERMANENT) World().always_active.push_back(b);
  int32_t x, z;
  SectorOfPoint(b->position(), x, z);
  CellAt(x, z).bodies.push_back(b);
  b->sector_x = x;
  b->sector_z = z;
}

void MoveInSector(TAMotion_BodyRecord* b) {
  if (b->sector_x < 0 || b->sector_z < 0) return;
  int32_t x, z;
  UnclampedCell(b->position(), x, z);
  // The stored indices are clamped and these aren't, so a body beyond the border differs on each
  // call and is put back at the end of the same border cell's list.
  if (x == b->sector_x && z == b->sector_z) return;
  RemoveFromCell(CellAt(b->sector_x, b->sector_z), b);
  ClampCell(x, z);
  b->sector_x = x;
  b->sector_z = z;
  CellAt(x, z).bodies.push_back(b);
}

// The body keeps its sector indices and its place in always_active; ReleaseBody clears that list.
// A repeated call finds nothing to remove.
void RemoveFromSector(TAMotion_BodyRecord* b) {
  if (b->sector_x < 0 || b->sector_z < 0) return;
  RemoveFromCell(CellAt(b->sector_x, b->sector_z), b);
}

void UpdateFocus() {
  TAMotion_SectorGrid& g = Grid();
  cVector centre = g.focus_point;
  // The focus handle may outlive the world it was set in; only a live body counts.
  if (g.focus_body != -1) {
    if (TAMotion_BodyRecord* b = BodyOf(g.focus_body)) centre = b->position();
  }
  int32_t cx, cz;
  SectorOfPoint(centre, cx, cz);
  // Keeping the centre two cells from each border lets the whole 5 x 5 block fit: with nx = 10,
  // column 0 becomes 2 and column 9 becomes 7. The grid therefore needs at least five cells each
  // way.
  cx = std::clamp(cx, 2, g.nx - 3);
  cz = std::clamp(cz, 2, g.nz - 3);
  for (int i = 0; i < kFocusCells; ++i) g.focus[i] = &CellAt(cx + kFocusOrder[i][0], cz + kFocusOrder[i][1]);
}

int InFocusCentre(const TAMotion_BodyRecord* b) {
  const TAMotion_SectorCell* c = Grid().focus[0];
  return c && c->x == b->sector_x && c->z == b->sector_z ? 1 : 0;
}

int InFocusNeighbour(const TAMotion_BodyRecord* b) {
  const TAMotion_SectorCell* c = Grid().focus[0];
  if (!c) return 0;
  int dx = std::abs(b->sector_x - c->x);
  int dz = std::abs(b->sector_z - c->z);
  int k = dz + 10 * dx;
  return k == 1 || k == 10 || k == 11 ? 1 : 0;
}

// Index kFocusCells, one past the cells, stands for the always-active list, and only while it is
// linked. The pointer leads to the live list, which MoveInSector and RemoveFromSector change.
const std::vector<TAMotion_BodyRecord*>* FocusList(int i) {
  TAMotion_SectorGrid& g = Grid();
  if (i >= 0 && i < kFocusCells) return g.focus[i] ? &g.focus[i]->bodies : nullptr;
  if (i == kFocusCells && g.always_active_linked) return &World().always_active;
  return nullptr;
}

}  // namespace tamotion

using tamotion::World;

void TAMotion_GetSectorCounts(int32_t& nx, int32_t& nz) {
  nx = World().grid.nx;
  nz = World().grid.nz;
}

void TAMotion_GetBodySector(TAMotion_body h, int32_t& x, int32_t& z) {
  TAMotion_BodyRecord* b = tamotion::BodyOf(h);
  x = b ? b->sector_x : -1;
  z = b ? b->sector_z : -1;
}

void TAMotion_GetSectorAt(const cVector& point, int32_t& x, int32_t& z) {
  tamotion::SectorOfPoint(tamotion::MmToM(point), x, z);
}

// Entry 0 is the centre, 1 to 8 the inner ring and 9 to 24 the outer one. Both outputs are -1 for
// an index out of range or before a focus exists.
void TAMotion_GetFocusSector(int32_t n, int32_t& x, int32_t& z) {
  x = z = -1;
  if (n < 0 || n >= kFocusCells) return;
  const TAMotion_SectorCell* c = World().grid.focus[n];
  if (!c) return;
  x = c->x;
  z = c->z;
}

void TAMotion_GetFocusCentre(int32_t& x, int32_t& z) { TAMotion_GetFocusSector(0, x, z); }

void TAMotion_SetFocusBody(TAMotion_body h) {
  World().grid.focus_body = h;
  tamotion::UpdateFocus();
}

void TAMotion_SetFocusPoint(const cVector& point) {
  // With -1 here UpdateFocus uses the point instead of a body, so both fields must be set before
  // that call.
  World().grid.focus_body = -1;
  World().grid.focus_point = tamotion::MmToM(point);
  tamotion::UpdateFocus();
}
