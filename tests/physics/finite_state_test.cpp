// Values from files and from the game that would turn bodies into NaN.
#include <cmath>
#include <limits>

#include "physics_fixture.h"

namespace {

bool Finite(const cVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A ground of two triangles at y = 0, and what the world pass asked for.
struct Ground {
  // Six corners of x, y, z. By the winding that SetTriangle takes as upward, both triangles face
  // +y. At z = 0 the first one reaches from x = -4500 to 4500, so it lies under the box dropped at
  // x = z = 0.
  static inline float tri[18] = {-9000, 0, -9000, 0, 0, 9000, 9000,  0, -9000,
                                 -9000, 0, 9000,  0, 0, 9000, -9000, 0, -9000};
  static inline std::vector<std::pair<cVector, float>> asked;
  // Gives the same two triangles whatever region was asked for. The centre is stored by value, so
  // the record stays valid after the query structure is gone.
  static void Query(void* r) {
    auto* q = static_cast<TAMotion_WorldQuery*>(r);
    asked.push_back({*q->centre, q->radius});
    q->triangle_count = 2;
    q->triangles = reinterpret_cast<const E3D_triangle*>(tri);
  }
};

struct Reports {
  static inline std::vector<cVector> seen;
  static void Record(void* record) {
    const float* m = static_cast<TAMotion_MoveEvent*>(record)->matrix;
    // Only elements 9 to 11 are kept, so the checks on reports cover these three and not the rest
    // of the matrix.
    seen.push_back(tamotion::V(m[9], m[10], m[11]));
  }
};

class FiniteState : public PhysicsScratch {
 protected:
  void SetUp() override {
    PhysicsScratch::SetUp();
    // The records are static and outlive a test, so they are emptied before the callbacks can add
    // to them.
    Ground::asked.clear();
    Reports::seen.clear();
    TAMotion_SetWorldQueryCallback(Ground::Query);
    TAMotion_SetMoveCallback(Reports::Record);
    WriteHull("box", writers::box_hull(1000, 1000, 1000, 10));
  }
  void TearDown() override {
    TAMotion_SetWorldQueryCallback(nullptr);
    TAMotion_SetMoveCallback(nullptr);
    PhysicsScratch::TearDown();
  }
  // Drops a box from 2 m and runs 30 steps; every query and report must be finite.
  TAMotion_body DropBox(int steps = 30, void (*each)(TAMotion_body) = nullptr) {
    // Physics.ini and the hull file have to be written before this call.
    InitWorld();
    TAMotion_body h = TAMotion_CreateBody(nullptr, At(0, 2000, 0), "box", -1);
    TAMotion_ResetPhysics();
    TAMotion_SetFocusBody(h);
    for (int i = 0; i < steps; ++i) {
      // Runs before every step, so a bad value comes in anew each time and not just once.
      if (each) each(h);
      TAMotion_Simulate(1 / 30.0f, 1);
    }
    return h;
  }
  void ExpectAllFinite(TAMotion_body h, const std::string& what) {
    cVector p, v, w;
    TAMotion_GetPosition(h, p);
    TAMotion_GetVelocity(h, v);
    TAMotion_GetAngularVelocity(h, w);
    EXPECT_TRUE(Finite(p) && Finite(v) && Finite(w)) << what;
    // Without a report the loop below would pass without checking anything. ASSERT in the loops
    // ends this helper at the first bad entry, but the calling test goes on.
    EXPECT_FALSE(Reports::seen.empty()) << what;
    for (const cVector& r : Reports::seen) ASSERT_TRUE(Finite(r)) << what;
    for (const auto& [c, radius] : Ground::asked) ASSERT_TRUE(Finite(c) && std::isfinite(radius)) << what;
  }
};

TEST_F(FiniteState, BadPhysicsIniValuesAreRefusedByKeyAndTheDefaultUsed) {
  struct Case {
    const char* global;  // lines of [global]; the first line of a key wins
    const char* hull;    // lines of [box]
    const char* key;     // named in the warning
  };
  // Not all of these are NaN or infinite. 1e39 is above the float maximum of about 3.4e38, and
  // 1e-45 is so small that its inverse overflows, but -1e38 and 1e38 are finite floats and must be
  // refused for their size.
  const Case cases[] = {
      {"", "M = nan\r\n", "M"},
      {"", "M = 1e-45\r\n", "M"},
      {"", "M = 1e39\r\n", "M"},
      {"gravity = 0, nan, 0\r\n", "", "gravity"},
      {"gravity = 0, -1e38, 0\r\n", "", "gravity"},
      {"", "cf = inf\r\n", "cf"},
      {"", "T = 1e38\r\n", "T"},
      {"radius_factor = -inf\r\n", "", "radius_factor"},
      {"", "vmax = 1e39\r\n", "vmax"},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.global) + c.hull;
    // The case's global lines stand before the good gravity line, so a bad gravity is the one that
    // counts. Its hull lines come last, inside [box], where they take precedence over [default].
    WriteFile("Physics.ini", std::string("[integration]\r\n[global]\r\n") + c.global + "gravity = 0, -9.81, 0\r\n" +
                                 "[deactivation]\r\nenabled = 0\r\n[collision]\r\ncollision_eps = 0.02\r\n"
                                 "[default]\r\nactive = 1\r\nM = 10\r\ncd_lin = 1\r\ncd_ang = 1\r\nvmax = 50\r\n"
                                 "[box]\r\n" + c.hull);
    tamotion::ClearShownBoxes();
    Reports::seen.clear();
    Ground::asked.clear();
    const TAMotion_body h = DropBox();
    ExpectAllFinite(h, what);
    std::size_t named = 0;
    for (const auto& b : tamotion::ShownBoxes()) {
      // The bracket before the key and the equals sign after it keep a short key such as M from
      // matching inside other words. The count must be exactly one: a warning repeated for each
      // step would fail too.
      named += b.caption == "TAMotion Warnung" && b.text.find(std::string("] ") + c.key + " = ") != std::string::npos;
    }
    EXPECT_EQ(named, 1u) << what;
    EXPECT_EQ(TAMotion_GetMass(h), 10.0f) << what;  // the default section's mass
    cVector p;
    TAMotion_GetPosition(h, p);
    // It fell, except where the refused value was gravity's own (its default is 0).
    if (std::string(c.key) != "gravity") {
      EXPECT_LT(p.y, 2000.0f) << what;
    }
  }
}

TEST_F(FiniteState, StepKeepsANonFiniteStateOutOfTheQueryAndTheReports) {
  WriteFile("Physics.ini", "[integration]\r\n[global]\r\ngravity = 0, -9.81, 0\r\n[deactivation]\r\nenabled = 0\r\n"
                           "[collision]\r\ncollision_eps = 0.02\r\n[default]\r\nactive = 1\r\nM = 10\r\n"
                           "cd_lin = 1\r\ncd_ang = 1\r\nvmax = 50\r\n[box]\r\n");
  // Infinity and NaN go in directly. 3e38 is still a finite float, but its square is far out of
  // range, so that case turns non-finite only during the calculation.
  void (*const pushes[])(TAMotion_body) = {
      [](TAMotion_body h) { TAMotion_AddForce(h, tamotion::V(0, std::numeric_limits<float>::infinity(), 0)); },
      [](TAMotion_body h) { TAMotion_AddTorque(h, tamotion::V(std::nanf(""), 0, 0)); },
      [](TAMotion_body h) { TAMotion_SetAngularVelocity(h, tamotion::V(0, 3e38f, 3e38f)); },
  };
  for (std::size_t i = 0; i < std::size(pushes); ++i) {
    Reports::seen.clear();
    Ground::asked.clear();
    const TAMotion_body h = DropBox(30, pushes[i]);
    ExpectAllFinite(h, "push " + std::to_string(i));
    TAMotion_StepReport r;
    TAMotion_GetStepReport(r);
    // Shows that the bad state really arose and was caught in the step. Finite results alone would
    // also come from a push that had no effect.
    EXPECT_GT(r.non_finite_states, 0) << i;
  }
  // A time step that is no number moves nothing and stops no timer for ever.
  Reports::seen.clear();
  Ground::asked.clear();
  const TAMotion_body h = DropBox(3);
  cVector before, after;
  TAMotion_GetPosition(h, before);
  TAMotion_Simulate(std::nanf(""), 1);
  TAMotion_GetPosition(h, after);
  ExpectAllFinite(h, "NaN step");
  EXPECT_EQ(before.y, after.y);
  // A NaN added to the clock would stay there for good. The expected 0.1 s is the three good steps
  // alone, since DropBox began a new world after the loop's earlier runs.
  EXPECT_FLOAT_EQ(tamotion::World().elapsed, 3 / 30.0f);
}

}  // namespace
