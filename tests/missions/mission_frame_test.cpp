// The mission frame through its phases, the end values, and the goals that
// every type shares.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/input.h"
#include "mission_fixture.h"
#include "platform/win32/window.h"

namespace {

// Reading stops at the first quit message. Tests also call it just to drop a quit left in the
// queue.
bool QuitPosted() {
  win32::MSG message = {};
  while (win32::PeekMessage(&message, nullptr, 0, 0, win32::PM_REMOVE) != 0)
    if (message.message == win32::WM_QUIT) return true;
  return false;
}

// The small margin keeps rounding from adding a frame. Times that are no multiple of the step are
// rounded up: 0.7 seconds at 0.3 makes three frames.
void Frames(float seconds, float dt) {
  for (float t = 0; t < seconds - 1e-4f; t += dt) gMission->Compute(dt);
}

}  // namespace

TEST_F(MissionTest, FreeFlyingRunsAtOnceAndIsFadedInAfterOneSecond) {
  WriteMission("free.scr", FreeFlying());
  // A fine and a coarse step. The coarse one runs for 1.2 seconds in all, so it also shows that
  // the fade stops at 240 instead of going past it.
  for (float dt : {0.01f, 0.3f}) {
    ASSERT_EQ(Start("free"), 1) << AllBoxes();
    EXPECT_EQ(gMission->type, kMissionFreeFlying);
    EXPECT_EQ(gMission->phase, 6);
    EXPECT_EQ(gMission->flags & kMfTypeActive, kMfTypeActive);
    gMission->Compute(dt);
    EXPECT_LT(Game.fadeColour >> 24, 240u) << dt;
    Frames(1.0f - dt, dt);
    EXPECT_EQ(Game.fadeColour >> 24, 240u) << dt;
    Frames(100.0f, 0.5f);
    EXPECT_EQ(gMission->phase, 6);  // it never ends by itself
    ExitMission();
  }
  // Outside a normal game it idles.
  gGameState = kGameStateAttract;
  // The same file starts here too, but in phase 7, and time does not move it on.
  ASSERT_EQ(Start("free"), 1);
  EXPECT_EQ(gMission->phase, 7);
  Frames(5.0f, 0.1f);
  EXPECT_EQ(gMission->phase, 7);
}

TEST_F(MissionTest, AWreckedStartIsLostInTheFirstFrameAndEndsAfterTheResultScreen) {
  WriteMission("wreck.scr", FreeFlying("Damage=100"));
  ASSERT_EQ(Start("wreck"), 1) << AllBoxes();
  // The file's damage is kept in gGoalState, and the test's own cell has to be given it by hand
  // before the first frame.
  player_.damage = gGoalState.lastDamage;
  EXPECT_FLOAT_EQ(player_.damage, kWreckDamage);
  // Old quit messages are dropped, so that the one found at the end belongs to this mission.
  QuitPosted();
  gMission->Compute(0.02f);
  EXPECT_EQ(gMission->flags & kEndWrecked, kEndWrecked);
  EXPECT_EQ(gMission->phase, 9);
  EXPECT_EQ(gPlayerCar.state, kCarWrecked);
  // 2.6 seconds are enough to get from the end of the mission to the result screen.
  Frames(2.6f, 0.05f);
  EXPECT_EQ(gMission->phase, 10);
  Frames(29.0f, 0.5f);
  EXPECT_EQ(gMission->phase, 10);  // the result shows 30 s
  EXPECT_FALSE(QuitPosted());
  // Together with the 29 seconds before, this makes 30.5 and passes the limit of the result
  // screen.
  Frames(1.5f, 0.5f);
  EXPECT_EQ(gMission->phase, 13);
  EXPECT_TRUE(QuitPosted());
  EXPECT_EQ(Game.postGameFlag, 0);  // a loss books nothing
}

TEST_F(MissionTest, TheCountdownStartsOnItsThirdStepAndItsDisplayStaysLonger) {
  WriteGoals("goals.3do", {{"STARTSIGN", 0, 0}});
  WriteMission("race.scr",
               "[MissionParameter]\nMissionTyp=Destruction\nTimeLimit=1:0:0\nGoal=TimeLimit\nMaxDamage=50\n"
               "WinLooseDefinition=standard\nGoals3DOFile=goals.3do\n"
               "[Player]\nCar=x\nStartPos=0,0,0\nStartRot=0,0,0\n");
  ASSERT_EQ(Start("race"), 1) << AllBoxes();
  EXPECT_EQ(gMission->phase, 0);
  gMission->Compute(0.1f);  // no description: straight to the full countdown
  EXPECT_EQ(gMission->phase, 2);
  EXPECT_EQ(gMission->countdown, 4);
  // With the first frame 2.9 seconds have passed, still short of the third step. The next 0.3
  // seconds cross it.
  Frames(2.8f, 0.1f);
  EXPECT_EQ(gMission->phase, 2);
  EXPECT_EQ(gMission->flags & kMfRunning, 0);
  Frames(0.3f, 0.1f);
  EXPECT_EQ(gMission->phase, 6);
  // The mission already runs while the last countdown picture is still up; that picture goes in
  // the 1.6 seconds below without stopping the mission.
  EXPECT_EQ(gMission->countdown, 1);
  EXPECT_NE(gMission->flags & kMfRunning, 0);
  EXPECT_NE(gMission->flags & kMfCountdownShown, 0);
  Frames(1.6f, 0.1f);
  EXPECT_EQ(gMission->countdown, 0);
  EXPECT_EQ(gMission->flags & kMfCountdownShown, 0);

  // With a description a type other than the race hears only the start.
  ExitMission();
  WriteMission("desc.scr",
               "[MissionParameter]\nMissionTyp=Destruction\nTimeLimit=1:0:0\nGoal=TimeLimit\nMaxDamage=50\n"
               "WinLooseDefinition=standard\nGoals3DOFile=goals.3do\n"
               "Description=101\n[Player]\nCar=x\nStartPos=0,0,0\nStartRot=0,0,0\n");
  ASSERT_EQ(Start("desc"), 1) << AllBoxes();
  gMission->Compute(0.1f);
  EXPECT_EQ(gMission->phase, 1);  // while the description is up
  // The description is taken down by hand, and the overlays need a few frames of their own before
  // the mission can notice that it has gone.
  cRadioMessage::Hide(0);
  for (int i = 0; i < 4; ++i) ComputeOverlays(0.1f);
  gMission->Compute(0.1f);
  // Phase 2 is skipped, and the countdown begins at its last value instead of 4.
  EXPECT_EQ(gMission->phase, 6);
  EXPECT_EQ(gMission->countdown, 1);
}

TEST_F(MissionTest, EndValuesDecideTheOutcome) {
  WriteGoals("goals.3do", {{"STARTSIGN", 0, 0}});
  // The lambda is called on the spot, and its result is the complete file for a Survival mission.
  const std::string file = [](const char* type) {
    return std::string("[MissionParameter]\nMissionTyp=") + type +
           "\nWinLooseDefinition=standard\nGoals3DOFile=goals.3do\nTimeLimit=1:0:0\nGoal=TimeLimit\n[Player]\nCar=x\n"
           "StartPos=0,0,0\nStartRot=0,0,0\n";
  }("Survival");
  WriteMission("s.scr", file);
  // In this Survival file running out of time is no loss at clock 31 but is one at exactly 30, so
  // the outcome depends on the clock as well as on the reason. A plain win at 5 seconds is not
  // measured against it.
  struct Case {
    float clock;
    std::int32_t reasons;
    bool lost;
  } cases[] = {{31.0f, kEndTimeOut, false}, {30.0f, kEndTimeOut, true}, {5.0f, kEndWon, false}};
  for (const Case& c : cases) {
    ASSERT_EQ(Start("s"), 1) << AllBoxes();
    gMission->phase = 6;
    gMission->clock = c.clock;
    gMission->EndMission(c.reasons);
    EXPECT_EQ(gMission->phase, 9);
    EXPECT_NE(gMission->flags & kMfEnded, 0);
    EXPECT_EQ((gMission->flags & kMfLossMask) != 0, c.lost) << c.clock;
    ExitMission();
  }
  ASSERT_EQ(Start("s"), 1);
  // The phase is not forced to 6 here: an arrest ends the mission from wherever the start left it.
  gMission->EndMission(kEndArrested);
  EXPECT_EQ(gMission->phase, 9);
  EXPECT_NE(gMission->flags & kMfLostCops, 0);
}

TEST_F(MissionTest, AWinIsBookedIntoTheScoresAndTheCareer) {
  gChapterCount = 1;
  // It is static because the chapter keeps a pointer to it, and tear-down clears the chapters only
  // after this function has returned.
  static MissionInfo info;
  std::snprintf(info.goalCar, sizeof info.goalCar, "Racer01");
  gChapters[0].missions.Push(&info);
  gMenuChapterIndex = 0;
  gMenuMissionIndex = 0;
  Game.currentChapter = 1;
  gPlayerStatus.NewPlayer("ANNA", 1);
  gScore.Reset();
  WriteMission("free.scr", FreeFlying());
  ASSERT_EQ(Start("free"), 1);
  // This time has to come back as the best score below.
  gMission->clock = 42.0f;
  gMission->EndMission(kEndWon);
  // The two runs carry the mission through its end and past the 30 seconds of the result screen,
  // after which the win is booked.
  Frames(2.6f, 0.1f);
  Frames(31.0f, 1.0f);
  EXPECT_EQ(gMission->phase, 13);
  EXPECT_EQ(Game.postGameFlag, kPostGameShowResults);
  EXPECT_EQ(Game.resultBits & kResultCarWon, kResultCarWon);
  EXPECT_STREQ(Game.wonCar, "Racer01");
  const ScoreEntry* e = gScore.Entry(0, 0, 1);
  ASSERT_NE(e, nullptr);
  EXPECT_FLOAT_EQ(e->best, 42.0f);
  EXPECT_STREQ(e->name, "ANNA");
  EXPECT_TRUE(std::filesystem::exists(folder_->path() / "Highscore.dat"));
  // The chapter is global and is put back for the tests that follow.
  Game.currentChapter = 0;
  QuitPosted();
}

TEST_F(MissionTest, ExtrasAreTakenWhenTheyHelpAndComeBackAfterTheirRespawn) {
  WriteGoals("goals.3do", {{"STARTSIGN", 0, 0}, {"TURBOSIGN", 5000, 0}, {"SHIELDSIGN", 10000, 0}});
  for (const char* respawn : {"5", "0"}) {
    WriteMission("x.scr", std::string("[MissionParameter]\nMissionTyp=Survival\nTimeLimit=1:0:0\nGoal=TimeLimit\n"
                                      "WinLooseDefinition=standard\n"
                                      "ExtraDefinition=standard\nGoals3DOFile=goals.3do\nExtraRespawn=") +
                              respawn + "\n[Player]\nCar=x\nStartPos=0,0,0\nStartRot=0,0,0\n");
    ASSERT_EQ(Start("x"), 1) << AllBoxes();
    // The respawn time is also set on the mission itself, so the frames below run with this
    // number: 5 brings extras back, 0 never does.
    gMission->extraRespawn = float(std::atoi(respawn));
    gMission->phase = 6;
    ASSERT_EQ(gMission->extraSigns.count, 2);
    cMissionSign& turbo = gMission->extraSigns.data[0];
    cMissionSign& shield = gMission->extraSigns.data[1];
    // A full tank leaves the turbo where it is.
    gPlayerCar.turboFuel = 100.0f;
    // The car stands right on the turbo sign, so only the full tank can keep it from being taken.
    player_.SetPosition(5000, 0, 0);
    gMission->Compute(0.1f);
    EXPECT_EQ(turbo.state, 0);
    gPlayerCar.turboFuel = 30.0f;
    // With 30 in the tank the same place now takes the extra, fills the tank to 100 and hides the
    // sign.
    gMission->Compute(0.1f);
    EXPECT_EQ(turbo.state, 1);
    EXPECT_FLOAT_EQ(gPlayerCar.turboFuel, 100.0f);
    EXPECT_NE(turbo.cell->flags & kCellHidden, 0u);
    // A shield runs 15 s and makes the traffic give way.
    player_.SetPosition(10000, 0, 0);
    gMission->Compute(0.1f);
    EXPECT_EQ(shield.state, 1);
    EXPECT_FLOAT_EQ(gGoalState.shieldTimer, 15.0f);
    // The car moves far away, or it would take the returning extras again at once.
    player_.SetPosition(-90000, 0, 0);
    gMission->Compute(0.1f);
    EXPECT_EQ(gTrafficEvade, 1);
    Frames(5.0f, 0.1f);
    EXPECT_EQ(shield.state, respawn[0] == '5' ? 0 : 1) << respawn;
    EXPECT_EQ((shield.cell->flags & kCellHidden) == 0, respawn[0] == '5') << respawn;
    // About 16 seconds have now passed since the shield was taken, more than its 15. The timer
    // must rest at exactly 0 and not run below it.
    Frames(11.0f, 0.5f);
    EXPECT_FLOAT_EQ(gGoalState.shieldTimer, 0.0f);
    // One more frame lets the traffic flag follow the timer.
    gMission->Compute(0.1f);
    EXPECT_EQ(gTrafficEvade, 0);
    ExitMission();
  }
}

// The radius is 1000, so the limit is 2000: from 2050 away the alarm stays on, from 1950 it goes
// off.
TEST_F(MissionTest, AnAlarmIsSwitchedOffOnlyWithinTwiceItsRadius) {
  WriteGoals("goals.3do", {{"STARTSIGN", 0, 0}, {"ALARMSIGN", 0, 10000, -1, 1000.0f}});
  WriteMission("a.scr",
               "[MissionParameter]\nMissionTyp=Survival\nTimeLimit=1:0:0\nGoal=TimeLimit\nWinLooseDefinition=standard\n"
               "Goals3DOFile=goals.3do\n"
               "[MissionSigns]\nAlarmSign=AlarmSign\n[Player]\nCar=x\nStartPos=0,0,0\nStartRot=0,0,0\n");
  ASSERT_EQ(Start("a"), 1) << AllBoxes();
  gMission->phase = 6;
  // No frame has run yet, so the alarm must still count as on.
  EXPECT_EQ(gMission->CheckAlarms(), 0);
  player_.SetPosition(0, 0, 10000 - 2050);
  gMission->Compute(0.1f);
  EXPECT_EQ(gMission->CheckAlarms(), 0);
  player_.SetPosition(0, 0, 10000 - 1950);
  gMission->Compute(0.1f);
  EXPECT_EQ(gMission->CheckAlarms(), 1);
}

// The list is set to 998 cells by its count alone. One more car fits and makes 999; the next is
// refused with a warning and leaves the count as it was.
TEST_F(MissionTest, CopCarsStopAtTheThousandthCarCell) {
  cLevel& level = Game.level;
  cObjectTyp* typ = level.objectTyps.PushBlank();
  std::snprintf(typ->name, sizeof typ->name, "TRAFFIC_COP1");
  typ->behaviour = kBehaviourCar;
  level.carModels.cells.SetCapacity(2);
  level.carModels.DropHash();
  cCarCell* model = level.carModels.cells.PushBlank();
  model->type = level.objectTyps.count - 1;
  model->typeRecord = typ;
  level.cars.cells.count = 998;
  // A name without a model is refused before a cell is used.
  EXPECT_EQ(AddCopCar("nobody", nullptr, -1), -1);
  // The model's type is written in capitals, so the name is matched without regard to case.
  AddCopCar("traffic_cop1", nullptr, -1);
  EXPECT_EQ(level.cars.cells.count, 999);
  EXPECT_EQ(gCopCars.count, 1);
  EXPECT_EQ(gCopCars.data[0].state, 33);
  EXPECT_EQ(AddCopCar("traffic_cop1", nullptr, -1), -1);
  EXPECT_TRUE(Saw("Warning Maximum of 1000 Cars reached")) << AllBoxes();
  EXPECT_EQ(level.cars.cells.count, 999);
  // The new state must reach a car that is already in the list.
  SetCopState(34);
  EXPECT_EQ(gCopCars.data[0].state, 34);
  // The test filled these lists by hand and empties them by hand, so no later test finds cars or
  // models it did not make.
  level.cars.cells.count = 0;
  level.carModels.cells.Free();
  gCopCars.count = 0;
}
