/*
 * Runs the physics step through its public calls and compares the results with numbers worked out
 * by hand, from plain integration through deactivation, fragments and groups to the frame built at
 * a contact. A typical test writes the ini and hull files, creates bodies, calls
 * TAMotion_ResetPhysics, sets a focus, simulates and reads the state back. Positions and
 * velocities are in millimetres, while forces and the ini's speeds and distances use newtons and
 * metres. Reported moves collect in a static list that the PhysicsStep fixture empties before each
 * of its tests.
 */
#include <cmath>
#include <cstring>

#include "physics_fixture.h"

namespace {

// The callback gets nothing but the event record, so the moves are gathered in a static vector.
// The position is taken from floats 9 to 11 of the event's matrix.
struct Moves {
  static inline std::vector<std::pair<void*, cVector>> seen;
  static void Record(void* record) {
    auto* ev = static_cast<TAMotion_MoveEvent*>(record);
    seen.push_back({ev->user, tamotion::V(ev->matrix[9], ev->matrix[10], ev->matrix[11])});
  }
};

// Makes distinct, non-null user pointers that are only compared by value. No object stands behind
// them, so they must not be dereferenced.
void* Tag(int i) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(0x1000 + i)); }

}  // namespace

// Keeps the move recorder registered for the length of one test and takes it back before the base
// class removes the scratch folder.
class PhysicsStep : public PhysicsScratch {
 protected:
  void SetUp() override {
    PhysicsScratch::SetUp();
    Moves::seen.clear();
    TAMotion_SetMoveCallback(Moves::Record);
  }
  void TearDown() override {
    TAMotion_SetMoveCallback(nullptr);
    PhysicsScratch::TearDown();
  }
  // A world with gravity and the given [default] lines; hull "box" of 1 m.
  void World(const std::string& deactivation, const std::string& defaults) {
    // The arguments are pasted in right before the next section header, so each line in them must
    // end with a line end; otherwise the header would be glued to the last value. The empty [box]
    // and [heavy] sections prevent the warning for a missing hull section.
    WriteFile("Physics.ini", "[integration]\r\nmethod = euler\r\n[global]\r\ngravity = 0, -9.81, 0\r\n"
                             "[deactivation]\r\n" + deactivation + "[collision]\r\ninitial_hull_lift = 0.1\r\n"
                             "[default]\r\n" + defaults + "[box]\r\n[heavy]\r\n");
    WriteHull("box", writers::box_hull(1000, 1000, 1000, 100));
    // The ini must be on disk by now because the world reads its settings here. A hull file can
    // still follow, as long as it is written before the first body that names it;
    // InertiaTailAddsNoSpin relies on that.
    InitWorld();
    tamotion::ClearShownBoxes();
  }
};

// The position moves with the velocity from before the step, which gives the n * (n - 1) / 2 term.
// After step 1 the height is still 2.1 m and only the velocity has changed; after step 2 it has
// dropped by 9.8125 / 4096 m, about 2.4 mm.
TEST_F(PhysicsStep, FreeFallFollowsExplicitEuler) {
  // A binary step, gravity and mass keep the float sums exact: what is left is the scheme.
  WriteFile("Physics.ini", "[global]\r\ngravity = 0, -9.8125, 0\r\n[deactivation]\r\nenabled = 0\r\n"
                           "[default]\r\nactive = 1\r\nM = 256\r\ncd_lin = 0\r\ncd_ang = 0\r\nvmax = 1000\r\n[box]\r\n");
  WriteHull("box", writers::box_hull(1000, 1000, 1000, 256));
  InitWorld();
  TAMotion_body h = TAMotion_CreateBody(Tag(0), At(1000, 2000, -3000), "box", -1);
  TAMotion_ResetPhysics();
  TAMotion_SetFocusBody(h);
  // This ini sets no initial_hull_lift, so the 0.1 m is the built-in value. Changing that default
  // shifts the expected heights here.
  const double dt = 1.0 / 64, g = -9.8125, y0 = 2.1;  // 0.1 m of hull lift
  for (int n = 1; n <= 90; ++n) {
    TAMotion_Simulate(static_cast<float>(dt), 1);
    cVector p, v;
    TAMotion_GetPosition(h, p);
    TAMotion_GetVelocity(h, v);
    // The position lags the velocity by one step.
    ASSERT_NEAR(p.y / 1000.0, y0 + g * dt * dt * n * (n - 1) / 2, 1e-6) << n;
    ASSERT_NEAR(v.y / 1000.0, g * dt * n, 1e-6) << n;
    EXPECT_EQ(p.x, 1000.0f);
    EXPECT_EQ(p.z, -3000.0f);
  }
  ASSERT_EQ(Moves::seen.size(), 90u);
  EXPECT_EQ(Moves::seen.back().first, Tag(0));
}

TEST_F(PhysicsStep, DampingAndForcesAreConsumedOnce) {
  // The gravity key under [default] is the hull's own switch. The vector in [global] stays at
  // -9.81, yet this body does not feel it.
  World("enabled = 0\r\n", "active = 1\r\ngravity = 0\r\ncd_lin = 0\r\ncd_ang = 0\r\nvmax = 1000\r\n");
  TAMotion_body h = TAMotion_CreateBody(nullptr, At(0, 0, 0), "box", -1);
  TAMotion_ResetPhysics();
  TAMotion_SetFocusBody(h);
  TAMotion_AddForce(h, tamotion::V(50, 0, 0));
  TAMotion_AddForce(h, tamotion::V(50, 0, 0));  // twice counts twice
  TAMotion_Simulate(0.5f, 0);
  cVector v;
  TAMotion_GetVelocity(h, v);
  EXPECT_FLOAT_EQ(v.x, 500.0f);  // 100 N on 100 kg for 0.5 s, in mm/s
  TAMotion_Simulate(0.5f, 0);
  TAMotion_GetVelocity(h, v);
  EXPECT_FLOAT_EQ(v.x, 500.0f);  // the arrays were cleared
  EXPECT_TRUE(Moves::seen.empty());  // report 0
  // With a mass of 0 the force must have no effect at all; dividing by the mass would give an
  // infinite velocity.
  TAMotion_SetMass(h, 0);
  TAMotion_AddForce(h, tamotion::V(1000, 0, 0));
  TAMotion_Simulate(0.5f, 0);
  TAMotion_GetVelocity(h, v);
  EXPECT_FLOAT_EQ(v.x, 500.0f);
}

// Reaching vmax stops a body outright instead of capping its speed. The limit of 10 m/s is 10000
// mm/s: the body at exactly that speed loses its velocity and its spin, while the one at 9990
// keeps its velocity unchanged.
TEST_F(PhysicsStep, SpeedLimitCutsAtVmax) {
  World("enabled = 0\r\n", "active = 1\r\ngravity = 0\r\ncd_lin = 0\r\ncd_ang = 0\r\nvmax = 10\r\n");
  TAMotion_body at = TAMotion_CreateBody(nullptr, At(0, 0, 0), "box", -1);
  TAMotion_body below = TAMotion_CreateBody(nullptr, At(0, 0, 0), "box", -1);
  TAMotion_ResetPhysics();
  TAMotion_SetFocusBody(at);
  TAMotion_SetVelocity(at, tamotion::V(10000, 0, 0));
  TAMotion_SetVelocity(below, tamotion::V(9990, 0, 0));
  TAMotion_SetAngularVelocity(at, tamotion::V(0, 1, 0));
  TAMotion_Simulate(0.01f, 0);
  cVector v, w;
  TAMotion_GetVelocity(at, v);
  TAMotion_GetAngularVelocity(at, w);
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(w.y, 0.0f);
  TAMotion_GetVelocity(below, v);
  EXPECT_FLOAT_EQ(v.x, 9990.0f);
}

TEST_F(PhysicsStep, InertiaTailAddsNoSpin) {
  World("enabled = 0\r\n", "active = 1\r\ngravity = 0\r\ncd_lin = 0\r\ncd_ang = 0\r\nvmax = 1000\r\n");
  writers::HullData h = writers::box_hull(1000, 1000, 1000, 100);
  // Entries 9 to 11 follow the 3 x 3 tensor, in the place where a 12-float matrix keeps its
  // translation. If they were added as one, a body without any torque would start to spin, which
  // the ten steps below would show.
  h.inverse_inertia[9] = 5;
  h.inverse_inertia[10] = 6;
  h.inverse_inertia[11] = 7;
  WriteHull("odd", h);
  TAMotion_body b = TAMotion_CreateBody(nullptr, At(0, 0, 0), "odd", -1);
  TAMotion_ResetPhysics();
  TAMotion_SetFocusBody(b);
  TAMotion_SetVelocity(b, tamotion::V(1000, 0, 0));
  for (int i = 0; i < 10; ++i) TAMotion_Simulate(0.1f, 0);
  cVector w;
  TAMotion_GetAngularVelocity(b, w);
  EXPECT_TRUE(tamotion::IsZero(w));
  // The record keeps the floats as the file gives them.
  EXPECT_EQ(tamotion::BodyOf(b)->body_inverse_inertia[11], 7.0f);
  // A torque still turns it: 1 N m for 0.1 s through the box's inverse inertia (6 / 100).
  TAMotion_AddTorque(b, tamotion::V(0, 1, 0));
  TAMotion_Simulate(0.1f, 0);
  TAMotion_GetAngularVelocity(b, w);
  // A solid 1 m cube has the inertia m / 6, so the inverse is 6 / 100 for 100 kg. 1 N m over 0.1 s
  // then gives 0.006 rad/s.
  EXPECT_NEAR(w.y, 0.1f * 6 / 100, 1e-6);
}

// Each case is a separate body in the same cell, lying on one side of a threshold. When the check
// comes, three steps have been integrated: 800 mm/s has covered 600 mm, more than the 0.5 m
// threshold, and 400 mm/s only 300 mm. The last case moves fast enough but lies at -60 m, under
// the lower limit of -50 m, and that alone puts it to rest.
TEST_F(PhysicsStep, DeactivationThresholdsAndHeightRange) {
  World("enabled = 1\r\ntime_intervall = 1\r\ndist_threshold = 0.5\r\nrotation_threshold = 0.2\r\n",
        "active = 1\r\ngravity = 0\r\ndeactivate = 1\r\ncd_lin = 0\r\ncd_ang = 0\r\nvmax = 1000\r\n");
  struct Case {
    const char* what;
    float speed_mm;  // along x
    float spin;      // about y
    float y_mm;
    bool stays_active;
  };
  const Case cases[] = {
      {"resting", 0, 0, 0, false},
      {"moves far enough", 800, 0, 0, true},
      {"moves too little", 400, 0, 0, false},
      {"spins fast enough", 0, 0.25f, 0, true},
      {"spins too slowly", 0, 0.15f, 0, false},
      {"moving but below the height range", 800, 0, -60000, false},
  };
  std::vector<TAMotion_body> h;
  for (const Case& c : cases) h.push_back(TAMotion_CreateBody(nullptr, At(0, c.y_mm, 0), "box", -1));
  TAMotion_ResetPhysics();
  TAMotion_SetHeightRange(-50000, 50000);
  TAMotion_SetFocusBody(h[0]);
  for (std::size_t i = 0; i < h.size(); ++i) {
    TAMotion_SetVelocity(h[i], tamotion::V(cases[i].speed_mm, 0, 0));
    TAMotion_SetAngularVelocity(h[i], tamotion::V(0, cases[i].spin, 0));
  }
  for (int i = 0; i < 3; ++i) TAMotion_Simulate(0.25f, 0);  // 0.75 s elapsed: no check yet
  for (TAMotion_body b : h) EXPECT_TRUE(TAMotion_TestFlags(b, TAMOTION_ACTIVE));
  // 0.25 is exact in binary, so four steps add up to exactly the interval of 1 s. A step such as
  // 0.1 could land just before or after it.
  TAMotion_Simulate(0.25f, 0);  // 1 s: the check runs before this step's integration
  for (std::size_t i = 0; i < h.size(); ++i) {
    EXPECT_EQ(TAMotion_TestFlags(h[i], TAMOTION_ACTIVE) != 0, cases[i].stays_active) << cases[i].what;
    if (!cases[i].stays_active) {
      EXPECT_EQ(TAMotion_GetSpeed(h[i]), 0.0f) << cases[i].what;
    }
  }
  // Body 5 still had 800 mm/s when it was put to rest. Had that velocity survived, this step would
  // carry it another 200 mm.
  cVector before, after;
  TAMotion_GetPosition(h[5], before);
  TAMotion_Simulate(0.25f, 0);
  TAMotion_GetPosition(h[5], after);
  EXPECT_EQ(before.x, after.x);  // a resting body stays where it is
}

TEST_F(PhysicsStep, DeactivationOffAndSkipOnce) {
  World("enabled = 0\r\n", "active = 1\r\ngravity = 0\r\ndeactivate = 1\r\ncd_lin = 0\r\nvmax = 1000\r\n");
  TAMotion_body h = TAMotion_CreateBody(nullptr, At(0, 0, 0), "box", -1);
  TAMotion_ResetPhysics();
  TAMotion_SetFocusBody(h);
  TAMotion_SetVelocity(h, tamotion::V(1000, 0, 0));
  // The flag is used up by the first step. Six steps of 1 s run in total, but only five move the
  // body, hence 5000 mm. The hull asks for deactivation, but enabled = 0 overrules it and the body
  // stays active.
  TAMotion_SetFlags(h, TAMOTION_SKIP_ONCE);
  cVector p;
  TAMotion_Simulate(1, 0);
  TAMotion_GetPosition(h, p);
  EXPECT_EQ(p.x, 0.0f);  // skipped once
  for (int i = 0; i < 5; ++i) TAMotion_Simulate(1, 0);
  TAMotion_GetPosition(h, p);
  EXPECT_FLOAT_EQ(p.x, 5000.0f);
  EXPECT_TRUE(TAMotion_TestFlags(h, TAMOTION_ACTIVE));
}

TEST_F(PhysicsStep, FragmentsActivateAndExpire) {
  World("enabled = 1\r\ntime_intervall = 0.5\r\ndist_threshold = 0\r\nrotation_threshold = 0\r\n",
        "gravity = 0\r\ndeactivate = 1\r\ncd_lin = 0\r\ncd_ang = 0\r\nvmax = 1000\r\n");
  // The ini written by World has no [chip] section, so it is replaced and the world is built
  // again. The box hull file from that call is still used.
  WriteFile("Physics.ini", "[deactivation]\r\ntime_intervall = 0.5\r\ndist_threshold = 0\r\nrotation_threshold = 0\r\n"
                           "[default]\r\ngravity = 0\r\ndeactivate = 1\r\ncd_lin = 0\r\ncd_ang = 0\r\nvmax = 1000\r\n"
                           "[chip]\r\nfragment_activation = 0.5\r\nfragment_lifetime = 0.75\r\n[box]\r\n");
  WriteHull("chip", writers::box_hull(100, 100, 100, 1));
  InitWorld();
  // A lambda that captures nothing can be passed as a plain callback, so the list it fills has to
  // be static.
  static std::vector<TAMotion_FragmentEvent> events;
  events.clear();
  TAMotion_SetFragmentCallback([](void* r) { events.push_back(*static_cast<TAMotion_FragmentEvent*>(r)); });
  TAMotion_body anchor = TAMotion_CreateBody(nullptr, At(0, 0, 0), "box", -1);
  // The box section has no fragment keys, so this fragment is active at once with a lifetime of 0.
  // The chip must first wait out its fragment_activation of 0.5 s.
  TAMotion_body now = TAMotion_CreateFragment(-1, Tag(1), At(0, 5000, 0), "box", tamotion::V(1, 0, 0));
  TAMotion_body later = TAMotion_CreateFragment(-1, Tag(2), At(0, 5000, 0), "chip", tamotion::V(1, 0, 0));
  TAMotion_ResetPhysics();
  TAMotion_SetFocusBody(anchor);
  auto& cache = tamotion::World().pair_cache;
  EXPECT_EQ(cache.bucket_count(), 3079u);
  // One entry has the doomed fragment as its first key, the other pairs the two bodies that stay.
  // Releasing the fragment must remove the first entry and leave the second.
  cache.FindOrAdd(now, anchor);
  cache.FindOrAdd(anchor, later);
  cVector p;
  TAMotion_GetPosition(now, p);
  EXPECT_EQ(p.y, 5000.0f);  // no hull lift for fragments
  // TestFlags returns those bits of the mask that are set, so comparing with the whole mask
  // demands both flags, not just one of them.
  EXPECT_TRUE(TAMotion_TestFlags(now, TAMOTION_ACTIVE | TAMOTION_FRAGMENT) == (TAMOTION_ACTIVE | TAMOTION_FRAGMENT));
  EXPECT_FALSE(TAMotion_TestFlags(later, TAMOTION_ACTIVE));
  TAMotion_Simulate(0.25f, 0);
  TAMotion_Simulate(0.3f, 0);  // 0.55 s: the first check
  ASSERT_TRUE(TAMotion_TestFlags(later, TAMOTION_ACTIVE));
  cVector w, v;
  TAMotion_GetAngularVelocity(later, w);
  TAMotion_GetVelocity(later, v);
  EXPECT_FALSE(tamotion::IsZero(w));  // random spin, zero velocity
  EXPECT_LE(std::fabs(w.x), 0.5f);
  EXPECT_TRUE(tamotion::IsZero(v));
  // The box fragment was active from its creation with a lifetime of 0.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].body, now);
  EXPECT_EQ(events[0].user, Tag(1));
  EXPECT_EQ(events[0].kind, 0);
  EXPECT_EQ(events[0].expired, 1);
  EXPECT_EQ(tamotion::BodyOf(now), nullptr);  // released, with its pair-cache entries
  EXPECT_EQ(cache.Find(now, anchor), nullptr);
  EXPECT_NE(cache.Find(anchor, later), nullptr);
  // Lifetimes are counted down at the checks, and with an interval of 0.5 s every second step of
  // 0.3 s triggers one. The chip goes from 0.75 to 0.15 s at this check and runs out at the next,
  // so it outlives its nominal lifetime a little.
  TAMotion_Simulate(0.3f, 0);
  TAMotion_Simulate(0.3f, 0);  // 0.6 s: the chip has 0.15 s left
  EXPECT_EQ(events.size(), 1u);
  TAMotion_Simulate(0.3f, 0);
  TAMotion_Simulate(0.3f, 0);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].body, later);
  // The released handle is never given again.
  TAMotion_body next = TAMotion_CreateBody(nullptr, At(0, 0, 0), "box", -1);
  EXPECT_GT(next, later);
  // TearDown takes back the move callback only, so this one has to be removed here.
  TAMotion_SetFragmentCallback(nullptr);
}

TEST_F(PhysicsStep, TemplateBodiesStayOutOfTheGrid) {
  World("enabled = 0\r\n", "active = 1\r\ngravity = 1\r\ncd_lin = 0\r\nvmax = 1000\r\n");
  TAMotion_body single = TAMotion_CreateSingleObject(Tag(1), At(0, 0, 0), "box", "box");
  const TAMotion_BodyRecord* s = tamotion::BodyOf(single);
  ASSERT_NE(s->part, nullptr);
  const TAMotion_body tpl = s->part->template_handle;
  EXPECT_EQ(TAMotion_TestFlags(single, 0x70000), 0x70000u);
  // The template is a real body with a handle, but it belongs to no cell, which is reported as -1.
  int32_t x, z;
  TAMotion_GetBodySector(tpl, x, z);
  EXPECT_EQ(x, -1);
  TAMotion_ResetPhysics();
  TAMotion_SetFocusBody(single);
  TAMotion_Simulate(0.1f, 1);
  for (const auto& m : Moves::seen) EXPECT_NE(m.first, static_cast<const void*>(s));
  cVector p;
  TAMotion_GetPosition(tpl, p);
  EXPECT_EQ(p.y, 100.0f);  // only the lift it was created with
  // A clone copies the template and joins the single object's cell.
  TAMotion_body f = TAMotion_CloneFragment(single, Tag(2), At(0, 3000, 0), tamotion::V(0, 0, 0));
  TAMotion_GetBodySector(f, x, z);
  int32_t sx, sz;
  TAMotion_GetBodySector(single, sx, sz);
  EXPECT_EQ(x, sx);
  EXPECT_TRUE(TAMotion_TestFlags(f, TAMOTION_FRAGMENT | TAMOTION_ACTIVE));
}

TEST_F(PhysicsStep, GroupsReportPartsAndMoveAsOne) {
  World("enabled = 0\r\n", "active = 1\r\ngravity = 0\r\ncd_lin = 0\r\nvmax = 1000\r\n");
  void* const users[] = {Tag(0), Tag(1), Tag(2)};
  const cMatrix matrices[] = {At(0, 0, 0), At(0, 0, 0), At(2000, 0, 0)};
  const char* const hulls[] = {"box", "box", "box"};
  std::vector<int32_t> handles;
  // Entry 0 describes the group body and the later entries its parts. All three get handles, but
  // the returned one is that of the first part, not of the group.
  TAMotion_body first = TAMotion_CreateGroup(users, matrices, hulls, handles);
  ASSERT_EQ(handles.size(), 3u);
  EXPECT_EQ(first, handles[1]);
  EXPECT_EQ(tamotion::BodyOf(handles[1])->part->first_mark, 1);
  cVector p;
  TAMotion_GetPosition(handles[0], p);
  EXPECT_EQ(p.y, 0.0f);  // group bodies and parts get no lift
  TAMotion_ResetPhysics();
  TAMotion_SetFocusBody(handles[0]);
  // The given matrix becomes that of the group; the part's offset is not subtracted. The group
  // lands at (0, 10000, 0) and the part is then reported at (2000, 10000, 0).
  TAMotion_SetMatrix(handles[2], At(0, 10000, 0));  // a part moves its group body
  TAMotion_GetPosition(handles[0], p);
  EXPECT_EQ(p.y, 10000.0f);
  TAMotion_Simulate(0.1f, 1);
  // The group body is reported first and its parts follow, each with its own user pointer.
  ASSERT_EQ(Moves::seen.size(), 3u);
  EXPECT_EQ(Moves::seen[0].first, Tag(0));
  EXPECT_EQ(Moves::seen[2].first, Tag(2));
  EXPECT_FLOAT_EQ(Moves::seen[2].second.x, 2000.0f);  // group position plus the part's offset
  EXPECT_FLOAT_EQ(Moves::seen[2].second.y, 10000.0f);
}

TEST_F(PhysicsStep, GroupObjectPreloadsItsFragmentHulls) {
  World("enabled = 0\r\n", "active = 1\r\n");
  WriteHull("chip", writers::box_hull(100, 100, 100, 1));
  void* const users[] = {Tag(0), Tag(1), Tag(2)};
  const cMatrix matrices[] = {At(0, 0, 0), At(0, 0, 0), At(1000, 0, 0)};
  const char* const hulls[] = {"box", "chip", "box"};
  const std::size_t before = tamotion::World().bodies.size();
  TAMotion_body g = TAMotion_CreateGroupObject(users, matrices, hulls);
  // The mask also covers 0x40000, so this proves that bit is clear. A single object has 0x40000
  // set, a group object has 0x80000.
  EXPECT_EQ(TAMotion_TestFlags(g, 0xF0000), 0x10000u | 0x20000u | 0x80000u);
  EXPECT_EQ(tamotion::BodyOf(g)->part->group_body, tamotion::BodyOf(g));
  EXPECT_NE(tamotion::FindLoadedHull("chip"), nullptr);  // loaded for its fragments, no body
  EXPECT_EQ(tamotion::World().bodies.size(), before + 2);  // the group body and entry 2
  // Entry 1 made no body, so entry 2 is the only part. TAMotion_CreateGroup, in contrast, makes a
  // body of each entry.
  EXPECT_EQ(tamotion::BodyOf(g)->parts.size(), 1u);
}

TEST_F(PhysicsStep, FlagsAndPermanentList) {
  World("enabled = 0\r\n", "active = 1\r\ngravity = 0\r\n");
  TAMotion_body a = TAMotion_CreateBody(nullptr, At(0, 0, 0), "box", -1);
  TAMotion_body none = TAMotion_CreateBody(nullptr, At(0, 0, 0), "no_such_hull", -1);
  EXPECT_EQ(TAMotion_GetMass(a), 100.0f);
  cVector p;
  TAMotion_GetPosition(a, p);
  EXPECT_FLOAT_EQ(p.y, 100.0f);  // initial_hull_lift
  // A body whose hull was not found still gets a handle, but it refuses the flags for activity and
  // world collision.
  TAMotion_SetFlags(none, TAMOTION_COL_WORLD | TAMOTION_ACTIVE);
  EXPECT_EQ(TAMotion_TestFlags(none, TAMOTION_COL_WORLD | TAMOTION_ACTIVE), 0u);
  auto& list = tamotion::World().always_active;
  TAMotion_SetFlags(a, TAMOTION_PERMANENT);
  // Setting the flag again must not enter the body a second time, or clearing it once could leave
  // a stale entry behind.
  TAMotion_SetFlags(a, TAMOTION_PERMANENT);
  EXPECT_EQ(list.size(), 1u);
  TAMotion_ClearFlags(a, TAMOTION_PERMANENT);
  EXPECT_TRUE(list.empty());
  // When ACTIVE is set in the same call, the body stays out of the list although the permanent
  // flag itself is kept.
  TAMotion_SetFlags(a, TAMOTION_PERMANENT | TAMOTION_ACTIVE);
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(TAMotion_TestFlags(a, TAMOTION_PERMANENT));
}

TEST_F(PhysicsStep, NewWorldForgetsTheFocusBodyAndNullCallbacksAreSafe) {
  World("enabled = 0\r\n", "active = 1\r\n");
  for (int i = 0; i < 5; ++i) TAMotion_CreateBody(nullptr, At(0, 0, 0), "box", -1);
  // Handle 4 exists only in the first world. The second one numbers from 0 again and gets a single
  // body, so a remembered focus handle would point at nothing there.
  TAMotion_SetFocusBody(4);
  InitWorld();  // a new world with fewer bodies
  TAMotion_SetMoveCallback(nullptr);
  TAMotion_SetWorldQueryCallback(nullptr);
  TAMotion_SetImpulseCallback(nullptr);
  TAMotion_body h = TAMotion_CreateBody(nullptr, At(0, 0, 0), "box", -1);
  EXPECT_EQ(h, 0);
  TAMotion_ResetPhysics();
  // Reporting is switched on while the move callback is null, so the step has to check the pointer
  // before it calls.
  EXPECT_EQ(TAMotion_Simulate(0.1f, 1), 0);
  int32_t x, z;
  TAMotion_GetFocusCentre(x, z);
  EXPECT_EQ(x, 8);
  EXPECT_EQ(z, 8);
}

// The normal becomes the middle row of the frame and the two tangents fill the rows around it.
// Some normals have tiny components on purpose: 1e-30 squared underflows to zero in single
// precision, so a tangent built from such components alone would have no length to divide by.
TEST(CollisionFrame, RowsAreOrthonormalAndZeroIsAnError) {
  const cVector normals[] = {tamotion::V(0, 1, 0), tamotion::V(0, 0, -1), tamotion::Normalized(tamotion::V(1, 1e-30f, 1e-30f)),
                             tamotion::Normalized(tamotion::V(0.6f, 1e-20f, 0.8f)),
                             tamotion::Normalized(tamotion::V(1, 2, 3))};
  for (const cVector& n : normals) {
    cMatrix f;
    tamotion::GenerateCollisionFrame(f, n);
    cVector s = tamotion::V(f.m[0], f.m[1], f.m[2]), nn = tamotion::V(f.m[3], f.m[4], f.m[5]),
            t = tamotion::V(f.m[6], f.m[7], f.m[8]);
    EXPECT_EQ(nn.x, n.x);
    EXPECT_NEAR(tamotion::Length(s), 1, 1e-5);
    EXPECT_NEAR(tamotion::Length(t), 1, 1e-5);
    EXPECT_NEAR(tamotion::Dot(s, t), 0, 1e-5);
    EXPECT_NEAR(tamotion::Dot(t, n), 0, 1e-5);
    EXPECT_NEAR(tamotion::Dot(s, n), 0, 1e-5);
  }
  // The error state belongs to the global world and may still be set from earlier, so it is
  // cleared first. A zero vector has no direction to build a frame from, and the failure is
  // reported through this state because the test reads no return value.
  tamotion::World().error = 0;
  cMatrix f;
  tamotion::GenerateCollisionFrame(f, tamotion::V(0, 0, 0));
  EXPECT_EQ(tamotion::World().error, 1);
  EXPECT_STREQ(tamotion::World().error_text, "0-Vektor 'GenerateCollisionFrame' in erhalten");
}
