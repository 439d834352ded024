// TAMotion_Simulate and the passes that belong to the step itself: the
// deactivation check, explicit Euler integration and the move reports.
#include <cmath>
#include <cstring>

#include "core/crt.h"
#include "physics/body.h"
#include "physics/collision_passes.h"
#include "physics/forces.h"

namespace tamotion {
namespace {

void ReleaseBody(TAMotion_BodyRecord* b) {
  TAMotion_PhysicsWorld& w = World();
  DeleteBodyContacts(b);
  w.pair_cache.RemoveKey(b->handle);
  for (auto* list : {&w.always_active, &w.work_list}) {
    for (std::size_t i = 0; i < list->size();) {
      if ((*list)[i] == b) {
        list->erase(list->begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
  }
  if (b->part) {
    for (auto it = w.parts.begin(); it != w.parts.end(); ++it) {
      if (it->get() == b->part) {
        w.parts.erase(it);
        break;
      }
    }
  }
  w.bodies[static_cast<std::size_t>(b->handle)].reset();
}

// Clears the active flag of the body and its parts and marks their contacts.
void Deactivate(TAMotion_BodyRecord* b) { MarkBodyContactsStale(b); }

float RandomComponent() {
  return static_cast<float>(crt::rand()) / static_cast<float>(crt::RAND_MAX_VALUE) - 0.5f;
}

void ReportBody(TAMotion_BodyRecord* b) {
  TAMotion_PhysicsWorld& w = World();
  float m[12];
  std::memcpy(m, b->matrix.m, sizeof(float) * 9);
  cVector p = MToMm(b->position());
  m[9] = p.x;
  m[10] = p.y;
  m[11] = p.z;
  TAMotion_MoveEvent ev{b->user, m};
  w.move_callback(&ev);
  if ((b->flags & TAMOTION_BREAKABLE) && (b->flags & TAMOTION_GROUP)) {
    for (TAMotion_BodyRecord* part : b->parts) {
      cVector q = MToMm(TransformPoint(b->matrix, part->part ? part->part->offset : V(0, 0, 0)));
      m[9] = q.x;
      m[10] = q.y;
      m[11] = q.z;
      TAMotion_MoveEvent pe{part->user, m};
      w.move_callback(&pe);
    }
  }
}

}  // namespace

void MarkBodyContactsStale(TAMotion_BodyRecord* b) {
  b->flags &= ~TAMOTION_ACTIVE;
  MarkContactsStale(b);
  for (TAMotion_BodyRecord* p : b->parts) {
    MarkContactsStale(p);
    p->flags &= ~TAMOTION_ACTIVE;
  }
}

void DeactivateBodies() {
  TAMotion_PhysicsWorld& w = World();
  const float elapsed = w.elapsed;
  if (elapsed < w.globals.time_intervall) return;
  int expired = 0;
  for (int i = 0; i < kFocusCells; ++i) {
    TAMotion_SectorCell* cell = w.grid.focus[i];
    if (!cell) continue;
    // By index: an expiring fragment leaves the cell and the fragment callback may add bodies.
    for (std::size_t k = 0; k < cell->bodies.size();) {
      TAMotion_BodyRecord* b = cell->bodies[k];
      // A fragment's timers run whether or not it may come to rest.
      const bool examined = (b->flags & TAMOTION_FRAGMENT) || (b->flags & TAMOTION_DEACTIVATE);
      if (!examined || (b->flags & TAMOTION_EXCLUDED)) {
        ++k;
        continue;
      }
      if (b->flags & TAMOTION_FRAGMENT) {
        if (b->flags & TAMOTION_ACTIVE) {
          b->fragment_lifetime -= elapsed;
          if (b->fragment_lifetime < 0) {
            Deactivate(b);
            RemoveFromSector(b);
            TAMotion_FragmentEvent ev{b->handle, 0, b->user, 0, 1};
            w.fragment_callback(&ev);
            b->flags |= TAMOTION_EXPIRED;
            ++expired;
            if (k < cell->bodies.size() && cell->bodies[k] != b) continue;  // another body now sits at k
          }
        } else {
          b->fragment_activation -= elapsed;
          if (b->fragment_activation < 0) {
            float x = RandomComponent();
            float y = RandomComponent();
            float z = RandomComponent();
            b->angular_velocity = V(x, y, z);
            b->velocity = V(0, 0, 0);
            b->flags |= TAMOTION_ACTIVE;
          }
        }
      } else if (b->flags & TAMOTION_ACTIVE) {
        const float y = b->position().y;
        if (y < w.height_low || y > w.height_high) {
          Deactivate(b);
        } else if (Length(b->angular_velocity) >= w.globals.rotation_threshold ||
                   Length(Sub(b->position(), b->last_position)) >= w.globals.dist_threshold) {
          b->last_position = b->position();
        } else {
          Deactivate(b);
        }
      }
      ++k;
    }
  }
  w.elapsed = 0;
  for (std::size_t i = w.bodies.size(); i-- > 0 && expired > 0;) {
    TAMotion_BodyRecord* b = w.bodies[i].get();
    if (b && (b->flags & TAMOTION_EXPIRED)) {
      ReleaseBody(b);
      --expired;
    }
  }
}

namespace {

bool Finite(const cVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const cMatrix& m) {
  for (float e : m.m) {
    if (!std::isfinite(e)) return false;
  }
  return Finite(m.t);
}

void IntegrateBodyUnchecked(TAMotion_BodyRecord* b, float dt) {
  SumForces(b);
  const cVector d = Scale(dt, b->velocity);
  const cVector J = Scale(dt, b->force);
  const cVector L = Scale(dt, b->torque);
  cMatrix dR = CrossProductMatrix(b->angular_velocity, b->matrix);
  for (float& e : dR.m) e *= dt;
  const float s = Length(b->velocity);
  const bool cut = s >= b->vmax;
  if (b->contact_count <= 0 && !cut) {
    b->saved_matrix = b->matrix;
    b->saved_inverse_inertia = b->world_inverse_inertia;
  }
  b->contact_count = 0;
  for (int i = 0; i < 9; ++i) b->matrix.m[i] += dR.m[i];
  b->matrix.t = Add(b->matrix.t, d);
  b->speed = s;
  if (!IsZero(b->velocity) || !IsZero(b->angular_velocity)) Orthonormalize(b->matrix);
  b->rotation = RotationOnly(b->matrix);
  UpdateWorldInverseInertia(b);
  if (cut) {
    b->velocity = V(0, 0, 0);
    b->angular_velocity = V(0, 0, 0);
    return;
  }
  // The inertia record's last three floats are no torque: they stay out of the spin.
  b->angular_velocity = Add(b->angular_velocity, Rotate(b->world_inverse_inertia, L));
  b->velocity = Add(b->velocity, Scale(b->inverse_mass, J));
}

}  // namespace

void IntegrateBody(TAMotion_BodyRecord* b, float dt) {
  // A force, spin or mass from outside can make the step overflow; the state
  // before it is kept so that nothing non-finite reaches the world query, the
  // contacts or the move reports.
  const cMatrix matrix = b->matrix;
  const cMatrix world_inverse_inertia = b->world_inverse_inertia;
  IntegrateBodyUnchecked(b, dt);
  if (Finite(b->matrix) && Finite(b->velocity) && Finite(b->angular_velocity) && std::isfinite(b->speed) &&
      Finite(b->world_inverse_inertia)) {
    return;
  }
  ++World().diagnostics.non_finite_states;
  if (Finite(matrix)) {
    b->matrix = matrix;
    b->world_inverse_inertia = world_inverse_inertia;
  } else {
    // Set so from outside: back to where it last moved freely.
    b->matrix = Finite(b->last_free_matrix) ? b->last_free_matrix : Identity();
    UpdateWorldInverseInertia(b);
  }
  b->rotation = RotationOnly(b->matrix);
  if (!Finite(b->saved_matrix)) b->saved_matrix = b->matrix;
  b->velocity = V(0, 0, 0);
  b->angular_velocity = V(0, 0, 0);
  b->speed = 0;
}

void IntegrateAll(float dt) {
  TAMotion_PhysicsWorld& w = World();
  w.work_list.clear();
  for (int i = 0; i < kFocusCells; ++i) {
    TAMotion_SectorCell* cell = w.grid.focus[i];
    if (!cell) continue;
    for (TAMotion_BodyRecord* b : cell->bodies) {
      if (!(b->flags & TAMOTION_ACTIVE) || (b->flags & (TAMOTION_PERMANENT | TAMOTION_EXCLUDED))) continue;
      if (b->flags & TAMOTION_SKIP_ONCE) {
        b->flags &= ~TAMOTION_SKIP_ONCE;
        continue;
      }
      IntegrateBody(b, dt);
      w.work_list.push_back(b);
    }
  }
  for (TAMotion_BodyRecord* b : w.always_active) {
    if (!(b->flags & TAMOTION_ACTIVE)) continue;
    IntegrateBody(b, dt);
    w.work_list.push_back(b);
  }
  for (TAMotion_BodyRecord* b : w.work_list) MoveInSector(b);
  UpdateFocus();
}

void ReportMoves() {
  TAMotion_PhysicsWorld& w = World();
  for (int i = 0; i < kFocusCells; ++i) {
    TAMotion_SectorCell* cell = w.grid.focus[i];
    if (!cell) continue;
    // By index: the move callback may not add bodies, but it must not leave us reading freed storage.
    for (std::size_t k = 0; k < cell->bodies.size(); ++k) {
      TAMotion_BodyRecord* b = cell->bodies[k];
      if ((b->flags & TAMOTION_ACTIVE) && !(b->flags & TAMOTION_PERMANENT)) ReportBody(b);
    }
  }
  for (std::size_t k = 0; k < w.always_active.size(); ++k) ReportBody(w.always_active[k]);
}

void GenerateCollisionFrame(cMatrix& frame, cVector n) {
  // Divide by the largest component: the first non-zero one may be tiny and
  // blow t up.
  const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  cVector t = V(0, 0, 0);
  if (az > 0 && az >= ax && az >= ay) {
    t = V(1, 1, -(n.x + n.y) / n.z);
  } else if (ax > 0 && ax >= ay) {
    t = V(-(n.z + n.y) / n.x, 1, 1);
  } else if (ay > 0) {
    t = V(1, -(n.z + n.x) / n.y, 1);
  } else {
    SetStepError("0-Vektor 'GenerateCollisionFrame' in erhalten");
  }
  cVector s = Normalized(Cross(n, t));
  t = Normalized(t);
  frame = ZeroMatrix();
  const cVector rows[3] = {s, n, t};
  for (int r = 0; r < 3; ++r) {
    R(frame, r, 0) = rows[r].x;
    R(frame, r, 1) = rows[r].y;
    R(frame, r, 2) = rows[r].z;
  }
}

}  // namespace tamotion

using namespace tamotion;

int TAMotion_Simulate(float dt, int report) {
  TAMotion_PhysicsWorld& w = World();
  w.error = 0;
  w.error_text[0] = 0;
  // A time step that is no number would carry into every body and timer.
  if (!std::isfinite(dt)) dt = 0;
  w.elapsed += dt;
  if (w.globals.deactivation_enabled != 0) DeactivateBodies();
  IntegrateAll(dt);
  ClearForceArrays();
  PruneContacts();
  TrackAllContacts();
  ObjectPass(dt);
  WorldPass(dt);
  PruneCollinearContacts();
  FrictionPass();
  ContactPass();
  if (report) ReportMoves();
  return w.error;
}
