// Cop cars: their set-up by model, the watch and the limit of chasers, the
// ring round the player, the trail, the arrest, ramming, the bolt, the
// anticop pause and being shot down or disabled.
#include "vehicles/cops.h"

#include <cmath>

#include "vehicles/ai_fixture.h"
#include "vehicles/ai_settings.h"
#include "world/path.h"

namespace {

using aitest::World;

// The hooks set in SetUp are lambdas without captures that read these globals, so a test changes
// the mission, the anticop timer or the limit of chasers by plain assignment, even in the middle
// of a chase.
int gMissionType = 0;
int gAnticop = 0;
int gMaxCops = 2;
std::int32_t gEndReasons = 0;
// Counted apart from the reasons, because a repeated call with the same reason would not change
// the collected bits.
int gEndCalls = 0;
// Only its address is used, as the target that raises the alarm; its value is never read here.
int gAlarmTarget = 0;

// Fixture with a mission in progress, the alarm raised and the player standing still. The cops
// read the player from the globals filled here; no player car is driven, so a test sets the
// stand-still timer itself.
class Cops : public World {
 protected:
  void SetUp() override {
    World::SetUp();
    CarModel("traffic_cop1");
    CarModel("traffic_cop2");
    CarModel("CARA");
    gMissionType = 0;
    gAnticop = 0;
    gMaxCops = 2;
    gEndReasons = 0;
    gEndCalls = 0;
    gCopHooks = {};
    gCopHooks.missionRunning = [] { return 1; };
    gCopHooks.missionType = [] { return gMissionType; };
    gCopHooks.anticopRunning = [] { return gAnticop; };
    gCopHooks.maxActiveCops = [] { return gMaxCops; };
    gCopHooks.endMission = [](std::int32_t reasons) {
      gEndReasons |= reasons;
      ++gEndCalls;
    };
    // The player stands at the origin, 5 m up, nose along -Z.
    gPlayerCarState = cPlayerCarState{};
    gPlayerCarState.position = {0, 5000, 0};
    gPlayerCarState.rotation = gIdentityMatrix;
    gPlayerCarState.forward = {0, 0, -1};
    gPlayerCarState.right = {1, 0, 0};
    // All six samples lie at the player, as if it had stood there for some time.
    Ring({gPlayerCarState.position});
    // Has to come before RaiseAlarm, which sets a field of the world that is reset here.
    ResetPlayerCarWorld();
    RaiseAlarm();
  }
  void TearDown() override {
    gCopHooks = {};
    // The bolt test binds the global player car to a mission car of this world; the binding must
    // not outlast the world.
    gPlayerCar.object = nullptr;
    gPlayerCar.body = -1;
    World::TearDown();
  }
  // The alarm has two parts, the target given to the cops and the flag in the player's world.
  // Tests call it again after clearing the target with a null pointer.
  void RaiseAlarm() {
    SetCopAlarm(&gAlarmTarget);
    gPlayerCarWorld.copAlarm = 1;
  }
  // The ring of position samples: the given ones, oldest first; the rest at the last.
  static void Ring(const std::vector<cVector>& samples) {
    // At least one sample is needed, as the index is limited to the size minus 1. With four
    // samples, slots 4 and 5 repeat the fourth.
    PositionRing& ring = gPositionRing;
    ring.length = 6;
    for (int i = 0; i < ring.length; ++i) {
      PositionSample& s = ring.samples[i];
      s.position = samples[std::min<std::size_t>(std::size_t(i), samples.size() - 1)];
      // The times 100 to 105 double as ids: a cop that follows slot 1 must hold the trail id 101.
      s.time = std::uint32_t(100 + i);
      // Closes the circle in both directions: the next of slot 5 is slot 0, and the previous of
      // slot 0 is (0 + 6 - 1) % 6 = 5.
      s.next = &ring.samples[(i + 1) % ring.length];
      s.previous = &ring.samples[(i + ring.length - 1) % ring.length];
    }
    // The head is the oldest sample, while lastPosition is that of the newest.
    ring.head = &ring.samples[0];
    ring.lastPosition = ring.samples[ring.length - 1].position;
  }
  // A guard (no path) at a point, nose along -Z, as the mission adds one.
  cCopCar* Cop(const char* model, const cVector& at, float speed = 1.0f) {
    // Gives the cop the mission's start: a cell, a guard record with path kind -1, and then its
    // body flags. The returned pointer is borrowed from the list of cops, so it must not be used
    // after KI_ForgetActors has dropped the records.
    cMatrix m = gIdentityMatrix;
    m.t = at;
    cCarCell* cell = AddMissionCar(model, &m);
    EXPECT_NE(cell, nullptr);
    const int record = KI_AddCopCar(cell, kStateCopGuard, speed, -1);
    EXPECT_GE(record, 0);
    // A guard starts with flag 0x1 clear; taking up the chase sets it, which the ring test checks.
    TAMotion_ClearFlags(cell->body, 0x1);
    TAMotion_SetFlags(cell->body, 0x20 | 0x40);
    return gKICopCars[std::size_t(record)].get();
  }
  static cVector At(const cCopCar& cop) {
    cVector at;
    TAMotion_GetPosition(cop.body, at);
    return at;
  }
};

TEST_F(Cops, EachModelGetsItsLightsGunAndChaseStrengths) {
  struct Case {
    const char* model;
    int lightKind;
    cVector light, gun;
    float chaseMass;
    bool message;
  } cases[] = {
      {"traffic_cop1", 1, {528, 744, -118}, {0, 744, -118}, 1500, false},
      {"traffic_cop2", 0, {820, 1128, -628}, {0, 1128, -628}, 2000, false},
      {"CARA", 1, {528, 744, -118}, {0, 744, -118}, 1500, true},
  };
  float x = -60000;
  for (const Case& c : cases) {
    // Empties the list of messages, so each model is judged by its own. The unknown model gets
    // exactly one, and after it the values of the first cop model.
    Dialogs().clear();
    // The x position moves on by 30 m per case, giving -30000, 0 and 30000, so the cars do not
    // stand inside one another; 300 m along z keeps them far from the player.
    cCopCar* cop = Cop(c.model, {x += 30000, 5000, 300000}, 0.9f);
    EXPECT_EQ(cop->lightKind, c.lightKind) << c.model;
    EXPECT_EQ(cop->lightOffset.x, c.light.x) << c.model;
    EXPECT_EQ(cop->lightOffset.z, c.light.z) << c.model;
    EXPECT_EQ(cop->gunOffset.y, c.gun.y) << c.model;
    EXPECT_EQ(Dialogs().size(), c.message ? 1u : 0u) << c.model;
    if (c.message) EXPECT_EQ(Dialogs()[0], "Unbekannter Cop aufgetaucht!");
    // [Cops] a_forward 20 at the chase mass; the body keeps its own 1000 kg.
    EXPECT_FLOAT_EQ(cop->aForward, 20 * c.chaseMass) << c.model;
    EXPECT_FLOAT_EQ(TAMotion_GetMass(cop->body), 1000.0f) << c.model;
    // The speed given on adding scales the top speed: 0.9 x 180 = 162 km/h, about 45000 mm/s.
    EXPECT_NEAR(cop->vmax, 0.9f * 180 * kKmhToMmPerS, 1.0f) << c.model;
    EXPECT_TRUE(cop->cell->flags & kCellCop) << c.model;
    // -2 stands for lights that are off. A chase brings the timer to 0 or above, and a removed cop
    // is back at -2.
    EXPECT_EQ(cop->flashTimers[0], -2.0f) << c.model;
    EXPECT_GE(cop->reloadTimer, 0.1f);
    EXPECT_LE(cop->reloadTimer, 1.0f);
  }
}

TEST_F(Cops, UpToTheMaximumChaseInARingTheOthersKeepWatching) {
  // Guards watch the x-z distance: one 100 m above still counts.
  cCopCar* a = Cop("traffic_cop1", {30000, 5000, 0});
  cCopCar* b = Cop("traffic_cop2", {0, 105000, 35000});
  cCopCar* c = Cop("traffic_cop1", {-40000, 5000, 0});
  // At 70 m this guard is out of the watch's reach, while 40 m is within it; so c waits for a
  // place and this one does not even see the player.
  cCopCar* far = Cop("traffic_cop1", {0, 5000, -70000});

  // Takes away one condition at a time, first the alarm and then the mission, with cops in reach
  // both times; either one alone must prevent the chase.
  SetCopAlarm(nullptr);
  Frames(1);
  EXPECT_EQ(gChasingCops, 0) << "no chase without the alarm";
  RaiseAlarm();
  gCopHooks.missionRunning = [] { return 0; };
  Frames(1);
  EXPECT_EQ(gChasingCops, 0) << "no cop runs without a mission";
  gCopHooks.missionRunning = [] { return 1; };

  Frames(1);
  EXPECT_EQ(a->state, kStateCopChasing);
  EXPECT_EQ(b->state, kStateCopChasing);
  EXPECT_EQ(c->state, kStateCopGuard) << "the third waits for a free place";
  EXPECT_EQ(far->state, kStateCopGuard);
  EXPECT_EQ(gChasingCops, 2);
  EXPECT_GE(a->flashTimers[0], 0.0f);
  EXPECT_TRUE(TAMotion_TestFlags(a->body, 0x1));
  // The chase mass reaches the body only when the chase begins; as a guard it still had 1000 kg.
  EXPECT_FLOAT_EQ(TAMotion_GetMass(b->body), 2000.0f);
  // Two places of the ring: 12 m behind and 6 m ahead of the player, each within 1 m.
  EXPECT_NEAR(a->formation.x, 0, 1000);
  // The offset is added to the player's position. The tolerance allows z from -12000 to -10000 for
  // a, and from 6000 to 8000 for b.
  EXPECT_NEAR(a->formation.z, -11000, 1000);
  EXPECT_NEAR(b->formation.x, 0, 1001);
  EXPECT_NEAR(b->formation.z, 7000, 1000);

  // A chaser leaving by the mission's hand frees its place.
  KI_SetCopState(1, kStateCopGiveUp);
  // The count drops inside the call itself; the waiting guard moves up in the next frame.
  EXPECT_EQ(gChasingCops, 1);
  Frames(1);
  EXPECT_EQ(c->state, kStateCopChasing);
  EXPECT_EQ(gChasingCops, 2);
  // Records are numbered in the order the cops were added, so 2 is c. An unknown number gives -1
  // and no state.
  EXPECT_EQ(KI_CopState(2), kStateCopChasing);
  EXPECT_EQ(KI_CopState(9), -1);
}

TEST_F(Cops, ChasersReachTheirPlacesBesideTheStandingPlayerAndArrestAfterEightSeconds) {
  cCopCar* a = Cop("traffic_cop1", {45000, 5000, 10000});
  cCopCar* b = Cop("traffic_cop1", {-40000, 5000, -20000});
  Frames(1);
  ASSERT_EQ(gChasingCops, 2);
  // Twenty seconds at 60 frames a second, time enough to fly in from 45 m and settle.
  for (int frame = 0; frame < 20 * 60; ++frame) Frames(1);
  for (cCopCar* cop : {a, b}) {
    const cVector place = gPlayerCarState.position.Plus(cop->formation);
    EXPECT_LT(std::sqrt(LengthSquared(At(*cop).Minus(place))), 6000.0f);
  }
  EXPECT_EQ(gPlayerCarWorld.copNear, 1);
  EXPECT_EQ(gEndCalls, 0);

  gPlayerCarState.standStillTimer = 8.0f;
  // The limit is exclusive: exactly 8.0 s does not arrest yet, 8.01 s does.
  Frames(1);
  EXPECT_EQ(gEndCalls, 0) << "arrested only after more than 8 s";
  gPlayerCarState.standStillTimer = 8.01f;
  Frames(1);
  // Both chasers give up in this frame, but the mission is ended just once, and the 30 frames that
  // follow add no further call.
  EXPECT_EQ(gEndCalls, 1);
  EXPECT_EQ(gEndReasons, kMissionEndArrested);
  EXPECT_EQ(a->state, kStateCopGiveUp);
  EXPECT_EQ(b->state, kStateCopGiveUp);
  EXPECT_EQ(gChasingCops, 0);
  Frames(30);
  EXPECT_EQ(gEndCalls, 1);
}

TEST_F(Cops, TheSurvivalMissionNeverArrests) {
  gMissionType = 7;
  Cop("traffic_cop1", {20000, 5000, 0});
  // Far above the 8 s that lead to an arrest elsewhere, with a cop only 20 m away, so mission type
  // 7 alone must hold it back.
  gPlayerCarState.standStillTimer = 30.0f;
  Frames(120);
  EXPECT_EQ(gEndCalls, 0);
  EXPECT_EQ(gPlayerCarWorld.copNear, 0);
}

TEST_F(Cops, AFarChaserFollowsTheTrailAndLosesItWithoutOne) {
  cCopCar* cop = Cop("traffic_cop1", {55000, 5000, 0});
  // Samples on the way to the player: the nearest toward the player is
  // taken, not the one just behind the cop.
  Ring({{60000, 5000, 0}, {40000, 5000, 0}, {20000, 5000, 0}, {0, 5000, 0}});
  // The search starts from the cop's stored position, which no frame has filled yet, so it is read
  // from the body by hand.
  TAMotion_GetPosition(cop->body, cop->position);
  ASSERT_EQ(cop->FindTrailSample(), 1);
  // Slot 0 at 60000 is only 5 m from the cop but on the far side from the player; slot 1 at 40000
  // is 15 m away and on the way, so it is taken.
  EXPECT_EQ(cop->trail, &gPositionRing.samples[1]);
  EXPECT_EQ(cop->trailId, 101u);
  Frames(2);
  ASSERT_EQ(cop->state, kStateCopChasing);
  EXPECT_NE(cop->trail, nullptr) << "beyond 50 m it follows a sample";

  // Every sample beyond 75 m of the cop: the trail is lost.
  KI_ForgetActors(kActorCop);
  // The only place in the ring is now 198 m from the cop, which stands at z 58000.
  Ring({{0, 5000, -140000}});
  cCopCar* lost = Cop("traffic_cop2", {0, 5000, 58000});
  Frames(1);
  ASSERT_EQ(lost->state, kStateCopChasing);
  // Two frames are needed: in the first the guard sees the player at 58 m and starts the chase,
  // and in the second it looks for a sample and finds none.
  Frames(1);
  EXPECT_EQ(lost->state, kStateCopLost);
  EXPECT_FALSE(TAMotion_TestFlags(lost->body, 0x20));
  EXPECT_EQ(gChasingCops, 0);
  // The player comes near: the lost cop takes up the chase again.
  Ring({{0, 5000, 40000}});
  // Player and samples move together to within 18 m of the lost cop; the chase then resumes
  // without a new record.
  gPlayerCarState.position = {0, 5000, 40000};
  Frames(1);
  EXPECT_EQ(lost->state, kStateCopChasing);
  EXPECT_EQ(gChasingCops, 1);
}

TEST_F(Cops, OnlyTheSecondModelRamsASlowPlayerAheadAndAContactEndsIt) {
  float x = -5000;
  for (const char* model : {"traffic_cop1", "traffic_cop2"}) {
    // The records of a mission that ended take their chase along.
    KI_ForgetActors(kActorCop);
    EXPECT_EQ(gChasingCops, 0);
    // 20 m behind a standing player, with x at 5000 for the first model and 15000 for the second.
    cCopCar* cop = Cop(model, {x += 10000, 5000, 20000});
    Frames(2);
    ASSERT_EQ(cop->state, kStateCopChasing) << model;
    // The light kind tells the models apart: 1 is the first, which must not ram even from the same
    // starting place.
    if (cop->lightKind == 1) {
      EXPECT_LT(cop->ramTimer, 0.0f) << model;
      continue;
    }
    // A negative ram timer means that no ram is under way. One that has just begun shows more than
    // 1.4 s left, and a pause of at least 1.5 s is set along with it.
    EXPECT_GT(cop->ramTimer, 1.4f) << model;
    EXPECT_GE(cop->ramPause, 1.5f) << model;
    // Sets the contact flag by hand, so the test needs no real collision.
    cop->cell->flags |= 0x4000;
    Frames(1);
    EXPECT_LT(cop->ramTimer, 0.0f) << "a contact ends the ram at once";
    Frames(1);
    EXPECT_LT(cop->ramTimer, 0.0f) << "the pause runs before the next one";
  }
}

TEST_F(Cops, TheBoltOfACloseChaserDamagesAndPinsThePlayer) {
  cMatrix m = gIdentityMatrix;
  m.t = gPlayerCarState.position;
  cCarCell* player = AddMissionCar("CARA", &m);
  ASSERT_NE(player, nullptr);
  player->node.radius = 3000;
  gPlayerCar.object = player;
  gPlayerCar.body = player->body;
  // The car has to be bound and driving before the cop's first frame, so that the shots find a
  // target whose cell collects the damage.
  gPlayerCar.state = kCarDriving;
  gCamera.type = kCameraInside;
  // 10 m behind, its nose at the player.
  cCopCar* cop = Cop("traffic_cop1", {0, 5000, 10000});
  cop->Frame(1.0f / 60);
  ASSERT_EQ(cop->state, kStateCopChasing);
  // No physics step: the cop stays where it is.
  float shots = 0;
  bool overlay = false;
  for (int frame = 0; frame < 6 * 60; ++frame) {
    // Cleared before each frame, so a value other than 0 comes from a bolt in this very frame.
    gBoltOverlay = 0;
    cop->Frame(1.0f / 60);
    // Adds up the time with a shot in progress, a shot timer of 0 or more, as the measure for the
    // damage below.
    if (cop->shotTimer >= 0) shots += 1.0f / 60;
    overlay = overlay || gBoltOverlay != 0;
  }
  EXPECT_GT(shots, 0.05f) << "it fires within the reload times";
  EXPECT_TRUE(overlay);
  // 2000 a second of the shots that reach the car.
  EXPECT_GT(player->damage, 0.0f);
  // One frame is added for the edges of the shots, and 1 for rounding: with 0.5 s of shots the
  // limit would be 2000 x 0.5167 + 1, about 1034.
  EXPECT_LE(player->damage, 2000.0f * (shots + 1.0f / 60) + 1);
  // Standing still for more than a second, the player is left alone.
  const float before = player->damage;
  // Three more seconds are longer than the longest reload time of 1 s, so a cop still willing to
  // fire would have done so.
  gPlayerCarState.standStillTimer = 1.5f;
  for (int frame = 0; frame < 3 * 60; ++frame) cop->Frame(1.0f / 60);
  EXPECT_EQ(player->damage, before);
}

TEST_F(Cops, WhileTheAnticopTimerRunsChasersOnlyBrake) {
  cCopCar* cop = Cop("traffic_cop2", {40000, 5000, 0});
  Frames(60);
  ASSERT_EQ(cop->state, kStateCopChasing);
  // Starts fast, since the speed must fall in each of the 60 frames that follow and a cop at rest
  // could get no slower.
  TAMotion_SetVelocity(cop->body, {-30000, 0, 0});
  gAnticop = 1;
  Frames(1);  // the forces of the last chase frame still act in this step
  float last = cop->speed;
  for (int frame = 0; frame < 60; ++frame) {
    Frames(1);
    EXPECT_EQ(gCopPursuit, 0);
    EXPECT_LT(cop->speed, last) << frame;
    last = cop->speed;
  }
  // Braking does not end the chase: the cop keeps its state and can go on when the timer is over.
  EXPECT_EQ(cop->state, kStateCopChasing);
}

TEST_F(Cops, AShotDownChaserLeavesTheRingFallsAndIsRemoved) {
  cCopCar* a = Cop("traffic_cop1", {30000, 5000, 0});
  cCopCar* b = Cop("traffic_cop2", {-30000, 5000, 0});
  Frames(1);
  ASSERT_EQ(gChasingCops, 2);
  const cVector place = b->formation;
  // 40000 is not enough to bring a chaser down, 70001 is.
  a->cell->damage = 40000;
  Frames(1);
  EXPECT_EQ(a->state, kStateCopChasing);
  a->cell->damage = 70001;
  Frames(1);
  EXPECT_EQ(a->state, kStateCopShotDown);
  // The place in the count is free at once, while the cop is still falling.
  EXPECT_EQ(gChasingCops, 1);
  EXPECT_EQ(gCopsDown, 1);
  EXPECT_EQ(b->formation.x, place.x) << "the others keep their places";
  EXPECT_EQ(b->formation.z, place.z);
  // Ends early when the state changes; the limit of 10 s only keeps a cop that never lands from
  // hanging the test.
  for (int frame = 0; frame < 10 * 60 && a->state == kStateCopShotDown; ++frame) Frames(1);
  EXPECT_EQ(a->state, 0) << "below the level's lower limit it is gone";
  EXPECT_TRUE(a->cell->flags & kCellHidden);
  // The removed car is hidden and its body moved to the parking coordinate, so it stands in
  // nobody's way.
  EXPECT_EQ(At(*a).x, kParkedCoordinate);
  EXPECT_EQ(a->effectSlot, -1);
  EXPECT_EQ(a->flashTimers[0], -2.0f);
}

TEST_F(Cops, ACruisingCopDisabledByPathDamageCanNoLongerBeShotDown) {
  // The same kind has to be used for the path, the cop and the waypoint search; the cop finds its
  // path by it.
  constexpr int kCopKind = 2;
  cPath* path = MakePath(Line(41, 8000, 2500, 1000, -160000));
  KI_AddPathToSectors(path, kCopKind);
  // Without the alarm the cop keeps to its path and does not turn into a chaser.
  SetCopAlarm(nullptr);
  cMatrix m = gIdentityMatrix;
  cCarCell* cell = AddMissionCar("traffic_cop1", &m);
  const int record = KI_AddCopCar(cell, kStatePathDriving, 1.0f, kCopKind);
  cCopCar* cop = gKICopCars[std::size_t(record)].get();
  int x = 0, z = 0;
  TAMotion_GetSectorAt({0, 0, 0}, x, z);
  int placed = 0;
  // Tries the waypoints of the origin's sector in turn until one accepts the cop, as a single
  // waypoint may refuse it.
  for (int i = 0; i < KI_GetSectorWaypointCount(x, z, kCopKind) && !placed; ++i)
    placed = KI_PlaceCopOnWaypoint(record, x, z, kCopKind, i);
  ASSERT_EQ(placed, 1);
  ASSERT_EQ(cop->state, kStatePathDriving);
  Frames(30);
  EXPECT_EQ(cop->state, kStatePathDriving);
  // On a path far smaller damage counts than in a chase: 60 makes the cop smoke and 200 makes it
  // fall.
  cell->damage = 60;
  Frames(1);
  EXPECT_EQ(cop->state, kStatePathSmoking);
  cell->damage = 200;
  Frames(2);
  EXPECT_EQ(cop->state, kStatePathFalling);
  // More than the 70001 that shoots down a chaser, yet a cop already falling from its path keeps
  // that state and is not added to the cops down.
  cell->damage = 80000;
  Frames(60);
  EXPECT_EQ(cop->state, kStatePathFalling);
  EXPECT_EQ(gCopsDown, 0);
}

}  // namespace
