// The AI frame: KI.ini, the step clock, the sector grid, and the path cars
// of the car base (placing, driving, damage, dodging) in a physics world.
#include "vehicles/ai_frame.h"

#include <cmath>
#include <cstdio>

#include "base/config.h"
#include "base/two_d_stuff.h"
#include "vehicles/enemy_racers.h"
#include "vehicles/game_camera.h"

#include "vehicles/ai_fixture.h"
#include "vehicles/ai_settings.h"
#include "vehicles/traffic.h"
#include "world/path.h"

namespace {

using aitest::World;

// Drives the clock with no world at all: a class's timer must pass its interval to make a step,
// and enough steps carry the phase past 1 and raise advanced for one frame.
TEST(TrafficClock, EachClassStepsWhenItsTimerPassesTheIntervalAndWrapsInOneFrame) {
  const float intervals[3] = {0.03f, 0.02f, 0.01f};
  for (int c = 0; c < 3; ++c) {
    // The clock is global, so it is put back to its initial values, phase 0.5 among them, before
    // the intervals are set.
    gTrafficStep[c] = KITrafficStep{};
    gTrafficStep[c].interval = intervals[c];
  }
  int steps[3] = {}, wraps[3] = {};
  float phase[3] = {0.5f, 0.5f, 0.5f};
  for (int frame = 0; frame < 10; ++frame) {
    KI_StepTrafficClock(0.02f);
    for (int c = 0; c < 3; ++c) {
      // A step shows as a changed phase; that includes the wrap, which sets it to 0.
      if (gTrafficStep[c].phase != phase[c]) ++steps[c];
      phase[c] = gTrafficStep[c].phase;
      wraps[c] += gTrafficStep[c].advanced;
      if (gTrafficStep[c].advanced) {
        EXPECT_EQ(gTrafficStep[c].phase, 0.0f);
        // The slot in use switches between 0 and 1 with each wrap, so it equals the number of
        // wraps modulo 2.
        EXPECT_EQ(gTrafficStep[c].occupantSlot, wraps[c] % 2);
      }
    }
  }
  // The timer must exceed its interval and restarts at 0 after each step.
  EXPECT_EQ(steps[2], 10);
  // With an interval of 0.02 the first frame only equals it and the second, at 0.04, exceeds it,
  // hence a step every other frame. An interval of 0.03 gives the same count: 0.02 is too little,
  // 0.04 enough.
  EXPECT_EQ(steps[1], 5);
  EXPECT_EQ(steps[0], 5);
  EXPECT_EQ(wraps[2], 2);  // 0.5 -> 1.1 wraps on the third step, then every fifth
  KI_StepTrafficClock(0.0f);
  // The flag lasts one call: even a call with no time clears it.
  for (const KITrafficStep& s : gTrafficStep) EXPECT_EQ(s.advanced, 0);
}

// Checks the values SetUp has loaded, then loads a nearly empty file over them to see defaults,
// the collected message and lists that start afresh.
TEST_F(World, KIIniGivesEveryKeyAndOneMessageNamesTheMissingOnes) {
  EXPECT_TRUE(Dialogs().empty()) << Dialogs()[0];
  const KISettings& k = gKISettings;
  EXPECT_FLOAT_EQ(k.traffic.speedFast, 0.2f);
  EXPECT_FLOAT_EQ(gTrafficStep[0].interval, 0.2f);
  EXPECT_FLOAT_EQ(gTrafficStep[2].interval, 0.1f);
  EXPECT_FLOAT_EQ(k.transport.forceForward, 40000.0f);
  // The file gives km/h and the game uses mm/s: 1 km/h is 277.78 mm/s, so 180 becomes about 50000.
  EXPECT_FLOAT_EQ(k.cops.vmaxForward, 180 * 277.78f);
  EXPECT_FLOAT_EQ(k.cops.watchoutRadius, 60000.0f);
  // objecttype may be repeated; each line adds a name.
  EXPECT_EQ(k.machines[0].objectTypeCount, 2);
  EXPECT_TRUE(k.machines[0].Lists("wheel2"));
  EXPECT_FLOAT_EQ(k.machines[0].rotation.y, 3000.0f);
  EXPECT_FLOAT_EQ(k.machines[1].pullbackForce, 5.0f);
  // [Machine3] has neither objecttype nor rotation, yet no message was expected above, so these
  // two keys may be left out.
  EXPECT_EQ(k.machines[2].objectTypeCount, 0);

  WriteKIIni("[Traffic]\nspeed_fast=0.5\n[Machine1]\nrotation=bad\nobjecttype=ONE\n");
  Dialogs().clear();
  KI_Init();
  ASSERT_EQ(Dialogs().size(), 1u);
  const std::string& text = Dialogs()[0];
  // The full file has 51 reported keys: 6 for traffic, 2 for transport, 7 for the cops and 6 for
  // each of six machines. Only speed_fast is given here, which leaves 50.
  for (const char* key : {"50 keys missing", "[Traffic] speed_medium", "[Cops] watchout_radius"})
    EXPECT_NE(text.find(key), std::string::npos) << key;
  EXPECT_EQ(text.find("speed_fast"), std::string::npos);
  EXPECT_FLOAT_EQ(k.traffic.speedFast, 0.5f);
  EXPECT_FLOAT_EQ(k.traffic.speedMedium, 0.02f);  // the default, not the last file's
  EXPECT_FLOAT_EQ(k.cops.vmaxForward, 200 * 277.78f);
  // An unreadable vector becomes zero; the 3000 of the first file must not survive.
  EXPECT_FLOAT_EQ(k.machines[0].rotation.y, 0.0f);
  // Only ONE is listed. The two names of the first file are dropped, not added to.
  EXPECT_EQ(k.machines[0].objectTypeCount, 1);
}

// A missing KI.ini leaves the settings as they were, but state that belongs to a level must still
// be cleared, above all pointers to its cells.
TEST_F(World, WithoutKIIniTheConstantsStayButNothingPointsIntoTheLastLevel) {
  cGameCell box;
  gParkBoxes.cells.Push(box);
  // The cell is local to this test, so a pointer to it that stayed behind would dangle, as one
  // into an unloaded level would.
  gDodgeSlots[1].object = &box;
  gCarSmokeCount = 5;
  std::remove((dir_ + "/KI.ini").c_str());
  Dialogs().clear();
  KI_Init();
  ASSERT_EQ(Dialogs().size(), 1u);
  EXPECT_EQ(Dialogs()[0], "KI.ini not found");
  // Still the value SetUp loaded, not a default.
  EXPECT_FLOAT_EQ(gKISettings.cops.watchoutRadius, 60000.0f);
  EXPECT_EQ(gDodgeSlots[1].object, nullptr);
  EXPECT_EQ(gParkBoxes.cells.count, 0);
  EXPECT_EQ(gCarSmokeCount, 0);
  EXPECT_FLOAT_EQ(gTrafficStep[1].phase, 0.5f);
}

// Waypoints are filed by sector and kind. Points outside the grid are left out, and questions
// outside it get 0 or null.
TEST_F(World, TheGridHoldsOnlyPointsInsideItAndAnswersNothingOutside) {
  ASSERT_GT(gKIGridColumns, 2);
  // The last point lies beyond the level's edge; the physics would answer its edge cell.
  cPath* path = MakePath({{1000, 0, 1000}, {2000, 0, 1000}, {-150000, 0, 1000}, {3000000, 0, 1000}});
  KI_AddPathToSectors(path, 3);
  KI_AddPathToSectors(path, 16);  // no such kind
  int total = 0;
  for (int x = 0; x < gKIGridColumns; ++x)
    for (int z = 0; z < gKIGridRows; ++z) total += KI_GetSectorWaypointCount(x, z, 3);
  // Three of the four points: the one at x = 3000000 lies outside the level, and kind 16 added
  // nothing.
  EXPECT_EQ(total, 3);
  int x = 0, z = 0;
  TAMotion_GetSectorAt({1000, 0, 1000}, x, z);
  ASSERT_EQ(KI_GetSectorWaypointCount(x, z, 3), 2);
  // The grid returns the path's own point, not a copy, and keeps the order in which points were
  // added.
  EXPECT_EQ(KI_GetSectorWaypoint(x, z, 3, 1), path->control.At(1));
  EXPECT_EQ(path->control.At(1)->owner, path);
  EXPECT_EQ(KI_GetSectorWaypointCount(x, z, 4), 0);
  EXPECT_EQ(KI_GetSectorWaypointCount(gKIGridColumns, z, 3), 0);
  EXPECT_EQ(KI_GetSectorWaypointCount(-1, z, 3), 0);
  EXPECT_EQ(KI_GetSectorWaypoint(x, gKIGridRows, 3, 0), nullptr);
  // The sector holds two points, so index 2 is the first one past the end.
  EXPECT_EQ(KI_GetSectorWaypoint(x, z, 3, 2), nullptr);
}

// A world with one car model and a closed loop of waypoints filed as traffic. AddTrafficCars finds
// its places through the sector grid, so the path has to be filed before NewCar is called.
class PathCars : public World {
 protected:
  void SetUp() override {
    World::SetUp();
    CarModel("CARA");
    // A loop of 8 m segments: 320 m along x at z = 1000, back at z = 17000.
    std::vector<cVector> loop = Line(41, 8000, 2500, 1000, -160000);
    for (int i = 0; i < 2; ++i) loop.push_back({160000, 2500, 1000 + 8000.0f * float(i + 1)});
    for (int i = 40; i >= 0; --i) loop.push_back({-160000 + 8000.0f * float(i), 2500, 17000});
    loop.push_back({-160000, 2500, 9000});
    path_ = MakePath(loop);
    KI_AddPathToSectors(path_, kPathKindTraffic);
  }
  cTrafficCar& Car(int i) { return *gTrafficCars[std::size_t(i)]; }
  // Placed on a random free point of the loop.
  cTrafficCar& NewCar() {
    EXPECT_GE(AddTrafficCars("CARA", &gIdentityMatrix, kPathKindTraffic), 0);
    cTrafficCar& car = Car(int(gTrafficCars.size()) - 1);
    // A try can end without a place, so parking is repeated, up to 20 times, until the car drives.
    for (int i = 0; i < 20 && car.state != kStatePathDriving; ++i) car.Park();
    EXPECT_EQ(car.state, kStatePathDriving);
    return car;
  }
  cPathPoint* Point(int i) { return path_->control.At(i); }
  // Frees both slots of each point; -1 stands for no body.
  void Unoccupy() {
    for (int i = 0; i < path_->control.count; ++i) Point(i)->occupant[0] = Point(i)->occupant[1] = -1;
  }
  cPath* path_ = nullptr;
};

// Makes one condition fail at a time and expects a refusal, then lets all of them hold and checks
// where the car ends up.
TEST_F(PathCars, APlacementNeedsAFreeWaypointNearThePlayerAndAClassThatDidNotJustStep) {
  cTrafficCar& car = NewCar();
  // NewCar has just taken a random point, which might be the one used here.
  Unoccupy();
  cPathPoint* w = Point(25);
  // Parked means all three: moved to the parking coordinate, hidden, and without a waypoint.
  const auto parked = [&] {
    cVector at;
    TAMotion_GetPosition(car.body, at);
    return at.x == kParkedCoordinate && (car.cell->flags & kCellHidden) && car.waypoint == nullptr;
  };
  // Another body in either slot is enough for a refusal, whichever slot the clock is using.
  w->occupant[1] = 42;
  EXPECT_EQ(car.PlaceOnWaypoint(w), 0);
  EXPECT_TRUE(parked());
  w->occupant[1] = -1;
  gTrafficStep[1].advanced = 1;
  EXPECT_EQ(car.PlaceOnWaypoint(w), 0);
  gTrafficStep[1].advanced = 0;
  gFocusPosition = {0, 0, 600000};  // beyond the far distance
  EXPECT_EQ(car.PlaceOnWaypoint(w), 0);
  EXPECT_TRUE(parked());
  // Restores the focus near the loop, so the next placement is refused by nothing.
  KI_UpdateFocus();

  ASSERT_EQ(car.PlaceOnWaypoint(w), 1);
  EXPECT_EQ(car.state, kStatePathDriving);
  EXPECT_EQ(w->occupant[gTrafficStep[1].occupantSlot], car.body);
  cMatrix m;
  TAMotion_GetMatrix(car.body, m);
  // The car starts between two points according to the clock: at the initial phase of 0.5 it
  // stands 0.35 * 8000 = 2800 mm past the waypoint.
  EXPECT_NEAR(m.t.x, w->position.x + (gTrafficStep[1].phase - 0.15f) * 8000.0f, 1.0f);
  EXPECT_FLOAT_EQ(-m.m[2], 1.0f);  // the nose (-Z) along the path
  EXPECT_EQ(car.PlaceOnWaypoint(w), 0) << "its own occupant blocks a second placement";
}

// The first two points are equal, so their difference has no direction to normalise. The placement
// must still succeed, and the old velocity must be gone.
TEST_F(PathCars, APlacementOnAPointThatCoincidesWithItsNextKeepsNoDirection) {
  cPath* flat = MakePath({{5000, 2500, 5000}, {5000, 2500, 5000}, {30000, 2500, 5000}});
  cTrafficCar& car = NewCar();
  TAMotion_SetVelocity(car.body, {3000, 0, 0});
  ASSERT_EQ(car.PlaceOnWaypoint(flat->control.At(0)), 1);
  cVector v;
  TAMotion_GetVelocity(car.body, v);
  EXPECT_EQ(LengthSquared(v), 0.0f);
}

TEST_F(PathCars, ADrivenCarFollowsItsPathAndNoTwoCarsShareAWaypointSlot) {
  cTrafficCar& a = NewCar();
  cTrafficCar& b = NewCar();
  ASSERT_EQ(a.state, kStatePathDriving);
  ASSERT_EQ(b.state, kStatePathDriving);
  const int n = path_->control.count;
  int advanced = 0;
  // The points lie in one array, so subtracting pointers gives the index.
  long last = a.waypoint - Point(0);
  for (int frame = 0; frame < 600; ++frame) {
    Frames(1);
    const long now = a.waypoint - Point(0);
    // Counts forward across the end of the loop: with n points, going from n - 1 to 0 gives (0 -
    // (n - 1) + n) % n = 1.
    advanced += int((now - last + n) % n);
    last = now;
    for (int i = 0; i < n; ++i) {
      const cPathPoint* p = Point(i);
      // One body must not hold both slots of a point.
      if (p->occupant[0] != -1) EXPECT_NE(p->occupant[0], p->occupant[1]) << i;
    }
    for (cTrafficCar* car : {&a, &b}) {
      // The pull lags its target by some 2 m per 1 m/s.
      cVector at;
      TAMotion_GetPosition(car->body, at);
      // Compares squares, so the limit is 40 m without a square root.
      ASSERT_LT(LengthSquared(at.Minus(car->target)), 40000.0f * 40000.0f) << frame;
      ASSERT_NEAR(at.y, 2500.0f, 3000.0f) << frame;
    }
  }
  // Five steps of 0.15 s (ten frames each at 60 Hz) per segment: 12 in 10 s.
  EXPECT_GE(advanced, 11);
  EXPECT_LE(advanced, 14);
  EXPECT_EQ(a.state, kStatePathDriving);
}

// Raises the damage by hand and follows the states from smoking through damaged and falling to
// parked.
TEST_F(PathCars, DamageSmokesStopsAndDropsTheCarThenItIsParked) {
  cTrafficCar& car = NewCar();
  ASSERT_EQ(car.state, kStatePathDriving);
  car.cell->damage = 60;
  Frames(1);
  EXPECT_EQ(car.state, kStatePathSmoking);
  car.cell->damage = 200;
  Frames(1);
  EXPECT_EQ(car.state, kStatePathDamaged) << "one frame in 12 after passing 150";
  Frames(1);
  EXPECT_EQ(car.state, kStatePathFalling);
  EXPECT_FLOAT_EQ(car.fallTimer, 5.0f);
  EXPECT_TRUE(TAMotion_TestFlags(car.body, 0x2));
  // The two extra frames allow for rounding in the 5 s timer.
  Frames(5 * 60 + 2);  // 5 s, unless it fell below the level's floor first
  // The test does not name the new state, since a parked car may be placed again at once.
  EXPECT_NE(car.state, kStatePathFalling);
  EXPECT_EQ(car.cell->damage, 0.0f);
  // The car's smoke must be given back when it is parked, or the count would grow with each wreck.
  EXPECT_EQ(gCarSmokeCount, 0);
}

TEST_F(PathCars, ACarLeavingTheActiveAreaIsParkedAndComesBackNearThePlayer) {
  cTrafficCar& car = NewCar();
  ASSERT_EQ(car.state, kStatePathDriving);
  cMatrix far = gIdentityMatrix;
  far.t = {0, 2500, 700000};
  TAMotion_SetMatrix(car.body, far);
  // Only the AI runs, so the physics does not move the car before its distance is judged.
  KI_Simulate(1.0f / 60.0f);
  // Parked and placed again at once, or waiting for a free point.
  cVector at;
  TAMotion_GetPosition(car.body, at);
  if (car.state == kStatePathParked) {
    EXPECT_EQ(at.x, kParkedCoordinate);
    // Half a second in which the car can try for a free point again.
    Frames(30);
  }
  ASSERT_EQ(car.state, kStatePathDriving);
  TAMotion_GetPosition(car.body, at);
  ASSERT_NE(car.waypoint, nullptr);
  EXPECT_LT(LengthSquared(at.Minus(car.waypoint->position)), 8000.0f * 8000.0f);
}

TEST_F(PathCars, AHeadOnRushTakesADodgeSlotOncePerCarAndAtMostThree) {
  std::vector<cTrafficCar*> cars;
  for (int i = 0; i < 4; ++i) cars.push_back(&NewCar());
  gPlayerCarState.speed = 30000;
  gTrafficStep[1].advanced = 0;
  // The second round offers the same threat to cars that may already hold a slot; they must not
  // take another.
  for (int round = 0; round < 2; ++round)
    for (cTrafficCar* car : cars) {
      ASSERT_EQ(car->state, kStatePathDriving);
      // DriveOnPath is called directly here, so the position and axes it works with are refreshed
      // by hand first.
      TAMotion_GetPosition(car->body, car->position);
      car->RefreshAxes();
      // The player 30 m ahead, coming at the car.
      gPlayerCarState.position = car->position.Plus(car->forward.Times(30000));
      gPlayerCarState.forward = car->forward.Times(-1);
      gPlayerCarState.velocity = car->forward.Times(-30000);
      // The player faces the car, so both his forward and his right are the car's own, reversed.
      gPlayerCarState.right = car->right.Times(-1);
      car->DriveOnPath();
    }
  int taken = 0;
  for (const KIDodgeSlot& s : gDodgeSlots) {
    if (s.object == nullptr) continue;
    ++taken;
    for (const KIDodgeSlot& other : gDodgeSlots)
      if (&other != &s) EXPECT_NE(other.object, s.object);
    EXPECT_GE(s.countdown, 1);
    EXPECT_LE(s.countdown, 10);
  }
  // Four cars asked and three slots were granted, so the fourth car went without.
  EXPECT_EQ(taken, 3);
}

TEST_F(World, ATransportHaltsTwoHundredFramesThenAimsPastTheHaltPoint) {
  CarModel("CARA");
  cPath* path = MakePath({{0, 3000, 0}, {40000, 3000, 0}, {80000, 3000, 0}, {80000, 3000, 40000}});
  path->control.At(1)->flags = kPathPointHalt;
  // The car is given its path by this name, so it must be set before AddTransportCar.
  std::snprintf(path->name, sizeof path->name, "bus");
  ASSERT_GE(AddTransportCar("CARA", &gIdentityMatrix, "bus", 9), 0);
  ASSERT_EQ(gTransportCars.size(), 1u);
  cTransportCar& bus = *gTransportCars[0];
  bus.PlaceOnPath(path->control.At(0));
  ASSERT_EQ(bus.state, kStateTransportDriving);
  int frames = 0;
  // Gives up after 30 s, so that a bus that never arrives fails below and does not loop for ever.
  while (bus.state == kStateTransportDriving && frames < 60 * 30) {
    Frames(1);
    ++frames;
  }
  ASSERT_EQ(bus.state, kStateTransportHalted) << "never reached the halt point";
  EXPECT_EQ(bus.waypoint, path->control.At(1));
  int halted = 0;
  while (bus.state == kStateTransportHalted) {
    Frames(1);
    ++halted;
  }
  EXPECT_EQ(halted, 201);  // 200 down to -1
  // When the halt ends, the bus goes on to the next point; aiming at the halt point again would
  // stop it a second time.
  EXPECT_EQ(bus.waypoint, path->control.At(2));
  EXPECT_FLOAT_EQ(bus.target.x, 80000.0f);
}

}  // namespace

// Counts the head lights queued for drawing, first for the player alone, then for a racer alone,
// and last with the level's switch off.
TEST_F(World, CarLightsShowThePlayerOutsideTheCockpitOrWreckedAndTheVisibleRacers) {
  CarModel("CARA");
  CarModel("Racer01");
  // Both 20 m ahead of the camera, noses toward it: only their head lights show.
  cMatrix m = gIdentityMatrix;
  // The camera is the identity at the origin and a car's nose is -Z, so an unrotated car at z =
  // 20000 faces it.
  m.t = {0, 0, 20000};
  cCarCell* player = AddMissionCar("CARA", &m);
  m.t.x = 5000;
  cCarCell* racerCell = AddMissionCar("Racer01", &m);
  ASSERT_NE(player, nullptr);
  ASSERT_NE(racerCell, nullptr);
  gPlayerCar.object = player;
  gPlayerCar.body = player->body;
  gPlayerCar.state = kCarDriving;
  ReadPlayerCarState(player->body);
  gCameraMatrix = gIdentityMatrix;
  Game.level.carLights = 1;
  // Empties the queues first, so the result is what this one call added: two lights for a car that
  // shows them.
  const auto headLights = [] {
    for (auto& k : g2DStuff.zoomKinds) k.queue.count = 0;
    KI_DrawCarFlares(1.0f / 60);
    return g2DStuff.zoomKinds[9].queue.count;
  };
  struct Case {
    // From inside, the player's lights show only for a wreck of kind 2 whose timer has not run
    // below zero. From the chase camera they show unless the car is hidden.
    int camera, state, wreckKind;
    float wreckTimer;
    bool hidden;
    int lights;
  } cases[] = {
      {kCameraInside, kCarDriving, 0, 0, false, 0},  {kCameraChase, kCarDriving, 0, 0, false, 2},
      {kCameraChase, kCarDriving, 0, 0, true, 0},    {kCameraInside, kCarWrecked, 2, 1.0f, false, 2},
      {kCameraInside, kCarWrecked, 2, -0.1f, false, 0}, {kCameraInside, kCarWrecked, 1, 1.0f, false, 0},
  };
  for (const Case& c : cases) {
    gCamera.type = c.camera;
    gPlayerCar.state = c.state;
    gPlayerCar.wreckKind = c.wreckKind;
    // The wreck timer is kept in turboFuel.
    gPlayerCar.turboFuel = c.wreckTimer;
    // Changes only the hidden bit and leaves the cell's other flags alone.
    player->flags = c.hidden ? player->flags | kCellHidden : player->flags & ~kCellHidden;
    EXPECT_EQ(headLights(), c.lights) << c.camera << " " << c.state << " " << c.wreckKind << " " << c.hidden;
  }
  // Driving with the inside camera, the player adds no lights, so whatever is counted next comes
  // from the racer.
  gPlayerCar.state = kCarDriving;
  gCamera.type = kCameraInside;
  ASSERT_GE(KI_AddEnemyCar(racerCell, kStateEnemyRacing, 1), 0);
  EXPECT_EQ(headLights(), 2);
  racerCell->flags |= kCellHidden;
  EXPECT_EQ(headLights(), 0);
  racerCell->flags &= ~kCellHidden;
  gCamera.type = kCameraChase;
  // Both cars would show their lights now, so a count of 0 can only come from the level's switch.
  Game.level.carLights = 0;
  EXPECT_EQ(headLights(), 0) << "a level without car lights";
  Game.level.carLights = 1;
  // The player's car is global and its cell belongs to this level, so the link is cut before
  // TearDown empties the level.
  gPlayerCar.object = nullptr;
  gPlayerCar.body = -1;
}
