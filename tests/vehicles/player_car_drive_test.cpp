#include <gtest/gtest.h>

#include <cmath>

#include "base/game_state.h"
#include "base/mapper.h"
#include "player_car_fixture.h"

namespace {

class PlayerCarDrive : public PlayerCarTest {
 protected:
  void Run(float seconds, std::initializer_list<int> held) {
    PlayerCarKeys keys;
    for (int action : held) keys.value[action] = 1000;
    const float dt = 1.0f / 60.0f;
    for (float t = 0; t < seconds; t += dt) {
      ReadPlayerCarState(cell.body);
      car.Drive(dt, -1, keys);
      car.ApplyForces();
      TAMotion_Simulate(dt, 0);
    }
    ReadPlayerCarState(cell.body);
  }
};

TEST_F(PlayerCarDrive, AcceleratingDrivesTheNoseForwardUpToItsTopSpeedThenLeftTurnsLeft) {
  gGameState = kGameStateGame;
  const cVector start = gPlayerCarState.position;
  Run(5.0f, {cMapper::ACCELERATE});
  // Undamped, the push a (16/15 - v/L) with L = 1.4 vmax gives
  // x(t) = V (t - T (1 - e^(-t/T))), V = 16/15 L, T = L / a; the engine's own
  // damping takes a little off.
  const float a = P(kPcAForward) / TAMotion_GetMass(cell.body) * 1000.0f;  // mm/s^2
  const float limit = 1.4f * P(kPcVmaxForward);
  const float tau = limit / a;
  const float undamped = 16.0f / 15.0f * limit * (5.0f - tau * (1.0f - std::exp(-5.0f / tau)));
  const cVector moved = gPlayerCarState.position.Minus(start);
  EXPECT_LT(-moved.z, undamped * 1.01f);
  EXPECT_GT(-moved.z, undamped * 0.7f);
  EXPECT_NEAR(moved.x, 0.0f, 10.0f);
  EXPECT_NEAR(moved.y, 0.0f, 1000.0f);
  EXPECT_LT(gPlayerCarState.speed, P(kPcVmaxForward));

  // Game space is left-handed: seen along the nose (-Z), +X is on the left.
  Run(1.0f, {cMapper::ACCELERATE, cMapper::LEFT});
  EXPECT_GT(gPlayerCarState.forward.x, 0.3f);
  EXPECT_NEAR(gPlayerCarState.forward.y, 0.0f, 0.1f);
  // banked into the turn and levelled back by the roll torque, never rolled over
  EXPECT_GT(gPlayerCarState.bodyMatrix.m[4], 0.9f);
}

}  // namespace
