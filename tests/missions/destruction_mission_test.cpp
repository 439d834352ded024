// The destruction mission: which objects are its targets, how they are set
// clear of the ground at the start, the share that wins, and the clock.
#include "missions/destruction_mission.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "mission_fixture.h"
#include "missions/headup.h"
#include "physics/tamotion.h"
#include "writers/write_hull.h"

namespace {

// Flat ground at y = 0, far wider than the test's objects.
struct Ground {
  // Each row is one triangle, three corners of x, y, z in mm. At z 0 the two reach from x -900 m
  // to 450 m, well past the objects at 100 m.
  static inline float tri[18] = {-900000, 0, -900000, 0, 0, 900000, 900000,  0, -900000,
                                 -900000, 0, 900000,  0, 0, 900000, -900000, 0, -900000};
  // Every query gets the same two triangles, wherever it asks. The array is static, so the pointer
  // handed out stays valid after the return.
  static void Query(void* r) {
    auto* q = static_cast<TAMotion_WorldQuery*>(r);
    q->triangle_count = 2;
    q->triangles = reinterpret_cast<const E3D_triangle*>(tri);
  }
};

class DestructionTest : public MissionTest {
 protected:
  void SetUp() override {
    MissionTest::SetUp();
    folder_->Write(
        "Physics.ini",
        "[global]\r\ngravity = 0, -9810, 0\r\n[default]\r\nactive = 1\r\nM = 100\r\n[crate]\r\n[pillar]\r\n");
    // The sizes are full edges about the centre. A crate at y 600 has its underside 100 mm above
    // the ground and one at y 400 has it 100 mm below; a pillar at y 0 reaches 2 m down.
    ASSERT_TRUE(writers::write_hull_file(*folder_ / "crate.ch", writers::box_hull(1000, 1000, 1000, 100)));
    ASSERT_TRUE(writers::write_hull_file(*folder_ / "pillar.ch", writers::box_hull(1000, 4000, 1000, 100)));
    // The first two behaviours make an object a possible target. The dummy stands for scenery that
    // must not be picked, and the sphere marks an area in the goals file.
    AddType("CRATE", kBehaviourPhysikobject);
    AddType("WRECKABLE", kBehaviourPhysikDestroyableB);
    AddType("STATUE", kBehaviourDummy);
    AddType("AREA", kBehaviourDetectSphereInvisible);
    // Object appends to this array and the tests keep the pointers it returns, so the room is set
    // before the first object is made.
    Game.level.cells.cells.SetCapacity(32);
  }
  // The mission goes first, because its targets are cells with bodies in the physics world that is
  // reset afterwards. The ground callback is taken out before that reset.
  void TearDown() override {
    ExitMission();
    TAMotion_SetWorldQueryCallback(nullptr);
    TAMotion_ResetPhysics();
    MissionTest::TearDown();
  }
  // A type takes two records: the object type with its behaviour, and a template cell of the same
  // name that refers to it both by index and by pointer.
  void AddType(const char* name, std::int32_t behaviour) {
    cObjectTyp* typ = Game.level.objectTyps.PushBlank();
    cGameCell* c = Game.level.miscTemplates.cells.PushBlank();
    ASSERT_TRUE(typ != nullptr && c != nullptr);
    std::snprintf(typ->name, sizeof typ->name, "%s", name);
    typ->behaviour = behaviour;
    std::snprintf(c->name, sizeof c->name, "%s", name);
    c->type = Game.level.objectTyps.count - 1;
    c->typeRecord = typ;
    c->radius = 1000.0f;
  }
  // A level object of the type; hull null: no body. The mission start builds
  // the level's physics world afresh, so the bodies come after it.
  cGameCell* Object(const char* type, float x, float y, float z, const char* hull = "crate") {
    cGameCell* c = Game.level.cells.cells.PushBlank();
    if (c == nullptr) return nullptr;
    // The type is looked up by name. A name that AddType never registered leaves the cell without
    // a type of its own.
    for (int i = 0; i < Game.level.objectTyps.count; ++i)
      if (std::strcmp(Game.level.objectTyps[i].name, type) == 0) {
        c->type = i;
        c->typeRecord = &Game.level.objectTyps[i];
      }
    cMatrix at = gIdentityMatrix;
    at.t = {x, y, z};
    c->SetMatrix(at);
    // Only the wish for a body is noted here; StartWith creates it once the physics world exists.
    if (hull != nullptr) bodies_.push_back({c, hull});
    return c;
  }
  // Areas of 20 m round (0, 0) and (100 m, 0), a destination sign between them.
  int StartWith(const std::string& params, bool withSign = true) {
    std::vector<GoalSpec> goals = {
        {"STARTSIGN", 0, -50000, -1, 3000}, {"AREA", 0, 0, -1, 20000}, {"AREA", 100000, 0, -1, 20000}};
    if (withSign) goals.push_back({"DESTINATIONSIGN", 50000, 0, 0, 3000});
    WriteGoals("goals.3do", goals);
    WriteMission("m.scr",
                 "[MissionParameter]\nMissionTyp=Destruction\nWinLooseDefinition=standard\n"
                 "usePlayerScriptCar=1\nGoals3DOFile=goals.3do\nTimeLimit=01:00:00\nGoal=TimeLimit\n" +
                     params +
                     "\n[MissionSigns]\nStartSign=STARTSIGN\nDestinationSign=DESTINATIONSIGN\n"
                     "[Player]\nCar=nocar\nStartPos=0,0,0\nStartRot=0,0,0\n");
    const int ok = Start("m");
    if (ok) {
      // The order matters: the world, its ground, the bodies, and then Start(0), which tests the
      // targets against the ground and lifts them. Without bodies it could neither raise the sunk
      // crate nor reject the pillar.
      TAMotion_Init(".", folder_->Folder().c_str(), 200000, 1000000, 1000000);
      TAMotion_SetWorldQueryCallback(Ground::Query);
      for (auto& [c, hull] : bodies_) c->body = TAMotion_CreateBody(c, c->GetMatrix(), hull, -1);
      // Emptied so that a second start in the same test does not create bodies for the cells of
      // the first.
      bodies_.clear();
      gMission->Start(0);
      gMission->phase = 6;
      player_.SetPosition(0, 0, -300000);  // far from the targets
    }
    return ok;
  }
  cDestructionMission& M() const { return *static_cast<cDestructionMission*>(gMission); }
  void Run(float dt = 0.1f) { gMission->Run(dt); }
  bool Won() const { return (gMission->flags & kMfByMissionLogic) && (gMission->flags & kMfLossMask) == 0; }
  bool Ended() const { return (gMission->flags & kMfByMissionLogic) != 0; }
  // Reads the height from the physics body and not from the cell, so a test can tell whether both
  // were moved together.
  static float BodyY(const cGameCell* c) {
    cVector p;
    TAMotion_GetPosition(c->body, p);
    return p.y;
  }

  std::vector<std::pair<cGameCell*, const char*>> bodies_;
};

TEST_F(DestructionTest, TargetsArePhysicsObjectsInsideTheAreasAndStartClearOfTheGround) {
  cGameCell* resting = Object("CRATE", 1000, 600, 0);
  cGameCell* sunk = Object("WRECKABLE", 100000, 400, 3000);      // 100 mm in the ground
  cGameCell* buried = Object("CRATE", 3000, 0, 3000, "pillar");  // 2 m of it in the ground
  Object("CRATE", 50000, 600, 0);                                // between the areas
  Object("STATUE", 2000, 600, 0);                                // inside, but no physics object
  cGameCell* bodiless = Object("CRATE", 4000, 600, 0, nullptr);
  ASSERT_EQ(StartWith("MaxDamage=50"), 1) << AllBoxes();
  // MaxDamage is a percentage: 50 becomes a share of 0.5.
  EXPECT_FLOAT_EQ(M().requiredShare, 0.5f);
  ASSERT_EQ(M().targets.count, 3);
  EXPECT_EQ(M().targets.data[0], resting);
  EXPECT_EQ(M().targets.data[1], sunk);
  EXPECT_EQ(M().targets.data[2], bodiless) << "the buried pillar is dropped and the next takes its place";
  EXPECT_TRUE(Saw("illegal Desctruction Object")) << AllBoxes();

  EXPECT_FLOAT_EQ(resting->Position().y, 600.0f);
  // To be clear the crate's centre must be above 500. The upper bound of 700 allows a lift that
  // leaves at most 200 mm of air below it.
  EXPECT_GT(sunk->Position().y, 400.0f);
  EXPECT_LT(sunk->Position().y, 700.0f);
  EXPECT_FALSE(TAMotion_TouchesWorld(sunk->body));
  EXPECT_NEAR(BodyY(sunk), sunk->Position().y, 1.0f);
  // A dropped target goes back where it stood, body and all.
  EXPECT_FLOAT_EQ(buried->Position().y, 0.0f);
  EXPECT_NEAR(BodyY(buried), 0.0f, 1.0f);
  // A dropped object no longer counts as used by the mission, even though it lies inside an area.
  EXPECT_EQ(M().UsesLevelObject(*buried), 0);
  EXPECT_EQ(M().UsesLevelObject(*sunk), 1);
}

// The share hit must exceed the required one. Of four crates, 50 percent is two, so the third hit
// wins; 25 percent needs the second; 100 percent can never be exceeded. Zero and -20 both win at
// the first hit.
TEST_F(DestructionTest, MoreThanTheRequiredShareHitWins) {
  struct Case {
    const char* maxDamage;
    int wonAtHit;  // 0: never
  } cases[] = {{"50", 3}, {"100", 0}, {"0", 1}, {"-20", 1}, {"25", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxDamage);
    std::vector<cGameCell*> crates;
    for (int i = 0; i < 4; ++i) crates.push_back(Object("CRATE", 1000.0f * float(i), 600, 0));
    ASSERT_EQ(StartWith(std::string("MaxDamage=") + c.maxDamage), 1) << AllBoxes();
    ASSERT_EQ(M().targets.count, 4);
    // Fetched before the first hit, so the later check does not depend on gTargetSign still naming
    // this sign.
    cGameCell* sign = M().signs.data[gTargetSign].cell;
    // A frame without a hit: even with a required share of 0 or less nothing is won yet, the bar
    // is empty and no cops are called.
    Run();
    EXPECT_FALSE(Ended());
    EXPECT_EQ(gMissionDisplay.barValue, 0.0f);
    EXPECT_EQ(gCopAlarm, nullptr);
    for (int hit = 1; hit <= 4; ++hit) {
      // Damage above zero makes the crate count as hit; it need not be wrecked.
      crates[hit - 1]->damage = 100.0f;
      Run();
      const bool shouldWin = c.wonAtHit != 0 && hit >= c.wonAtHit;
      ASSERT_EQ(Won(), shouldWin) << hit;
      if (hit == 1) {
        EXPECT_TRUE(sign->flags & kCellHidden) << "the first hit hides the sign";
        EXPECT_EQ(gCopAlarm, &player_) << "and brings the cops";
      }
      const float share = float(hit) / 4.0f;
      // The bar shows the share hit against the required one, held at 1. For 50 percent it reads
      // 0.5 and then 1.0 after two hits, so it is full one hit before the win. A required share of
      // 0 or less cannot be divided by and reads as full.
      const float expected = M().requiredShare > 0 ? std::min(1.0f, share / M().requiredShare) : 1.0f;
      EXPECT_FLOAT_EQ(gMissionDisplay.barValue, expected) << hit;
      if (shouldWin) break;
    }
    if (c.wonAtHit == 0) {
      // One frame longer than the one-minute limit, to run the clock out.
      Run(61.0f);
      EXPECT_TRUE(Ended());
      EXPECT_EQ(gMission->flags & kMfLossMask, kMfLostTime);
      EXPECT_EQ(gMission->clock, 0.0f);
    }
    ExitMission();
    // The next round's crates reuse these slots, so the mission that points at them must be gone
    // first. The alarm is global and would otherwise still be set when that round checks for none.
    Game.level.cells.cells.count = 0;
    SetCopAlarm(nullptr);
  }
}

TEST_F(DestructionTest, WithoutTargetsOrSignTheMissionRunsOutItsClock) {
  for (bool withSign : {true, false}) {
    SCOPED_TRACE(withSign);
    Object("CRATE", 50000, 600, 0);  // outside every area
    ASSERT_EQ(StartWith("MaxDamage=0", withSign), 1) << AllBoxes();
    EXPECT_EQ(M().targets.count, 0);
    EXPECT_EQ(gTargetSign >= 0, withSign);
    // MaxDamage 0 would win at any counted hit, so a damaged crate outside the areas shows that it
    // is not counted.
    Game.level.cells.cells[0].damage = 500.0f;
    // The player stands in the middle of an area, yet without a target there is nothing to
    // explain.
    player_.SetPosition(0, 0, 0);
    Run(30.0f);
    EXPECT_FALSE(Ended());
    EXPECT_EQ(gMissionDisplay.barValue, 0.0f);
    EXPECT_EQ(gCopAlarm, nullptr);
    EXPECT_EQ(gPlayerStatus.destructionExplained, 0);
    // Together with the 30 s before, this makes 61 s against a limit of 60.
    Run(31.0f);
    EXPECT_EQ(gMission->flags & kMfLossMask, kMfLostTime);
    ExitMission();
    Game.level.cells.cells.count = 0;
  }
  // Without a sign a hit still counts and wins.
  cGameCell* crate = Object("CRATE", 1000, 600, 0);
  ASSERT_EQ(StartWith("MaxDamage=0", false), 1) << AllBoxes();
  // There is no sign to hide now, and the hit must still be counted and win.
  crate->damage = 1.0f;
  Run();
  EXPECT_TRUE(Won());
}

TEST_F(DestructionTest, TheExplanationComesOnceNearTheFirstTarget) {
  Object("CRATE", 1000, 600, 0);
  ASSERT_EQ(StartWith("MaxDamage=50"), 1) << AllBoxes();
  // About 60 m from the crate is too far for the explanation; the 40 m below is near enough.
  player_.SetPosition(0, 0, -60000);
  Run();
  EXPECT_EQ(gPlayerStatus.destructionExplained, 0);
  player_.SetPosition(0, 0, -40000);
  Run();
  EXPECT_EQ(gPlayerStatus.destructionExplained, 1);
  EXPECT_EQ(gBigMessage.active, 1);
}

TEST_F(DestructionTest, AMissingMaxDamageFailsTheStart) {
  // Empty parameters leave the MaxDamage key out of the script altogether.
  EXPECT_EQ(StartWith(""), 0);
  EXPECT_TRUE(Saw("InitMission: Couldnt find [MissionParameter] MaxDamage")) << AllBoxes();
  EXPECT_EQ(gMission, nullptr);
}

}  // namespace
