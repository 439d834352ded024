// The career operations of cPlayerStatus over small campaign tables built here.
#include <array>

#include "core/crt.h"
#include "missions/player_status.h"
#include "progress_fixture.h"
#include "vehicles/car_settings.h"

namespace {

// Builds the campaign from plain indices. The chapter tables hold pointers into missions_, so that
// storage has to outlive their use in a test.
class Career : public ProgressTest {
 protected:
  // Chapter c with n missions "Cc_m"; requirements and dependencies by index.
  static void MakeChapter(int c, int n, std::initializer_list<int> requirements = {}) {
    // Sized before any address is taken, because a later resize could move the records and leave
    // the chapter's pointers dangling. Calling this again for the same chapter is fine, since the
    // chapter is cleared and refilled below.
    missions_[c].resize(n);
    for (int m = 0; m < n; ++m) {
      MissionInfo& info = missions_[c][m];
      // resize keeps records that already exist, so goals set by an earlier use are wiped here.
      info = MissionInfo{};
      crt::snprintf(info.id, sizeof info.id, "C%ld_%ld", c, m);
    }
    ChapterRecord& chapter = gChapters[c];
    chapter.Clear();
    for (int m = 0; m < n; ++m) {
      chapter.missions.Push(&missions_[c][m]);
      // One empty entry per mission keeps this list parallel to missions; Depends looks entries up
      // by mission index.
      chapter.missionDependencies.Push(MissionDependencies{});
    }
    for (int r : requirements) chapter.dependencies[chapter.dependencyCount++] = r;
    // The count only grows, so chapters may be made in any order.
    if (gChapterCount <= c) gChapterCount = c + 1;
  }
  // MakeChapter must have run for c first, as the entry is changed in place. Further calls append
  // to the dependencies already there.
  static void Depends(int c, int m, std::initializer_list<int> on) {
    MissionDependencies& d = gChapters[c].missionDependencies.data[m];
    for (int x : on) d.missions[d.count++] = x;
  }
  static MissionInfo& Mission(int c, int m) { return missions_[c][m]; }
  void TearDown() override {
    ProgressTest::TearDown();
    for (auto& list : missions_) list.clear();
  }

  // Static because the helpers that fill it are static.
  static inline std::array<std::vector<MissionInfo>, kMaxChapters> missions_;
};

std::vector<std::string> CarNames(const cPlayerStatus& p) {
  std::vector<std::string> names;
  for (int i = 0; i < p.ownedCarCount; ++i)
    names.push_back(std::string(p.ownedCars[i].name) +
                    ((p.ownedCars[i].locked & kCarLocked) ? " locked" : ""));
  return names;
}

TEST_F(Career, NewPlayerStartsFromCleanFieldsWithTheStartCars) {
  // The previous player's championship, boxes and flags must not carry over.
  gPlayerStatus.NewPlayer("ANNA", 2);
  gPlayerStatus.StartChampionship(3);
  gPlayerStatus.points[2] = 17;
  gPlayerStatus.lastPlaces[1] = 4;
  gPlayerStatus.collectorBoxes[5] = 2;
  gPlayerStatus.cityFlags[1] = 1;
  gPlayerStatus.chaseExplained = 1;
  gPlayerStatus.missionIntroRequest = 1;
  gPlayerStatus.SetMissionDone(0, 0, 1);
  gPlayerStatus.reserved[100] = 9;

  gPlayerStatus.NewPlayer("BEN", 1);
  cPlayerStatus expected;
  expected.NewPlayer("BEN", 1);
  // The creation time is the one field copied over, as the two calls may fall into different
  // seconds. Everything else, the reserved bytes included, must match byte for byte, so any field
  // that NewPlayer forgets to reset shows up here.
  expected.created = gPlayerStatus.created;
  EXPECT_EQ(std::memcmp(static_cast<const PlayerStatusRecord*>(&gPlayerStatus),
                        static_cast<const PlayerStatusRecord*>(&expected), sizeof(PlayerStatusRecord)),
            0);

  const cPlayerStatus& p = gPlayerStatus;
  EXPECT_EQ(p.version, 1010);
  EXPECT_STREQ(p.name, "BEN");
  EXPECT_EQ(p.difficulty, 1);
  EXPECT_EQ(p.profileActive, 1);
  EXPECT_EQ(p.newChapter, -1);
  EXPECT_EQ(p.championshipChapter, 10);
  EXPECT_EQ(p.points[2], 0);
  EXPECT_EQ(p.collectorBoxes[5], 0);
  EXPECT_EQ(p.missionIntroRequest, 0);
  EXPECT_EQ(p.wonMissionCount, 0);
  EXPECT_EQ(CarNames(p),
            (std::vector<std::string>{"PizzaCar", "Racer01 locked", "Gangsta02 locked", "Ruskie03 locked",
                                      "Spaghetti04 locked", "Sushi05 locked"}));
  EXPECT_EQ(p.ownedExtraCount, 0);
  // Index 0 is PizzaCar, the only start car that isn't locked.
  for (int s = 0; s < kCarSlots; ++s) {
    EXPECT_EQ(p.carChoice[s], 0);
    EXPECT_EQ(p.carChoiceSettings[s], FindCarSettings("PizzaCar"));
  }
  for (int l = 0; l < kExtraSlots; ++l) EXPECT_EQ(p.extraChoice[l], -1);
  EXPECT_GT(p.created, 0);
  EXPECT_TRUE(boxes.empty()) << AllBoxes();
}

TEST_F(Career, DemoModeStartsWithItsOwnCarsAndExtras) {
  std::strcpy(Game.menuMode, "DEMOMODE");
  // The name is cut from 40 characters to 31, and the difficulty 7, which is out of range, falls
  // back to 0.
  gPlayerStatus.NewPlayer(std::string(40, 'N').c_str(), 7);
  const cPlayerStatus& p = gPlayerStatus;
  EXPECT_EQ(std::string(p.name), std::string(31, 'N'));
  EXPECT_EQ(p.difficulty, 0);
  EXPECT_EQ(CarNames(p), (std::vector<std::string>{"PizzaCar", "Racer01", "Gangsta02 locked"}));
  ASSERT_EQ(p.ownedExtraCount, 2);
  EXPECT_EQ(p.HasExtra("gpsa00"), 1);
  EXPECT_EQ(p.HasExtra("GPSB00"), 1);
  // Here the first extra is chosen at each level, where a normal new player starts with -1 for no
  // choice.
  for (int l = 0; l < kExtraSlots; ++l) {
    EXPECT_EQ(p.extraChoice[l], 0);
    EXPECT_EQ(p.extraChoiceSettings[l], FindExtraSettings("GPSA00"));
  }
}

TEST_F(Career, OwningCarsAndExtrasWithinTheRecordsRoom) {
  cPlayerStatus& p = gPlayerStatus;
  p.NewPlayer("ANNA", 0);
  EXPECT_EQ(p.HasCar("racer01"), 0);  // owned locked
  // A locked record doesn't count as having the car, so this adds a seventh record beside the six
  // start cars. Once a drivable one exists, further calls for the same car change nothing, locked
  // or not.
  p.AddCar("RACER01", 0);             // a second, drivable record
  EXPECT_EQ(p.ownedCarCount, 7);
  EXPECT_EQ(p.HasCar("Racer01"), 1);
  p.AddCar("Racer01", 0);  // already drivable: nothing
  p.AddCar("Racer01", 1);
  EXPECT_EQ(p.ownedCarCount, 7);
  p.AddCar("Hovertank", 0);
  EXPECT_TRUE(Saw("Car Hovertank not found"));
  // An unknown car is reported but still takes a record, with row -1 for missing settings. Unknown
  // extras are treated the same way below.
  EXPECT_EQ(p.ownedCars[7].row, -1);

  p.AddExtra("Speed02");
  p.AddExtra("speed02");
  ASSERT_EQ(p.ownedExtraCount, 1);
  EXPECT_EQ(p.extraChoice[2], 0);  // the choice of its level
  EXPECT_EQ(p.extraChoiceSettings[2], FindExtraSettings("Speed02"));
  p.AddExtra("Laser");
  EXPECT_TRUE(Saw("Extra Laser not found"));
  EXPECT_EQ(p.ownedExtras[1].row, -1);

  boxes.clear();
  // Fills the remaining records with a car owned only as locked, because locked repeats are each
  // added. A drivable repeat would be ignored and the list would never fill.
  for (int i = p.ownedCarCount; i < kMaxOwnedCars; ++i) p.AddCar("Racer02", 1);
  EXPECT_TRUE(boxes.empty());
  p.AddCar("BViper", 0);
  EXPECT_EQ(p.ownedCarCount, kMaxOwnedCars);
  EXPECT_TRUE(Saw("cPlayerStatus::AddCar: more than 45 Cars, BViper is not added")) << AllBoxes();
  // The names differ because an extra already owned is not added twice. They are unknown, so they
  // raise reports of their own, and the check below looks for the one about the full list.
  for (int i = p.ownedExtraCount; i < kMaxOwnedExtras; ++i) p.AddExtra(("X" + std::to_string(i)).c_str());
  p.AddExtra("Turbo01");
  EXPECT_EQ(p.ownedExtraCount, kMaxOwnedExtras);
  EXPECT_TRUE(Saw("cPlayerStatus::AddExtra: more than 64 Extras, Turbo01 is not added")) << AllBoxes();
}

TEST_F(Career, ChoosingAndMountingKeepIndicesInTheirLists) {
  cPlayerStatus& p = gPlayerStatus;
  p.NewPlayer("ANNA", 0);
  p.SelectCar(1, 2);
  EXPECT_EQ(p.carChoice[2], 1);
  EXPECT_EQ(p.carChoiceSettings[2], FindCarSettings("Racer01"));
  // Six start cars have the indices 0 to 5, so 6 is refused. A refused call leaves the earlier
  // choice as it was.
  p.SelectCar(6, 2);  // no such owned car
  p.SelectCar(0, 4);  // no such slot
  EXPECT_EQ(p.carChoice[2], 1);

  for (const char* e : {"Accel01", "AirA01", "Turbo01"}) p.AddExtra(e);
  p.SelectExtra(1, 2);
  EXPECT_EQ(p.extraChoiceSettings[1], FindExtraSettings("Turbo01"));
  // Three extras are owned, so index 3 is refused and the choice stays at 2.
  p.SelectExtra(1, 3);
  EXPECT_EQ(p.extraChoice[1], 2);

  p.MountExtra(1, 0);
  p.MountExtra(1, 1);
  p.MountExtra(1, 2);
  const OwnedCar& car = p.ownedCars[1];
  ASSERT_EQ(car.mountedCount, 3);
  // Mounting is stored on both sides: the car lists the extra, and the extra names its car and
  // that car's settings row. Unmounting must undo both.
  EXPECT_EQ(p.ownedExtras[1].car, 1);
  EXPECT_EQ(p.ownedExtras[1].carRow, FindCarSettings("Racer01"));
  // The car's list goes from 0, 1, 2 to 2, 1. The order of mounting is not kept, and mountedRows
  // has to move in step with mounted.
  p.UnmountExtra(1, 0);  // the last entry takes its place
  ASSERT_EQ(car.mountedCount, 2);
  EXPECT_EQ(car.mountedRowCount, 2);
  EXPECT_EQ(car.mounted[0], 2);
  EXPECT_EQ(car.mountedRows[0], FindExtraSettings("Turbo01"));
  EXPECT_EQ(car.mounted[1], 1);
  EXPECT_EQ(p.ownedExtras[0].car, -1);
  EXPECT_EQ(p.ownedExtras[0].carRow, -1);
  p.MountExtra(1, 3);  // no such extra
  p.MountExtra(6, 0);  // no such car
  EXPECT_EQ(car.mountedCount, 2);

  // MountExtra doesn't refuse an extra that is already on the car, so extra 0 alone can fill the
  // remaining eight places. The call after the loop is the one too many.
  for (int i = car.mountedCount; i < kMaxMountedExtras; ++i) p.MountExtra(1, 0);
  p.MountExtra(1, 0);
  EXPECT_EQ(car.mountedCount, kMaxMountedExtras);
  EXPECT_TRUE(Saw("cPlayerStatus::MountExtra: more than 10 Extras on Car Racer01")) << AllBoxes();
}

TEST_F(Career, FittingExtrasMatchTheCarsClassOrLevelZero) {
  cPlayerStatus& p = gPlayerStatus;
  p.NewPlayer("ANNA", 0);  // PizzaCar: class 1
  EXPECT_EQ(CarHasFittingExtra(0), 0);
  p.AddExtra("Accel02");
  // Accel02 doesn't fit a class 1 car, so owning some extra is not enough.
  EXPECT_EQ(CarHasFittingExtra(0), 0);
  p.AddExtra("Accel01");
  EXPECT_EQ(CarHasFittingExtra(0), 1);
  p.SelectCar(5, 1);  // Sushi05: class 5
  EXPECT_EQ(CarHasFittingExtra(1), 0);
  p.AddExtra("Wasch00");
  EXPECT_EQ(CarHasFittingExtra(1), 1);
  EXPECT_EQ(CarHasFittingExtra(4), 0);
  // Wasch00 is still owned, so the 0 must come from the settings row and not from a lack of
  // extras.
  p.carChoiceSettings[2] = 99;
  EXPECT_EQ(CarHasFittingExtra(2), 0);
}

TEST_F(Career, WinningAMissionBooksItOnceAndPaysItsBonus) {
  MakeChapter(0, 3);
  std::strcpy(Mission(0, 1).goalCar, "BRacer03");
  std::strcpy(Mission(0, 1).goalExtra, "Turbo02");
  cPlayerStatus& p = gPlayerStatus;
  p.NewPlayer("ANNA", 0);

  // The result tells whether the mission had been won before this call: 0 the first time, 1
  // afterwards.
  EXPECT_EQ(p.SetMissionDone(0, 1, 1), 0);
  EXPECT_EQ(p.IsMissionDone(0, 1), 1);
  EXPECT_EQ(p.HasCar("BRacer03"), 1);
  EXPECT_EQ(p.HasExtra("Turbo02"), 1);
  const int cars = p.ownedCarCount;

  EXPECT_EQ(p.SetMissionDone(0, 1, 1), 1);
  EXPECT_EQ(p.wonMissions[0].times, 2);
  // With a last argument of 0 a repeated win is recognised but not counted, so times stays at 2.
  EXPECT_EQ(p.SetMissionDone(0, 1, 0), 1);
  EXPECT_EQ(p.wonMissions[0].times, 2);
  EXPECT_EQ(p.ownedCarCount, cars);
  EXPECT_EQ(p.wonMissionCount, 1);

  // Outside the record's chapters and missions nothing is booked.
  EXPECT_EQ(p.SetMissionDone(20, 0, 1), 0);
  // Missions run from 0 to 15 and chapters from 0 to 19, so 16 and 20 are the first values
  // outside.
  EXPECT_EQ(p.SetMissionDone(0, 16, 1), 0);
  EXPECT_EQ(p.SetMissionDone(-1, 0, 1), 0);
  EXPECT_EQ(p.wonMissionCount, 1);
  // A mission beyond its chapter's list is booked without a bonus.
  EXPECT_EQ(p.SetMissionDone(0, 9, 1), 0);
  EXPECT_EQ(p.wonMissionCount, 2);

  // Sixteen missions per chapter make each pair new, from chapter 1, mission 2 up to chapter 8,
  // mission 15. A repeated pair would only raise its times and not fill the list.
  for (int i = p.wonMissionCount; i < kMaxWonMissions; ++i) p.SetMissionDone(1 + i / 16, i % 16, 1);
  EXPECT_EQ(p.wonMissionCount, kMaxWonMissions);
  EXPECT_TRUE(boxes.empty()) << AllBoxes();
  // The highest pair that is still valid, so only the full list can be the reason for refusing it.
  EXPECT_EQ(p.SetMissionDone(19, 15, 1), 0);
  EXPECT_EQ(p.wonMissionCount, kMaxWonMissions);
  EXPECT_TRUE(Saw("cPlayerStatus::SetMissionDone: more than 128 won Missions")) << AllBoxes();
}

TEST_F(Career, ChaptersOpenWhenTheRequirementsOfTheOneBeforeAreWon) {
  MakeChapter(0, 2, {0});
  MakeChapter(1, 3, {0, 2});
  MakeChapter(2, 1);
  Depends(1, 2, {0, 1});
  std::vector<int> opened;
  // The hook is a lambda without captures, so it reaches the local vector through this static
  // pointer.
  static std::vector<int>* sink;
  sink = &opened;
  gProgressHooks.chapterOpened = [](std::int32_t c) { sink->push_back(c); };
  cPlayerStatus& p = gPlayerStatus;
  p.NewPlayer("ANNA", 0);

  EXPECT_EQ(IsChapterAvailable(0), 1);
  EXPECT_EQ(IsChapterAvailable(1), 0);
  p.SetMissionDone(0, 0, 1);
  // Chapter 0 requires only its mission 0, so chapter 1 opens while mission 1 is still unwon.
  EXPECT_EQ(p.newChapter, 1);
  EXPECT_EQ(IsChapterAvailable(1), 1);
  EXPECT_EQ(IsChapterAvailable(2), 0);

  EXPECT_EQ(IsMissionAvailable(1, 0), 1);
  EXPECT_EQ(IsMissionAvailable(1, 2), 0);
  p.SetMissionDone(1, 0, 1);
  // Chapter 1 requires missions 0 and 2, so this win opens nothing and newChapter goes back to -1.
  // It reports the latest win only.
  EXPECT_EQ(p.newChapter, -1);
  p.SetMissionDone(1, 1, 1);
  EXPECT_EQ(IsMissionAvailable(1, 2), 1);
  p.SetMissionDone(1, 2, 1);  // completes the requirements of entry 1
  EXPECT_EQ(p.newChapter, 2);
  EXPECT_EQ(opened, (std::vector<int>{1, 2}));

  for (auto [c, m] : {std::pair{-1, 0}, {3, 0}, {20, 0}, {1, 3}, {1, -1}})
    EXPECT_EQ(IsMissionAvailable(c, m), 0);
  EXPECT_EQ(IsChapterAvailable(3), 0);
  EXPECT_EQ(IsChapterAvailable(-1), 0);
}

TEST_F(Career, TheLastMissionOfEntryFiveCompletesTheCampaign) {
  for (int c = 0; c <= 5; ++c) MakeChapter(c, 2);
  cPlayerStatus& p = gPlayerStatus;
  p.NewPlayer("ANNA", 0);
  // One mission of the entry remains, so the campaign isn't complete yet. None of the earlier
  // chapters has been won, and they aren't asked for.
  p.SetMissionDone(5, 0, 1);
  EXPECT_EQ(p.campaignCompleted, 0);
  p.SetMissionDone(5, 1, 1);
  EXPECT_EQ(p.campaignCompleted, 1);
  EXPECT_EQ(p.HasCar("BViper"), 1);
  EXPECT_EQ(p.HasCar("BMorgan"), 1);
  const int cars = p.ownedCarCount;
  // A later win elsewhere must not pay the two bonus cars again.
  p.SetMissionDone(4, 0, 1);
  EXPECT_EQ(p.ownedCarCount, cars);
}

TEST_F(Career, CitiesCompleteByNameWithinTheSavegamesFlags) {
  // Seventeen cities are one more than the record has flags. CITY15 takes the last flag, while
  // CITY16 exists but gets a message of its own instead of a write past the array.
  for (int i = 0; i < 17; ++i) {
    CityRecord city;
    crt::snprintf(city.name, sizeof city.name, "CITY%ld", i);
    gCities.Push(city);
  }
  cPlayerStatus& p = gPlayerStatus;
  p.NewPlayer("ANNA", 0);
  EXPECT_EQ(p.SetCityComplete("city3"), 1);
  EXPECT_EQ(p.cityFlags[3], kCityComplete);
  EXPECT_EQ(p.SetCityComplete("CITY15"), 1);
  EXPECT_EQ(p.SetCityComplete("Atlantis"), 0);
  EXPECT_TRUE(Saw("City Atlantis does not exist"));
  EXPECT_EQ(p.SetCityComplete("CITY16"), 0);
  EXPECT_TRUE(Saw("City CITY16 has no Flag in the Savegame (more than 16 Cities)")) << AllBoxes();
}

TEST_F(Career, AChampionshipRunsThroughItsFiveStages) {
  for (int c = kChampionshipFirstChapter; c <= kChampionshipLastChapter; ++c) MakeChapter(c, 2);
  cPlayerStatus& p = gPlayerStatus;
  p.NewPlayer("ANNA", 0);
  p.StartChampionship(2);
  EXPECT_EQ(p.championshipActive, 1);
  // The order starts at the given racer and wraps around after 4.
  EXPECT_EQ(std::vector<int>(p.racerOrder, p.racerOrder + 5), (std::vector<int>{2, 3, 4, 0, 1}));

  // Two racers did not finish: they get places 2 and 4, in some order.
  crt::srand(7);
  // The position in the list is the racer, the value is the place, and -1 means not finished. The
  // free places 2 and 4 are dealt out at random, so the checks use minimum, maximum and sum, which
  // hold for either outcome.
  p.AddChampionshipResult({1, -1, 3, -1, 5});
  EXPECT_EQ(p.lastPlaces[0], 1);
  EXPECT_EQ(p.lastPlaces[2], 3);
  EXPECT_EQ(std::min(p.lastPlaces[1], p.lastPlaces[3]), 2);
  EXPECT_EQ(std::max(p.lastPlaces[1], p.lastPlaces[3]), 4);
  EXPECT_EQ(p.points[0], 10);
  // Place 2 pays 6 points and place 4 pays 1, whichever of the two racers got which.
  EXPECT_EQ(p.points[1] + p.points[3], 6 + 1);
  EXPECT_EQ(p.points[4], 0);
  EXPECT_EQ(p.championshipRace, 1);
  EXPECT_EQ(p.championshipChapter, 10);

  p.AddChampionshipResult({2, 1, 3, 4, 5});  // second race of stage 10
  EXPECT_EQ(p.championshipChapter, 11);
  EXPECT_EQ(p.championshipRace, 0);
  // Two races are done and seven more make nine. With two races per stage, that fills stages 10 to
  // 13 and leaves one race of stage 14 to run.
  for (int race = 0; race < 7; ++race) p.AddChampionshipResult({5, 4, 3, 2, 1});
  EXPECT_EQ(p.championshipChapter, 14);
  EXPECT_EQ(p.championshipRace, 1);
  EXPECT_EQ(p.championshipActive, 1);
  // After the last race the player has 10 + 6 and racer 4 eight times 10: the player loses.
  p.AddChampionshipResult({5, 4, 3, 2, 1});
  // The stage stays at the last one and the race count stands at 2, so the end shows in
  // championshipActive and not in a chapter 15.
  EXPECT_EQ(p.championshipChapter, 14);
  EXPECT_EQ(p.championshipRace, 2);
  EXPECT_EQ(p.championshipActive, 0);
  EXPECT_EQ(p.championshipResult, kChampionshipLost);
  EXPECT_EQ(p.championshipsWon, 0);
}

TEST_F(Career, TheFirstRacerOnEqualPointsWinsTheChampionship) {
  // Only the last stage is built, with a single race, so one result decides the championship.
  MakeChapter(kChampionshipLastChapter, 1);
  struct Case {
    std::array<std::int32_t, 5> pointsBefore;
    std::int32_t result;
  } cases[] = {
      {{0, 10, 0, 0, 0}, kChampionshipWon},  // place 1 gives the player 10 too
      {{0, 11, 0, 0, 0}, kChampionshipLost},
  };
  for (const Case& c : cases) {
    cPlayerStatus& p = gPlayerStatus;
    p.NewPlayer("ANNA", 0);
    p.StartChampionship(0);
    p.championshipChapter = kChampionshipLastChapter;
    std::copy(c.pointsBefore.begin(), c.pointsBefore.end(), p.points);
    // The player goes from 0 to 10 and racer 1, in last place, gets nothing. With 10 points
    // before, racer 1 is level and the lower index wins; with 11 the player loses.
    p.AddChampionshipResult({1, 5, 4, 3, 2});
    EXPECT_EQ(p.championshipResult, c.result);
    EXPECT_EQ(p.championshipActive, 0);
    EXPECT_EQ(p.HasCar("BGangsta05"), c.result == kChampionshipWon);
    EXPECT_EQ(p.HasCar("BThaiboat"), c.result == kChampionshipWon);
    EXPECT_EQ(p.championshipsWon, c.result == kChampionshipWon ? 1 : 0);
  }
  // Without a running championship no race is booked.
  const std::int32_t race = gPlayerStatus.championshipRace, points = gPlayerStatus.points[1];
  gPlayerStatus.AddChampionshipResult({2, 1, 3, 4, 5});
  EXPECT_EQ(gPlayerStatus.championshipRace, race);
  EXPECT_EQ(gPlayerStatus.points[1], points);
  // Still the 5 from the last case above, which shows that the places aren't touched either.
  EXPECT_EQ(gPlayerStatus.lastPlaces[1], 5);
  // Nobody scored: lost.
  gPlayerStatus.NewPlayer("ANNA", 0);
  gPlayerStatus.StartChampionship(0);
  gPlayerStatus.championshipChapter = kChampionshipLastChapter;
  // All five stay at 0 points. The rule for equal points would favour the player, so a score of
  // zero has to be ruled out separately.
  gPlayerStatus.AddChampionshipResult({5, 5, 5, 5, 5});
  EXPECT_EQ(gPlayerStatus.championshipResult, kChampionshipLost);
}

}  // namespace
