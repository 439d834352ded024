// Bodies: creation of single bodies, groups, single objects, group objects and
// fragments; the getters, setters and force accumulation of the interface.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "physics/body.h"
#include "physics/collision_passes.h"
#include "physics/lcp_solver.h"

namespace tamotion {
namespace {

// Creates physics bodies and gives the game access to them by handle. Callers place bodies in
// millimetres while the records hold metres, so creators and the matrix and position accessors
// convert at this boundary. A handle indexes World().bodies and the four force arrays beside it,
// which NewRecord grows together. Creation runs from NewRecord through MakeBody to CreateBodyImpl
// or CreateGroupImpl, which add parts, flags and the sector entry. Setters that move a body also
// rewrite its companion matrices, drop its contacts and update its sector.
cMatrix MatrixToMetres(const cMatrix& m) {
  cMatrix r = m;
  r.t = MmToM(m.t);
  return r;
}

const char* HullName(const TAMotion_BodyRecord* b) {
  return b->topology ? b->topology->hull->name : "";
}

TAMotion_BodyRecord* NewRecord(void* user) {
  TAMotion_PhysicsWorld& w = World();
  auto owned = std::make_unique<TAMotion_BodyRecord>();
  TAMotion_BodyRecord* b = owned.get();
  b->user = user;
  // The handle is the table size before the push, so it equals the record's index. The four force
  // arrays must grow in the same call, as they are indexed by handle. The returned pointer
  // survives growth of the table, which holds unique_ptrs.
  b->handle = static_cast<int32_t>(w.bodies.size());
  w.bodies.push_back(std::move(owned));
  w.game_force.push_back(V(0, 0, 0));
  w.game_torque.push_back(V(0, 0, 0));
  w.contact_force.push_back(V(0, 0, 0));
  w.contact_torque.push_back(V(0, 0, 0));
  return b;
}

void CopyMatrixToCompanions(TAMotion_BodyRecord* b) {
  b->last_free_matrix = b->saved_matrix = b->matrix;
  b->last_free_inverse_inertia = b->saved_inverse_inertia = b->world_inverse_inertia;
}

// Steps shared by every creation: record, table, matrix, hull, motion reset.
TAMotion_BodyRecord* MakeBody(void* user, const cMatrix& matrix, const char* hull, bool lift) {
  TAMotion_BodyRecord* b = NewRecord(user);
  b->matrix = MatrixToMetres(matrix);
  // The lift is in metres, so it is added after the conversion. CreateBodyImpl asks for it only
  // when the group handle is -1; a lifted part would get a wrong offset to its group body.
  if (lift) b->matrix.t.y += World().globals.initial_hull_lift;
  b->rotation = RotationOnly(b->matrix);
  b->last_position = b->position();
  FindHull(b, hull ? hull : "");
  ResetBodyMotion(b);
  CopyMatrixToCompanions(b);
  return b;
}

void CountSkidSuppression(TAMotion_BodyRecord* b) {
  if (b->flags & TAMOTION_SKID_SUPPRESSION) ++World().skid_suppression_count;
}

// A body without a hull has no geometry to test, so its collision bits go. TAMotion_SetFlags keeps
// the same rule afterwards.
void ClearCollisionWithoutHull(TAMotion_BodyRecord* b) {
  if (!b->topology) b->flags &= ~TAMOTION_COLLISION_BITS;
}

// The world owns the part. owner and group may be the same body, as they are for single objects
// and group objects. A hull name longer than 35 characters is cut to fit.
TAMotion_PartRecord* NewPart(TAMotion_BodyRecord* owner, TAMotion_BodyRecord* group) {
  auto part = std::make_unique<TAMotion_PartRecord>();
  std::snprintf(part->name, sizeof part->name, "%s", HullName(group));
  part->group_body = group;
  part->template_handle = -1;
  TAMotion_PartRecord* p = part.get();
  World().parts.push_back(std::move(part));
  owner->part = p;
  return p;
}

// in_grid false keeps a body out of the sector grid: single-object templates
// exist only to be copied, never to be moved or reported.
TAMotion_body CreateBodyImpl(void* user, const cMatrix& matrix, const char* hull, TAMotion_body group,
                             bool in_grid) {
  TAMotion_BodyRecord* g = group == -1 ? nullptr : BodyOf(group);
  TAMotion_BodyRecord* b = MakeBody(user, matrix, hull, group == -1);
  if (!g) {
    // Only a body without a group enters the grid here; a part is reached through its group body's
    // parts list.
    if (in_grid) InsertIntoSector(b);
  } else {
    TAMotion_PartRecord* p = NewPart(b, g);
    // Both positions are already metres in world axes, and their difference is turned into the
    // group's frame. An unrotated group at x = 1000 mm and a part at x = 3000 mm give an offset of
    // 2 along x.
    p->offset = RotateInverse(g->matrix, Sub(b->position(), g->position()));
    g->parts.push_back(b);
    b->flags |= TAMOTION_GROUP;
  }
  ClearCollisionWithoutHull(b);
  CountSkidSuppression(b);
  return b->handle;
}

TAMotion_body CreateGroupImpl(GroupMode mode, std::span<void* const> users, std::span<const cMatrix> matrices,
                              std::span<const char* const> hulls, std::vector<int32_t>& handles) {
  TAMotion_PhysicsWorld& w = World();
  handles.clear();
  const std::size_t count = std::min({users.size(), matrices.size(), hulls.size()});
  if (count == 0) return TAMOTION_NO_BODY;
  // The world shows the mode only while this creation runs; the end sets it back to kPlain, and
  // nothing in between returns early.
  w.group_mode = mode;

  TAMotion_BodyRecord* g = MakeBody(users[0], matrices[0], hulls[0], false);
  g->flags |= TAMOTION_BREAKABLE;
  handles.push_back(g->handle);

  // first is the body whose handle is returned. Plain mode returns entry 1, the first part: three
  // entries added to a table of 10 bodies get handles 10, 11 and 12, and 11 comes back. The other
  // modes make the group body its own part and return it. A single plain entry also returns the
  // group body, which then has no part.
  TAMotion_BodyRecord* first = g;
  if (mode != GroupMode::kPlain) {
    NewPart(g, g);
  } else if (count > 1) {
    TAMotion_body h = CreateBodyImpl(users[0], matrices[1], hulls[1], g->handle, true);
    handles.push_back(h);
    first = BodyOf(h);
  }
  first->flags |= TAMOTION_GROUP;
  if (first->part) first->part->first_mark = 1;
  g->flags |= TAMOTION_GROUP;
  ClearCollisionWithoutHull(g);
  InsertIntoSector(g);
  CountSkidSuppression(g);

  if (mode == GroupMode::kGroupObject) {
    // The hulls its fragments will use.
    for (std::size_t i = 1; i < count; ++i) {
      if (!FindLoadedHull(hulls[i])) LoadHull(hulls[i], nullptr);
    }
  }
  if (mode != GroupMode::kSingleObject) {
    for (std::size_t i = 2; i < count; ++i) {
      handles.push_back(CreateBodyImpl(users[i], matrices[i], hulls[i], g->handle, true));
    }
  }
  w.group_mode = GroupMode::kPlain;
  return first->handle;
}

}  // namespace
}  // namespace tamotion

using namespace tamotion;

TAMotion_body TAMotion_CreateBody(void* user, const cMatrix& matrix, const char* hull, TAMotion_body group) {
  return CreateBodyImpl(user, matrix, hull, group, true);
}

TAMotion_body TAMotion_CreateGroup(std::span<void* const> users, std::span<const cMatrix> matrices,
                                   std::span<const char* const> hulls, std::vector<int32_t>& handles) {
  return CreateGroupImpl(GroupMode::kPlain, users, matrices, hulls, handles);
}

TAMotion_body TAMotion_CreateSingleObject(void* user, const cMatrix& matrix, const char* hull,
                                          const char* template_hull) {
  void* const users[1] = {user};
  const cMatrix matrices[1] = {matrix};
  const char* const hulls[1] = {hull};
  std::vector<int32_t> handles;
  TAMotion_body h = CreateGroupImpl(GroupMode::kSingleObject, users, matrices, hulls, handles);
  TAMotion_BodyRecord* g = BodyOf(h);
  g->flags |= TAMOTION_SINGLE_OBJECT;
  // The template is a second body, kept out of the grid. g->part exists because kSingleObject gave
  // the group body its own part, and g stays valid while the table grows.
  TAMotion_body t = CreateBodyImpl(g, Identity(), template_hull, -1, false);
  g->part->template_handle = t;
  return h;
}

TAMotion_body TAMotion_CreateGroupObject(std::span<void* const> users, std::span<const cMatrix> matrices,
                                         std::span<const char* const> hulls) {
  std::vector<int32_t> handles;
  TAMotion_body h = CreateGroupImpl(GroupMode::kGroupObject, users, matrices, hulls, handles);
  if (TAMotion_BodyRecord* g = BodyOf(h)) g->flags |= TAMOTION_GROUP_OBJECT;
  return h;
}

TAMotion_body TAMotion_CloneFragment(TAMotion_body single_object, void* user, const cMatrix& matrix,
                                     const cVector& velocity) {
  TAMotion_BodyRecord* s = BodyOf(single_object);
  if (!s || !s->part) return TAMOTION_NO_BODY;
  TAMotion_BodyRecord* tpl = BodyOf(s->part->template_handle);
  if (!tpl) return TAMOTION_NO_BODY;
  TAMotion_BodyRecord copy = *tpl;
  TAMotion_BodyRecord* b = NewRecord(user);
  // The copy overwrites the whole record, so the new handle is kept aside and put back; the
  // template's handle would lead to the wrong table and force entries. part and parts are dropped
  // because the fragment belongs to no group.
  const int32_t handle = b->handle;
  *b = copy;
  b->handle = handle;
  b->user = user;
  b->part = nullptr;
  b->parts.clear();
  b->matrix = MatrixToMetres(matrix);
  b->rotation = RotationOnly(b->matrix);
  b->last_position = b->position();
  b->velocity = velocity;
  UpdateWorldInverseInertia(b);
  CopyMatrixToCompanions(b);
  b->flags |= TAMOTION_FRAGMENT;
  if (b->fragment_activation == 0) b->flags |= TAMOTION_ACTIVE;
  // The fragment joins the single object's cell directly, without a search by position. The cell
  // index is x + nx z: x = 2 and z = 3 with nx = 6 is cell 20. Without a valid cell the copied
  // sector is reset and InsertIntoSector finds one.
  if (s->sector_x >= 0 && s->sector_z >= 0) {
    b->sector_x = s->sector_x;
    b->sector_z = s->sector_z;
    World().grid.cells[static_cast<std::size_t>(b->sector_x) +
                       static_cast<std::size_t>(World().grid.nx) * static_cast<std::size_t>(b->sector_z)]
        .bodies.push_back(b);
  } else {
    b->sector_x = b->sector_z = -1;
    InsertIntoSector(b);
  }
  CountSkidSuppression(b);
  return handle;
}

TAMotion_body TAMotion_CreateFragment(TAMotion_body, void* user, const cMatrix& matrix, const char* hull,
                                      const cVector& velocity) {
  TAMotion_body h = TAMotion_CreateBody(user, matrix, hull, -1);
  TAMotion_BodyRecord* b = BodyOf(h);
  // TAMotion_CreateBody raised the body by initial_hull_lift, since its group is -1. Writing the
  // matrix again puts the fragment exactly where asked, and the values derived from the matrix
  // must follow.
  b->matrix = MatrixToMetres(matrix);
  b->rotation = RotationOnly(b->matrix);
  b->last_position = b->position();
  UpdateWorldInverseInertia(b);
  CopyMatrixToCompanions(b);
  b->velocity = velocity;
  b->flags |= TAMOTION_FRAGMENT;
  if (b->fragment_activation == 0) b->flags |= TAMOTION_ACTIVE;
  return h;
}

// Reading state. Handles the world never gave (or released) read as zero.
void TAMotion_GetMatrix(TAMotion_body h, cMatrix& out) {
  // On a dead handle out keeps its former value, as in the other getters that fill a reference, so
  // the caller should set it beforehand.
  TAMotion_BodyRecord* b = BodyOf(h);
  if (!b) return;
  out = b->matrix;
  out.t = MToMm(b->matrix.t);
}

void TAMotion_GetPosition(TAMotion_body h, cVector& out) {
  if (TAMotion_BodyRecord* b = BodyOf(h)) out = MToMm(b->position());
}

void TAMotion_GetVelocity(TAMotion_body h, cVector& out) {
  if (TAMotion_BodyRecord* b = BodyOf(h)) out = MToMm(b->velocity);
}

float TAMotion_GetSpeed(TAMotion_body h) {
  TAMotion_BodyRecord* b = BodyOf(h);
  // Reads the stored speed field, not the length of velocity, so TAMotion_SetVelocity alone does
  // not change the result. Inactive bodies read 0.
  return b && (b->flags & TAMOTION_ACTIVE) ? MToMm(b->speed) : 0.0f;
}

void TAMotion_GetAngularVelocity(TAMotion_body h, cVector& out) {
  if (TAMotion_BodyRecord* b = BodyOf(h)) out = b->angular_velocity;
}

void TAMotion_GetRotation(TAMotion_body h, cMatrix& out) {
  if (TAMotion_BodyRecord* b = BodyOf(h)) out = b->rotation;
}

uint32_t TAMotion_TestFlags(TAMotion_body h, uint32_t mask) {
  TAMotion_BodyRecord* b = BodyOf(h);
  return b ? b->flags & mask : 0;
}

float TAMotion_GetMass(TAMotion_body h) {
  TAMotion_BodyRecord* b = BodyOf(h);
  return b ? b->M : 0.0f;
}

float TAMotion_ScaleByMass(TAMotion_body h, float x) {
  TAMotion_BodyRecord* b = BodyOf(h);
  return b ? x * b->M : 0.0f;
}

void TAMotion_InverseInertiaTimes(cVector& out, TAMotion_body h, const cVector& v) {
  TAMotion_BodyRecord* b = BodyOf(h);
  if (!b) return;
  cMatrix m{};
  std::memcpy(m.m, b->body_inverse_inertia, sizeof m.m);
  out = Rotate(InverseMatrix(m), v);
}

int TAMotion_TouchesWorld(TAMotion_body h) {
  TAMotion_BodyRecord* b = BodyOf(h);
  if (!b || !(b->flags & TAMOTION_COL_WORLD)) return 0;
  return BodyPenetratesWorld(b) ? 1 : 0;
}

void TAMotion_ListWorldContacts(std::vector<void*>& list) {
  list.clear();
  // Released fragments leave null entries, which are skipped. The list follows creation order and
  // holds the game's user pointers, not handles.
  for (const auto& b : World().bodies) {
    if (b && TAMotion_TouchesWorld(b->handle)) list.push_back(b->user);
  }
}

// Changing state.
void TAMotion_SetMatrix(TAMotion_body h, const cMatrix& matrix) {
  TAMotion_BodyRecord* b = BodyOf(h);
  if (!b) return;
  // A group part moves with its group body: the matrix goes there.
  if (b->part && b->part->group_body) b = b->part->group_body;
  b->matrix = MatrixToMetres(matrix);
  b->last_free_matrix = b->matrix;
  b->saved_matrix = b->matrix;
  b->rotation = RotationOnly(b->matrix);
  // The old contacts belong to the old place, and the sector depends on the new position, so both
  // steps come after the matrix is written.
  DeleteBodyContacts(b);
  MoveInSector(b);
  ForgetContactIslands();
}

void TAMotion_SetPosition(TAMotion_body h, const cVector& position) {
  TAMotion_BodyRecord* b = BodyOf(h);
  if (!b) return;
  // Only the translation changes, so rotation needs no update. Unlike TAMotion_SetMatrix, this
  // moves the very body of the handle, even if it is a group part.
  b->matrix.t = MmToM(position);
  b->last_free_matrix.t = b->matrix.t;
  b->saved_matrix.t = b->matrix.t;
  DeleteBodyContacts(b);
  MoveInSector(b);
  ForgetContactIslands();
}

void TAMotion_SetVelocity(TAMotion_body h, const cVector& velocity) {
  if (TAMotion_BodyRecord* b = BodyOf(h)) b->velocity = MmToM(velocity);
}

void TAMotion_SetAngularVelocity(TAMotion_body h, const cVector& w) {
  if (TAMotion_BodyRecord* b = BodyOf(h)) b->angular_velocity = w;
}

void TAMotion_StopBody(TAMotion_body h) {
  TAMotion_StopLinear(h);
  TAMotion_StopAngular(h);
}

void TAMotion_StopLinear(TAMotion_body h) {
  TAMotion_BodyRecord* b = BodyOf(h);
  if (!b) return;
  // Force already gathered for the body is dropped too; otherwise it could set the body moving
  // again.
  World().game_force[static_cast<std::size_t>(h)] = V(0, 0, 0);
  b->velocity = V(0, 0, 0);
}

void TAMotion_StopAngular(TAMotion_body h) {
  TAMotion_BodyRecord* b = BodyOf(h);
  if (!b) return;
  World().game_torque[static_cast<std::size_t>(h)] = V(0, 0, 0);
  b->angular_velocity = V(0, 0, 0);
}

void TAMotion_SetFlags(TAMotion_body h, uint32_t bits) {
  TAMotion_BodyRecord* b = BodyOf(h);
  if (!b) return;
  CountSkidSuppression(b);
  ForgetContactIslands();
  // Collision cannot be switched on without a hull. The whole request is dropped then, including
  // other bits passed in the same call.
  if ((bits & (TAMOTION_COL_OBJECT | TAMOTION_COL_WORLD)) && !b->topology) {
    b->flags &= ~TAMOTION_COLLISION_BITS;
    return;
  }
  b->flags |= bits;
  // The always-active list follows only calls that pass exactly TAMOTION_PERMANENT; combined with
  // other bits, the flag alone is set. The search keeps the list free of duplicates, so
  // TAMotion_ClearFlags has just one entry to remove.
  if (bits == TAMOTION_PERMANENT) {
    auto& list = World().always_active;
    if (std::find(list.begin(), list.end(), b) == list.end()) list.push_back(b);
  }
}

void TAMotion_ClearFlags(TAMotion_body h, uint32_t bits) {
  TAMotion_BodyRecord* b = BodyOf(h);
  if (!b) return;
  ForgetContactIslands();
  b->flags &= ~bits;
  if (bits == TAMOTION_PERMANENT) {
    auto& list = World().always_active;
    auto it = std::find(list.begin(), list.end(), b);
    if (it != list.end()) {
      *it = list.back();
      list.pop_back();
    }
  }
}

void TAMotion_SetLinearDamping(TAMotion_body h, float value) {
  if (TAMotion_BodyRecord* b = BodyOf(h)) b->cd_lin = value;
}

void TAMotion_SetAngularDamping(TAMotion_body h, float value) {
  if (TAMotion_BodyRecord* b = BodyOf(h)) b->cd_ang = value;
}

void TAMotion_SetMass(TAMotion_body h, float value) {
  TAMotion_BodyRecord* b = BodyOf(h);
  if (!b) return;
  b->M = value;
  // Mass 0 gives inverse mass 0 instead of a division by zero; mass 4 gives 0.25. The inertia is
  // not touched here.
  b->inverse_mass = value != 0 ? 1.0f / value : 0.0f;
  ForgetContactIslands();
}

void TAMotion_SetRestitution(TAMotion_body h, float value) {
  if (TAMotion_BodyRecord* b = BodyOf(h)) b->coeffR = value;
}

void TAMotion_SetFriction(TAMotion_body h, float value) {
  if (TAMotion_BodyRecord* b = BodyOf(h)) b->cf = value;
}

void TAMotion_ScaleInertia(TAMotion_body h, float factor) {
  TAMotion_BodyRecord* b = BodyOf(h);
  if (!b) return;
  // The factor scales the inverse, so 2 makes the body twice as easy to turn. The floats after the
  // first nine stay as they are.
  for (int i = 0; i < 9; ++i) b->body_inverse_inertia[i] *= factor;
  UpdateWorldInverseInertia(b);
  b->last_free_inverse_inertia = b->world_inverse_inertia;
  ForgetContactIslands();
}

// Forces: units pass unchanged; points in body coordinates are metres.
void TAMotion_AddForce(TAMotion_body h, const cVector& force) {
  if (!BodyOf(h)) return;
  cVector& f = World().game_force[static_cast<std::size_t>(h)];
  f = Add(f, force);
}

void TAMotion_AddLocalForce(TAMotion_body h, const cVector& force) {
  if (TAMotion_BodyRecord* b = BodyOf(h)) TAMotion_AddForce(h, Rotate(b->matrix, force));
}

void TAMotion_AddForceAtLocalPoint(TAMotion_body h, const cVector& point, const cVector& force) {
  TAMotion_BodyRecord* b = BodyOf(h);
  if (!b) return;
  TAMotion_AddForce(h, force);
  // r is the lever arm in world axes, from the body's position to the point. For an unrotated
  // body, r = (0, 0, 1) and a force of (0, 10, 0) add a torque of (-10, 0, 0).
  cVector r = Sub(TransformPoint(b->matrix, point), b->position());
  TAMotion_AddTorque(h, Cross(r, force));
}

void TAMotion_AddLocalForceAtLocalPoint(TAMotion_body h, const cVector& point, const cVector& force) {
  TAMotion_BodyRecord* b = BodyOf(h);
  if (!b) return;
  TAMotion_AddForceAtLocalPoint(h, point, Rotate(b->matrix, force));
}

void TAMotion_AddTorque(TAMotion_body h, const cVector& torque) {
  if (!BodyOf(h)) return;
  cVector& t = World().game_torque[static_cast<std::size_t>(h)];
  t = Add(t, torque);
}

void TAMotion_AddLocalTorque(TAMotion_body h, const cVector& torque) {
  if (TAMotion_BodyRecord* b = BodyOf(h)) TAMotion_AddTorque(h, Rotate(b->matrix, torque));
}
