// The one physics world and its life: TAMotion_Init, TAMotion_ResetPhysics,
// the hull folders, the height range and the callbacks.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "physics/body.h"
#include "physics/collision_passes.h"

namespace {
// Installed wherever the game sets no callback: the step calls every slot untested.
void DoNothing(void*) {}

// TAMotion_Init clamps to this before it adds 6 more cells, so one side of the grid holds at most
// 1006.
constexpr int kMaxCellsPerSide = 1000;  // a level's grid; bad extents must not exhaust memory
}  // namespace

// Fills the slots at construction, so a step that runs before any setter call still finds a
// callable function in them.
TAMotion_PhysicsWorld::TAMotion_PhysicsWorld()
    : move_callback(DoNothing),
      fragment_callback(DoNothing),
      unlock_callback(DoNothing),
      world_query_callback(DoNothing),
      world_contact_callback(DoNothing),
      object_contact_callback(DoNothing),
      impulse_callback(DoNothing) {}

namespace tamotion {

// TAMotion_Init empties the lists in here and resets the settings but leaves the callbacks alone,
// so those set before it stay installed.
TAMotion_PhysicsWorld g_world;

// A handle is an index into bodies. A negative one, one past the end or one whose slot is empty
// gives null, so callers must test the result.
TAMotion_BodyRecord* BodyOf(TAMotion_body h) {
  TAMotion_PhysicsWorld& w = World();
  if (h < 0 || static_cast<std::size_t>(h) >= w.bodies.size()) return nullptr;
  return w.bodies[static_cast<std::size_t>(h)].get();
}

// Carries the body-frame inverse inertia into world axes through the rotation and its transpose,
// so it must run again after the rotation changes.
void UpdateWorldInverseInertia(TAMotion_BodyRecord* b) {
  cMatrix inertia{};
  std::memcpy(inertia.m, b->body_inverse_inertia, sizeof inertia.m);
  const cMatrix& r = b->rotation;
  b->world_inverse_inertia = MulRotTransposed(MulRot(r, inertia), r);
  // Elements 9 to 11 are kept apart from the matrix part and only rotated. This must follow the
  // assignment above, which overwrites the whole matrix, t included.
  b->world_inverse_inertia.t =
      Rotate(r, V(b->body_inverse_inertia[9], b->body_inverse_inertia[10], b->body_inverse_inertia[11]));
}

// The handle also indexes the four force arrays, which run parallel to bodies and must already
// reach that far.
void ResetBodyMotion(TAMotion_BodyRecord* b) {
  TAMotion_PhysicsWorld& w = World();
  const std::size_t h = static_cast<std::size_t>(b->handle);
  b->velocity = b->angular_velocity = V(0, 0, 0);
  b->force = b->torque = V(0, 0, 0);
  w.game_force[h] = w.game_torque[h] = w.contact_force[h] = w.contact_torque[h] = V(0, 0, 0);
  UpdateWorldInverseInertia(b);
}

void SetStepError(const char* text) {
  TAMotion_PhysicsWorld& w = World();
  w.error = 1;
  // A null text raises the flag but keeps the previous message; a long one is cut to fit the
  // buffer.
  if (text) std::snprintf(w.error_text, sizeof w.error_text, "%s", text);
}

}  // namespace tamotion

using namespace tamotion;

void TAMotion_Init(const char* base_folder, const char* hull_folder, float sector_size, float extent_x,
                   float extent_z) {
  TAMotion_PhysicsWorld& w = World();
  w.group_mode = GroupMode::kPlain;
  w.largest_face = 0;
  w.skid_suppression_count = 0;
  w.globals.gravity[0] = w.globals.gravity[1] = w.globals.gravity[2] = 0;
  w.globals.collinear_divergence = 1;
  w.globals.collinear_slope = 1.1f;
  w.globals.skid_suppression = 1;
  w.globals.hulls_scaling = 1;

  DeleteAllContacts();
  w.pair_cache.Clear();
  w.diagnostics = TAMotion_Diagnostics{};
  w.always_active.clear();
  w.work_list.clear();
  for (TAMotion_SectorCell& c : w.grid.cells) c.bodies.clear();
  w.bodies.clear();
  w.parts.clear();
  w.hulls.clear();
  w.game_force.clear();
  w.game_torque.clear();
  w.contact_force.clear();
  w.contact_torque.clear();
  // The old focus handle names a body of the old world.
  w.grid.focus_body = 0;
  w.grid.focus_point = V(0, 0, 0);

  w.base_folder = base_folder ? base_folder : "";
  w.hull_folders.clear();
  TAMotion_AddHullPath(hull_folder ? hull_folder : "");

  w.ini_missing_reported = false;
  // Reads into the values set at the top of this function, so those have to be in place first.
  // Both readers share the flag cleared just above.
  ReadGlobalSections(w.globals, w.ini_missing_reported);
  for (TAMotion_TriangleTopology& t : w.triangles) BuildTriangleTopology(&t);
  ReadDefaultSection(w.defaults, w.ini_missing_reported);

  auto cells = [&](float extent) {
    // The extent reaches both ways from the centre, hence the 2. An extent of 50000 with sectors
    // of 1000 gives 100, so 106 cells. A sector size of zero gives infinity or NaN, which counts
    // as 0 and leaves 6.
    float whole = 2 * extent / sector_size;
    int n = std::isfinite(whole) ? WholePart(whole) : 0;
    return std::clamp(n, 0, kMaxCellsPerSide) + 6;
  };
  w.grid.nx = cells(extent_x);
  w.grid.nz = cells(extent_z);
  w.grid.size = static_cast<double>(sector_size) / 1000.0;
  // The negated test also catches NaN, which a plain "<= 0" would let through.
  if (!(w.grid.size > 0) || !std::isfinite(w.grid.size)) w.grid.size = 1;
  BuildSectorGrid();
}

void TAMotion_AddHullPath(const char* folder) {
  std::string f = folder ? folder : "";
  if (f.size() > 255) f.resize(255);
  World().hull_folders.push_back(std::move(f));
}

// Returns the bodies to rest and drops contacts, cached pairs and diagnostics, while bodies, hulls
// and settings stay loaded.
void TAMotion_ResetPhysics() {
  TAMotion_PhysicsWorld& w = World();
  w.error_text[0] = 0;
  w.elapsed = 0;
  w.pair_cache.Clear();
  DeleteAllContacts();
  w.diagnostics = TAMotion_Diagnostics{};
  for (auto& b : w.bodies) {
    if (!b) continue;
    b->velocity_before_contacts = V(0, 0, 0);
    ResetBodyMotion(b.get());
  }
  // A negative size cast to size_t would become enormous, hence the max. The buffers fit the
  // largest face known at this call.
  const std::size_t face = static_cast<std::size_t>(std::max(w.largest_face, 0));
  w.face_work[0].assign(face, V(0, 0, 0));
  w.face_work[1].assign(face, V(0, 0, 0));
  w.work_list.clear();
  w.work_list.reserve(w.bodies.size());
  w.grid.always_active_linked = true;
}

void TAMotion_GetStepReport(TAMotion_StepReport& out) {
  const TAMotion_Diagnostics& d = World().diagnostics;
  out.contacts_refused = d.contacts_refused;
  out.negative_diagonal = d.matrix_count;
  out.pivot_limit = d.pivot_limit;
  out.no_limiting_contact = d.no_limiting_contact;
  out.singular_sets = d.singular_sets;
  out.unfinished_walks = d.unfinished_walks;
  out.non_finite_states = d.non_finite_states;
  out.matrix_text = d.matrix_text;
  out.pivot_text = d.pivot_text;
}

void TAMotion_SetHeightRange(float low, float high) {
  World().height_low = MmToM(low);
  World().height_high = MmToM(high);
}

namespace {
// Passing null to a setter therefore removes a callback without leaving a null slot behind.
TAMotion_callback OrNothing(TAMotion_callback cb) { return cb ? cb : DoNothing; }
}  // namespace

void TAMotion_SetMoveCallback(TAMotion_callback cb) { World().move_callback = OrNothing(cb); }
void TAMotion_SetFragmentCallback(TAMotion_callback cb) { World().fragment_callback = OrNothing(cb); }
void TAMotion_SetUnlockCallback(TAMotion_callback cb) { World().unlock_callback = OrNothing(cb); }
void TAMotion_SetWorldQueryCallback(TAMotion_callback cb) { World().world_query_callback = OrNothing(cb); }
void TAMotion_SetWorldContactCallback(TAMotion_callback cb) { World().world_contact_callback = OrNothing(cb); }
void TAMotion_SetObjectContactCallback(TAMotion_callback cb) { World().object_contact_callback = OrNothing(cb); }
void TAMotion_SetImpulseCallback(TAMotion_callback cb) { World().impulse_callback = OrNothing(cb); }
