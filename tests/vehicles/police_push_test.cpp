// The police push: a bolt at the traffic car ahead, bursts of damage and a
// downward push at random short intervals.
#include <gtest/gtest.h>

#include "physics/body.h"
#include "player_car_fixture.h"
#include "vehicles/police_push.h"
#include "world/effect_lists.h"
#include "world/effects.h"

namespace {

class PolicePushTest : public PlayerCarTest {
 protected:
  void SetUp() override {
    PlayerCarTest::SetUp();
    gPlayerCar.object = &cell;
    cell.node.radius = 2500;
    gEffects.sparks.count = 0;
    gPolicePushTimer = 0;
  }
  void TearDown() override {
    gEffects.sparks.count = 0;
    PlayerCarTest::TearDown();
  }
  // A traffic car facing the player, at the given offset from it.
  PolicePushTarget Target(cVector offset) {
    cMatrix at = gIdentityMatrix;
    at.t = gPlayerCarState.position.Plus(offset);
    target.SetMatrix(at);
    if (target.body < 0) target.body = TAMotion_CreateBody(&target, at, "car", -1);
    tamotion::ClearForceArrays();
    return {at.t, {0, 0, 1}, &target, target.body};
  }
  cVector TargetForce() const { return tamotion::World().game_force[target.body]; }

  cGameCell target;
  const cVector offset{0, 1128, -628};
};

TEST_F(PolicePushTest, OnlyACarAheadAndInRangeDrawsTheBolt) {
  const struct {
    const char* where;
    cVector offset;
    bool bolt;
  } cases[] = {
      {"ahead", {0, 0, -20000}, true},
      {"just in range", {0, 0, -35900}, true},
      {"at the range", {0, 0, -kPolicePushRange}, false},
      {"behind", {0, 0, 20000}, false},
      {"beside", {20000, 0, 0}, false},
      {"61 degrees off the nose", {17490, 0, -9695}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    const PolicePushTarget t = Target(c.offset);
    target.damage = 0;
    gEffects.sparks.count = 0;
    gPolicePushTimer = 0.1f;
    const float phase = gLightningPhase;
    PolicePush(0.05f, t, offset);
    EXPECT_EQ(gEffects.sparks.count, c.bolt ? 10 : 0);
    EXPECT_EQ(gLightningPhase != phase, c.bolt);
    // The timer ran down either way and was not yet due.
    EXPECT_FLOAT_EQ(gPolicePushTimer, 0.05f);
    EXPECT_EQ(target.damage, 0.0f);
  }
}

TEST_F(PolicePushTest, ADueBurstDamagesAndPressesTheCarDown) {
  const PolicePushTarget t = Target({0, 0, -20000});
  PolicePush(0.02f, t, offset);
  EXPECT_FLOAT_EQ(target.damage, 40.0f);
  EXPECT_FLOAT_EQ(TargetForce().y, -50000.0f);
  EXPECT_EQ(TargetForce().x, 0.0f);
  EXPECT_GE(gPolicePushTimer, 0.025f);
  EXPECT_LE(gPolicePushTimer, 0.2f);
  // The sparks run along the bolt, from in front of the target back to the player.
  const cVector g = t.position.Plus({0, 0, 1000});
  for (const cSpark& s : gEffects.sparks) {
    EXPECT_NEAR(s.position.x, 0.0f, 1e-3f);
    EXPECT_GE(s.position.z, g.z - 1);
    EXPECT_LE(s.position.z, gPlayerCarState.position.z + 1);
  }

  // A car too small to reach: the bolt shows but does no harm.
  cell.node.radius = 400;
  gPolicePushTimer = 0;
  target.damage = 0;
  tamotion::ClearForceArrays();
  PolicePush(0.02f, t, offset);
  EXPECT_EQ(target.damage, 0.0f);
  EXPECT_EQ(TargetForce().y, 0.0f);
  EXPECT_EQ(gEffects.sparks.count, 20);
}

TEST_F(PolicePushTest, HoldingActionGivesBurstsEveryFewFrames) {
  const PolicePushTarget t = Target({0, 0, -20000});
  const float dt = 1.0f / 60;
  int bursts = 0, lastBurst = -10;
  for (int frame = 0; frame < 600; ++frame) {
    const float before = target.damage;
    PolicePush(dt, t, offset);
    if (target.damage > before) {
      ++bursts;
      EXPECT_GE(frame - lastBurst, 2) << frame;  // re-armed to at least 0.025 s
      lastBurst = frame;
    }
  }
  // 10 s at one burst every 0.025 to 0.2 s (plus the frame that finds it due).
  EXPECT_GT(bursts, 40);
  EXPECT_LT(bursts, 300);
  EXPECT_NEAR(target.damage, float(bursts) * dt * 2000, 1.0f);
}

TEST(PolicePushOffsets, OnlyThePoliceModelsHaveAnEmitter) {
  ASSERT_NE(PolicePushOffset("PoliceCar1"), nullptr);
  EXPECT_EQ(PolicePushOffset("policecar1")->y, 744.0f);
  EXPECT_EQ(PolicePushOffset("POLICECAR2")->z, -628.0f);
  for (const char* other : {"PoliceCar", "BViper", "traffic_cop1", ""}) EXPECT_EQ(PolicePushOffset(other), nullptr) << other;
  EXPECT_EQ(PolicePushOffset(nullptr), nullptr);
}

}  // namespace
