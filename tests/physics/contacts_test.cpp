// Contacts, the collision response and the impulse solver, on small worlds.
#include "physics/contacts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "physcene/scenes.h"
#include "physics/closest_features.h"
#include "physics/collision_passes.h"
#include "physics/forces.h"
#include "physics/lcp_solver.h"
#include "physics_fixture.h"

namespace {

using namespace tamotion;

// The callbacks are plain functions with one void pointer and no room for a test object, so what
// they see is kept in static members. SetUp calls Reset, or the counts of one test would run on
// into the next.
struct Calls {
  static inline int world = 0, object = 0, impulses = 0, unlocks = 0;
  static inline std::vector<TAMotion_Impulse> last;
  static inline std::vector<TAMotion_FragmentEvent> unlocked;
  static void World(void*) { ++world; }
  static void Object(void*) { ++object; }
  static void Impulse(void* r) {
    ++impulses;
    // Copied, so that a test can read the list after the pass has returned.
    last = *static_cast<std::vector<TAMotion_Impulse>*>(r);
  }
  static void Unlock(void* r) {
    ++unlocks;
    unlocked.push_back(*static_cast<TAMotion_FragmentEvent*>(r));
  }
  static void Reset() {
    world = object = impulses = unlocks = 0;
    last.clear();
    unlocked.clear();
  }
};

void* Tag(int i) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(0x2000 + i)); }

// Runs each test on boxes of 1 m and 10 kg. The settings zero cd_lin, cd_ang, coeffR and the hull
// lift and turn deactivation off, so that the expected impulses can be worked out by hand. The ini
// and hull files are written before TAMotion_Init, which is given their folder.
class ContactWorld : public PhysicsScratch {
 protected:
  void SetUp() override {
    PhysicsScratch::SetUp();
    Calls::Reset();
    WriteFile("Physics.ini",
              "[global]\r\ngravity = 0, -9.81, 0\r\n[deactivation]\r\nenabled = 0\r\n"
              "[collision]\r\ncollision_eps = 0.02\r\ninitial_hull_lift = 0\r\nA = 1\r\n"
              "[default]\r\nactive = 1\r\nM = 10\r\ncd_lin = 0\r\ncd_ang = 0\r\nvmax = 100\r\ncoeffR = 0\r\n"
              "unlock = 1\r\n[box]\r\n");
    WriteHull("box", writers::box_hull(1000, 1000, 1000, 10));
    TAMotion_Init(".", Folder().c_str(), 200000, 900000, 900000);
    TAMotion_SetWorldContactCallback(Calls::World);
    TAMotion_SetObjectContactCallback(Calls::Object);
    TAMotion_SetImpulseCallback(Calls::Impulse);
    TAMotion_SetUnlockCallback(Calls::Unlock);
  }
  void TearDown() override {
    // The braced list gives auto one type, so all four setters need the same signature. Without
    // the reset to null a later test would still report into Calls.
    for (auto cb : {TAMotion_SetWorldContactCallback, TAMotion_SetObjectContactCallback, TAMotion_SetImpulseCallback,
                    TAMotion_SetUnlockCallback}) {
      cb(nullptr);
    }
    TAMotion_ResetPhysics();
    PhysicsScratch::TearDown();
  }
  // Takes millimetres, while the record's position is in metres: a box made at y = 1000 has its
  // centre at 1.
  TAMotion_BodyRecord* Box(float x, float y, float z, int tag = 0) {
    TAMotion_body h = TAMotion_CreateBody(Tag(tag), At(x, y, z), "box", -1);
    return BodyOf(h);
  }
  // A level contact below the body at a local offset, normal up.
  static TAMotion_Contact* LevelContact(TAMotion_BodyRecord* b, float dx, float dz, uint32_t flags = 0) {
    // body_b is not set here, which marks a contact with the level. Half the box height, 0.5 m,
    // puts the point on the underside.
    TAMotion_Contact c;
    c.body_a = b;
    c.point_a = c.point_b = Add(b->position(), V(dx, -0.5f, dz));
    c.normal = c.reference_normal = c.face_normal = V(0, 1, 0);
    c.type = 4;
    c.flags = flags;
    return AppendContact(c);
  }
};

TEST_F(ContactWorld, OneContactTakesMinusBOverItsDiagonal) {
  TAMotion_BodyRecord* b = Box(0, 1000, 0);
  TAMotion_ResetPhysics();
  b->velocity = V(0, -2, 0);
  LevelContact(b, 0, 0);
  // Velocities and matrix must both be in place before the solver runs. The point is straight
  // under the centre, so spin plays no part: the diagonal is 1 / 10, f = 2 / 0.1 = 20 and a = 0.1
  // * 20 - 2 = 0.
  ContactVelocities();
  BuildContactMatrix();
  EXPECT_FLOAT_EQ(World().solver.b[0], -2);
  EXPECT_NEAR(I3D_system_matrix[0][0], 0.1f, 1e-6);  // 1 / M under the centre
  SolveContactImpulses(1);
  EXPECT_NEAR(World().solver.f[0], 20, 1e-4);
  EXPECT_NEAR(World().solver.a[0], 0, 1e-5);
}

TEST_F(ContactWorld, AContactNotApproachingAtItsTurnIsStillHeldWhenOthersPushIt) {
  // Two boxes falling together, one on the other: their contact comes first
  // and does not approach; stopping the lower box on the ground makes the
  // upper one approach it.
  TAMotion_BodyRecord* low = Box(0, 510, 0);
  TAMotion_BodyRecord* high = Box(0, 1520, 0);
  TAMotion_ResetPhysics();
  low->velocity = high->velocity = V(0, -1, 0);
  TAMotion_Contact c;
  c.body_a = low;
  c.body_b = high;
  c.point_a = Add(low->position(), V(0, 0.5f, 0));
  c.point_b = Add(high->position(), V(0, -0.5f, 0));
  // The normal points towards body_a. That is the lower box here, so it points down; in
  // LevelContact body_a lies above the level and it points up.
  c.normal = c.reference_normal = V(0, -1, 0);
  c.type = 4;
  AppendContact(c);
  LevelContact(low, 0, 0);
  SolveAllContacts();
  const TAMotion_SolverArrays& s = World().solver;
  EXPECT_EQ(s.b[0], 0);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(s.a[i], 0, 1e-4) << i;
    EXPECT_GT(s.f[i], 0) << i;
  }
  EXPECT_NEAR(s.f[0], 10, 1e-3);  // the upper box's momentum
  EXPECT_NEAR(s.f[1], 20, 1e-3);  // both boxes'
}

TEST_F(ContactWorld, SymmetricRestingContactsShareTheImpulseAndSeparatingOnesGetNone) {
  TAMotion_BodyRecord* b = Box(0, 1000, 0);
  TAMotion_BodyRecord* c = Box(3000, 1000, 0);
  TAMotion_ResetPhysics();
  b->velocity = V(0, -1, 0);
  for (float dx : {-0.5f, 0.5f}) {
    for (float dz : {-0.5f, 0.5f}) LevelContact(b, dx, dz);
  }
  c->velocity = V(0, 1, 0);
  LevelContact(c, 0, 0);
  SolveAllContacts();
  const TAMotion_SolverArrays& s = World().solver;
  float sum = 0;
  for (int i = 0; i < 4; ++i) {
    EXPECT_GE(s.f[i], 0);
    EXPECT_NEAR(s.a[i], 0, 1e-4);
    sum += s.f[i];
  }
  // A face on a plane is three independent contacts: the split may differ, the total may not.
  EXPECT_NEAR(sum, 10, 1e-3);
  // No spin may be left, so the moments about x and z must cancel: -f0 + f1 - f2 + f3 = 0 and -f0
  // - f1 + f2 + f3 = 0. Adding them gives f0 = f3 and subtracting gives f1 = f2, so opposite
  // corners are equal however the total is split.
  EXPECT_NEAR(s.f[0], s.f[3], 1e-3);
  EXPECT_NEAR(s.f[1], s.f[2], 1e-3);
  // The second box moves up at 1 m/s, so its contact is already parting and must not push.
  EXPECT_EQ(s.f[4], 0);
  EXPECT_EQ(World().diagnostics.pivot_count, 0);
}

TEST_F(ContactWorld, DuplicateContactsDoNotBecomeHugeImpulses) {
  TAMotion_BodyRecord* b = Box(0, 1000, 0);
  TAMotion_ResetPhysics();
  b->velocity = V(0, -1, 0);
  b->angular_velocity = V(0.3f, 0, 0.2f);
  // Every corner twice and the middle: eight dependent rows for three freedoms.
  for (int k = 0; k < 2; ++k) {
    for (float dx : {-0.5f, 0.5f}) {
      for (float dz : {-0.5f, 0.5f}) LevelContact(b, dx, dz);
    }
  }
  LevelContact(b, 0, 0);
  SolveAllContacts();
  const TAMotion_SolverArrays& s = World().solver;
  for (int i = 0; i < 9; ++i) {
    EXPECT_GE(s.f[i], 0) << i;
    // The upper bound catches nearly singular rows, which could be answered with large impulses
    // that cancel one another.
    EXPECT_LT(s.f[i], 30) << i;   // the whole body's momentum is 10 plus the spin
    EXPECT_GT(s.a[i], -0.01f) << i;
  }
  TAMotion_StepReport r;
  TAMotion_GetStepReport(r);
  EXPECT_EQ(r.pivot_limit, 0);
}

TEST_F(ContactWorld, ThePassesRepeatedSolvesMatchFreshOnesUntilABodyChanges) {
  // A box on a box on the level, and a box on doubled corners (dependent
  // sets): the pass keeps their matrices and factors between its solves.
  TAMotion_BodyRecord* low = Box(0, 510, 0);
  TAMotion_BodyRecord* high = Box(0, 1520, 0);
  TAMotion_BodyRecord* lone = Box(3000, 1000, 0);
  TAMotion_ResetPhysics();
  for (float dx : {-0.5f, 0.5f}) {
    for (float dz : {-0.5f, 0.5f}) {
      TAMotion_Contact c;
      c.body_a = low;
      c.body_b = high;
      c.point_a = Add(low->position(), V(dx, 0.5f, dz));
      c.point_b = Add(high->position(), V(dx, -0.5f, dz));
      c.normal = c.reference_normal = V(0, -1, 0);
      c.type = 4;
      AppendContact(c);
      LevelContact(low, dx, dz);
      LevelContact(lone, dx, dz);
      LevelContact(lone, dx, dz);
    }
  }
  // Each corner adds four contacts in turn, one between low and high, one under low and two under
  // the lone box, so n is 16 and rows 0 and 1 both belong to the lower box.
  const int n = static_cast<int>(Contacts().size());
  const TAMotion_SolverArrays& s = World().solver;
  const TAMotion_Diagnostics& d = World().diagnostics;
  // Copies the results first, because SolveAllContacts writes into the same arrays, and then asks
  // for exact equality. Returns how many singular sets the fresh solve met, to be held against the
  // count of the kept one.
  auto expect_fresh = [&](const char* when) {
    float f[100], a[100];
    std::copy(s.f, s.f + n, f);
    std::copy(s.a, s.a + n, a);
    const int singular = d.singular_sets;
    SolveAllContacts();
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(f[i], s.f[i]) << when << " " << i;
      EXPECT_EQ(a[i], s.a[i]) << when << " " << i;
    }
    return d.singular_sets - singular;
  };
  // d refers to the live counters, so the difference covers the sets met in this solve alone.
  auto solve = [&] {
    const int singular = d.singular_sets;
    ContactVelocities();
    SolveContactIslands();
    return d.singular_sets - singular;
  };
  const struct {
    const char* when;
    bool heavier;  // the lower box's mass changes before this solve
    cVector low_spin, lone_velocity;
  } kSteps[] = {{"first", false, V(0.2f, 0, -0.1f), V(0, -1, 0)},
                {"again", false, V(-0.3f, 0, 0.2f), V(0.1f, -0.5f, 0)},
                {"after the mass changed", true, V(0.1f, 0, 0.1f), V(0, -2, 0.3f)}};
  low->velocity = high->velocity = V(0, -1, 0);
  // The first step has to build its islands itself and not take up any left from before.
  ForgetContactIslands();
  for (const auto& step : kSteps) {
    // A new mass changes the matrix of the lower box's island, so factors kept from the step
    // before would no longer match a fresh solve.
    if (step.heavier) TAMotion_SetMass(low->handle, 30);
    low->angular_velocity = step.low_spin;
    lone->velocity = step.lone_velocity;
    // Has to come before expect_fresh, which compares what the arrays hold at that moment and then
    // overwrites them.
    const int kept = solve();
    EXPECT_EQ(expect_fresh(step.when), kept) << step.when;
    ContactVelocities();
    SolveContactIslands();  // the islands stand again for the next step
    // Without this, two sets of zeros would match as well.
    EXPECT_GT(s.f[0] + s.f[1], 0) << step.when;
  }
}

TEST_F(ContactWorld, RigidBodyContactIsReportedOncePerStepAndItsFailureCounted) {
  // An immovable body approaching the level through a penetration contact:
  // nothing can drive it, so every one of the four iterations fails.
  TAMotion_BodyRecord* b = Box(0, 1000, 0);
  TAMotion_ResetPhysics();
  b->flags |= TAMOTION_RIGID;
  b->velocity = V(0, -1, 0);
  LevelContact(b, 0, 0, kContactLevelPenetration);
  ContactPass();
  // The callbacks fire once for the step, while the failure counter below takes one for each
  // iteration.
  EXPECT_EQ(Calls::world, 1);
  EXPECT_EQ(Calls::impulses, 1);
  TAMotion_StepReport r;
  TAMotion_GetStepReport(r);
  EXPECT_EQ(r.no_limiting_contact, 4);
  EXPECT_STREQ(r.pivot_text, "j = -1 in drive_to_zero !");
}

TEST_F(ContactWorld, ImpulseReportListsEachBodyOnceWithoutFragments) {
  TAMotion_BodyRecord* a = Box(0, 1000, 0, 1);
  TAMotion_BodyRecord* f = Box(3000, 1000, 0, 2);
  TAMotion_ResetPhysics();
  f->flags |= TAMOTION_FRAGMENT;
  a->velocity = V(0, -2, 0);
  f->velocity = V(0, -2, 0);
  LevelContact(a, -0.5f, 0);
  LevelContact(a, 0.5f, 0);
  LevelContact(f, 0, 0);
  ContactPass();
  // The two contacts of the first box become one entry. The fragment is left out of the list,
  // though its contact still counts among the three world callbacks below.
  ASSERT_EQ(Calls::last.size(), 1u);
  EXPECT_EQ(Calls::last[0].user, Tag(1));
  // Close level contacts bounce with 0.1: 2 m/s down becomes 0.2 up, half of 10 kg times 2.2 squared.
  EXPECT_NEAR(Calls::last[0].value, 24.2, 0.05);
  EXPECT_EQ(Calls::world, 3);
}

TEST_F(ContactWorld, TheListStopsAt98AndRefusalsAreCounted) {
  TAMotion_BodyRecord* a = Box(0, 1000, 0);
  TAMotion_BodyRecord* b = Box(0, 3000, 0);
  TAMotion_ResetPhysics();
  FeaturePair p{a->topology->vertices[0].get(), b->topology->faces[0].get(), kPairVF};
  for (int i = 0; i < kMaxContacts; ++i) {
    ASSERT_NE(AddObjectContact(a, b, p, V(0, 1, 0), V(0, -1, 0), 0.01f, a->position(), b->position()), nullptr);
  }
  // Cleared just before the refusals, so that bit 0 can only come from them.
  World().error = 0;
  EXPECT_EQ(AddObjectContact(a, b, p, V(0, 1, 0), V(0, -1, 0), 0.01f, a->position(), b->position()), nullptr);
  EXPECT_EQ(AddSphereContact(a, b), nullptr);
  EXPECT_EQ(AddFaceContact(a, b, a->position(), b->position(), V(0, 1, 0)), nullptr);
  EXPECT_EQ(World().error & 1, 1);
  EXPECT_EQ(Contacts().size(), static_cast<std::size_t>(kMaxContacts));
  TAMotion_StepReport r;
  TAMotion_GetStepReport(r);
  EXPECT_EQ(r.contacts_refused, 3);
  // The solver uses every row and stays within its matrices.
  b->velocity = V(0, -1, 0);
  SolveAllContacts();
  EXPECT_GT(World().solver.f[97], -1e-6f);
}

TEST_F(ContactWorld, WorldContactKeepsItsOwnTriangleAndTheFrontFace) {
  TAMotion_BodyRecord* b = Box(0, 520, 0);
  TAMotion_ResetPhysics();
  // The triangles before this index belong to contacts; this one holds the triangle being queried.
  TAMotion_TriangleTopology& q = World().triangles[kContactTriangleSlots];
  const cVector A = V(-5, 0, -5), B = V(0, 0, 5), C = V(5, 0, -5);
  cVector nT;
  ASSERT_EQ(SetTriangle(&q, A, B, C, &nT), 1);
  FeaturePair p{b->topology->vertices[0].get(), q.faces[1].get(), kPairVF};  // ended on the back face
  TAMotion_Contact* c = AddWorldContact(b, p, V(0, 1, 0), V(0, 1, 0), A, B, C, nT, 0.02f, b->position(),
                                        b->position(), &q);
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->slot, nullptr);
  EXPECT_EQ(c->slot->in_use, 1);
  // The contact points into its own slot and not into q, which the next SetTriangle would
  // overwrite under it. It names the front face although the pair handed in had the back one.
  EXPECT_EQ(c->feature_b, c->slot->faces[0].get());
  // Saved because the contact goes away with the removal, which is also what releases the slot.
  TAMotion_TriangleTopology* slot = c->slot;
  MarkContactsStale(b);
  RemoveMarkedContacts();
  EXPECT_EQ(slot->in_use, 0);
}

TEST_F(ContactWorld, WorldContactsTakeTheFirstFreeSlotWithTheirOwnTriangle) {
  TAMotion_BodyRecord* b = Box(0, 520, 0);
  TAMotion_ResetPhysics();
  TAMotion_TriangleTopology& q = World().triangles[kContactTriangleSlots];
  // With query_holds_it false, q is given another first corner than the points passed on, so the
  // slot cannot be a copy of q and must be made from A, B and C. The loop at the end checks that
  // both routes give the same bytes.
  auto make = [&](float y, bool query_holds_it) {
    const cVector A = V(-5, y, -5), B = V(0, y, 5), C = V(5, y, -5);
    cVector nT;
    EXPECT_EQ(SetTriangle(&q, query_holds_it ? A : V(0, 0, 0), B, C, &nT), 1);
    FeaturePair p{b->topology->vertices[0].get(), q.edges[1].get(), kPairVE};
    TAMotion_Contact* c = AddWorldContact(b, p, V(0, 1, 0), V(0, 1, 0), A, B, C, V(0, 1, 0), 0.02f,
                                          b->position(), b->position(), &q);
    EXPECT_NE(c, nullptr);
    return c;
  };
  auto slot_of = [](const TAMotion_Contact* c) {
    return static_cast<int>(c->slot - World().triangles.data());
  };
  std::vector<TAMotion_Contact*> made;
  for (int i = 0; i < 4; ++i) made.push_back(make(0.1f * i, i % 2 == 0));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(slot_of(made[i]), i);
  // Slots 1 and 2 come free, marked in the opposite order, while 0 and 3 stay held. The next
  // contacts must therefore take 1, then 2, then pass over 3 and take 4.
  made[2]->flags |= kContactRemove;
  made[1]->flags |= kContactRemove;
  RemoveMarkedContacts();
  TAMotion_Contact* c = make(0.7f, false);
  EXPECT_EQ(slot_of(c), 1);
  EXPECT_EQ(c->feature_b, c->slot->edges[1].get());
  EXPECT_EQ(slot_of(make(0.8f, true)), 2);
  EXPECT_EQ(slot_of(make(0.9f, true)), 4);
  // made[3] is used here after a removal and several additions, so a contact must keep its address
  // for as long as it lives.
  made[3]->flags |= kContactRemove;
  RemoveMarkedContacts();
  EXPECT_EQ(slot_of(make(0.3f, true)), 3);  // the triangle it held before
  // Each slot holds what SetTriangle makes of its own points, copied or not.
  TAMotion_TriangleTopology fresh;
  BuildTriangleTopology(&fresh);
  for (const auto& k : Contacts()) {
    ASSERT_EQ(SetTriangle(&fresh, k->triangle[0], k->triangle[1], k->triangle[2], nullptr), 1);
    for (int i = 0; i < 3; ++i) {
      const TAMotion_Edge& e = *k->slot->edges[i];
      const TAMotion_Edge& f = *fresh.edges[i];
      // Compares four planes at once starting from tail_plane, so the four must lie next to each
      // other in TAMotion_Edge.
      EXPECT_EQ(std::memcmp(&e.tail_plane, &f.tail_plane, sizeof(TAMotion_Plane) * 4), 0);
      EXPECT_EQ(e.length, f.length);
      EXPECT_EQ(k->slot->vertices[i]->position.y, k->triangle[i].y);
    }
    EXPECT_EQ(k->slot->faces[1]->offset, fresh.faces[1]->offset);
  }
}

TEST_F(ContactWorld, PenetrationContactsNeedTheCentreInFront) {
  TAMotion_BodyRecord* b = Box(0, 300, 0);  // 0.2 m into the level
  TAMotion_ResetPhysics();
  TAMotion_TriangleTopology& q = World().triangles[kContactTriangleSlots];
  // In this order the corners give an upward normal with the box's centre, at y = 0.3, in front.
  // Swapping the last two corners further down turns the normal over and leaves the centre behind
  // it.
  ASSERT_EQ(SetTriangle(&q, V(-5, 0, -5), V(0, 0, 5), V(5, 0, -5), nullptr), 1);
  EXPECT_EQ(LevelPenetrationContacts(b, &q), 4);  // the four upright edges
  for (const auto& c : Contacts()) EXPECT_EQ(c->type, kContactLevelPenetrationType);
  DeleteAllContacts();
  ASSERT_EQ(SetTriangle(&q, V(-5, 0, -5), V(5, 0, -5), V(0, 0, 5), nullptr), 1);  // facing down
  EXPECT_EQ(LevelPenetrationContacts(b, &q), 0);
}

// A ground of two big triangles at y = 0 for the world pass, in mm.
struct FlatGround {
  static inline float tri[18] = {-5000, 0, -5000, 0, 0, 5000, 5000,  0, -5000,
                                 -5000, 0, 5000,  0, 0, 5000, -5000, 0, -5000};
  static void Query(void* r) {
    // Hands out both triangles whatever region is asked for, so it is left to WorldContacts to
    // drop those out of reach. It points at tri itself, so a change there shows in the next query.
    auto* q = static_cast<TAMotion_WorldQuery*>(r);
    q->triangle_count = 2;
    q->triangles = reinterpret_cast<const E3D_triangle*>(tri);
  }
  static void Height(float mm) {
    for (int i = 1; i < 18; i += 3) tri[i] = mm;
  }
};

TEST_F(ContactWorld, WorldTestKeepsEveryTriangleTheHullCanReachInTheStep) {
  // A box standing on a corner: that corner is as far from the centre as any hull point.
  struct Case {
    float radius_factor;
    float gap;    // m between the lowest corner and the ground
    float speed;  // m/s downwards
    float dt;
    int make;
    // With make set, the cases expect 1 where a contact comes and 0 where none does. With make 0,
    // a box reaching into the ground gives 2.
    int want;
  } cases[] = {
      {1, 0.11f, 3, 1 / 30.0f, 1, 1},  // reached only through the speed: 0.1 + collision_eps
      {1, 0.13f, 3, 1 / 30.0f, 1, 0},
      {0.5f, 0.01f, 0, 1 / 30.0f, 1, 1},  // the radius lies inside the hull
      {1, -0.01f, 0, 0, 0, 2},
  };
  double r[9];
  const double half_diagonal = std::sqrt(3.0) / 2;
  // Turns the cube's diagonal (1, 1, 1) onto the y axis: their cross product (-1, 0, 1), made unit
  // length, is the axis, and the cosine of the angle is 1 over the square root of 3. One corner
  // then points straight down, 0.866 m below the centre.
  scenes::AxisAngle(-1 / std::sqrt(2.0), 0, 1 / std::sqrt(2.0), std::acos(1 / std::sqrt(3.0)), r);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "gap " << c.gap << " speed " << c.speed << " factor "
                                    << c.radius_factor);
    WriteFile(
        "Physics.ini",
        "[integration]\r\nmethod = euler\r\n[global]\r\nradius_factor = " + std::to_string(c.radius_factor) +
            "\r\n[deactivation]\r\nenabled = 0\r\n[collision]\r\ncollision_eps = 0.02\r\n"
            "initial_hull_lift = 0\r\n[default]\r\nactive = 1\r\nM = 10\r\n[box]\r\n");
    TAMotion_Init(".", Folder().c_str(), 200000, 900000, 900000);
    TAMotion_SetWorldQueryCallback(FlatGround::Query);
    // In the first case the corner starts 0.11 m up and 3 / 30 + 0.02 = 0.12 m is within reach, so
    // a contact comes; from 0.13 m it does not.
    cMatrix m = At(0, static_cast<float>((half_diagonal + c.gap) * 1000), 0);
    for (int i = 0; i < 9; ++i) m.m[i] = static_cast<float>(r[i]);
    TAMotion_BodyRecord* b = BodyOf(TAMotion_CreateBody(Tag(0), m, "box", -1));
    TAMotion_ResetPhysics();
    ASSERT_NE(b, nullptr);
    b->velocity = V(0, -c.speed, 0);
    EXPECT_EQ(WorldContacts(b, c.dt, c.make), c.want);
    TAMotion_SetWorldQueryCallback(nullptr);
  }
  // The same records with other points are other triangles.
  TAMotion_SetWorldQueryCallback(FlatGround::Query);
  TAMotion_BodyRecord* b = BodyOf(TAMotion_CreateBody(Tag(1), At(2000, 510, 0), "box", -1));
  ASSERT_NE(b, nullptr);
  // The underside of the box is at 0.01 m, which is 0.41 m above the ground at -400 mm and 0.09 m
  // inside it at 100 mm.
  FlatGround::Height(-400);
  EXPECT_EQ(WorldContacts(b, 0, 0), 0);
  FlatGround::Height(100);
  EXPECT_EQ(WorldContacts(b, 0, 0), 2);
  // The triangle under the box without a normal is no triangle; once whole again it is.
  float* t0 = FlatGround::tri;
  const float whole[9] = {t0[0], t0[1], t0[2], t0[3], t0[4], t0[5], t0[6], t0[7], t0[8]};
  // Puts the corners at (-5, -5), (0, 0) and (5, 5) m in x and z, all on one line. The other
  // triangle stays whole but lies clear of the box.
  t0[3] = 0, t0[5] = 0, t0[6] = 5000, t0[8] = 5000;
  EXPECT_EQ(WorldContacts(b, 0, 0), 0);
  std::copy(whole, whole + 9, t0);
  EXPECT_EQ(WorldContacts(b, 0, 0), 2);
  // tri is static and outlives this test, so the ground goes back to height 0.
  FlatGround::Height(0);
  TAMotion_SetWorldQueryCallback(nullptr);
}

// Closest point of a segment and of a triangle, the plain way, in double.
using D3 = std::array<double, 3>;
D3 Minus(const D3& a, const D3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double Dot3(const D3& a, const D3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// Gives the squared distance and tells in at_end whether the nearest point is an end. For p = (3,
// 4, 0) and the segment (0,0,0)-(1,0,0), t is 3 and clamped to 1, so at_end is true and the result
// is 4 + 16 = 20. a and b must differ, or t divides by zero.
double SegmentDistance2(const D3& p, const D3& a, const D3& b, bool* at_end) {
  const D3 d = Minus(b, a);
  double t = Dot3(Minus(p, a), d) / Dot3(d, d);
  *at_end = t <= 0 || t >= 1;
  t = std::clamp(t, 0.0, 1.0);
  const D3 q{a[0] + t * d[0] - p[0], a[1] + t * d[1] - p[1], a[2] + t * d[2] - p[2]};
  return Dot3(q, q);
}

TEST(WorldReach, ATriangleIsBeyondReachOnlyWhenItIsAndExactlySoButAtTheCorners) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-3, 3);
  int beyond = 0, within = 0;
  for (int k = 0; k < 2000; ++k) {
    const cVector p = V(u(rng), u(rng), u(rng)), a = V(u(rng), u(rng), u(rng));
    const cVector b = V(u(rng), u(rng), u(rng)), c = V(u(rng), u(rng), u(rng));
    const D3 P{p.x, p.y, p.z}, T[3] = {{a.x, a.y, a.z}, {b.x, b.y, b.z}, {c.x, c.y, c.z}};
    // Inside the triangle's prism the plane distance, else the nearest edge.
    const D3 e0 = Minus(T[1], T[0]), e1 = Minus(T[2], T[1]);
    const D3 n{e0[1] * e1[2] - e0[2] * e1[1], e0[2] * e1[0] - e0[0] * e1[2], e0[0] * e1[1] - e0[1] * e1[0]};
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
      const D3 e = Minus(T[(i + 1) % 3], T[i]);
      // m lies in the plane and points into the triangle, so the point is in the prism when it is
      // on that side of all three edges.
      const D3 m{n[1] * e[2] - n[2] * e[1], n[2] * e[0] - n[0] * e[2], n[0] * e[1] - n[1] * e[0]};
      inside = inside && Dot3(m, Minus(P, T[i])) >= 0;
    }
    double exact = 0;
    bool corner = false;
    if (inside) {
      const double h = Dot3(n, Minus(P, T[0]));
      // n is not normalised, so h carries its length, and dividing the square by n dot n takes it
      // out.
      exact = h * h / Dot3(n, n);
    } else {
      exact = 1e30;
      for (int i = 0; i < 3; ++i) {
        bool end = false;
        const double d = SegmentDistance2(P, T[i], T[(i + 1) % 3], &end);
        if (d < exact) {
          exact = d;
          corner = end;
        }
      }
    }
    const double d = std::sqrt(exact);
    const double reach = 0.01 + std::fabs(u(rng)) * 1.3;
    const int r = TriangleBeyond(p, a, b, c, reach);
    (r ? beyond : within) += 1;
    if (r) {
      // This direction must hold at the corners too, since calling a reachable triangle beyond
      // would lose its contact. The slack is for rounding.
      ASSERT_GT(d, reach * (1 - 1e-9)) << k;
    }
    // At a corner a triangle out of reach may still be answered with 0, which costs work but loses
    // nothing. Elsewhere the answer must be exact, save within 1e-9 of the limit.
    if (!corner && std::fabs(d - reach) > 1e-9) {
      ASSERT_EQ(r, d > reach ? 1 : 0) << k;
    }
  }
  EXPECT_GT(beyond, 300);
  EXPECT_GT(within, 300);
  // Input that cannot be judged gives 0, so that the triangle stays in: corners on one line here,
  // then a reach of 0 and a reach that is not a number.
  EXPECT_EQ(TriangleBeyond(V(0, 9, 0), V(0, 0, 0), V(1, 0, 0), V(2, 0, 0), 1), 0);  // no normal
  EXPECT_EQ(TriangleBeyond(V(0, 9, 0), V(0, 0, 0), V(1, 0, 0), V(0, 0, 1), 0), 0);
  EXPECT_EQ(TriangleBeyond(V(0, 9, 0), V(0, 0, 0), V(1, 0, 0), V(0, 0, 1), std::nan("")), 0);
}

TEST_F(ContactWorld, BreakingAGroupReleasesItsPartsWithItsVelocity) {
  std::vector<void*> users{Tag(10), Tag(11), Tag(12)};
  std::vector<cMatrix> ms{At(0, 1000, 0), At(1000, 1000, 0), At(-1000, 1000, 0)};
  std::vector<const char*> hulls{"box", "box", "box"};
  std::vector<int32_t> handles;
  TAMotion_CreateGroup(users, ms, hulls, handles);
  ASSERT_EQ(handles.size(), 3u);
  TAMotion_ResetPhysics();
  TAMotion_BodyRecord* g = BodyOf(handles[0]);
  ASSERT_TRUE(g->flags & TAMOTION_BREAKABLE);
  g->velocity = V(1, 0, 0);
  // A speed change of 0.5 m/s stays below unlock (1 m/s); 2 m/s breaks it.
  BreakCheck(g, nullptr, 0.5f * g->M, 0);
  EXPECT_EQ(Calls::unlocks, 0);
  BreakCheck(g, nullptr, 2 * g->M, 0);
  ASSERT_EQ(Calls::unlocks, 1);
  EXPECT_EQ(Calls::unlocked[0].body, handles[0]);
  EXPECT_FALSE(g->flags & (TAMOTION_COL_OBJECT | TAMOTION_COL_WORLD | TAMOTION_GROUP | TAMOTION_ACTIVE));
  // The parts take over from the group: each is active, carries its 1 m/s and sits where the
  // second and third boxes were made, at x = 1 or -1 m.
  for (TAMotion_BodyRecord* p : g->parts) {
    EXPECT_TRUE(p->flags & TAMOTION_ACTIVE);
    EXPECT_FALSE(p->flags & (TAMOTION_GROUP | TAMOTION_DEACTIVATE));
    EXPECT_FLOAT_EQ(p->velocity.x, 1);
    EXPECT_NEAR(std::fabs(p->position().x), 1, 1e-5);
  }
}

TEST_F(ContactWorld, FrictionPushesAgainstTheSlipOfTheOnlyMovingBody) {
  TAMotion_BodyRecord* a = Box(0, 1000, 0);
  TAMotion_BodyRecord* b = Box(0, 2000, 0);
  TAMotion_BodyRecord* f = Box(3000, 1000, 0);
  TAMotion_ResetPhysics();
  f->flags |= TAMOTION_FRAGMENT;
  a->velocity = V(2, -1, 0);  // sliding along +x into the level
  f->velocity = V(2, 0, 0);
  LevelContact(a, 0, 0);
  LevelContact(f, 0, 0);
  // Between two awake bodies there is no friction force.
  FeaturePair p{};
  AddObjectContact(a, b, p, V(0, -1, 0), V(0, -1, 0), 0.01f, V(0, 1.5f, 0), V(0, 1.5f, 0));
  b->velocity = V(-1, 0, 0);
  // Cleared first, so that the arrays hold the forces of this pass alone.
  ClearForceArrays();
  FrictionPass();
  const TAMotion_Contact& c = *Contacts()[0];
  // Holds the slip reversed: the box moves at +2 along x, and the -1 along y belongs to the normal
  // and is taken out.
  EXPECT_FLOAT_EQ(c.tangential_velocity.x, -2);
  EXPECT_NEAR(c.tangential_velocity.y, 0, 1e-6);
  const cVector& F = World().contact_force[static_cast<std::size_t>(a->handle)];
  EXPECT_FLOAT_EQ(F.x, -2 * a->cf * a->M);  // viscous: cf M times the slip
  // Applied 0.5 m below the centre, it tips the body forward about -z... i.e. r x F with r = (0, -0.5, 0).
  EXPECT_NEAR(World().contact_torque[static_cast<std::size_t>(a->handle)].z, -0.5f * 2 * a->cf * a->M, 1e-4);
  EXPECT_TRUE(IsZero(World().contact_force[static_cast<std::size_t>(f->handle)]));
  EXPECT_TRUE(IsZero(World().contact_force[static_cast<std::size_t>(b->handle)]));
  // The fragment slides at 2 m/s as well, yet its contact is left with no tangential velocity.
  EXPECT_TRUE(IsZero(Contacts()[1]->tangential_velocity));
}

TEST(SkipPair, WhichPairsAreNeverTested) {
  constexpr uint32_t A = TAMOTION_ACTIVE, R = TAMOTION_RIGID, S = TAMOTION_SINGLE_OBJECT,
                     G = TAMOTION_GROUP_OBJECT, F = TAMOTION_FRAGMENT;
  // In the table two inactive bodies are skipped, and so are two rigid ones, a single object with
  // a group object, two fragments, and a fragment with a single object in either order. A fragment
  // is still tested against a plain active body, and a rigid body against an inactive one.
  struct Case {
    uint32_t a, b;
    int skip;
  } cases[] = {
      {0, 0, 1},          {A, 0, 0},      {0, R, 0},          {A | S, A | G, 1},  {A | F, A | F, 1},
      {A | F, A | S, 1},  {A | S, A | F, 1}, {A, A | F, 0},    {A | F, A, 0},      {A | R, R, 1},
  };
  for (const Case& c : cases) {
    TAMotion_BodyRecord a, b;
    a.flags = c.a;
    b.flags = c.b;
    EXPECT_EQ(SkipPair(&a, &b), c.skip) << std::hex << c.a << " " << c.b;
  }
}

// The scenes physcene runs, with the ground supplied by the world query.
TEST(SceneGround, HugeAndNonFiniteSpheres) {
  scenes::Setup s;
  scenes::Ground ground(s);
  const std::size_t all = ground.triangles_mm().size() / 9;
  int32_t n = -1;
  ground.Near(V(0, 0, 0), 1, n);
  EXPECT_GT(n, 0);
  EXPECT_LT(static_cast<std::size_t>(n), all);
  // Cell numbers past the int range: the whole ground, not nothing.
  for (float r : {1e30f, std::numeric_limits<float>::infinity()}) {
    ground.Near(V(0, 0, 0), r, n);
    EXPECT_EQ(static_cast<std::size_t>(n), all) << r;
  }
  // The centre is finite but far from the ground, so the answer is none and not the whole ground
  // as above.
  ground.Near(V(1e35f, 0, 0), 1, n);
  EXPECT_EQ(n, 0);
  const float nan = std::nanf("");
  for (auto [centre, r] : {std::pair{V(nan, 0, 0), 1.0f}, std::pair{V(0, 0, std::numeric_limits<float>::infinity()), 1.0f},
                           std::pair{V(0, 0, 0), nan}}) {
    // Set to -1 so that a 0 afterwards shows Near wrote the count itself.
    n = -1;
    ground.Near(centre, r, n);
    EXPECT_EQ(n, 0);
  }
}

TEST(ContactScenes, DroppedBoxesComeToRestOnTheGroundWithoutSinking) {
  scenes::Setup s;
  s.kind = scenes::Kind::kDrop;
  s.boxes = 9;
  s.steps = 150;
  scenes::OurScene scene(s);
  ASSERT_TRUE(scene.ok());
  const scenes::Outcome o = scene.Run([](int) {});
  EXPECT_EQ(o.refused, 0);
  EXPECT_EQ(o.diagnostics, 0);
  EXPECT_EQ(o.resting, o.bodies);
  // A box may come to rest within the contact distance kCollisionEps, so a gap of that size plus
  // 10 mm is allowed.
  EXPECT_LE(o.max_gap, scenes::kCollisionEps + 0.01);
  EXPECT_LE(o.max_penetration, 0.001);
  EXPECT_LE(o.max_jitter, 0.001);
}

TEST(ContactScenes, BoxSlidesDownTheSlopeUnderViscousFriction) {
  scenes::Setup s;
  s.kind = scenes::Kind::kSlide;
  s.angle_deg = 20;
  s.steps = 150;
  scenes::OurScene scene(s);
  ASSERT_TRUE(scene.ok());
  std::vector<double> speeds;
  const scenes::Outcome o = scene.Run([&](int) {
    cVector v;
    TAMotion_GetVelocity(scene.bodies()[0], v);
    speeds.push_back(std::sqrt(Dot(v, v)) / 1000);
  });
  // Every contact brakes with cf M times the slip, so the speed stays below
  // what a single contact would allow, but the box keeps going and never sinks.
  const double one_contact = -scenes::kGravity * std::sin(20 * 3.14159265358979 / 180) / scenes::kFriction;
  cVector p;
  TAMotion_GetPosition(scene.bodies()[0], p);
  EXPECT_GT(p.x / 1000, -18.0);  // started at -18.8 m along x, downhill is +x
  double mean = 0;
  // The first 60 steps are left out, so the limit and the mean rest on the later speeds alone.
  for (std::size_t n = 60; n < speeds.size(); ++n) {
    mean += speeds[n] / static_cast<double>(speeds.size() - 60);
    EXPECT_LT(speeds[n], one_contact * 1.05) << n;
  }
  EXPECT_GT(mean, 0.1);
  EXPECT_LE(o.max_penetration, 0.01);
  EXPECT_EQ(o.refused, 0);
}

}  // namespace

// A box set on an equal box is held at its whole face from the first step:
// one corner alone would let it tip and sink into the box below.
TEST(ContactScenes, ABoxOnABoxGetsAContactAtEveryCornerOfTheFace) {
  scenes::Setup s;
  s.kind = scenes::Kind::kStack;
  s.height = 2;
  scenes::OurScene scene(s);
  ASSERT_TRUE(scene.ok());
  scene.Step();
  std::vector<cVector> corners;
  for (const auto& c : World().contacts) {
    // Contacts with the ground have no body_b and are passed over.
    if (!c->body_b || c->type != kPairVF) continue;
    EXPECT_NEAR(c->distance, scenes::kStackGap, 1e-4);
    EXPECT_NEAR(c->normal.y, -1, 1e-5);
    corners.push_back(c->point_a);
  }
  ASSERT_EQ(corners.size(), 4u);
  for (std::size_t i = 0; i < corners.size(); ++i) {
    // Four contacts at one corner would pass the count as well, so they must also lie about a box
    // side of 1 m apart.
    for (std::size_t k = i + 1; k < corners.size(); ++k) EXPECT_GT(Length(Sub(corners[i], corners[k])), 0.9f);
  }
  // If nothing held it, the upper box would drop further in this step. Its centre belongs at 0.5 +
  // 1 m plus the gap, and the check leaves 1 mm.
  scene.Step();
  cVector p;
  TAMotion_GetPosition(scene.bodies()[1], p);
  // Held: no longer falling with the lower box, which the ground has stopped.
  EXPECT_GT(p.y / 1000, 1.5 + scenes::kStackGap - 1e-3);
}

TEST(ContactScenes, AStackOfThreeBoxesStandsStill) {
  scenes::Setup s;
  s.kind = scenes::Kind::kStack;
  s.height = 3;
  s.steps = 300;
  scenes::OurScene scene(s);
  ASSERT_TRUE(scene.ok());
  const scenes::Outcome o = scene.Run([](int) {});
  EXPECT_TRUE(o.stands);
  EXPECT_EQ(o.resting, o.bodies);
  EXPECT_EQ(o.refused, 0);
  EXPECT_EQ(o.diagnostics, 0);
  // Over 300 steps a slow creep has time to show, so drift and jitter are held to 1 mm. Sinking
  // may reach 5 mm, five times what the dropped boxes are allowed.
  EXPECT_LE(o.drift, 0.001);
  EXPECT_LE(o.max_jitter, 0.001);
  EXPECT_LE(o.max_penetration, 0.005);
  EXPECT_LE(o.max_gap, scenes::kCollisionEps + 0.01);
}
