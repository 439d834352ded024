/*
 * Checks the player car's controls one at a time by the force, torque, flags and parameters they
 * leave behind. No test steps the simulation, so the body does not move and the forces stay
 * readable. Forces add up in the accumulators, which is why they are cleared between two calls
 * whose results are compared separately. Expected pushes are mainly multiples of the car's own
 * parameters, so they follow the settings row in use.
 */
#include <gtest/gtest.h>

#include "player_car_fixture.h"

namespace {

// The fixture's type is named BVIPER, so the row is found whatever the case of the letters. The
// derived table and the car use different index sets, kA... and kPc..., which must not be mixed.
TEST_F(PlayerCarTest, BindingResolvesTheModelsRowIntoTheCarsParameters) {
  EXPECT_EQ(car.carIndex, FindCarSettings("BViper"));
  float table[kCarParameterCount];
  ASSERT_EQ(DeriveCarParameters(car.carIndex, 0, CarBodyScalesOf(cell.body), table), 1);
  // the car keeps them in its own order
  EXPECT_FLOAT_EQ(P(kPcAUp), table[kAUp]);
  EXPECT_FLOAT_EQ(P(kPcALeftRight), table[kALeftRight]);
  EXPECT_FLOAT_EQ(P(kPcAForward), table[kAForward]);
  EXPECT_FLOAT_EQ(P(kPcVmaxForward), table[kVmaxForward]);
  EXPECT_FLOAT_EQ(P(kPcATracking), table[kATracking]);
  EXPECT_GT(P(kPcAForward), 0.0f);
  EXPECT_TRUE(Flag(kBodyPlayerCar));
  EXPECT_FLOAT_EQ(car.engineRev, -125.0f);
  EXPECT_FLOAT_EQ(car.rideHeight, -6000.0f);
  EXPECT_EQ(car.multiplayerField, -1);
  EXPECT_TRUE(Messages().empty());
}

// SetCar returns 0 and leaves the row and parameters alone on failure. A cell without a type
// record is reported with an empty name.
TEST_F(PlayerCarTest, AnUnknownModelIsReportedAndKeepsThePreviousCar) {
  const int row = car.carIndex;
  const float aForward = P(kPcAForward);
  cObjectTyp unknownType;
  cGameCell unknown;
  Bind(unknown, unknownType, "NOSUCHCAR", gIdentityMatrix);
  EXPECT_EQ(car.SetCar(&unknown), 0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], "Car Settings for Typ 'NOSUCHCAR' not found");
  EXPECT_EQ(car.carIndex, row);
  EXPECT_FLOAT_EQ(P(kPcAForward), aForward);

  cGameCell untyped;
  EXPECT_EQ(car.SetCar(&untyped), 0);
  EXPECT_EQ(Messages().back(), "Car Settings for Typ '' not found");
  EXPECT_EQ(car.SetCar(nullptr), 0);
  EXPECT_EQ(car.carIndex, row);
}

// Init rebuilds the ring each time, every sample at the current position and with times 0, 1, 2
// and so on. The longer length comes second, so links left from the ring of 6 would show.
TEST_F(PlayerCarTest, TheRingOfPositionSamplesFollowsTheMissionsLength) {
  for (int length : {6, 48}) {
    gPositionRingLength = length;
    gPlayerCarState.position = {1, 2, 3};
    car.Init(kCarDriving, &cell, 0);
    const PositionSample* sample = gPositionRing.head;
    ASSERT_EQ(sample, &gPositionRing.samples[0]);
    for (int i = 0; i < length; ++i, sample = sample->next) {
      EXPECT_EQ(sample->time, std::uint32_t(i));
      EXPECT_FLOAT_EQ(sample->position.z, 3.0f);
      EXPECT_EQ(sample->next->previous, sample);
    }
    EXPECT_EQ(sample, gPositionRing.head) << length;  // closed after exactly length samples
  }
}

// The push is a (16/15 - v/L) with L = 1.4 vmax. At rest that is 16/15 a, at vmax 1.06667 -
// 0.71429 = 0.35238 a, and above vmax it is cut to nothing.
TEST_F(PlayerCarTest, AccelerateLimitsItsPushBySpeed) {
  const float vmax = P(kPcVmaxForward);
  const float push = P(kPcAForward);
  struct Case {
    float speed;
    float forceZ;
  } cases[] = {
      {0, -push * 16.0f / 15.0f},
      {vmax, -push * 0.35238f},  // 1/1.4 of the limit
      {vmax + 1.0f, 0.0f},
      {-3000.0f, 2.0f * P(kPcBrake)},  // rolling backwards brakes it forward
  };
  for (const Case& c : cases) {
    tamotion::ClearForceArrays();
    Moving(c.speed);
    car.Accelerate(0.01f, 1.0f);
    EXPECT_NEAR(Force().z, c.forceZ, std::abs(push) * 1e-4f + 1e-3f) << c.speed;
  }
  // Left by the last case, where accelerating while rolling backwards counts as braking.
  EXPECT_EQ(car.brakeLights, 2);
  EXPECT_GT(car.engineRev, -125.0f);
}

// The brake and reverse parameters are negative, so the minus sign gives a force along +Z, away
// from the nose. The lights show 2 while braking and 1 while reversing.
TEST_F(PlayerCarTest, BrakeStopsForwardMotionThenReverses) {
  Moving(5000);
  car.Brake(0.01f, 1.0f);
  EXPECT_NEAR(Force().z, -P(kPcBrake), 1e-3f);  // backwards, against the motion
  EXPECT_GT(Force().z, 0.0f);
  EXPECT_EQ(car.brakeLights, 2);
  tamotion::ClearForceArrays();
  Moving(0);
  car.Brake(0.01f, 0.5f);
  EXPECT_NEAR(Force().z, -0.5f * P(kPcABackward), 1e-3f);
  EXPECT_GT(Force().z, 0.0f);
  EXPECT_EQ(car.brakeLights, 1);
}

// The damage wobble is damage times wobble, 12501 x 0.00001 = 0.12501, and is left out up to and
// including 12500. Tilt command 1 raises the nose by kPcTiltUp and 2 lowers it by kPcTiltDown,
// both only above a speed of 2000.
TEST_F(PlayerCarTest, AttitudeWobbleAndPitchTargetStartAboveTheirThresholds) {
  car.wobble[0] = car.wobble[1] = 0.00001f;
  struct Case {
    float damage, horizontalSpeed;
    std::int32_t tilt;
    float pitch;  // expected local torque x / a_rollback_x
  } cases[] = {
      {12500, 0, 0, 0},
      {12501, 0, 0, 0.12501f},
      {0, 2000, 1, 0},  // no pitch target at 2000
      {0, 2001, 1, P(kPcTiltUp)},
      {0, 2001, 2, -P(kPcTiltDown)},
  };
  for (const Case& c : cases) {
    tamotion::ClearForceArrays();
    cell.damage = c.damage;
    gPlayerHorizontalSpeed = c.horizontalSpeed;
    gPlayerTiltCommand = c.tilt;
    car.ApplyForces();
    EXPECT_NEAR(Torque().x, c.pitch * P(kPcARollbackX), std::abs(P(kPcARollbackX)) * 1e-4f)
        << c.damage << " " << c.horizontalSpeed << " " << c.tilt;
  }
}

TEST_F(PlayerCarTest, AntigravTwiceReturnsToDrivingWithAnUpwardPush) {
  car.ToggleAntigrav();
  EXPECT_EQ(car.state, kCarAntigravOff);
  EXPECT_TRUE(Flag(kBodyGravity));
  EXPECT_TRUE(Flag(kBodyDeactivation));
  // Cleared here so that the force read at the end comes from the second toggle alone.
  tamotion::ClearForceArrays();
  car.ToggleAntigrav();
  EXPECT_EQ(car.state, kCarDriving);
  EXPECT_FALSE(Flag(kBodyGravity));
  EXPECT_FALSE(Flag(kBodyDeactivation));
  EXPECT_FLOAT_EQ(Force().y, 30000.0f);
}

// The fixture puts the floor at -50000. At 2000 above it the push still works, at 500 above it
// does not, except for a wreck, which may go on sinking.
TEST_F(PlayerCarTest, SinkStopsPushingDownNearTheFloorUnlessWrecked) {
  struct Case {
    float y;
    std::int32_t state;
    bool pushes;
  } cases[] = {
      {-48000, kCarDriving, true}, {-49500, kCarDriving, false}, {-49500, kCarWrecked, true}};
  for (const Case& c : cases) {
    tamotion::ClearForceArrays();
    car.state = c.state;
    gPlayerCarState.position.y = c.y;
    car.Sink(0.01f, 1.0f);
    if (c.pushes) EXPECT_NEAR(Force().y, -0.75f * P(kPcADown), 1e-3f) << c.y;
    else EXPECT_EQ(Force().y, 0.0f) << c.y;
  }
}

TEST_F(PlayerCarTest, RiseWeakensUnderTheCeiling) {
  car.Rise(0.01f, 1.0f);
  const float full = Force().y;
  EXPECT_NEAR(full, 0.75f * P(kPcAUp), 1e-3f);
  tamotion::ClearForceArrays();
  gPlayerCarState.position.y = 200000.0f;  // 10000 above the band: reduced by 1.2 x d
  car.Rise(0.01f, 1.0f);
  // 1 - 1.2 = -0.2: at the ceiling the push has changed sign and presses the car down.
  EXPECT_NEAR(Force().y, -0.2f * full, std::abs(full) * 1e-4f);
}

// Half input halves the turn but still gives the full bank. Without antigrav the turn drops to a
// quarter and there is no bank at all.
TEST_F(PlayerCarTest, SteeringTurnsAndBanksButOnlyTurnsWithoutAntigrav) {
  car.SteerLeft(0.01f, 0.5f);
  EXPECT_NEAR(Torque().y, -0.5f * P(kPcALeftRight), 1e-3f);
  EXPECT_NEAR(Torque().z, -P(kPcATiltLeftRight), 1e-3f);
  tamotion::ClearForceArrays();
  car.state = kCarAntigravOff;
  car.SteerRight(0.01f, 1.0f);
  EXPECT_NEAR(Torque().y, 0.25f * P(kPcALeftRight), 1e-3f);
  EXPECT_EQ(Torque().z, 0.0f);
}

}  // namespace
