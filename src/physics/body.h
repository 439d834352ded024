#pragma once
// The physics world's state: body and part records, the body table, the
// per-handle force arrays, hulls, the sector grid and the step's parameters.
// Inside the engine positions are metres and velocities m/s.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "physics/contacts.h"
#include "physics/hull.h"
#include "physics/pair_cache.h"
#include "physics/physics_ini.h"
#include "physics/tamath.h"
#include "physics/tamotion.h"
#include "physics/topology.h"

struct TAMotion_BodyRecord;

struct TAMotion_PartRecord {
  char name[36] = {};  // the hull name of the group body
  int32_t first_mark = 0;
  TAMotion_BodyRecord* group_body = nullptr;
  int32_t template_handle = -1;  // single objects: the body that CloneFragment copies
  cVector offset{0, 0, 0};       // position in the group body's frame (m)
};

struct TAMotion_BodyRecord {
  cVector velocity{0, 0, 0};
  cVector angular_velocity{0, 0, 0};
  cMatrix matrix{};
  cMatrix rotation{};  // the matrix's rotation with zero translation
  // R I R^T, with R times the inertia record's last three floats as translation.
  cMatrix world_inverse_inertia{};
  cVector velocity_before_contacts{0, 0, 0};  // x = -1e9 once listed for the impulse callback
  cMatrix last_free_matrix{};
  cMatrix last_free_inverse_inertia{};
  cMatrix saved_matrix{};
  cMatrix saved_inverse_inertia{};
  cVector force{0, 0, 0};
  cVector torque{0, 0, 0};
  int32_t handle = -1;
  int32_t cls = 0;
  void* user = nullptr;
  int32_t contact_count = 0;
  cVector last_position{0, 0, 0};
  float body_inverse_inertia[tamotion::kHullInertiaFloats] = {};  // the hull's record, first nine floats times T
  float radius = 0;
  float coeffR = 0;
  float M = 0;
  float inverse_mass = 0;
  float T = 0;
  uint32_t flags = 0;
  float cf = 0;
  float cd_lin = 0;
  float cd_ang = 0;
  float speed = 0;
  TAMotion_PartRecord* part = nullptr;
  std::vector<TAMotion_BodyRecord*> parts;  // group bodies: the parts that follow them
  float unlock = 0;
  float vmax = 0;
  TAMotion_HullTopology* topology = nullptr;  // null: the body has no hull
  int32_t sector_x = -1;
  int32_t sector_z = -1;
  float fragment_activation = 0;
  float fragment_lifetime = 0;

  cVector& position() { return matrix.t; }
  const cVector& position() const { return matrix.t; }
};

struct TAMotion_SectorCell {
  std::vector<TAMotion_BodyRecord*> bodies;
  int32_t x = 0;
  int32_t z = 0;
};

inline constexpr int kFocusCells = 25;
inline constexpr int kFocusLists = 26;  // the 25 cells and the always-active list
inline constexpr float kNoVelocityBeforeContacts = -1000000000.0f;

// Group creation modes.
enum class GroupMode { kPlain, kSingleObject, kGroupObject };

struct TAMotion_SectorGrid {
  std::vector<TAMotion_SectorCell> cells;  // row by row, index x + nx z
  int32_t nx = 6;
  int32_t nz = 6;
  // Kept in double so that cell borders at whole multiples of the size land
  // in the cell above them.
  double size = 1;  // m
  double inverse_size = 1;
  double ox = 3;
  double oz = 3;
  std::array<TAMotion_SectorCell*, kFocusCells> focus{};
  bool always_active_linked = false;  // the 26th focus list, linked by ResetPhysics
  TAMotion_body focus_body = 0;
  cVector focus_point{0, 0, 0};

  // The smallest grid, so that bodies made before the first TAMotion_Init have a cell.
  TAMotion_SectorGrid() : cells(36) {
    for (int32_t i = 0; i < 36; ++i) {
      cells[static_cast<std::size_t>(i)].x = i % 6;
      cells[static_cast<std::size_t>(i)].z = i / 6;
    }
  }
};

// The contact solver's arrays, rows in contact-list order.
struct TAMotion_SolverArrays {
  float b[100] = {};
  float f[100] = {};
  float a[100] = {};
  float delta_f[100] = {};
  float delta_a[100] = {};
  int32_t clamped[100] = {};
  int32_t free[100] = {};
};

// What the contact passes had to refuse or work around, counted since the
// last Init or ResetPhysics.
struct TAMotion_Diagnostics {
  char matrix_text[64] = {};
  int32_t matrix_count = 0;
  char pivot_text[64] = {};
  int32_t pivot_count = 0;
  int32_t pivot_limit = 0;
  int32_t no_limiting_contact = 0;
  int32_t singular_sets = 0;
  int32_t contacts_refused = 0;
  int32_t unfinished_walks = 0;
  int32_t non_finite_states = 0;
};

struct TAMotion_PhysicsWorld {
  std::string base_folder;
  // Indexed by handle; a released fragment leaves a null entry, so handles stay
  // direct indices and are never reused. Table order is the body list's order.
  std::vector<std::unique_ptr<TAMotion_BodyRecord>> bodies;
  std::vector<cVector> game_force;
  std::vector<cVector> game_torque;
  std::vector<cVector> contact_force;
  std::vector<cVector> contact_torque;
  std::vector<std::string> hull_folders;
  std::vector<std::unique_ptr<TAMotion_HullTopology>> hulls;
  std::vector<std::unique_ptr<TAMotion_PartRecord>> parts;
  TAMotion_PairCache pair_cache{3000};
  std::vector<TAMotion_BodyRecord*> always_active;
  TAMotion_SectorGrid grid;
  std::array<TAMotion_TriangleTopology, kTriangleCount> triangles;
  std::vector<TAMotion_BodyRecord*> work_list;
  std::vector<cVector> face_work[2];  // per-vertex scratch of the collision passes
  tamotion::ContactList contacts;
  TAMotion_SolverArrays solver;
  TAMotion_Diagnostics diagnostics;
  int32_t fragment_tests = 0;  // pair tests with a fragment in this object pass

  tamotion::PhysicsGlobals globals;
  tamotion::HullDefaults defaults;
  bool ini_missing_reported = false;
  float height_low = -1000000.0f;
  float height_high = 1000000.0f;
  GroupMode group_mode = GroupMode::kPlain;
  int32_t largest_face = 0;
  int32_t skid_suppression_count = 0;

  TAMotion_callback move_callback;
  TAMotion_callback fragment_callback;
  TAMotion_callback unlock_callback;
  TAMotion_callback world_query_callback;
  TAMotion_callback world_contact_callback;
  TAMotion_callback object_contact_callback;
  TAMotion_callback impulse_callback;

  float elapsed = 0;
  int32_t error = 0;
  char error_text[256] = {};

  TAMotion_PhysicsWorld();
};

namespace tamotion {

// The one world; reached everywhere in the step, so the accessor is inline.
extern TAMotion_PhysicsWorld g_world;
inline TAMotion_PhysicsWorld& World() { return g_world; }

// The live body of a handle; null for a released fragment or a handle the
// world never gave (callers of the interface must not pass those).
TAMotion_BodyRecord* BodyOf(TAMotion_body h);

// R I R^T of the body's current rotation into world_inverse_inertia.
void UpdateWorldInverseInertia(TAMotion_BodyRecord* b);
void ResetBodyMotion(TAMotion_BodyRecord* b);
void SetStepError(const char* text);

// Sector grid.
void BuildSectorGrid();
void InsertIntoSector(TAMotion_BodyRecord* b);
void MoveInSector(TAMotion_BodyRecord* b);
void RemoveFromSector(TAMotion_BodyRecord* b);
void SectorOfPoint(const cVector& p, int32_t& x, int32_t& z);
void UpdateFocus();
int InFocusCentre(const TAMotion_BodyRecord* b);
int InFocusNeighbour(const TAMotion_BodyRecord* b);
// Focus list i: 0 to 24 the focus cells' bodies (null while unset), 25 the
// always-active list once ResetPhysics linked it.
const std::vector<TAMotion_BodyRecord*>* FocusList(int i);

// The step's own passes.
void DeactivateBodies();
void IntegrateAll(float dt);
void IntegrateBody(TAMotion_BodyRecord* b, float dt);
void ReportMoves();
void GenerateCollisionFrame(cMatrix& frame, cVector n);
void MarkBodyContactsStale(TAMotion_BodyRecord* b);

}  // namespace tamotion
