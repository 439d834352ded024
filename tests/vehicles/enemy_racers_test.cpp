// Enemy racers: the settings row, the nearest waypoint ahead, a lap of a
// racing loop, the race gates and the roll-out after the finish.
#include "vehicles/enemy_racers.h"

#include <cmath>

#include "vehicles/ai_fixture.h"
#include "world/path.h"

namespace {

using aitest::World;

constexpr int kRacingKind = 1;

class Racers : public World {
 protected:
  void SetUp() override {
    World::SetUp();
    CarModel("Racer01");
    CarModel("CARA");
    // A loop of 20 m segments, 400 m by 200 m, anticlockwise seen from above.
    std::vector<cVector> loop;
    for (int i = 0; i < 20; ++i) loop.push_back({-200000.0f + 20000.0f * float(i), 5000, -100000});
    for (int i = 0; i < 10; ++i) loop.push_back({200000, 5000, -100000.0f + 20000.0f * float(i)});
    for (int i = 0; i < 20; ++i) loop.push_back({200000.0f - 20000.0f * float(i), 5000, 100000});
    for (int i = 0; i < 10; ++i) loop.push_back({-200000, 5000, 100000.0f - 20000.0f * float(i)});
    path_ = MakePath(loop);
    KI_AddPathToSectors(path_, kRacingKind);
  }
  // A racer at x along the first straight, its nose (-Z) along +x.
  cEnemyCar* Racer(const char* model, float x) {
    cMatrix m = MakeMatrix(0, 0, -1, 0, 1, 0, 1, 0, 0);
    m.t = {x, 5000, -100000};
    cCarCell* cell = AddMissionCar(model, &m);
    if (cell == nullptr) return nullptr;
    const int index = KI_AddEnemyCar(cell, kStateEnemyRacing, kRacingKind);
    return index < 0 ? nullptr : gEnemyCars[std::size_t(index)].get();
  }
  cPath* path_ = nullptr;
};

TEST_F(Racers, AModelWithoutSettingsIsRefusedAndTheNearestPointAheadIsTaken) {
  EXPECT_EQ(Racer("CARA", 0), nullptr);
  ASSERT_EQ(Dialogs().size(), 1u);
  EXPECT_EQ(Dialogs()[0], "Car Settings for Typ 'CARA' not found");
  cEnemyCar* racer = Racer("Racer01", -105000);
  ASSERT_NE(racer, nullptr);
  EXPECT_GT(racer->aForward, 0.0f);
  EXPECT_FLOAT_EQ(racer->vmaxForward, 170.0f * 0.8f);
  racer->FindNearestWaypoint(0);
  // Point 5 (x = -100000) is the nearest ahead; the racer aims one further.
  EXPECT_EQ(racer->waypoint, path_->control.At(6));
  // Turned round, only a search in any direction finds the points behind.
  cMatrix back = MakeMatrix(0, 0, 1, 0, 1, 0, -1, 0, 0);
  back.t = {-105000, 5000, -100000};
  TAMotion_SetMatrix(racer->body, back);
  racer->FindNearestWaypoint(1);
  EXPECT_EQ(racer->waypoint, path_->control.At(6));
  EXPECT_EQ(Dialogs().size(), 1u);
}

TEST_F(Racers, ARacerAloneDrivesALapInATimeItsTopSpeedAllows) {
  // A round of 150 m radius in 20 m steps, anticlockwise seen from above.
  constexpr int kRoundKind = 2;
  std::vector<cVector> round;
  for (int i = 0; i < 47; ++i) {
    const float a = 2 * 3.14159265f * float(i) / 47;
    round.push_back({150000 * std::cos(a), 5000, 150000 * std::sin(a)});
  }
  cPath* path = MakePath(round);
  KI_AddPathToSectors(path, kRoundKind);
  cMatrix m = MakeMatrix(-1, 0, 0, 0, 1, 0, 0, 0, -1);  // the nose along +z
  m.t = {150000, 5000, -10000};
  cCarCell* cell = AddMissionCar("Racer01", &m);
  ASSERT_NE(cell, nullptr);
  cEnemyCar* racer = gEnemyCars[std::size_t(KI_AddEnemyCar(cell, kStateEnemyRacing, kRoundKind))].get();
  racer->FindNearestWaypoint(0);
  ASSERT_NE(racer->waypoint, nullptr);
  const int n = path->control.count;
  // At most three times the time of a lap at the top speed (km/h).
  const float limit = 3.0f * path->length / (racer->vmaxForward / 3.6f * 1000.0f);
  const float dt = 1.0f / 60.0f;
  int advanced = 0;
  long last = racer->waypoint - path->control.At(0);
  float time = 0, fastest = 0;
  while (advanced < n && time < limit) {
    Frames(1, dt);
    time += dt;
    const long now = racer->waypoint - path->control.At(0);
    advanced += int((now - last + n) % n);
    last = now;
    fastest = std::fmax(fastest, racer->speed);
    cVector at;
    TAMotion_GetPosition(racer->body, at);
    ASSERT_NEAR(at.y, 5000.0f, 8000.0f) << time;
    const float r = std::sqrt(at.x * at.x + at.z * at.z);
    ASSERT_NEAR(r, 150000.0f, 50000.0f) << time;
  }
  EXPECT_GE(advanced, n) << "lap not done in " << limit << " s";
  EXPECT_LT(fastest, 1.4f * racer->vmaxForward + 5.0f);
}

TEST_F(Racers, AGateAheadIsAimedAtThroughItsPlaneAndAFinishedRacerRollsOut) {
  cEnemyCar* racer = Racer("Racer01", -190000);
  ASSERT_NE(racer, nullptr);
  racer->FindNearestWaypoint(0);
  cGameCell sign = cells_.Cell("sign", "MISSIONSIGN", -150000, 5000, -102000);
  sign.SetRotation(MakeMatrix(0, 0, 1, 0, 1, 0, -1, 0, 0));  // facing along x
  sign.radius = 10000;
  cGameCell far = cells_.Cell("far", "MISSIONSIGN", 150000, 5000, -100000);
  KI_AddGate(&sign, 0);
  KI_AddGate(&far, 1);
  KI_AddGate(&far, 2);  // no such kind
  ASSERT_EQ(gKIGates.size(), 2u);
  racer->lastGate = -1;
  Frames(1);
  EXPECT_EQ(racer->gate, 0);
  EXPECT_NEAR(racer->target.x, -150000.0f, 1.0f);  // on the gate's plane
  EXPECT_NEAR(racer->target.z, -100000.0f, 6000.0f);
  for (int i = 0; i < 600 && racer->gate == 0; ++i) Frames(1);
  EXPECT_EQ(racer->gate, -1) << "released near the sign";
  EXPECT_EQ(racer->lastGate, 0);

  Frames(120);
  racer->state = kStateEnemyFinished;
  for (int i = 0; i < 60 * 20 && racer->speed > 5; ++i) Frames(1);
  EXPECT_LE(racer->speed, 5.0f);
  EXPECT_EQ(racer->brakeLight, 0);
}

}  // namespace
