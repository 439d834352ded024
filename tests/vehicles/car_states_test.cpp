/*
 * Runs the player's car through its states: driving, antigrav off, parked, wrecked, recovering,
 * coasting, handed over and autopilot. A test sets the car, the world globals and the keys, calls
 * Drive, Step or PlayerCarFrame, and then reads the force and torque handed to the motion library
 * or the state the car has reached. Forces from several calls add up until ClearForceArrays, so a
 * test clears them before it measures again. Forward is -Z, which makes a driving force negative
 * and a braking force positive.
 */
#include <gtest/gtest.h>

#include <memory>

#include "base/game_state.h"
#include "base/mapper.h"
#include "player_car_fixture.h"
#include "vehicles/replay.h"
#include "world/path.h"

namespace {

class CarStatesTest : public PlayerCarTest {
 protected:
  void SetUp() override {
    PlayerCarTest::SetUp();
    gGameState = kGameStateGame;
  }
  void TearDown() override {
    gCamera.type = 0;
    PlayerCarTest::TearDown();
  }
  // Holds the given actions at 1000 for one frame. A forced code of -1 means that no key is
  // forced, so the keys alone decide.
  void Drive(std::initializer_list<int> held, int forced = -1, float dt = 0.1f) {
    PlayerCarKeys keys;
    for (int action : held) keys.value[action] = 1000;
    car.Drive(dt, forced, keys);
  }
  // A park box at the given distance ahead of the car.
  void ParkBoxAt(float distance) {
    // The box goes on the -Z side of the car, which is ahead only while the car has its starting
    // heading.
    cMatrix at = gIdentityMatrix;
    at.t = gPlayerCarState.position.Plus({0, 0, -distance});
    box.SetMatrix(at);
    boxes[0] = &box;
    // The world gets a pointer to the fixture's array and no copy; that is why the box and the
    // array are members and not locals of this helper.
    gPlayerCarWorld.parkBoxes = boxes;
    gPlayerCarWorld.parkBoxCount = 1;
  }
  cGameCell box;
  const cGameCell* boxes[1] = {};
};

TEST_F(CarStatesTest, UpWinsOverDownAndAntigravIgnoresBoth) {
  Drive({cMapper::UP, cMapper::DOWN});
  EXPECT_EQ(gPlayerTiltCommand, 1);
  EXPECT_GT(Force().y, 0.0f);

  // state 3: no rise, no tilt, but still vertical input, so no parking
  ParkBoxAt(2000);
  // The same box would park an idle car, so an unchanged state shows that the UP key still counts
  // as vertical input here although it lifts nothing.
  car.state = kCarAntigravOff;
  tamotion::ClearForceArrays();
  Drive({cMapper::UP});
  EXPECT_EQ(gPlayerTiltCommand, 0);
  EXPECT_EQ(car.state, kCarAntigravOff);
  EXPECT_FLOAT_EQ(Force().y, -10000.0f);  // its own fall, nothing lifts it
}

// One frame of 0.1 s burns 0.7 of fuel, so 7 a second; the turbo extra halves that to 0.35 a
// frame, and unlimited turbo burns nothing. The view ramp climbs by 0.05 in each case.
TEST_F(CarStatesTest, TurboDrivesAloneAndBurnsFuel) {
  struct Case {
    std::int32_t extras, unlimited;
    float fuelLeft;
  } cases[] = {{0, 0, 10.0f - 0.7f}, {kExtraTurbo, 0, 10.0f - 0.35f}, {0, 1, 10.0f}};
  for (const Case& c : cases) {
    tamotion::ClearForceArrays();
    gExtrasMask = c.extras;
    gPlayerCarWorld.unlimitedTurbo = c.unlimited;
    car.turboFuel = 10.0f;
    car.turboViewRamp = 0;
    Drive({cMapper::TURBO, cMapper::ACCELERATE});
    EXPECT_EQ(car.turboActive, 1);
    EXPECT_NEAR(car.turboFuel, c.fuelLeft, 1e-4f);
    // Accelerate is held too, so a second push would double this value.
    EXPECT_FLOAT_EQ(car.turboViewRamp, 0.05f);
    // the turbo's level push alone: no accelerate, no coasting brake
    EXPECT_NEAR(Force().z, -P(kPcAForward), 1e-2f) << c.extras;
  }
}

TEST_F(CarStatesTest, AnEmptyTurboKeepsItsViewRampUntilReleased) {
  car.turboFuel = 0;
  car.turboViewRamp = 0.4f;
  // With no fuel the turbo does not start, but the held key keeps the ramp at 0.4; only the frame
  // without the key sets it to 0.
  Drive({cMapper::TURBO});
  EXPECT_EQ(car.turboActive, 0);
  EXPECT_FLOAT_EQ(car.turboViewRamp, 0.4f);
  Drive({});
  EXPECT_FLOAT_EQ(car.turboViewRamp, 0.0f);
}

TEST_F(CarStatesTest, ForcedKeysCountAsFullyHeld) {
  struct Case {
    int forced;
    float torqueY;
  } cases[] = {{2, -1.0f}, {3, 1.0f}, {6, 0.0f}};
  // Codes 2 and 3 steer with the full strength in opposite directions, and code 6 gives no turn at
  // all.
  for (const Case& c : cases) {
    tamotion::ClearForceArrays();
    Drive({}, c.forced);
    EXPECT_NEAR(Torque().y, c.torqueY * P(kPcALeftRight), 1e-2f) << c.forced;
  }
}

TEST_F(CarStatesTest, ParkingEntersNearABoxHoldsTheCarAndLeavesBeyondIt) {
  ParkBoxAt(4000);
  Drive({});
  EXPECT_EQ(car.state, kCarParked);
  // The car keeps the position of the box it parked at, and the distances below are measured from
  // that stored place.
  EXPECT_FLOAT_EQ(car.parkBox.t.z, gPlayerCarState.position.z - 4000.0f);

  // within 1000 of the box the keys do nothing
  gPlayerCarState.position = car.parkBox.t.Plus({0, 0, 500});
  tamotion::ClearForceArrays();
  // Calls the actions directly and not through Drive, so the state is not worked out anew and only
  // the hold near the box is tested.
  car.Accelerate(0.1f, 1.0f);
  car.SteerLeft(0.1f, 1.0f);
  car.Brake(0.1f, 1.0f);
  EXPECT_EQ(Force().z, 0.0f);
  EXPECT_EQ(Torque().y, 0.0f);
  gPlayerCarState.position = car.parkBox.t.Plus({0, 0, 2000});
  car.Accelerate(0.1f, 1.0f);
  EXPECT_LT(Force().z, 0.0f);

  // At 2000 the keys worked again, but the car still counted as parked; with the box 5001 away it
  // returns to driving.
  gPlayerCarState.position = car.parkBox.t.Plus({0, 0, 5001});
  Drive({cMapper::ACCELERATE});
  EXPECT_EQ(car.state, kCarDriving);

  // too fast to park
  car.state = kCarDriving;
  ParkBoxAt(1000);
  // The box is only 1000 away, well inside the 4000 that parked the car before, so the speed of
  // 3000 alone prevents it.
  Moving(3000);
  Drive({});
  EXPECT_EQ(car.state, kCarDriving);
}

TEST_F(CarStatesTest, StandStillTimerRunsOnlyUnderTheCopAlarm) {
  gPlayerCarWorld.copAlarm = 1;
  gPlayerCarWorld.copNear = 1;
  Drive({});
  Drive({});
  // Two frames of 0.1 s add up to 0.2. A running mission countdown then sets the timer back to 0
  // and does not merely pause it. Chasing cops read this timer for their arrest.
  EXPECT_FLOAT_EQ(gPlayerCarState.standStillTimer, 0.2f);
  gPlayerCarWorld.missionCountdown = 1.0f;
  Drive({});
  EXPECT_FLOAT_EQ(gPlayerCarState.standStillTimer, 0.0f);
}

TEST_F(CarStatesTest, APlayingReplayDrivesNothing) {
  cReplay* saved = gReplay;
  auto replay = std::make_unique<cReplay>();
  gReplay = replay.get();
  gReplayMode = 1;
  Drive({cMapper::ACCELERATE, cMapper::LEFT});
  EXPECT_EQ(Force().z, 0.0f);
  EXPECT_EQ(Torque().y, 0.0f);
  // Must happen before the test returns: the replay object dies with its local pointer, and the
  // global would be left pointing at freed memory.
  gReplay = saved;
  gReplayMode = 0;
}

TEST_F(CarStatesTest, ASinglePlayerWreckNeverEndsByItself) {
  gCamera.type = 2;
  car.Wreck();
  EXPECT_EQ(car.state, kCarWrecked);
  EXPECT_EQ(gPlayerCarState.savedCameraType, 2);
  // In a wreck the turbo fuel serves as a clock: it is set to 3 and counts down with the steps,
  // below zero after the 20 s simulated here. The second Wreck call would show by setting it to 3
  // again.
  EXPECT_FLOAT_EQ(car.turboFuel, 3.0f);
  for (int frame = 0; frame < 200; ++frame) car.Step(0.1f);
  EXPECT_EQ(car.state, kCarWrecked);
  car.Wreck();  // a second wreck changes nothing
  EXPECT_LT(car.turboFuel, 0.0f);

  // In a multiplayer race the run-out clock does end the wreck: the next step clears the damage
  // and gives up the effect slot.
  gPlayerCarWorld.multiplayerRace = 1;
  cell.damage = 20000;
  car.Step(0.1f);
  EXPECT_EQ(car.state, kCarWreckOver);
  EXPECT_EQ(cell.damage, 0.0f);
  EXPECT_EQ(car.effectSlot, -1);
}

TEST_F(CarStatesTest, RecoverPlacesTheCarOrChangesNothing) {
  // Neither a path nor a marker is set yet, so there is no place to go; the call returns 0 and the
  // car stays in its state.
  EXPECT_EQ(car.Recover(3.0f), 0);
  EXPECT_EQ(car.state, kCarDriving);

  cPath path;
  cPathPoint point;
  for (float z : {0.0f, -50000.0f, -100000.0f}) {
    point.position = {30000, 5000, z};
    point.direction = {1, 0.5f, 0};  // heading +X, slightly up
    path.built.Push(point);
  }
  gPlayerCarWorld.recoverPath = &path;
  // At z -60000 the point at -50000 is the nearest, 10000 away along z against 40000 and 60000 for
  // the others.
  gPlayerCarState.position = {0, 0, -60000};
  EXPECT_EQ(car.Recover(3.0f), 1);
  EXPECT_EQ(car.state, kCarRecovering);
  EXPECT_EQ(gCamera.type, 1);
  // Collisions with objects are off once the car has been put back.
  EXPECT_FALSE(Flag(kBodyObjectCollision));
  EXPECT_FLOAT_EQ(gPlayerCarWorld.recoverCountdown, 3.0f);
  cMatrix m;
  TAMotion_GetMatrix(cell.body, m);
  EXPECT_FLOAT_EQ(m.t.z, -50000.0f);
  // nose (local -Z) along +X, right side along +Z
  EXPECT_NEAR(-m.m[2], 1.0f, 1e-5f);
  EXPECT_NEAR(m.m[6], 1.0f, 1e-5f);
  // The car stands upright: the path direction's climb of 0.5 is dropped and only its heading is
  // used.
  EXPECT_NEAR(m.m[4], 1.0f, 1e-5f);

  // a driving-aid marker goes first
  cGameCell marker;
  cMatrix at = gIdentityMatrix;
  at.t = {7, 8, 9};
  marker.SetMatrix(at);
  // The path is still set, so landing at x 7 and not at 30000 proves that the marker has priority.
  gPlayerCarWorld.recoverMarker = &marker;
  car.state = kCarDriving;
  EXPECT_EQ(car.Recover(1.0f), 1);
  TAMotion_GetPosition(cell.body, at.t);
  EXPECT_FLOAT_EQ(at.t.x, 7.0f);
}

TEST_F(CarStatesTest, CoastingBrakesHardWhileMovingForward) {
  car.state = kCarCoasting;
  Moving(5000);
  car.Step(0.1f);
  EXPECT_EQ(car.brakeLights, 2);
  // At 5000 the brake pushes back with nine times the forward strength and lights the brake
  // lights; at 500 only 0.15 of it remains and the lights go out.
  EXPECT_NEAR(Force().z, 9.0f * P(kPcAForward), 1e-1f);
  tamotion::ClearForceArrays();
  Moving(500);
  car.Step(0.1f);
  EXPECT_EQ(car.brakeLights, 0);
  EXPECT_NEAR(Force().z, 0.15f * P(kPcAForward), 1e-2f);
}

TEST_F(CarStatesTest, SetObjectReadsTheNewBodysState) {
  cObjectTyp otherType;
  cGameCell other;
  cMatrix at = gIdentityMatrix;
  at.t = {100, 200, 300};
  Bind(other, otherType, "BVIPER", at);
  // A 3-4-5 triangle, so the horizontal speed has to come out as exactly 5000.
  TAMotion_SetVelocity(other.body, {3000, 0, 4000});
  car.SetObject(&other);
  EXPECT_EQ(car.body, other.body);
  EXPECT_FLOAT_EQ(gPlayerCarState.position.z, 300.0f);
  EXPECT_FLOAT_EQ(gPlayerHorizontalSpeed, 5000.0f);
  EXPECT_FLOAT_EQ(gPlayerCarState.forward.z, -1.0f);
}

}  // namespace

namespace {

TEST_F(CarStatesTest, TheFrameReadsTheBodyThenDrives) {
  // The frame function works on the global car, so the fixture's car is copied there first.
  gPlayerCar = car;
  cMatrix at = gIdentityMatrix;
  at.t = {500, 12000, -700};
  TAMotion_SetMatrix(cell.body, at);
  PlayerCarFrame(0.1f);
  EXPECT_FLOAT_EQ(gPlayerCarState.position.y, 12000.0f);
  EXPECT_FLOAT_EQ(gPlayerCarState.forward.z, -1.0f);
  // at rest without keys the coasting brake idles the engine up
  EXPECT_GT(gPlayerCar.engineRev, -125.0f);
  // An empty car also keeps the global from referring to the fixture's cell and body after the
  // test.
  gPlayerCar = cPlayerCar{};
  PlayerCarFrame(0.1f);  // unbound: nothing
}

}  // namespace

namespace {

TEST_F(CarStatesTest, HandedOverCarsBrakeWithoutTurningAndLoseSpin) {
  car.state = kCarHandedOver;
  TAMotion_SetAngularVelocity(cell.body, {0, 2.0f, 0});
  Moving(5000);
  car.Step(0.1f);
  EXPECT_EQ(car.brakeLights, 2);
  EXPECT_NEAR(Force().z, 9.0f * P(kPcAForward), 1e-1f);
  cVector w;
  TAMotion_GetAngularVelocity(cell.body, w);
  // One step of 0.1 s takes the spin from 2.0 to 1.9; it fades and is not stopped at once.
  EXPECT_FLOAT_EQ(w.y, 1.9f);
  EXPECT_EQ(car.state, kCarHandedOver);
}

TEST_F(CarStatesTest, TheAutopilotDrivesOnRandomForcedKeys) {
  car.state = kCarAutopilot;
  // The fixed seed makes the sequence of forced keys repeatable from run to run.
  std::srand(7);
  float spin = 0;
  for (int frame = 0; frame < 600; ++frame) {
    tamotion::ClearForceArrays();
    car.Step(0.05f);
    // Sums absolute values, since turns to the left and right would otherwise cancel out.
    spin += std::abs(Torque().y);
  }
  EXPECT_EQ(car.state, kCarAutopilot);
  EXPECT_GT(spin, 0.0f);  // some of its codes steer
}

}  // namespace
