// Mission files: finding them, their keys with defaults and messages, the
// loaders' results, and chains of sub-missions.
#include <cstdio>
#include <string>
#include <vector>

#include "core/parse_text.h"
#include "vehicles/mission_enemies.h"
#include "vehicles/vehicle_services.h"
#include "mission_fixture.h"

namespace {

// A type without logic of its own, to run single loaders on a reader.
class cBareMission : public cMission {
 public:
  // The hooks just answer success, because the tests call the loaders directly on the object and
  // never bring this type up through InitMission.
  int PreLoadData(cParseText&) override { return 1; }
  int Init(int) override { return 1; }
  void Exit() override {}
};

// A reader over the text, as if read from a file.
struct Reader : cParseText {
  // The buffer is eight bytes longer than the text, which leaves room for the terminating zero.
  // The size counts the text alone, so the zero is not part of what is read.
  explicit Reader(const std::string& text) {
    AllocateBuffer(std::uint32_t(text.size() + 8));
    std::memcpy(data.get(), text.data(), text.size());
    data[text.size()] = 0;
    size = std::uint32_t(text.size());
  }
};

}  // namespace

// The fuel number in each file tells which one was really loaded. With both extensions present, 11
// rather than 22 shows that .scr goes before .scm, and 33 shows that .scm still serves when it
// stands alone.
TEST_F(MissionTest, FilesAreFoundByExtensionFolderAndRedirect) {
  WriteMission("both.scr", FreeFlying("TurboFuel=11"));
  WriteMission("both.scm", FreeFlying("TurboFuel=22"));
  WriteMission("onlyscm.scm", FreeFlying("TurboFuel=33"));
  ASSERT_EQ(Start("both"), 1) << AllBoxes();
  EXPECT_FLOAT_EQ(gMission->turboFuel, 11.0f);
  ExitMission();
  ASSERT_EQ(Start("onlyscm"), 1) << AllBoxes();
  EXPECT_FLOAT_EQ(gMission->turboFuel, 33.0f);
  ExitMission();
  // With neither file there, the message names the .scm path, the second of the two extensions,
  // and no mission is left behind.
  EXPECT_EQ(Start("absent"), 0);
  EXPECT_TRUE(Saw("InitMission: Missionfile 'lvl\\Mission\\absent.scm' not found")) << AllBoxes();
  EXPECT_EQ(gMission, nullptr);

  // The later of two matching redirects gives the folder.
  std::snprintf(MissionPath, sizeof MissionPath, "m\\");
  // Both records redirect from the same text, so only their order in gRedirects can decide between
  // the two folders.
  for (const char* to : {"first", "second"}) {
    RedirectRecord r;
    std::snprintf(r.from, sizeof r.from, "red");
    std::snprintf(r.to, sizeof r.to, "%s", to);
    gRedirects.Push(r);
  }
  // Both folders hold a file of the same name, so picking the wrong redirect would still start a
  // mission but with 44 in the tank.
  folder_->Write("m/first/redone.scr", FreeFlying("TurboFuel=44"));
  folder_->Write("m/second/redone.scr", FreeFlying("TurboFuel=55"));
  // The name begins with the redirect's text in another case and with more letters after it. It
  // must still match "red", and the result is m\second\redone.scr with fuel 55.
  ASSERT_EQ(Start("REDone"), 1) << AllBoxes();
  EXPECT_FLOAT_EQ(gMission->turboFuel, 55.0f);
  ExitMission();

  // A name that cannot fit the path is refused before any file is tried.
  boxes.clear();
  // Earlier messages are cleared first, so the text found below can only come from this start.
  EXPECT_EQ(Start(std::string(300, 'n')), 0);
  EXPECT_TRUE(Saw("path too long")) << AllBoxes();
}

// Each row is a whole mission file with one thing wrong in it. The number in brackets tells two
// failures apart: -1 when the section is there but the key is not, -2 when the section itself is
// missing.
TEST_F(MissionTest, EachMissingOrWrongKeyFailsTheStartWithItsMessage) {
  // The Survival rows need a goals list that exists, or they would stop at the missing file before
  // they reach the weather or the cops. The name none.3do is deliberately never written.
  WriteGoals("goals.3do", {{"STARTSIGN", 0, 0}});
  // This head is complete for free flying, so a row built on it can fail only by what is added or
  // by its player section.
  const std::string kFree = "[MissionParameter]\nMissionTyp=FreeFlying\nWinLooseDefinition=standard\n";
  const std::string kPlayer = "\n[Player]\nCar=nocar\nStartPos=0,0,0\nStartRot=0,0,0\n";
  struct Case {
    std::string file;
    // A 1 marks the rows whose message is only a warning: the old DescriptionAnticop key and too
    // many active cops are reported, yet the mission starts.
    int result;
    const char* message;
  } cases[] = {
      {"[MissionParameter]\nWinLooseDefinition=standard\n" + kPlayer, 0,
       "InitMission: Couldnt find [MissionParameter] missionTyp (-1)"},
      {"[Other]\nMissionTyp=FreeFlying\n", 0, "InitMission: Couldnt find [MissionParameter] missionTyp (-2)"},
      {"[MissionParameter]\nMissionTyp=Banana\n", 0, "unknown MissionType Banana"},
      {"[MissionParameter]\nMissionTyp=FreeFlying\n" + kPlayer, 0, "WinLooseDefinition is missing"},
      {"[MissionParameter]\nMissionTyp=FreeFlying\nWinLooseDefinition=gold\n" + kPlayer, 0,
       "WinLooseDefinition gold not found in text_mission.ini"},
      {kFree + "ExtraDefinition=silver\n" + kPlayer, 0, "extraDefinition silver not found in text_mission.ini"},
      {kFree + "DescriptionAnticop=5\n" + kPlayer, 1, "DescriptionAnticop not longer supported"},
      {kFree + "\n[Player]\nStartPos=0,0,0\nStartRot=0,0,0\n", 0, "InitMission: Couldnt find [Player] Car (-1)"},
      {kFree + "\n[Player]\nCar=x\nStartRot=0,0,0\n", 0, "InitMission: Couldnt find [Player] StartPos (-1)"},
      {kFree + "\n[Player]\nCar=x\nStartPos=0,0,0\n", 0, "InitMission: Couldnt find [Player] StartRot (-1)"},
      {kFree + "\n[Player]\nCar=x\nStartPos=Nope,0,0,0\nStartRot=0,0,0\n", 0,
       "InitMission: Couldnt find [Player] StartPos Object 'Nope'"},
      {kFree + "DrivingAidPath=nopath\n" + kPlayer, 0, "Driving Aid Path lvl\\Mission\\nopath.pth not found"},
      {"[MissionParameter]\nMissionTyp=Survival\nTimeLimit=1:0:0\nGoal=TimeLimit\nWinLooseDefinition=standard\n" + kPlayer, 0,
       "InitMission: Couldnt find [MissionParameter] Goals3DOFile (-1)"},
      {"[MissionParameter]\nMissionTyp=Survival\nTimeLimit=1:0:0\nGoal=TimeLimit\nWinLooseDefinition=standard\nGoals3DOFile=none.3do\n" +
           kPlayer,
       0, "InitMission: [MissionParameter] Goals3DOFile File not found none.3do"},
      {"[MissionParameter]\nMissionTyp=Survival\nTimeLimit=1:0:0\nGoal=TimeLimit\nWinLooseDefinition=standard\nGoals3DOFile=goals.3do\n"
       "weather=rain\n" + kPlayer,
       0, "InitMission: weather File weather\\rain.ini not found"},
      {"[MissionParameter]\nMissionTyp=Survival\nTimeLimit=1:0:0\nGoal=TimeLimit\nWinLooseDefinition=standard\nGoals3DOFile=goals.3do\n" +
           kPlayer + "\n[Cops]\nMaxActive=9\n",
       1, "MaxActive cops nicht mehr als 6!"},
  };
  // All rows use the same file name, and each one overwrites the file before it.
  for (const Case& c : cases) {
    boxes.clear();
    WriteMission("m.scr", c.file);
    EXPECT_EQ(Start("m"), c.result) << c.message << "\n" << AllBoxes();
    EXPECT_TRUE(Saw(c.message)) << c.message << "\n" << AllBoxes();
    if (c.result == 0) EXPECT_EQ(gMission, nullptr) << c.message;
    // This runs after refused starts too, when there is no mission to leave, and it keeps a
    // started one from reaching the next row.
    ExitMission();
  }
  // The number is cut to the limit instead of being refused, and it is still there after the
  // mission has been left.
  EXPECT_EQ(gMaxActiveCops, 6);  // the last file asked for 9
}

TEST_F(MissionTest, PlayerStartIsAbsoluteOrInAGoalObjectsOwnFrame) {
  // Turned a quarter about y: its own z axis points along world x.
  WriteGoals("goals.3do", {{"STARTSIGN", 1000, 2000, -1, 1000.0f, 90.0f}});
  // Both files share these parameters and differ only in the two start keys that follow, which is
  // why the head ends inside the player section.
  const std::string head =
      "[MissionParameter]\nMissionTyp=Survival\nTimeLimit=1:0:0\nGoal=TimeLimit\nWinLooseDefinition=standard\nGoals3DOFile=goals.3do\n"
      "TurboFuel=40\nDamage=10\n[Player]\nCar=x\n";
  // Three numbers without an object name are world coordinates, and the sign at 1000, 2000 plays
  // no part.
  WriteMission("abs.scr", head + "StartPos=-5,6.5,7\nStartRot=0,0,0\n");
  ASSERT_EQ(Start("abs"), 1) << AllBoxes();
  EXPECT_FLOAT_EQ(Game.level.playerStart.t.x, -5.0f);
  EXPECT_FLOAT_EQ(Game.level.playerStart.t.y, 6.5f);
  EXPECT_FLOAT_EQ(gMission->turboFuel, 40.0f);
  // The fuel from the file must reach the car as well as the mission.
  EXPECT_FLOAT_EQ(gPlayerCar.turboFuel, 40.0f);
  // Damage=10 gives 1500, so a whole wreck is 15000 here.
  EXPECT_FLOAT_EQ(gGoalState.lastDamage, 1500.0f);  // percent of a wreck
  ExitMission();

  // Four values mean an object name and an offset in its own frame. The 500 lies along the sign's
  // z axis, which points along world x, so the start is x = 1000 + 500 and z = 2000. An offset
  // added in world axes would give z = 2500 instead. The name is also spelled in another case than
  // in the goals list.
  WriteMission("obj.scr", head + "StartPos=StartSign,0,0,500\nStartRot=StartSign,0,0,0\n");
  ASSERT_EQ(Start("obj"), 1) << AllBoxes();
  const cMatrix& m = Game.level.playerStart;
  EXPECT_NEAR(m.t.x, 1500.0f, 0.5f);
  EXPECT_NEAR(m.t.z, 2000.0f, 0.5f);
  // The rotation is the object's: its z axis along world x.
  EXPECT_NEAR(m.TransformVector(0, 0, 1).x, 1.0f, 1e-4f);
}

TEST_F(MissionTest, LoadersReadTheirKeysWithDefaultsAndRefuseBadValues) {
  struct Case {
    const char* params;
    // A pointer to member lets one table drive loaders of different names, as long as they share
    // this signature.
    int (cMission::*loader)(cParseText&);
    int result;
    const char* message;  // "" for none
    // The expected value of the whole flag word. TimeLimit is an accepted goal that sets no bit,
    // and a refused value must leave the word at 0.
    std::int32_t flags;
  } cases[] = {
      {"Goal=Race", &cMission::LoadGoal, 1, "", kMfGoalRace},
      {"Goal=survival", &cMission::LoadGoal, 1, "", kMfGoalSurvival},
      {"Goal=DeactivateAlarm", &cMission::LoadGoal, 1, "", kMfGoalDeactivateAlarm},
      {"Goal=TimeLimit", &cMission::LoadGoal, 1, "", 0},
      {"Goal=Fly", &cMission::LoadGoal, 0, "InitMission: unknown command 'Fly' in [MissionParameter] Goal", 0},
      {"X=1", &cMission::LoadGoal, 0, "InitMission: Couldnt find [MissionParameter] Goal (-1)", 0},
      {"CheckpointConquer=AllInOrder", &cMission::LoadCheckpointConquer, 1, "", kMfAllInOrder},
      {"CheckpointConquer=Any", &cMission::LoadCheckpointConquer, 0,
       "InitMission: unknown command 'Any' in [MissionParameter] CheckpointConquer", 0},
      {"X=1", &cMission::LoadCheckpointConquer, 0, "InitMission: Couldnt find [MissionParameter] CheckpointConquer (-1)",
       0},
      {"X=1", &cMission::LoadLaps, 0, "InitMission: Couldnt find [MissionParameter] Laps (-1)", 0},
      {"X=1", &cMission::LoadTimeLimit, 0, "InitMission: Couldnt find [MissionParameter] TimeLimit (-1)", 0},
      {"X=1", &cMission::LoadKI, 0, "InitMission: Couldnt find [MissionParameter] KI (-1)", 0},
      {"KI=aggressive", &cMission::LoadKI, 1, "", 0},
  };
  for (const Case& c : cases) {
    boxes.clear();
    // A fresh mission for each row, since a bit set by an earlier goal would otherwise show up in
    // the next comparison.
    cBareMission m;
    Reader r(std::string("[MissionParameter]\n") + c.params + "\n");
    EXPECT_EQ((m.*c.loader)(r), c.result) << c.params;
    EXPECT_EQ(m.flags, c.flags) << c.params;
    // Rows that expect no message are not checked for silence, only for their result and flags.
    if (c.message[0] != '\0') EXPECT_TRUE(Saw(c.message)) << c.params << "\n" << AllBoxes();
  }
  cBareMission m;
  // The time reads as minutes, seconds and hundredths: 2 * 60 + 30 + 0.50 = 150.5 seconds.
  Reader r("[MissionParameter]\nLaps=3\nTimeLimit=2:30:50\n");
  ASSERT_EQ(m.LoadLaps(r), 1);
  EXPECT_EQ(m.laps, 3);
  ASSERT_EQ(m.LoadTimeLimit(r), 1);
  EXPECT_FLOAT_EQ(m.timeLimit, 150.5f);
  EXPECT_FLOAT_EQ(m.extraRespawn, 0.0f);  // the default: a taken extra never returns
}

TEST_F(MissionTest, EnemySectionsEndAtTheFirstMissingOneAndAreBounded) {
  WriteGoals("goals.3do", {{"STARTSIGN", 0, 0}});
  // The speed carries the section's number, 81 for the first and 83 for the third, so the value
  // left in the mission tells which section was read last.
  auto enemy = [](int n, bool withCar) {
    return "[Enemy" + std::to_string(n) + "]\n" + (withCar ? "Car=racer\n" : "") +
           "StartPos=StartSign,1,0,0\nPath=p\nSpeed=" + std::to_string(80 + n) + "\n";
  };
  cBareMission m;
  {
    // 1 and 3 without 2: one enemy. 4 without Car is passed over, 5 is read.
    Reader r(enemy(1, true) + enemy(3, true));
    // Reading stops at the gap where section 2 should be, so the complete section 3 is not
    // reached.
    ASSERT_EQ(m.LoadEnemies(r), 1) << AllBoxes();
    EXPECT_EQ(gEnemyRecords.count, 1);
    Reader r2(enemy(1, true) + enemy(2, false) + enemy(3, true));
    // The same mission loads again, and the count starts over: 2 stands for sections 1 and 3 of
    // this text, not for additions to the record from before.
    ASSERT_EQ(m.LoadEnemies(r2), 1) << AllBoxes();
    EXPECT_EQ(gEnemyRecords.count, 2);
    EXPECT_FLOAT_EQ(m.enemySpeed, 83.0f);  // the last section read wins
  }
  {
    std::string many;
    // Twelve complete sections are one more than the records hold, and the message names the
    // section that went over.
    for (int n = 1; n <= 12; ++n) many += enemy(n, true);
    Reader r(many);
    boxes.clear();
    EXPECT_EQ(m.LoadEnemies(r), 0);
    EXPECT_TRUE(Saw("[Enemy12] more than 11 enemies")) << AllBoxes();
  }
  {
    // A missing StartPos is an error that fails the load, unlike a missing Car, which only passes
    // the section over.
    Reader r("[Enemy1]\nCar=racer\nPath=p\nSpeed=1\n");
    boxes.clear();
    EXPECT_EQ(m.LoadEnemies(r), 0);
    EXPECT_TRUE(Saw("InitMission: Couldnt find [Enemy1] StartPos (-1)")) << AllBoxes();
  }
  // The records are global and outlive the mission object, so they are emptied by hand.
  gEnemyRecords.count = 0;
}

TEST_F(MissionTest, SignsGetTheirGlowsAndSixtyFourGlowsAreTooMany) {
  std::vector<GoalSpec> goals = {{"STARTSIGN", 0, 0}, {"ALARMSIGN", 50, 0}, {"TURBOSIGN", 90, 0}};
  // The numbers are 4, 5 and 6, so that the count of checkpoints (3) and the highest number (6)
  // cannot be mistaken for each other.
  for (int i = 0; i < 3; ++i) goals.push_back({"CHECKPOINTSIGN", 100.0f * i, 500, i + 4});
  WriteGoals("g.3do", goals);
  // The turbo sign is left out here on purpose: it must be picked up as an extra without being
  // named in the section.
  const std::string signs = "[MissionSigns]\nStartSign=StartSign\nCheckpointSign=CheckpointSign\nAlarmSign=AlarmSign\n";
  cBareMission m;
  Reader files("[MissionParameter]\nGoals3DOFile=g.3do\n" + signs);
  // The goals list is loaded first, because the signs are then matched by name against its
  // objects.
  ASSERT_EQ(m.LoadGoals3DOFile(files), 1) << AllBoxes();
  ASSERT_EQ(m.LoadSigns(files), 1) << AllBoxes();
  EXPECT_EQ(m.checkpointCount, 3);
  EXPECT_EQ(m.highestCheckpoint, 6);
  const int start = m.FindSignOfKind(kSignStart);
  ASSERT_GE(start, 0);
  EXPECT_EQ(m.signs.data[start].cell->Nr, kStartSignNumber);
  // A glow begins hidden.
  EXPECT_NE(m.signs.data[start].glow->flags & kCellHidden, 0u);
  // Checkpoint 5 comes two places after the start, with number 4 between them. In the goals list
  // the alarm and the turbo stand there as well, so the signs do not simply keep the list's order.
  EXPECT_EQ(m.FindSign(kSignCheckpoint, 5), start + 2);
  EXPECT_EQ(m.extraSigns.count, 1);
  EXPECT_EQ(m.glowCells.cells.count, 6);  // start, three checkpoints, alarm "Off", turbo inner

  // One more glow each: 63 pass, 64 fail.
  for (int total : {63, 64}) {
    std::vector<GoalSpec> many = {{"STARTSIGN", 0, 0}};
    // Counting from 1 makes the start sign part of the total, so the list has exactly 63 or 64
    // signs with one glow each.
    for (int i = 1; i < total; ++i) many.push_back({"CHECKPOINTSIGN", float(i), 0, i});
    WriteGoals("many.3do", many);
    cBareMission n;
    Reader r("[MissionParameter]\nGoals3DOFile=many.3do\n" + signs);
    ASSERT_EQ(n.LoadGoals3DOFile(r), 1);
    boxes.clear();
    EXPECT_EQ(n.LoadSigns(r), total < 64 ? 1 : 0) << total;
    EXPECT_EQ(Saw("LoadSigns: to many gGoalGlowCell Cells max is 64"), total >= 64) << total;
    // Even the refused load must not write past the 64 places.
    EXPECT_LE(n.glowCells.cells.count, 64);
  }
}

// One box with a legal number and one with 128 stand in the level. A single bad number is enough
// to refuse the start, whatever the other boxes are.
TEST_F(MissionTest, ACollectBoxNumbered128FailsTheStart) {
  cLevel& level = Game.level;
  level.cells.cells.SetCapacity(4);
  for (int nr : {3, 128}) {
    // The template is taken by its place: 11 is where COLLECTBOX stands in the table of
    // BuildTemplates, counted from 0. A type put in before it would make this copy another object.
    cGameCell* box = level.cells.cells.PushBlank();
    *box = level.miscTemplates.cells[11];  // COLLECTBOX
    box->Nr = nr;
  }
  // The level's start copy is set by hand to match the cells, and must be set again whenever the
  // test changes them.
  level.cellsAtStart.CopyFrom(level.cells);
  // Box 3 counts as found already, which is why the later good start hides it.
  gPlayerStatus.collectorBoxes[3] = 1;
  WriteMission("m.scr", FreeFlying());
  EXPECT_EQ(Start("m"), 0);
  EXPECT_TRUE(Saw("Collect Box has illegal Number")) << AllBoxes();
  EXPECT_EQ(gMission, nullptr);
  // Without the bad box the found one is hidden and the city counts as complete.
  level.cells.cells.count = 1;
  level.cellsAtStart.CopyFrom(level.cells);
  ASSERT_EQ(Start("m"), 1) << AllBoxes();
  EXPECT_NE(level.cells.cells[0].flags & kCellHidden, 0u);
  // The only box left is a found one, so nothing remains to collect.
  EXPECT_EQ(gAllBoxesCollected, 1);
  ExitMission();
  EXPECT_EQ(level.cells.cells[0].flags & kCellHidden, 0u);  // the exit puts the level back
}

class ChainTest : public MissionTest {
 protected:
  // One goals list serves all chain entries; the base set-up must come first, as it makes the
  // folder that the list is written to.
  void SetUp() override {
    MissionTest::SetUp();
    WriteGoals("goals.3do", {{"STARTSIGN", 0, 0}});
  }
  // The text holds the keys of several types at once, a time limit, a goal and a damage limit, so
  // the same entry loads under whichever type name is put in.
  static std::string Entry(const char* type) {
    return std::string("[MissionParameter]\nMissionTyp=") + type +
           "\nWinLooseDefinition=standard\nGoals3DOFile=goals.3do\nTimeLimit=1:0:0\nGoal=TimeLimit\nMaxDamage=50\n"
           "[Player]\nCar=x\n"
           "StartPos=0,0,0\nStartRot=0,0,0\n";
  }
  // The entries alternate between two files, so three of them would be e0, e1, e0. Extra keys go
  // before them and land in the same section.
  static std::string Chain(int entries, const std::string& more = "") {
    std::string s = "[MissionParameter]\nMissionTyp=TriggerMission\n" + more;
    for (int i = 0; i < entries; ++i) s += "LoadMission=e" + std::to_string(i % 2) + ".scr\n";
    return s;
  }
};

// The clock is the difference between the two rounds. Under a limit for the whole chain the second
// entry goes on at 12 seconds, without one it starts again at 0.
TEST_F(ChainTest, EntriesHandOverAndCarryTheClockOnlyUnderAChainTimeLimit) {
  WriteMission("e0.scr", Entry("Destruction"));
  WriteMission("e1.scr", Entry("Deliver"));
  for (bool limit : {true, false}) {
    WriteMission("c.scr", Chain(2, limit ? "TimeLimit=1:30:0\n" : ""));
    ASSERT_EQ(Start("c"), 1) << AllBoxes();
    EXPECT_EQ(gSubMissionCount, 2);
    // 1:30:0 is 90 seconds and -1 stands for no limit. Each entry has its own limit of one minute,
    // which must not be taken for the chain's.
    EXPECT_FLOAT_EQ(gChainTimeLimit, limit ? 90.0f : -1.0f);
    cMission* first = gMission;
    // The mission is put straight into its running phase, so no countdown has to be played.
    first->phase = 6;
    first->flags |= kMfRunning;
    first->clock = 12.0f;
    first->EndMission(kEndWon);
    EXPECT_EQ(first->phase, 8);
    EXPECT_EQ(first->flags & kMfEnded, 0);  // a hand-over is no end
    // Winning only marks the hand-over; the next entry takes its place in the following frame.
    first->Compute(0.01f);
    ASSERT_EQ(gSubMissionIndex, 1);
    // The first entry must not be used from here on, since gMission now points to the second.
    ASSERT_EQ(gMission, gSubMissions[1]);
    EXPECT_EQ(gMission->type, kMissionDeliver);
    EXPECT_EQ(gMission->phase, 3);
    // The next entry's clock runs at once.
    EXPECT_NE(gMission->flags & kMfRunning, 0);
    EXPECT_FLOAT_EQ(gMission->clock, limit ? 12.0f : 0.0f);
    // The last entry's win ends the mission.
    gMission->phase = 6;
    gMission->EndMission(kEndWon);
    // With no entry left, the same win leads to phase 9, the real end, where the first entry went
    // to 8.
    EXPECT_EQ(gMission->phase, 9);
    ExitMission();
    EXPECT_EQ(gSubMissionCount, 0);
  }
}

// The entry e0 is good in itself, so the first row also shows that one bad entry refuses the whole
// chain and leaves no part of it loaded.
TEST_F(ChainTest, UnsupportedTypesMissingFilesAndLongChainsAreRefused) {
  WriteMission("e0.scr", Entry("Destruction"));
  WriteMission("e1.scr", Entry("CheckpointRace"));
  struct Case {
    std::string chain;
    const char* message;
  } cases[] = {
      {Chain(2), "-> Missiontype CheckpointRace not supported"},
      {"[MissionParameter]\nMissionTyp=TriggerMission\nLoadMission=gone.scr\n", "-> Missionfile 'lvl\\Mission\\gone.scr' not found"},
      {"[MissionParameter]\nMissionTyp=TriggerMission\n", "no LoadMission entry"},
  };
  for (const Case& c : cases) {
    boxes.clear();
    WriteMission("c.scr", c.chain);
    EXPECT_EQ(Start("c"), 0) << c.message;
    EXPECT_TRUE(Saw(c.message)) << c.message << "\n" << AllBoxes();
    EXPECT_EQ(gMission, nullptr);
    EXPECT_EQ(gSubMissionCount, 0);
  }
  // Seventeen entries are one more than the chain holds.
  WriteMission("e1.scr", Entry("Chasing"));
  // The second file has just been given a supported type. Otherwise both lengths would be refused
  // for the type and the limit would go untested.
  for (int n : {16, 17}) {
    boxes.clear();
    WriteMission("c.scr", Chain(n));
    EXPECT_EQ(Start("c"), n == 16 ? 1 : 0) << n << "\n" << AllBoxes();
    EXPECT_EQ(Saw("more than 16 LoadMission entries"), n == 17);
    // The chain of 16 did start and has to be left before the next one is tried.
    ExitMission();
  }
}
