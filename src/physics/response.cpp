// Collision response: the friction of the contacts for the next step, the
// contact impulses with restitution, the contact reports, the speed guard,
// breaking groups and the impulse report.
#include <cmath>
#include <vector>

#include "physics/body.h"
#include "physics/collision_passes.h"
#include "physics/contacts.h"
#include "physics/lcp_solver.h"

namespace tamotion {
namespace {

constexpr int kMaxIterations = 4;

// Null, as for the world side of a contact, counts as having no flag.
bool Has(const TAMotion_BodyRecord* b, uint32_t f) { return b && (b->flags & f) != 0; }

inline cVector PointVelocity(const TAMotion_BodyRecord* b, const cVector& p) {
  return Add(b->velocity, Cross(b->angular_velocity, Sub(p, b->position())));
}

// rv is a's velocity minus b's, the opposite sense of the slip in FrictionPass. The event points
// at locals, so a callback must copy what it wants to keep.
void ReportContact(TAMotion_Contact& c) {
  TAMotion_PhysicsWorld& w = World();
  const cVector pa = MToMm(c.point_a);
  const cVector pb = MToMm(c.point_b);
  cVector rv = PointVelocity(c.body_a, c.point_a);
  if (c.body_b) rv = Sub(rv, PointVelocity(c.body_b, c.point_b));
  TAMotion_ContactEvent ev{c.body_a->user, c.body_b ? c.body_b->user : nullptr, c.distance, &pa, &pb, &rv,
                           &c.tangential_velocity, &c.normal};
  (c.body_b ? w.object_contact_callback : w.world_contact_callback)(&ev);
}

// Pushed past its hull's speed limit: back to where the integration started, at rest.
void SpeedGuard(TAMotion_BodyRecord* b) {
  if (!(Length(b->velocity) > b->vmax)) return;
  // The flag makes ContactPass skip this body's contacts from here on. The islands are forgotten
  // because the position and inertia they were built from change below.
  b->flags |= TAMOTION_PENETRATING;
  ForgetContactIslands();
  b->matrix = b->saved_matrix;
  b->rotation = RotationOnly(b->matrix);
  b->world_inverse_inertia = b->saved_inverse_inertia;
  b->velocity = V(0, 0, 0);
  b->angular_velocity = V(0, 0, 0);
}

// sign is 1 for body_a and -1 for body_b, since both get J along the same normal. The guard runs
// after each impulse, so a body can be put back at rest in the middle of an iteration.
void ApplyImpulse(TAMotion_BodyRecord* b, const cVector& point, const cVector& J, float sign) {
  b->velocity = Add(b->velocity, Scale(sign * b->inverse_mass, J));
  b->angular_velocity =
      Add(b->angular_velocity, Scale(sign, Rotate(b->world_inverse_inertia, Cross(Sub(point, b->position()), J))));
  SpeedGuard(b);
}

// Turns the group's parts into separate bodies that carry on its motion, then takes the group out
// of collision and tells the game through one callback.
void Break(TAMotion_BodyRecord* g) {
  TAMotion_PhysicsWorld& w = World();
  ForgetContactIslands();
  RemoveFromSector(g);
  for (TAMotion_BodyRecord* p : g->parts) {
    p->flags |= TAMOTION_ACTIVE;
    p->flags &= ~(TAMOTION_GROUP | TAMOTION_DEACTIVATE);
    p->matrix = g->matrix;
    const cVector off = p->part ? p->part->offset : V(0, 0, 0);
    p->matrix.t = Add(g->position(), Rotate(g->matrix, off));
    p->rotation = RotationOnly(p->matrix);
    UpdateWorldInverseInertia(p);
    // Both fallback poses become the present one; otherwise SpeedGuard could put the part back to
    // a pose from before the break. The inertia is copied below only after its update above.
    p->last_free_matrix = p->saved_matrix = p->matrix;
    p->last_free_inverse_inertia = p->saved_inverse_inertia = p->world_inverse_inertia;
    p->velocity = g->velocity;
    p->angular_velocity = g->angular_velocity;
    if (p->sector_x < 0 || p->sector_z < 0) {
      InsertIntoSector(p);
    } else {
      MoveInSector(p);
    }
  }
  // Without TAMOTION_GROUP a second hit in the same pass cannot break it again.
  g->flags &= ~(TAMOTION_ACTIVE | TAMOTION_COL_OBJECT | TAMOTION_COL_WORLD | TAMOTION_COL_WORLD2 |
                TAMOTION_COL_WORLD3 | TAMOTION_GROUP);
  MarkContactsStale(g);
  if (g->flags & (TAMOTION_SINGLE_OBJECT | TAMOTION_GROUP_OBJECT)) {
    MarkBodyContactsStale(g);
    g->topology = nullptr;
    TAMotion_FragmentEvent ev{g->handle,
                              static_cast<int32_t>(g->flags & (TAMOTION_SINGLE_OBJECT | TAMOTION_GROUP_OBJECT)),
                              g->user, 1, 0};
    w.fragment_callback(&ev);
  } else {
    TAMotion_FragmentEvent ev{g->handle, 0, g->user, 0, 0};
    w.unlock_callback(&ev);
  }
}

void BreakOne(TAMotion_BodyRecord* b, float j) {
  if (!b || !Has(b, TAMOTION_BREAKABLE) || !Has(b, TAMOTION_GROUP)) return;
  // Impulse times inverse mass is a change of speed: 600 on a mass of 50 gives 12, which breaks a
  // group with unlock 10.
  if (!(j * b->inverse_mass > b->unlock)) return;
  Break(b);
}

}  // namespace

void BreakCheck(TAMotion_BodyRecord* a, TAMotion_BodyRecord* b, float ja, float jb) {
  BreakOne(a, ja);
  BreakOne(b, jb);
}

// Adds friction to the force and torque sums of a contact's one active body; where both or neither
// are active, nothing is added. Marked contacts are removed only after the loop over the list is
// done.
void FrictionPass() {
  TAMotion_PhysicsWorld& w = World();
  for (auto& cp : w.contacts) {
    TAMotion_Contact& c = *cp;
    if (c.flags & kContactRemove) continue;
    if (Has(c.body_a, TAMOTION_FRAGMENT) || Has(c.body_b, TAMOTION_FRAGMENT)) continue;
    const cVector va = PointVelocity(c.body_a, c.point_a);
    const cVector vb = c.body_b ? PointVelocity(c.body_b, c.point_b) : V(0, 0, 0);
    // The slip without its part along the normal: what the contact frame's
    // turn there and back with the middle row zeroed gives, without the turns.
    const cVector dv = Sub(vb, va);
    cVector t = V(0, 0, 0);
    if (IsZero(c.normal)) {
      cMatrix frame;
      GenerateCollisionFrame(frame, c.normal);  // reports the zero normal
    } else {
      t = Sub(dv, Scale(Dot(dv, c.normal), c.normal));
    }
    c.tangential_velocity = t;
    TAMotion_BodyRecord* a = c.body_a;
    TAMotion_BodyRecord* b = c.body_b;
    if (Has(a, TAMOTION_ACTIVE) && !Has(b, TAMOTION_ACTIVE)) {
      // t is b's velocity relative to a, so the force drags a along with b and is subtracted for b
      // below. It grows with the slip: cf 1, M 100 and slip 0.5 give 50.
      const cVector F = Scale(a->cf * a->M, t);
      const auto h = static_cast<std::size_t>(a->handle);
      w.contact_force[h] = Add(w.contact_force[h], F);
      w.contact_torque[h] = Add(w.contact_torque[h], Cross(Sub(c.point_a, a->position()), F));
    } else if (Has(b, TAMOTION_ACTIVE) && !Has(a, TAMOTION_ACTIVE)) {
      const cVector F = Scale(b->cf * b->M, t);
      const auto h = static_cast<std::size_t>(b->handle);
      w.contact_force[h] = Sub(w.contact_force[h], F);
      w.contact_torque[h] = Sub(w.contact_torque[h], Cross(Sub(c.point_b, b->position()), F));
    }
  }
  RemoveMarkedContacts();
}

// Runs up to four rounds of solving the impulses, applying them and computing the contact
// velocities again, then reports the change of motion per body. The list must keep its order
// during the rounds, because solver.f and solver.b are indexed by it.
void ContactPass() {
  TAMotion_PhysicsWorld& w = World();
  ContactList& l = w.contacts;
  if (l.empty()) return;
  {
    ContactWalk walk;
    if (w.skid_suppression_count != 0) {
      // Each body_a starts marked and the loop below only clears, so a second contact, or one as
      // body_a against another body, unmarks it for this pass.
      for (auto& c : l) c->body_a->flags |= TAMOTION_CONTACT_MARKED;
      for (auto& cp : l) {
        TAMotion_Contact& c = *cp;
        TAMotion_BodyRecord* a = c.body_a;
        if (!c.body_b) {
          ++a->contact_count;
          // The threshold is a cosine: 10 degrees in the file give about 0.985, so the normal has
          // to lie within 10 degrees of straight up.
          const bool keep = Has(a, TAMOTION_SKID_SUPPRESSION) && a->contact_count < 2 &&
                            c.reference_normal.y >= w.globals.skid_suppression;
          if (!keep) a->flags &= ~TAMOTION_CONTACT_MARKED;
        } else {
          ++a->contact_count;
          ++c.body_b->contact_count;
          a->flags &= ~TAMOTION_CONTACT_MARKED;
        }
      }
    } else {
      for (auto& c : l) c->body_a->flags &= ~TAMOTION_CONTACT_MARKED;
    }
    for (auto& c : l) {
      c->body_a->velocity_before_contacts = c->body_a->velocity;
      if (c->body_b) c->body_b->velocity_before_contacts = c->body_b->velocity;
      c->reported = 0;
    }
    const float eps = w.globals.collision_eps;
    ForgetContactIslands();
    // After the first iteration b is the one its end computed.
    ContactVelocities();
    for (int iteration = 1; iteration <= kMaxIterations; ++iteration) {
      SolveContactIslands();
      for (std::size_t i = 0; i < l.size() && i < static_cast<std::size_t>(kMaxContacts); ++i) {
        TAMotion_Contact& c = *l[i];
        TAMotion_BodyRecord* a = c.body_a;
        TAMotion_BodyRecord* b = c.body_b;
        if ((c.flags & kContactRemove) || Has(a, TAMOTION_PENETRATING) || Has(b, TAMOTION_PENETRATING)) continue;
        // The game books damage per report: once per contact and step, not once per iteration.
        if (!c.reported) {
          c.reported = 1;
          ReportContact(c);
        }
        const float f = w.solver.f[i];
        const cVector& n = c.normal;
        float ea = a->coeffR;
        float eb = b ? b->coeffR : 0;
        cVector Ja, Jb;
        if (b) {
          if (c.flags & kContactExtraRestitution) {
            ea += 0.2f;
            eb += 0.2f;
          }
          // Each body uses its own restitution, so the two impulses may differ: f 10 with 0.5 and
          // 0.2 gives 15 and 12.
          Ja = Scale((1 + ea) * f, n);
          Jb = Scale((1 + eb) * f, n);
        } else {
          if (!(c.flags & kContactLevelPenetration) && Length(Sub(c.point_a, c.point_b)) < 0.75f * eps) ea += 0.1f;
          Ja = Scale((1 + ea) * f, n);
          // Turned straight up so that a lone contact gives no sideways push; at n.y 0.98 the
          // length is multiplied by 1.02.
          if (Has(a, TAMOTION_CONTACT_MARKED)) Ja = V(0, (2 - n.y) * Length(Ja), 0);
        }
        if (!Has(a, TAMOTION_RIGID)) ApplyImpulse(a, c.point_a, Ja, 1);
        if (b && !Has(b, TAMOTION_RIGID)) ApplyImpulse(b, c.point_b, Jb, -1);
        // Comes after the impulses, so that the parts of a broken group inherit the velocity these
        // gave it.
        BreakCheck(a, b, (1 + ea) * f, (1 + eb) * f);
      }
      ContactVelocities();
      bool again = false;
      // Another round is run only for a level-penetration contact whose b is still below -0.01,
      // that is, still closing.
      for (std::size_t i = 0; i < l.size() && i < static_cast<std::size_t>(kMaxContacts); ++i) {
        const TAMotion_Contact& c = *l[i];
        // A penetrating body's contacts are skipped: solving again could not change them.
        if ((c.flags & kContactLevelPenetration) && !Has(c.body_a, TAMOTION_FRAGMENT) &&
            !Has(c.body_a, TAMOTION_PENETRATING) && w.solver.b[i] < -0.01f) {
          again = true;
        }
      }
      if (!again) break;
    }
  }
  RemoveMarkedContacts();
  // Its storage is kept from pass to pass; its items live for the callback only.
  static std::vector<TAMotion_Impulse> list;
  // Lists a body once however many contacts it has: the marker put into velocity_before_contacts.x
  // shows it was done. M 100 and a velocity change of 2 give 200.
  auto add = [&](TAMotion_BodyRecord* b) {
    if (!b || Has(b, TAMOTION_FRAGMENT) || b->velocity_before_contacts.x == kNoVelocityBeforeContacts) return;
    const cVector dv = Sub(b->velocity, b->velocity_before_contacts);
    list.push_back({b->user, 0.5f * b->M * Dot(dv, dv)});
    b->velocity_before_contacts.x = kNoVelocityBeforeContacts;
  };
  for (auto& c : l) {
    add(c->body_a);
    add(c->body_b);
  }
  w.impulse_callback(&list);
  list.clear();
}

}  // namespace tamotion
