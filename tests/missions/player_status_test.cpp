// The player's savegame against files written here, and the career
// operations over small campaign tables built in place.
#include "missions/player_status.h"

#include <climits>

#include "core/crt.h"
#include "progress_fixture.h"
#include "vehicles/car_settings.h"
#include "writers/write_savegame.h"

namespace {

using Savegame = ProgressTest;

// A save that ReadSavegame accepts as it stands, so a case that changes one field is refused for
// that field alone. Choices and rows agree: carChoice holds places in the list of owned cars and
// carChoiceSettings their rows, so choice 1 is Racer01 with row 0, and -1 stands for no choice.
// Mission 15 in the second won entry sits on the limit, since 16 is refused below.
writers::SavegameData GoodSave() {
  writers::SavegameData s;
  s.name = "ANNA";
  s.difficulty = 1;
  s.cars = {{"PizzaCar", 25, 0, {0}, {5}}, {"Racer01", 0, 1, {}, {}}};
  s.extras = {{"GPSA00", 5, 0, 25}, {"Accel02", 9, -1, -1}};
  s.carChoice = {0, 0, 1, -1};
  s.carChoiceSettings = {25, 25, 0, -1};
  s.extraChoice = {0, -1, 1, -1, -1, -1};
  s.extraChoiceSettings = {5, -1, 9, -1, -1, -1};
  s.won = {{2, 0, 1}, {1, 3, 15}};
  s.collectorBoxes[7] = 2;
  s.collectorBoxes[8] = -1;
  s.lastPlaces = {1, 2, 3, 4, 5};
  return s;
}

// Given a cPlayerStatus, this copies just its PlayerStatusRecord part, which is what the file
// holds. Comparing whole records also catches a change in a field that no test checks by name.
std::vector<std::uint8_t> Bytes(const PlayerStatusRecord& record) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&record);
  return {p, p + sizeof record};
}

// The name becomes part of a path, so separators, a drive colon, climbing dots and control
// characters are refused. So is "-", the value gLastSelectedPlayer takes when no player is
// selected. The limit is 31 characters, although the record keeps 64 bytes for the name.
TEST(PlayerName, OnlyPlainNamesBecomeSavegamePaths) {
  struct Case {
    std::string name;
    bool safe;
  } cases[] = {
      {"Max Mustermann", true},  // blanks are allowed
      {"Gr\xFCn", true},
      {std::string(31, 'a'), true},
      {std::string(32, 'a'), false},
      {"-", false},
      {"", false},
      {"..\\config", false},
      {"..", false},
      {"saves\\other", false},
      {"a/b", false},
      {"C:\\autoexec", false},
      {"tab\there", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSafePlayerName(c.name.c_str()), c.safe) << c.name;
  EXPECT_FALSE(IsSafePlayerName(nullptr));
  char path[260];
  EXPECT_TRUE(SavegamePath(path, sizeof path, "ANNA", "dsv"));
  EXPECT_STREQ(path, "saves\\ANNA.dsv");
  // The buffer still holds ANNA's path from the call before, so this shows that a refusal empties
  // it and leaves no old path for a caller to use.
  EXPECT_FALSE(SavegamePath(path, sizeof path, "..\\ANNA", "sav"));
  EXPECT_STREQ(path, "");
}

TEST_F(Savegame, FieldsLieWhereTheFileHasThem) {
  // Written by hand at the record's offsets.
  std::vector<std::uint8_t> b(14660, 0);
  // The large offsets follow from the table sizes, and each table is followed by its count: 45
  // cars of 128 bytes run from 168 to 5928, 64 extras of 44 bytes from 5932 to 8748, and 128 won
  // missions of 12 bytes from 8752 to 10288. A change to any of these sizes moves everything
  // behind it.
  Put32(b, 0, 1010);
  Put32(b, 4, 2);
  PutText(b, 8, "ANNA");
  Put32(b, 72, 1000000);
  Put32(b, 76, 1000001);
  Put32(b, 80, -1);
  Put32(b, 84, 1);
  for (int s = 0; s < 4; ++s) Put32(b, 88 + 4 * s, 0), Put32(b, 104 + 4 * s, 39);
  for (int l = 0; l < 6; ++l) Put32(b, 120 + 4 * l, -1), Put32(b, 144 + 4 * l, -1);
  Put32(b, 120 + 4 * 1, 0);  // level 1: owned extra 0, Accel01 (row 0)
  Put32(b, 144 + 4 * 1, 0);
  PutText(b, 168, "BViper");  // owned car 0
  // Within a car's 128 bytes, ten mounted extras start at 40 with their count at 80, and their ten
  // rows start at 84 with a count of their own at 124.
  Put32(b, 168 + 32, 39);
  Put32(b, 168 + 36, 0);
  Put32(b, 168 + 40, 0);  // mounted: owned extra 0
  Put32(b, 168 + 80, 1);
  Put32(b, 168 + 84, 0);  // its row
  Put32(b, 168 + 124, 1);
  Put32(b, 5928, 1);
  PutText(b, 5932, "Accel01");  // owned extra 0
  Put32(b, 5932 + 32, 0);
  Put32(b, 5932 + 36, 0);
  Put32(b, 5932 + 40, 39);
  Put32(b, 8748, 1);
  Put32(b, 8752, 3);  // won: three times, entry 2, mission 4
  Put32(b, 8756, 2);
  Put32(b, 8760, 4);
  Put32(b, 10288, 1);
  Put32(b, 10292 + 4 * 3, 1);  // city 4 complete
  b[10356 + 9] = 4;            // box 9 found in city 4
  Put32(b, 10484, 1);
  Put32(b, 10488, 12);
  Put32(b, 10492, 3);
  Put32(b, 10496, 1);
  Put32(b, 10500, 2);
  // The racer order becomes 2, 3, 4, 0, 1 and the points 0, 10, 20, 30, 40. The values differ from
  // place to place, so a shifted or swapped field cannot pass unnoticed.
  for (int i = 0; i < 5; ++i) Put32(b, 10504 + 4 * i, (2 + i) % 5), Put32(b, 10524 + 4 * i, 10 * i);
  for (int i = 0; i < 5; ++i) Put32(b, 10544 + 4 * i, i + 1);
  Put32(b, 10564, 1);
  Put32(b, 10576, 1);  // thief explanation shown
  Put32(b, 10588, 1);
  WriteBytes("saves/ANNA.sav", b);

  ASSERT_EQ(gPlayerStatus.Load("ANNA"), 1) << AllBoxes();
  EXPECT_TRUE(boxes.empty()) << AllBoxes();
  const cPlayerStatus& p = gPlayerStatus;
  EXPECT_EQ(p.difficulty, 2);
  EXPECT_STREQ(p.name, "ANNA");
  EXPECT_EQ(p.created, 1000000);
  EXPECT_EQ(p.profileActive, 1);
  EXPECT_EQ(p.carChoiceSettings[3], 39);
  EXPECT_EQ(p.extraChoice[1], 0);
  ASSERT_EQ(p.ownedCarCount, 1);
  EXPECT_STREQ(p.ownedCars[0].name, "BViper");
  EXPECT_EQ(p.ownedCars[0].mountedCount, 1);
  ASSERT_EQ(p.ownedExtraCount, 1);
  EXPECT_EQ(p.ownedExtras[0].carRow, 39);
  ASSERT_EQ(p.wonMissionCount, 1);
  EXPECT_EQ(p.wonMissions[0].times, 3);
  EXPECT_EQ(p.IsMissionDone(2, 4), 1);
  EXPECT_EQ(p.cityFlags[3] & kCityComplete, kCityComplete);
  EXPECT_EQ(p.collectorBoxes[9], 4);
  EXPECT_EQ(p.championshipChapter, 12);
  EXPECT_EQ(p.championshipResult, kChampionshipLost);
  EXPECT_EQ(p.points[4], 40);
  EXPECT_EQ(p.lastPlaces[4], 5);
  EXPECT_EQ(p.campaignCompleted, 1);
  EXPECT_EQ(p.thiefExplained, 1);
  EXPECT_EQ(p.chaseExplained, 0);
  EXPECT_EQ(p.missionIntroRequest, 1);
  // Load looks the rows up again by name, so this equality needs the rows written above, 39 for
  // BViper and 0 for Accel01, to be those of the game's own tables. If those tables are reordered,
  // the numbers in b must follow.
  EXPECT_EQ(Bytes(p), b);

  // The writer puts the same fields in the same places.
  writers::SavegameData w;
  w.difficulty = 2;
  w.name = "ANNA";
  w.created = 1000000;
  w.saved = 1000001;
  w.carChoice = {0, 0, 0, 0};
  w.carChoiceSettings = {39, 39, 39, 39};
  w.extraChoice[1] = w.extraChoiceSettings[1] = 0;
  w.cars = {{"BViper", 39, 0, {0}, {0}}};
  w.extras = {{"Accel01", 0, 0, 39}};
  w.won = {{3, 2, 4}};
  w.cityFlags[3] = 1;
  w.collectorBoxes[9] = 4;
  w.championshipActive = 1;
  w.championshipChapter = 12;
  w.championshipRace = 3;
  w.championshipsWon = 1;
  w.championshipResult = 2;
  w.racerOrder = {2, 3, 4, 0, 1};
  w.points = {0, 10, 20, 30, 40};
  w.lastPlaces = {1, 2, 3, 4, 5};
  w.campaignCompleted = 1;
  w.explained = {0, 0, 1, 0, 0};
  w.missionIntroRequest = 1;
  // This ties the writer to the hand-made bytes instead of to the game's code. The tests below
  // build their files with it, so a wrong offset in the writer shows up here first.
  EXPECT_EQ(writers::savegame_bytes(w), b);

  // Saving writes the record back; only the save time moves.
  ASSERT_EQ(gPlayerStatus.Save(), 1);
  std::vector<std::uint8_t> saved = ReadBytes("saves/ANNA.sav");
  ASSERT_EQ(saved.size(), 14660u);
  EXPECT_GE(static_cast<std::int32_t>(saved[76] | saved[77] << 8 | saved[78] << 16 | saved[79] << 24),
            1000001);
  // Bytes 76 to 79 hold the save time, which has moved on. Putting the old four bytes back lets
  // the other 14656 be compared exactly.
  std::copy(b.begin() + 76, b.begin() + 80, saved.begin() + 76);
  EXPECT_EQ(saved, b);
}

TEST_F(Savegame, ACareerSavedLoadsBackTheSame) {
  gPlayerStatus.NewPlayer("ANNA", 1);
  gPlayerStatus.AddExtra("Accel01");
  gPlayerStatus.MountExtra(0, 0);
  gPlayerStatus.SetMissionDone(0, 3, 1);
  gPlayerStatus.collectorBoxes[5] = 1;
  ASSERT_EQ(gPlayerStatus.Save(), 1);
  // Taken after Save, because saving also moves the save time in the record; an earlier copy could
  // differ from the file.
  const std::vector<std::uint8_t> saved = Bytes(gPlayerStatus);
  EXPECT_EQ(ReadBytes("saves/ANNA.sav"), saved);
  ResetProgress();
  // The lower-case name still finds ANNA.sav, and the comparison below shows that the player's
  // name comes from the file, not from what was typed.
  ASSERT_EQ(gPlayerStatus.Load("anna"), 1) << AllBoxes();
  EXPECT_EQ(Bytes(gPlayerStatus), saved);
  EXPECT_TRUE(boxes.empty()) << AllBoxes();
}

TEST_F(Savegame, RefusesDamagedAndHostileFilesAndKeepsThePlayer) {
  using Edit = void (*)(writers::SavegameData&);
  // Each edit breaks one rule of GoodSave, and why is the exact reason expected. The lambdas
  // capture nothing, so they convert to the plain function pointer Edit. Indexes are tested one
  // past the end: with two cars and two extras, 2 is the first bad value.
  struct Case {
    const char* label;
    Edit edit;
    const char* why;
  } cases[] = {
      {"car count past the record", [](auto& s) { s.cars.resize(46, s.cars[0]); }, "owned car count"},
      {"extra count past the record", [](auto& s) { s.extras.resize(65, s.extras[1]); }, "owned extra count"},
      {"won count past the record", [](auto& s) { s.won.resize(129); }, "won mission count"},
      {"name leaves the folder", [](auto& s) { s.name = "..\\..\\config"; }, "player name"},
      {"name without terminator", [](auto& s) { s.name = std::string(64, 'A'); }, "player name"},
      {"no name", [](auto& s) { s.name = ""; }, "player name"},
      {"difficulty", [](auto& s) { s.difficulty = 3; }, "difficulty"},
      {"new chapter", [](auto& s) { s.newChapter = 20; }, "new chapter"},
      {"car name without terminator", [](auto& s) { s.cars[1].name = std::string(32, 'C'); },
       "owned car name"},
      {"extra name without terminator", [](auto& s) { s.extras[0].name = std::string(32, 'E'); },
       "owned extra name"},
      {"mounted count", [](auto& s) { s.cars[0].mounted.assign(11, 0); }, "mounted extra count"},
      {"mounted extra", [](auto& s) { s.cars[0].mounted = {2}; }, "mounted extra"},
      {"extra on a car not owned", [](auto& s) { s.extras[1].car = 2; }, "owned extra car"},
      {"car choice", [](auto& s) { s.carChoice[3] = 2; }, "car choice"},
      {"extra choice", [](auto& s) { s.extraChoice[5] = -2; }, "extra choice"},
      {"won chapter", [](auto& s) { s.won[0].chapter = 20; }, "won mission"},
      {"won mission", [](auto& s) { s.won[0].mission = 16; }, "won mission"},
      {"collector box city", [](auto& s) { s.collectorBoxes[3] = 17; }, "collector box"},
      {"championship chapter", [](auto& s) { s.championshipChapter = 15; }, "championship"},
      {"championship result", [](auto& s) { s.championshipResult = 3; }, "championship"},
      {"racer order", [](auto& s) { s.racerOrder[2] = 5; }, "championship racers"},
      {"points", [](auto& s) { s.points[1] = INT_MAX; }, "championship racers"},
      {"championship race", [](auto& s) { s.championshipRace = 17; }, "championship"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    writers::SavegameData save = GoodSave();
    c.edit(save);
    std::vector<std::uint8_t> bytes = writers::savegame_bytes(save);

    PlayerStatusRecord record{};
    const SavegameVerdict verdict = ReadSavegame(bytes, record);
    EXPECT_EQ(verdict.result, SavegameRead::kDamaged);
    EXPECT_STREQ(verdict.why, c.why);

    boxes.clear();
    // A different player is active while ANNA's damaged file is loaded, so any field copied over
    // before the checks have finished would show up in BEN's record.
    gPlayerStatus.NewPlayer("BEN", 0);
    std::strcpy(gLastSelectedPlayer, "ANNA");
    const std::vector<std::uint8_t> before = Bytes(gPlayerStatus);
    WriteBytes("saves/ANNA.sav", bytes);
    EXPECT_EQ(gPlayerStatus.Load("ANNA"), 0);
    EXPECT_TRUE(Saw(std::string("cPlayerStatus: Savegame saves\\ANNA.sav is damaged (") + c.why + ")"))
        << AllBoxes();
    EXPECT_EQ(gPlayerStatus.profileActive, 0);
    EXPECT_STREQ(gLastSelectedPlayer, "-");
    // A refused load clears profileActive on purpose. Setting it back leaves the comparison to
    // find any other byte that changed.
    gPlayerStatus.profileActive = 1;
    EXPECT_EQ(Bytes(gPlayerStatus), before) << "the previous player changed";
  }
  // The same counts at the record's room are fine.
  writers::SavegameData full = GoodSave();
  // Exactly 45 cars, 64 extras, 128 won missions and 10 mounted extras fit, which guards against a
  // check that refuses the last place. The ten mounted entries all name extra 1, so repeats are
  // accepted on reading.
  full.cars.resize(45, full.cars[1]);
  full.extras.resize(64, full.extras[1]);
  full.won.resize(128);
  full.cars[0].mounted.assign(10, 1);
  PlayerStatusRecord record{};
  EXPECT_EQ(ReadSavegame(writers::savegame_bytes(full), record).result, SavegameRead::kOk);
}

TEST_F(Savegame, RefusesFilesOfAnotherSizeOrVersion) {
  const std::vector<std::uint8_t> good = writers::savegame_bytes(GoodSave());
  struct Case {
    const char* label;
    std::vector<std::uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"one byte short",
       {good.begin(), good.end() - 1},
       "Savegame saves\\ANNA.sav has 14659 Bytes instead of 14660"},
      {"first eight bytes", {good.begin(), good.begin() + 8}, "has 8 Bytes instead of 14660"},
      {"one byte long",
       [&] {
         auto b = good;
         b.push_back(0);
         return b;
       }(),
       "is bigger than allocate Memory"},
      {"empty", {}, "ReadFile: saves\\ANNA.sav"},
      {"version 1009",
       [&] {
         auto b = good;
         // 1010 is 0x3F2, so changing the low byte from 0xF2 to 0xF1 gives 1009 and leaves the
         // size right. The version check alone can then refuse the file.
         b[0] = 0xF1;
         return b;
       }(),
       "Savegame ANNA has wrong VersionNr (1009) current Version is (1010)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    boxes.clear();
    WriteBytes("saves/ANNA.sav", c.bytes);
    std::strcpy(gLastSelectedPlayer, "ANNA");
    EXPECT_EQ(gPlayerStatus.Load("ANNA"), 0);
    EXPECT_TRUE(Saw(c.message)) << AllBoxes();
    EXPECT_EQ(gPlayerStatus.profileActive, 0);
    EXPECT_STREQ(gLastSelectedPlayer, "-");
    // Not loaded, so a save writes nothing over the file.
    EXPECT_EQ(gPlayerStatus.Save(), 1);
    // Save returned 1 although no player was loaded, so its result does not prove that a file was
    // written; only the unchanged bytes show that the refused file survived.
    EXPECT_EQ(ReadBytes("saves/ANNA.sav"), c.bytes);
  }
  boxes.clear();
  EXPECT_EQ(gPlayerStatus.Load("NOBODY"), 0);
  EXPECT_TRUE(Saw("cPlayerStatus: Couldn't Load File saves\\NOBODY.sav")) << AllBoxes();
}

TEST_F(Savegame, RowsAreLookedUpByNameAndUnknownNamesReported) {
  writers::SavegameData save = GoodSave();
  save.cars[0].row = 7;  // stale: PizzaCar is row 25
  save.cars[1].name = "Hovertank";
  save.extras[1].name = "Laser";
  save.carChoiceSettings = {1, 2, 3, 4};
  WriteBytes("saves/ANNA.sav", writers::savegame_bytes(save));
  // Unknown names are reported but do not make the load fail. The car or extra stays in its list
  // with row -1, so code that uses a row must expect that value.
  ASSERT_EQ(gPlayerStatus.Load("ANNA"), 1);
  EXPECT_TRUE(Saw("Car Hovertank not found")) << AllBoxes();
  EXPECT_TRUE(Saw("Extra Laser not found")) << AllBoxes();
  const cPlayerStatus& p = gPlayerStatus;
  EXPECT_EQ(p.ownedCars[0].row, FindCarSettings("PizzaCar"));
  EXPECT_EQ(p.ownedCars[1].row, -1);
  EXPECT_EQ(p.ownedExtras[1].row, -1);
  EXPECT_EQ(p.ownedExtras[0].carRow, FindCarSettings("PizzaCar"));
  EXPECT_EQ(p.ownedCars[0].mountedRows[0], FindExtraSettings("GPSA00"));
  EXPECT_EQ(p.ownedCars[0].mountedRowCount, 1);
  // The stored 1, 2, 3, 4 are all replaced by following carChoice. Choice 0 leads to PizzaCar and
  // its row, choice 1 to Hovertank, which has none, and -1 to no car, so the last two entries
  // become -1.
  EXPECT_EQ(p.carChoiceSettings[0], FindCarSettings("PizzaCar"));
  EXPECT_EQ(p.carChoiceSettings[2], -1);
  EXPECT_EQ(p.carChoiceSettings[3], -1);
  EXPECT_EQ(p.extraChoiceSettings[2], -1);
}

TEST_F(Savegame, NamesCannotLeaveTheSavesFolder) {
  // A valid savegame lies just where "..\\evil" would lead from the saves folder, so only the
  // check of the name can make this load fail.
  WriteBytes("evil.sav", writers::savegame_bytes(GoodSave()));
  EXPECT_EQ(gPlayerStatus.Load("..\\evil"), 0);
  EXPECT_TRUE(Saw("cPlayerStatus: Illegal Player Name ..\\evil")) << AllBoxes();
  EXPECT_EQ(gPlayerStatus.profileActive, 0);

  boxes.clear();
  gPlayerStatus.NewPlayer("..\\evil", 0);
  // NewPlayer takes the name unchecked here, so Save and Delete must each refuse it themselves.
  EXPECT_EQ(gPlayerStatus.Save(), 0);
  EXPECT_EQ(gPlayerStatus.Delete(), 0);
  EXPECT_TRUE(Saw("cPlayerStatus: Illegal Player Name ..\\evil")) << AllBoxes();
  EXPECT_EQ(ReadBytes("evil.sav"), writers::savegame_bytes(GoodSave()));
  // The name is refused before Save creates the folder, so a failed save leaves nothing behind on
  // disk.
  EXPECT_FALSE(Exists("saves"));
}

TEST_F(Savegame, OneSavesFolderWhateverItsCaseOnDisk) {
  // A fresh install: the first save makes the folder.
  gPlayerStatus.NewPlayer("ANNA", 0);
  ASSERT_EQ(gPlayerStatus.Save(), 1);
  EXPECT_TRUE(Exists("saves/ANNA.sav"));

  // A folder spelled otherwise on disk is the one used to load, save and delete.
  std::filesystem::remove_all(folder_ / "saves");
  WriteBytes("SAVES/ANNA.sav", writers::savegame_bytes(GoodSave()));
  ResetProgress();
  ASSERT_EQ(gPlayerStatus.Load("ANNA"), 1) << AllBoxes();
  gPlayerStatus.difficulty = 2;
  ASSERT_EQ(gPlayerStatus.Save(), 1);
  // This needs a file system that tells upper from lower case; elsewhere "saves" would also find
  // SAVES.
  EXPECT_FALSE(Exists("saves"));
  // Byte 4 is the low byte of the difficulty, so the 2 set above proves that the save went into
  // the existing folder.
  EXPECT_EQ(ReadBytes("SAVES/ANNA.sav")[4], 2);
  ASSERT_EQ(gPlayerStatus.Delete(), 1);
  EXPECT_FALSE(Exists("SAVES/ANNA.sav"));
  EXPECT_EQ(gPlayerStatus.Delete(), 0);
  EXPECT_TRUE(Saw("cPlayerStatus: Couldn't Delete File saves\\ANNA.sav")) << AllBoxes();
}

TEST_F(Savegame, DemoModeSavesUnderItsOwnExtension) {
  // The extension is global; the fixture's Clean sets it back to "sav" for the next test.
  std::strcpy(gSavegameExtension, "dsv");
  gPlayerStatus.NewPlayer("ANNA", 0);
  ASSERT_EQ(gPlayerStatus.Save(), 1);
  EXPECT_TRUE(Exists("saves/ANNA.dsv"));
  EXPECT_FALSE(Exists("saves/ANNA.sav"));
}

}  // namespace
