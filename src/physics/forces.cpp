/*
 * Adds up gravity, damping, contact and game contributions in locals and stores them as the body's
 * force and torque, replacing the previous sums. The contact and game arrays are indexed by the
 * body's handle and only read by the sum, so entries persist until ClearForceArrays zeroes them.
 */
#include "physics/forces.h"

#include "physics/body.h"

namespace tamotion {

void SumForces(TAMotion_BodyRecord* b) {
  TAMotion_PhysicsWorld& w = World();
  const int h = b->handle;
  cVector f = V(0, 0, 0);
  cVector t = V(0, 0, 0);
  if (b->flags & TAMOTION_GRAVITY) {
    const float* g = w.globals.gravity;
    f = Add(f, Scale(b->M, V(g[0], g[1], g[2])));
  }
  f = Sub(f, Scale(b->cd_lin, b->velocity));
  t = Sub(t, Scale(b->cd_ang, b->angular_velocity));
  f = Add(f, w.contact_force[h]);
  t = Add(t, w.contact_torque[h]);
  // A penetrating body ignores the game's input but keeps gravity, damping and contact terms.
  if (!(b->flags & TAMOTION_PENETRATING)) {
    const cVector& gf = w.game_force[h];
    if (b->contact_count >= 8) {
      // A body resting on many contacts takes the game's torque only while no force pushes it.
      if (IsZero(gf)) {
        t = Add(t, w.game_torque[h]);
      } else {
        f = Add(f, gf);
      }
    } else {
      f = Add(f, gf);
      t = Add(t, w.game_torque[h]);
    }
  }
  b->force = f;
  b->torque = t;
}

void ClearForceArrays() {
  TAMotion_PhysicsWorld& w = World();
  for (auto* a : {&w.game_force, &w.game_torque, &w.contact_force, &w.contact_torque}) {
    for (cVector& v : *a) v = V(0, 0, 0);
  }
}

}  // namespace tamotion
