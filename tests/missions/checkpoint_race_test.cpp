// The checkpoint race: gates in order, misses, laps at the start line, the
// places against the enemy racers, the result and the wrong-way flag. The
// course runs along +z: the start line at z 0, the first gate 120 m on (out
// of the line's reach), the others every 20 m.
#include <memory>
#include <string>
#include <vector>

#include "missions/checkpoint_race.h"
#include "mission_fixture.h"
#include "vehicles/enemy_racers.h"
#include "writers/write_path.h"

namespace {

float GateZ(int n) { return 120000.0f + 20000.0f * float(n); }

class RaceTest : public MissionTest {
 protected:
  void TearDown() override {
    gEnemyCars.clear();
    MissionTest::TearDown();
  }
  // A race with gates 0 .. gates-1 (one of them, when given, left out).
  int StartRace(int laps, int gates = 3, int leaveOut = -1, bool startSign = true) {
    std::vector<GoalSpec> goals;
    if (startSign) goals.push_back({"STARTSIGN", 0, 0, -1, 3000});
    for (int n = 0; n < gates; ++n)
      if (n != leaveOut) goals.push_back({"CHECKPOINTSIGN", 0, GateZ(n), n, 3000});
    WriteGoals("race.3do", goals);
    WriteMission("race.scr", "[MissionParameter]\nMissionTyp=CheckpointRace\nWinLooseDefinition=standard\n"
                             "usePlayerScriptCar=1\nGoals3DOFile=race.3do\nKI=standard\nGoal=Race\n"
                             "CheckpointConquer=AllInOrder\nLaps=" + std::to_string(laps) +
                                 "\n[MissionSigns]\nStartSign=STARTSIGN\nCheckpointSign=CHECKPOINTSIGN\n"
                                 "[Player]\nCar=nocar\nStartPos=0,0,-5000\nStartRot=0,0,0\n");
    const int ok = Start("race");
    if (ok) {
      race_ = static_cast<cCheckpointMission*>(gMission);
      race_->phase = 6;
      At(0, -5000);
    }
    return ok;
  }
  // The player stands there for one frame of the running race.
  void At(float x, float z) {
    player_.SetPosition(x, 0, z);
    if (gMission == race_ && race_->phase == 6) race_->Run(0.1f);
  }
  // Drives up the course, one frame 2 m before and one 2 m after each gate.
  void Through(std::initializer_list<int> gates, float x = 0) {
    for (int n : gates)
      for (float dz : {-2000.0f, 2000.0f}) At(x, GateZ(n) + dz);
  }
  // Back behind the start line by a detour far from the course, then over it.
  void OverTheLine() {
    At(300000, 0);
    At(0, -5000);
    At(0, 3000);
  }
  cCheckpointMission* race_ = nullptr;
};

TEST_F(RaceTest, GatesInOrderAndTheLineCountTheLapsUntilTheRaceIsWon) {
  ASSERT_EQ(StartRace(3), 1) << AllBoxes();
  EXPECT_EQ(race_->type, kMissionCheckpointRace);
  EXPECT_EQ(race_->flags & 0x482, 0x482);
  EXPECT_EQ(race_->flags & kMfAllInOrder, kMfAllInOrder);
  EXPECT_EQ(race_->checkpointCount, 3);
  EXPECT_EQ(gTargetSign, race_->FindSign(kSignCheckpoint, 0));
  // Over the line before any gate: nothing counts, the side stays negative.
  At(0, 3000);
  EXPECT_EQ(race_->racerLaps[0], 0);
  EXPECT_LT(race_->lineSide[0], 0);
  for (int lap = 0; lap < 3; ++lap) {
    Through({0});
    EXPECT_EQ(race_->gatesPassedInLap, 1) << lap;
    EXPECT_EQ(gTargetSign, race_->FindSign(kSignCheckpoint, 1)) << lap;
    Through({1, 2});
    EXPECT_EQ(race_->gatesPassedInLap, 3);
    EXPECT_EQ(gTargetSign, -1) << "the line is next";
    OverTheLine();
    EXPECT_EQ(race_->racerLaps[0], lap + 1);
    if (lap < 2) {
      EXPECT_EQ(race_->gatesPassedInLap, 0);
      EXPECT_EQ(gTargetSign, race_->FindSign(kSignCheckpoint, 0));
      // Staying in front of the line counts the lap once.
      At(0, 4000);
      EXPECT_EQ(race_->racerLaps[0], lap + 1);
    }
  }
  // The gates of a lap passed again on the way back are no misses.
  EXPECT_EQ(race_->missedGates, 0);
  EXPECT_EQ(race_->flags & kMfByMissionLogic, kMfByMissionLogic);
  EXPECT_EQ(race_->flags & kMfLossMask, 0);
  EXPECT_EQ(race_->finalPlaces[0], 1);
  EXPECT_EQ(race_->phase, 9);
}

TEST_F(RaceTest, MissedGatesCountUntilTheThirdLosesTheRace) {
  struct Case {
    const char* what;
    int gates;
    std::vector<int> driven;  // gates driven through, in order; -1: over the line
    int missed;
    bool lost;
  } cases[] = {
      {"gate 3 after gate 1", 5, {0, 2}, 1, false},
      {"the line with the last gate missing", 5, {0, 1, 2, 3, -1}, 1, false},
      {"two misses, then a third in the next lap", 5, {0, 3, 4, -1, 1}, 3, true},
  };
  for (const Case& c : cases) {
    ExitMission();
    ASSERT_EQ(StartRace(2, c.gates), 1) << AllBoxes();
    for (int n : c.driven)
      if (n < 0)
        OverTheLine();
      else
        Through({n});
    EXPECT_EQ(race_->missedGates, c.missed) << c.what;
    EXPECT_EQ((race_->flags & 0x4100000) == 0x4100000, c.lost) << c.what;
    EXPECT_EQ(race_->phase == 9, c.lost) << c.what;
  }
  // The line with the last gate missing still counts the lap.
  ExitMission();
  ASSERT_EQ(StartRace(2, 5), 1);
  Through({0, 1, 2, 3});
  OverTheLine();
  EXPECT_EQ(race_->racerLaps[0], 1);
}

TEST_F(RaceTest, AGatePassedByOutsideItsRadiusIsOneMissOnceAndATakenGateNone) {
  ASSERT_EQ(StartRace(1), 1);
  Through({0}, 6000);  // 6 m beside a 3 m gate
  EXPECT_EQ(race_->missedGates, 1);
  EXPECT_EQ(race_->lastPassedGate, race_->FindSign(kSignCheckpoint, 0));
  for (float z : {GateZ(0) - 2000, GateZ(0) + 2000, GateZ(0) - 2000, GateZ(0) + 2000}) At(6000, z);
  EXPECT_EQ(race_->missedGates, 1);
  // The next gates are taken in order after it.
  Through({1, 2});
  EXPECT_EQ(race_->missedGates, 1);
  EXPECT_EQ(race_->lastPassedGate, race_->FindSign(kSignCheckpoint, 2));
  // In the last lap the first gate shows again on the way to the line:
  // crossing its plane beside it is no second miss.
  for (float z : {GateZ(0) + 2000, GateZ(0) - 2000}) At(6000, z);
  EXPECT_EQ(race_->missedGates, 1);
}

TEST_F(RaceTest, TheSetUpNeedsTheFirstGateAndTheStartSign) {
  ASSERT_EQ(StartRace(1, 3, 0), 0);
  EXPECT_TRUE(Saw("cCheckpointMission:InitCheckRankAndLap Checkpoint not found")) << AllBoxes();
  EXPECT_TRUE(Saw("cCheckpointMission::Init Error"));
  EXPECT_EQ(gMission, nullptr);
  boxes.clear();
  ASSERT_EQ(StartRace(1, 3, -1, false), 0);
  EXPECT_TRUE(Saw("cCheckpointMission:InitCheckRankAndLap StartGate not found")) << AllBoxes();
}

// Two enemy racers on cells of the test, ranked along a path up the course
// with a point every 10 m.
class RaceWithEnemies : public RaceTest {
 protected:
  void AddEnemies() {
    writers::PathFileSpec spec;
    for (int i = 0; i < 20; ++i) {
      writers::PathPointSpec p;
      p.z = 10000.0f * float(i);
      spec.points.push_back(p);
    }
    const std::vector<std::uint8_t> bytes = writers::path_bytes(spec);
    ASSERT_EQ(path_.ReadPathBytes(bytes), PathFileError::kNone);
    path_.Compute();
    for (cGameCell& cell : enemies_) {
      auto car = std::make_unique<cEnemyCar>();
      car->cell = reinterpret_cast<cCarCell*>(&cell);
      car->path = &path_;
      gEnemyCars.push_back(std::move(car));
    }
    race_->enemyCount = 2;
    race_->rankingPath = &path_;
    cPathPoint* first = race_->NumberPathFromStart();
    for (int r = 0; r < 3; ++r) race_->rankingPoint[r] = first;
  }
  void Enemy(int i, float z) { enemies_[i].SetPosition(0, 0, z); }
  cPath path_;
  cGameCell enemies_[2];
};

TEST_F(RaceWithEnemies, PlacesFollowTheProgressAndAnEnemyFirstLosesTheRace) {
  ASSERT_EQ(StartRace(1), 1);
  AddEnemies();
  // Level with the player: the lower racer index ranks better.
  Enemy(0, -5000);
  Enemy(1, -5000);
  At(0, -5000);
  EXPECT_EQ(race_->livePlaces[0], 1);
  EXPECT_EQ(race_->livePlaces[1], 2);
  EXPECT_EQ(race_->livePlaces[2], 3);
  // Waiting at the start the ranking points run ahead along the dense path;
  // right over the line after the start is still no lap for an enemy.
  for (int frame = 0; frame < 10; ++frame) At(0, -5000);
  EXPECT_GT(race_->racerProgress[2], 500.0f);
  race_->Start(0);
  Enemy(1, 25000);
  At(0, -5000);
  At(0, -5000);
  EXPECT_EQ(race_->racerLaps[2], 0);
  EXPECT_EQ(race_->livePlaces[2], 1);
  // Enemy 1 drives the round point by point and over the line: it finishes first.
  for (int k = 1; k <= 21; ++k) {
    Enemy(0, k < 20 ? 10000.0f * float(k) : k == 20 ? -5000.0f : 3000.0f);
    At(0, -5000);
  }
  EXPECT_EQ(race_->racerLaps[1], 1);
  EXPECT_EQ(gEnemyCars[0]->state, kStateEnemyFinished);
  EXPECT_EQ(race_->finalPlaces[1], 1);
  EXPECT_EQ(race_->flags & kMfLostEnemyFirst, kMfLostEnemyFirst);
  // The player finishes second and loses.
  Through({0, 1, 2});
  OverTheLine();
  EXPECT_EQ(race_->finalPlaces[0], 2);
  EXPECT_EQ(race_->phase, 9);
  EXPECT_NE(race_->flags & kMfLossMask, 0);
}

TEST_F(RaceTest, OnlyAPodiumPlaceWritesTheResult) {
  ASSERT_EQ(StartRace(1), 1);
  for (int place : {-1, 0, 1, 3, 4}) {
    Game.resultValue = 7;
    race_->finalPlaces[0] = place;
    race_->SetResult();
    EXPECT_EQ(Game.resultValue, place >= 1 && place <= 3 ? 0 : 7) << place;
  }
}

TEST_F(RaceTest, FacingAwayFromTheDrivingAidIsTheWrongWayWhileRacing) {
  ASSERT_EQ(StartRace(1), 1);
  // Aid markers every 5 m up the course; the arrow aims twelve ahead.
  for (int i = 0; i < 20; ++i) {
    cGameCell* c = race_->drivingAidCells.cells.PushBlank();
    c->SetPosition(0, 0, 5000.0f * float(i));
  }
  race_->hasDrivingAidPath = 1;
  gCameraMatrix.t = {0, 0, 0};
  player_.SetPosition(0, 0, 0);
  struct Case {
    float yawDegrees;  // 0: the nose along -z
    int phase;
    int wrongWay;
  } cases[] = {{0, 6, 1}, {180, 6, 0}, {0, 2, 0}};
  for (const Case& c : cases) {
    cMatrix r;
    r.SetRotationXYZ(0, c.yawDegrees * 0.017453292f, 0);
    player_.SetRotation(r);
    race_->phase = c.phase;
    race_->ShowNextSigns(0.1f, race_->startSign, gTargetSign);
    EXPECT_EQ(race_->wrongWay, c.wrongWay) << c.yawDegrees << " " << c.phase;
    EXPECT_NEAR(Game.level.arrows.target.z, 60000.0f, 1.0f);
  }
}

// Every way the race is lost ends it with its own loss bit.
TEST_F(RaceWithEnemies, EachLossEndsTheRaceWithItsBit) {
  enum Cause { kEnemyFirst, kMissedGates, kDamage, kCops };
  struct Case {
    const char* what;
    Cause cause;
    std::int32_t bit;
  } cases[] = {
      {"an enemy first", kEnemyFirst, kMfLostEnemyFirst},
      {"missed gates", kMissedGates, kMfLostMissedDoor},
      {"damage", kDamage, kMfLostDamage},
      {"cops", kCops, kMfLostCops},
  };
  for (const Case& c : cases) {
    ExitMission();
    gEnemyCars.clear();
    ASSERT_EQ(StartRace(1, 5), 1) << AllBoxes();
    AddEnemies();
    Enemy(0, -5000);
    Enemy(1, -5000);
    switch (c.cause) {
      case kEnemyFirst:
        for (int k = 1; k <= 21; ++k) {
          Enemy(0, k < 20 ? 10000.0f * float(k) : k == 20 ? -5000.0f : 3000.0f);
          At(0, -5000);
        }
        Through({0, 1, 2, 3, 4});
        OverTheLine();
        break;
      case kMissedGates:  // gates 0 and 2 skipped, gate 4 missing at the line
        Through({1, 3});
        OverTheLine();
        break;
      case kDamage:
        player_.damage = kWreckDamage;
        race_->Compute(0.1f);
        break;
      case kCops:  // what the cops' arrest ends the mission with
        race_->EndMission(kEndArrested);
        break;
    }
    EXPECT_EQ(race_->flags & kMfLossMask, c.bit) << c.what;
    EXPECT_EQ(race_->phase, 9) << c.what;
  }
}

}  // namespace
