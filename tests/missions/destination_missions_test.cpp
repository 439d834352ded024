// The missions that send the player to places: destinations in order with
// their texts, the clock, the survival and alarm goals; survival runs; the
// thief's set-up.
#include <string>
#include <vector>

#include "missions/destination_missions.h"
#include "mission_fixture.h"

namespace {

// Each test writes a goals file and a script, starts the mission from them, then moves the player
// by hand: one At call is one frame. Nothing else advances the clock.
class DestinationTest : public MissionTest {
 protected:
  // Destinations 0, 1, 2 along +x, 100 m apart, and a start gate.
  int StartType(const char* type, const std::string& params, std::vector<GoalSpec> goals = {}) {
    // An empty list stands for the default course, so a caller cannot ask for a level without
    // goals. The last thief case relies on this: its {} gets the full course, and the start then
    // fails on StealCar alone.
    if (goals.empty())
      goals = {{"STARTSIGN", 0, -50000, -1, 3000},
               {"DESTINATIONSIGN", 100000, 0, 0, 3000},
               {"DESTINATIONSIGN", 200000, 0, 1, 3000},
               {"DESTINATIONSIGN", 300000, 0, 2, 3000}};
    WriteGoals("goals.3do", goals);
    WriteMission("m.scr", std::string("[MissionParameter]\nMissionTyp=") + type +
                              "\nWinLooseDefinition=standard\nusePlayerScriptCar=1\nGoals3DOFile=goals.3do\n" + params +
                              "\n[MissionSigns]\nStartSign=STARTSIGN\nDestinationSign=DESTINATIONSIGN\n"
                              "[Player]\nCar=nocar\nStartPos=0,0,0\nStartRot=0,0,0\n");
    const int ok = Start("m");
    if (ok) {
      // Start(0) comes first and the phase is then set by hand to 6, the one phase in which At
      // runs the mission.
      gMission->Start(0);
      gMission->phase = 6;
    }
    return ok;
  }
  void At(float x, float z = 0, float dt = 0.1f) {
    player_.SetPosition(x, 0, z);
    if (gMission != nullptr && gMission->phase == 6) gMission->Run(dt);
  }
  // The radio message faded out and gone.
  static void RadioGone() {
    // Hide only begins the fade, so the message is updated until it goes inactive. The bound of
    // 100 steps, 10 s in all, keeps a stuck message from hanging the test.
    cRadioMessage::Hide(0);
    for (int i = 0; i < 100 && gRadioMessage.active; ++i) gRadioMessage.Update(0.1f);
  }
  // The logic bit alone says that the mission logic ended the run, and a loss can set it too. A
  // win therefore also needs every loss bit clear.
  bool Won() const { return (gMission->flags & kMfByMissionLogic) && (gMission->flags & kMfLossMask) == 0; }
  std::int32_t Losses() const { return gMission->flags & kMfLossMask; }
};

TEST_F(DestinationTest, DestinationsAreReachedInOrderAndAWrongOneOnlyShowsItsText) {
  ASSERT_EQ(StartType("ReachDestination", "TimeLimit=02:00:00\nGoal=TimeLimit\nDescription0=700\nDescription1=701\n"
                                          "DescriptionMissedDoor=702"),
            1)
      << AllBoxes();
  auto* m = static_cast<cReachDestinationMission*>(gMission);
  EXPECT_EQ(m->destinationCount, 3);
  // The first field of TimeLimit is minutes: 02:00:00 gives 120 s, and 00:05:00 in the next test
  // gives 5 s.
  EXPECT_EQ(m->clock, 120.0f);
  // gTargetSign is an index into signs, while cell->Nr is the destination's number. The start sign
  // is listed first, so destination 0 is at index 1.
  EXPECT_EQ(m->signs.data[gTargetSign].cell->Nr, 0);
  At(100000);
  EXPECT_EQ(m->currentNumber, 1);
  EXPECT_EQ(gRadioMessage.textNumber, 700);
  EXPECT_TRUE(m->signs.data[1].cell->flags & kCellHidden) << "the reached sign goes";
  RadioGone();
  At(300000);  // number 2 before 1
  EXPECT_EQ(m->currentNumber, 1);
  EXPECT_EQ(gRadioMessage.textNumber, 702);
  EXPECT_FALSE(Won());
  RadioGone();
  At(200000);
  EXPECT_EQ(m->currentNumber, 2);
  At(300000);
  EXPECT_TRUE(Won());
  EXPECT_LT(m->clock, 120.0f);
}

TEST_F(DestinationTest, TheClockEndsTheRunLostOrWithTheSurvivalGoalWon) {
  struct Case {
    const char* goal;
    bool won;
  } cases[] = {{"TimeLimit", false}, {"Survival", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.goal);
    ASSERT_EQ(StartType("ReachDestination", std::string("TimeLimit=00:05:00\nGoal=") + c.goal), 1) << AllBoxes();
    // One frame of 2 s leaves 3 of the 5 s: the last-seconds flag is up but the run goes on.
    At(50000, 0, 2.0f);
    EXPECT_EQ(gMission->flags & kMfLastSeconds, kMfLastSeconds) << "3 s left";
    EXPECT_FALSE(gMission->flags & kMfByMissionLogic);
    // This frame overshoots the end by 1 s, and the clock must stop at 0 instead of going to -1.
    At(50000, 0, 4.0f);
    EXPECT_EQ(gMission->clock, 0.0f);
    EXPECT_EQ(Won(), c.won);
    EXPECT_EQ(Losses(), c.won ? 0 : kMfLostTime);
    ExitMission();
  }
}

TEST_F(DestinationTest, TheAlarmGoalIsWonWhereverThePlayerIsOnceNoAlarmIsArmed) {
  ASSERT_EQ(StartType("ReachDestination", "TimeLimit=01:00:00\nGoal=DeactivateAlarm"), 1) << AllBoxes();
  for (int i = 0; i < gMission->signs.count; ++i) {
    if (gMission->signs.data[i].kind == kSignDestination) {
      EXPECT_TRUE(gMission->signs.data[i].cell->flags & kCellHidden);
    }
  }
  // The goals hold no alarm, so the condition is met in the first frame, at a spot away from every
  // destination.
  At(-70000, 40000);
  EXPECT_TRUE(Won());
}

TEST_F(DestinationTest, ASurvivalRunCountsUpAndIsWonWhenItLastedMoreThanThirtySeconds) {
  for (float lasted : {29.0f, 31.0f}) {
    ASSERT_EQ(StartType("Survival", "TimeLimit=00:00:00\nGoal=TimeLimit"), 1) << AllBoxes();
    EXPECT_EQ(gMission->clockStart, -1.0f);
    // The clock counts up from 0 here, in frames of 1 s, to 29 or 31 s.
    for (float t = 0; t < lasted; t += 1.0f) At(0, 0, 1.0f);
    EXPECT_NEAR(gMission->clock, lasted, 0.01f);
    gMission->EndMission(kEndArrested);
    // The arrest would normally be a loss. Past 30 s it leaves no loss bit, so 31 s is a win and
    // 29 s is not.
    EXPECT_EQ(Losses() == 0, lasted > 30.0f) << lasted;
    ExitMission();
  }
}

TEST_F(DestinationTest, StartsWithoutTheirSignsAreRefusedWithTheirMessage) {
  const std::vector<GoalSpec> onlyStart = {{"STARTSIGN", 0, -50000, -1, 3000}};
  EXPECT_EQ(StartType("ReachDestination", "TimeLimit=01:00:00\nGoal=TimeLimit", onlyStart), 0);
  EXPECT_TRUE(Saw("ReachDestMission: No Destinationsign in 3DO Level")) << AllBoxes();
  EXPECT_EQ(gMission, nullptr);

  // Each row lacks one thing the thief's start looks for: destination number 1, the start gate, or
  // the StealCar key.
  struct Case {
    std::vector<GoalSpec> goals;
    const char* params;
    const char* message;
  } cases[] = {
      {{{"STARTSIGN", 0, -50000, -1, 3000}, {"DESTINATIONSIGN", 100000, 0, 0, 3000}},
       "StealCar=THIEFCAR",
       "cThief::Init Couldn't find DestinationSign with Nr 1 in 3DO File"},
      {{{"DESTINATIONSIGN", 100000, 0, 0, 3000},
        {"DESTINATIONSIGN", 200000, 0, 1, 3000},
        {"DESTINATIONSIGN", 300000, 0, 2, 3000}},
       "StealCar=THIEFCAR",
       "cThief::Init Couldn't find StartGate in 3DO File"},
      {{}, "", "InitMission: Couldnt find [MissionParameter] StealCar"},
  };
  for (const Case& c : cases) {
    // Messages of the row before are dropped, or Saw could be satisfied by an old one.
    boxes.clear();
    EXPECT_EQ(StartType("Thief", std::string("TimeLimit=01:00:00\nGoal=TimeLimit\n") + c.params, c.goals), 0);
    EXPECT_TRUE(Saw(c.message)) << c.message << "\n" << AllBoxes();
    EXPECT_EQ(gMission, nullptr);
  }
}

}  // namespace
