/*
 * Drives the global game camera with hand-made car matrices and checks the view matrix it writes.
 * A test picks a type with SetType, sets any extra fields, calls Update with a car matrix and a
 * time step, then compares the eye (the translation) and the line of sight (the third column) with
 * worked positions. The camera keeps a cached target between updates, so the outcome of an Update
 * can depend on the one before it until ResetTargetCache is called. The free view also depends on
 * the random generator and on the level scene, which one test fills with a box.
 */
#include "vehicles/game_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/crt.h"
#include "engine/scene_3di.h"
#include "fixtures/scratch_folder.h"
#include "world/game.h"
#include "world/level.h"
#include "writers/write_3di.h"
#include "writers/write_dds.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The nine floats are stored row by row, so a column is every third entry. In a view the columns
// are right, up and look; in a car matrix the third one points to the tail.
cVector Column(const cMatrix& m, int c) { return {m.m[c], m.m[3 + c], m.m[6 + c]}; }

// The vector must not be zero, since its length is the divisor.
cVector Unit(const cVector& v) {
  const float l = std::sqrt(LengthSquared(v));
  return v.Times(1.0f / l);
}

void ExpectNear(const cVector& got, const cVector& want, float tolerance, const char* what) {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// The view looks along its third column from its translation.
void ExpectLooksAt(const cMatrix& view, const cVector& point, const char* what) {
  // Only the direction is compared, so any point on the line of sight will do except the eye
  // itself.
  ExpectNear(Column(view, 2), Unit(point.Minus(view.t)), 1e-4f, what);
}

// A car turned a quarter to the left: its nose (minus Z) points along world -X.
cMatrix CarAt(const cVector& at, float heading = kPi / 2) {
  // The tail direction becomes (sin heading, 0, cos heading): a heading of 0 leaves the nose along
  // -Z, and the default quarter turn puts "behind" at +X.
  cMatrix m = gIdentityMatrix;
  m.RotateY(heading);
  m.t = at;
  return m;
}

// Fixture that gives the global camera a private view matrix to write into and puts the globals it
// shares with the level back afterwards.
class GameCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The camera is replaced before the view is attached, because the assignment overwrites its
    // members.
    gCamera = cCamera();
    gCamera.SetViewMatrix(&view);
    gFreeView = cFreeViewPoint();
    // A fixed seed makes the free view's random choices the same on each run.
    crt::srand(7);
  }
  void TearDown() override {
    // Only the test that builds walls loads a scene, so there is often nothing to unload.
    // Replacing the camera below also drops its pointers to the fixture's view and to cells local
    // to a test.
    if (Game.level.levelScene.objects != nullptr) E3D_unload_3di(&Game.level.levelScene);
    Game.level.levelScene = E3D_3di_handle();
    Game.level.playerCell = nullptr;
    Game.PlayerCamera = 0;
    gCamera = cCamera();
  }

  // A closed two-sided box of 800 mm half size around the point: nearer than
  // the 1000 mm sweep radius, so every free-view candidate is blocked.
  void WallIn(const cVector& c) {
    writers::Scene3di s;
    s.materials.resize(1);
    std::vector<writers::Scene3diVertex> v;
    std::vector<std::uint16_t> idx;
    const float h = 800.0f;
    for (int axis = 0; axis < 3; ++axis)
      for (float side : {-h, h}) {
        // u and w are the two axes that span the face. For axis 1 and side -800 they are 2 and 0,
        // so the second corner (800, -800) becomes the point (-800, -800, 800).
        const int u = (axis + 1) % 3, w = (axis + 2) % 3;
        const float corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
        // Faces share no vertices; each one adds four, and its indices count from this base.
        const auto base = static_cast<std::uint16_t>(v.size());
        for (const auto& k : corners) {
          float p[3] = {};
          p[axis] += side;
          p[u] += k[0];
          p[w] += k[1];
          writers::Scene3diVertex x;
          x.x = p[0], x.y = p[1], x.z = p[2];
          v.push_back(x);
        }
        // Two triangles cover the square, then the same two follow with reversed winding, which
        // makes the wall solid from both sides.
        for (int t : {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2})
          idx.push_back(static_cast<std::uint16_t>(base + t));
      }
    // Vertices are kept relative to their leaf's centre.
    const int leaf = writers::add_mesh_leaf(s, v, idx, 0);
    s.nodes[std::size_t(leaf)].centre[0] = c.x;
    s.nodes[std::size_t(leaf)].centre[1] = c.y;
    s.nodes[std::size_t(leaf)].centre[2] = c.z;
    s.objects.push_back({"box", leaf});
    const std::string path = folder / "box.3di";
    ASSERT_TRUE(writers::write_file_atomic(path, writers::write_3di(s)));
    ASSERT_EQ(E3D_load_3di(path.c_str(), &Game.level.levelScene), 0);
  }

  cMatrix view = gIdentityMatrix;
  fixtures::ScratchFolder folder{"camera_test"};
};

TEST_F(GameCameraTest, EachTypePlacesTheEyeAndLooksWhereItShould) {
  const cVector t{10000, 2000, -30000};
  // With the car heading along -X: up is +Y, behind (+Z of the car) is +X.
  struct Case {
    int type;
    cVector eye;
    cVector lookAt;  // a point on the line of sight
  } cases[] = {
      {kCameraInside, {9600, 2400, -30000}, {0, 2400, -30000}},      // 400 up, 400 toward the nose
      {kCameraChaseNear, {18500, 2200, -30000}, t},                  // 8500 behind, 200 up
      {kCameraChase, {19500, 4000, -30000}, t},                      // the parameters 9500 and 2000
      {kCameraInsideHigh, {9400, 2500, -30000}, {0, 2500, -30000}},  // 500 up, 600 toward the nose
      {kCameraFrozen, {16500, 2200, -30000}, t},                     // a chase 6500 behind, 200 up
  };
  for (const Case& c : cases) {
    gCamera.SetType(c.type);
    gCamera.Update(CarAt(t), 0.02f);
    ExpectNear(view.t, c.eye, 0.5f, "eye");
    ExpectLooksAt(view, c.lookAt, "look");
    // A level right axis means no roll, whatever the pitch.
    EXPECT_NEAR(Column(view, 0).y, 0.0f, 1e-4f) << "no bank, type " << c.type;
    // The bound is below 1 because a raised chase eye looks down: 2000 up over 9500 back leaves an
    // up component of about 0.98.
    EXPECT_GT(Column(view, 1).y, 0.9f) << "upright, type " << c.type;
  }

  gCamera.SetType(kCameraFixed);
  // The type has to be set first, because a chase type would not take the point. The call returns
  // the current type.
  EXPECT_EQ(gCamera.SetFixedPosition({0, 5000, 0}), kCameraFixed);
  gCamera.Update(CarAt(t), 0.02f);
  ExpectNear(view.t, {0, 5000, 0}, 0.0f, "fixed eye");
  ExpectLooksAt(view, t, "fixed look");
}

TEST_F(GameCameraTest, InsideViewBanksWithTheCarAndLookBackTurnsIt) {
  // A car heading along -Z (unturned), rolled 0.3 about its nose.
  cMatrix car = gIdentityMatrix;
  car.RotateZ(0.3f);
  car.t = {0, 1000, 0};
  gCamera.SetType(kCameraInside);
  gCamera.Update(car, 0.02f);
  ExpectNear(Column(view, 1), Column(car, 1), 1e-4f, "view up is the car's up");
  ExpectNear(Column(view, 2), Column(car, 2).Times(-1.0f), 1e-4f, "looks toward the nose");

  // Set after SetType, which clears it.
  gCamera.lookBack = 1;
  gCamera.Update(car, 0.02f);
  EXPECT_NEAR(Column(view, 2).z, 1.0f, 1e-4f) << "looks back along +Z";
  // The eye stays 400 up and 400 toward the nose; only the direction of the look is reversed.
  ExpectNear(view.t, car.t.Plus(Column(car, 1).Times(400)).Plus(Column(car, 2).Times(-400)), 0.5f,
             "same eye");
}

TEST_F(GameCameraTest, ChaseSnapsOnTheFirstFrameThenSlerpsAtMostNineTenths) {
  const cVector t{0, 0, 0};
  gCamera.SetType(kCameraChaseNear);
  gCamera.Update(CarAt(t, 0.0f), 0.02f);
  ExpectNear(view.t, {0, 200, 8500}, 0.5f, "snapped behind the unturned car");

  // The car turns a quarter; the cache turns 3 x dt of the way, capped at 0.9.
  struct Step {
    float dt, fraction;
  } steps[] = {{0.1f, 0.3f}, {1.0f, 0.9f}};
  for (const Step& s : steps) {
    // Without a cached target the next update snaps to the unturned car, which gives both steps
    // the same start. Its time step of 0 adds no turn of its own.
    gCamera.ResetTargetCache();
    gCamera.Update(CarAt(t, 0.0f), 0.0f);
    gCamera.Update(CarAt(t, kPi / 2), s.dt);
    // For dt 0.1 the turn is 0.3 of 90 degrees, or 27, which puts the eye near (3859, 200, 7574).
    // For dt 1.0 the product 3 is cut to 0.9, or 81 degrees.
    const float a = s.fraction * kPi / 2;
    ExpectNear(view.t, {8500 * std::sin(a), 200, 8500 * std::cos(a)}, 2.0f, "part of the turn");
  }
}

TEST_F(GameCameraTest, LookBackPutsTheChaseCameraInFrontAt1200) {
  gCamera.SetType(kCameraChase);
  gCamera.lookBack = 1;
  const cVector t{10000, 2000, -30000};
  gCamera.Update(CarAt(t), 0.02f);
  // The distance parameter still applies, 10000 - 9500 = 500, but 1200 takes the place of the
  // usual height of 2000.
  ExpectNear(view.t, {500, 3200, -30000}, 0.5f, "9500 ahead of the nose, 1200 up");
  ExpectLooksAt(view, t, "look");
}

TEST_F(GameCameraTest, FrozenViewHoldsItsPointUntilTheCacheIsReset) {
  gCamera.SetType(kCameraFrozen);
  gCamera.Update(CarAt({0, 0, 0}), 0.02f);
  const cVector frozen = view.t;
  const cVector moved{-20000, 0, 5000};
  gCamera.Update(CarAt(moved), 0.02f);
  // The tolerance is zero because the eye must not move at all; only the direction follows the
  // car.
  ExpectNear(view.t, frozen, 0.0f, "held");
  ExpectLooksAt(view, moved, "follows with the eyes");

  gCamera.ResetTargetCache();
  gCamera.Update(CarAt(moved), 0.02f);
  ExpectNear(view.t, moved.Plus({6500, 200, 0}), 0.5f, "taken again from the new place");
}

TEST_F(GameCameraTest, FreeViewLooksAtWhereTheObjectWasWhenItChose) {
  gCamera.SetType(kCameraFreeView);
  const cVector t{1000, 0, 1000};
  // A time step of 0 allows no drift, so the eye still sits exactly on the chosen candidate.
  gCamera.Update(CarAt(t), 0.0f);
  // With nothing in the way the first candidate tried (one of the eight far ones) wins.
  const cVector offset = view.t.Minus(t);
  bool far = false;
  for (int i = 0; i < 8; ++i) far = far || LengthSquared(offset.Minus(kFreeViewOffsets[i])) < 1.0f;
  EXPECT_TRUE(far);
  ExpectLooksAt(view, t, "look");

  gCamera.Update(CarAt({50000, 0, 90000}), 0.5f);
  ExpectLooksAt(view, t, "still the old place");
  // The eye must stay off the point it looks at, or the direction would have no length.
  EXPECT_GT(LengthSquared(view.t.Minus(t)), 0.0f);
}

TEST_F(GameCameraTest, FreeViewDriftGoalsSpreadOverTheWholeJitterRange) {
  const cMatrix car = CarAt({0, 0, 0});
  float lowest = 0, highest = 0;
  for (int n = 0; n < 200; ++n) {
    cVector offset, goal;
    ASSERT_EQ(gCamera.FindFreeViewPoint(car, &offset, &goal), 1);
    // A drift goal is half the chosen offset plus a random jitter of up to 25000 on each axis, so
    // taking the half away leaves the jitter.
    const cVector jitter = goal.Minus(offset.Times(0.5f));
    for (float j : {jitter.x, jitter.y, jitter.z}) {
      ASSERT_LE(std::fabs(j), 25000.0f);
      lowest = std::min(lowest, j);
      highest = std::max(highest, j);
    }
  }
  // The 600 sampled components must come near both ends. With an even spread about a tenth of them
  // would lie below -20000, so a jitter confined to a narrower band or to one sign fails here.
  EXPECT_LT(lowest, -20000.0f);
  EXPECT_GT(highest, 20000.0f);
  // Both outputs are optional, so a caller can ask just whether a free place exists.
  EXPECT_EQ(gCamera.FindFreeViewPoint(car, nullptr, nullptr), 1);
}

TEST_F(GameCameraTest, FreeViewWithEveryCandidateBlockedFallsBackToThePlayerCamera) {
  const cVector t{0, 3000, 0};
  WallIn(t);
  cGameCell player;
  Game.level.playerCell = &player;
  Game.PlayerCamera = kCameraChase;
  EXPECT_EQ(gCamera.FindFreeViewPoint(CarAt(t), nullptr, nullptr), 0);

  gCamera.SetType(kCameraFreeView);
  // Changed after SetType so that the checks below can tell whether the fallback restores them.
  gCamera.distance = 100.0f;
  gCamera.lookBack = 1;
  gCamera.Update(CarAt(t), 0.02f);
  // Falling back is a full change of camera: type and target come from the game, the chase
  // parameters return to their defaults and the cached target is dropped.
  EXPECT_EQ(gCamera.type, kCameraChase);
  EXPECT_EQ(gCamera.target, &player);
  EXPECT_EQ(gCamera.distance, kChaseDistanceDefault);
  EXPECT_EQ(gCamera.lookBack, 0);
  EXPECT_FALSE(gCamera.HasCachedTarget());
}

TEST_F(GameCameraTest, ViewsWithoutAPlaceToLookFromLeaveTheMatrixAlone) {
  // Swapped X and Y axes differ from the identity as well as from a normal view, so even a reset
  // of the matrix would show.
  const cMatrix before = MakeMatrix(0, 1, 0, 1, 0, 0, 0, 0, 1);
  // Three ways to have no viewpoint: a type that leaves the view alone, a fixed type that was
  // given no point, and a number with no view behind it.
  for (int type : {int(kCameraUntouched), int(kCameraFixed), 9}) {
    view = before;
    gCamera.SetType(type);
    gCamera.Update(CarAt({100, 200, 300}), 0.02f);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(view.m[k], before.m[k]) << "type " << type;
    ExpectNear(view.t, before.t, 0.0f, "translation");
  }
}

TEST_F(GameCameraTest, SetTypeRestoresTheParametersAndFixedPointsNeedAFixedType) {
  gCamera.distance = 12000;
  gCamera.height = 50;
  gCamera.lookBack = 1;
  gCamera.SetType(kCameraChase);
  EXPECT_EQ(gCamera.distance, kChaseDistanceDefault);
  EXPECT_EQ(gCamera.height, kChaseHeightDefault);
  EXPECT_EQ(gCamera.lookBack, 0);

  // A type that takes no fixed point stores nothing and just reports itself. kCameraUntouched does
  // accept one, although it does not move the view.
  EXPECT_EQ(gCamera.SetFixedPosition({1, 2, 3}), kCameraChase);
  EXPECT_FALSE(gCamera.HasFixedPosition());
  gCamera.SetType(kCameraUntouched);
  gCamera.SetFixedPosition({1, 2, 3});
  EXPECT_TRUE(gCamera.HasFixedPosition());
}

TEST_F(GameCameraTest, ComputeFollowsTheTargetCellExceptForTypeSeven) {
  cGameCell car;
  car.SetRotation(CarAt({}));
  car.SetPosition(0, 0, 0);
  gCamera.SetTarget(&car);
  gCamera.SetType(kCameraChaseNear);
  // Compute takes the car matrix from the target cell, where the other tests hand it to Update
  // directly.
  gCamera.Compute(0.02f);
  ExpectNear(view.t, {8500, 200, 0}, 0.5f, "behind the cell");
  cVector at{1, 1, 1};
  gCamera.GetTargetPosition(&at);
  ExpectNear(at, {0, 0, 0}, 0.0f, "target position");

  // Clears the chase eye left by the first half, so a zero translation afterwards shows that
  // nothing was written.
  view = gIdentityMatrix;
  gCamera.SetType(kCameraUntouched);
  gCamera.Compute(0.02f);
  ExpectNear(view.t, {0, 0, 0}, 0.0f, "untouched");
}

}  // namespace
