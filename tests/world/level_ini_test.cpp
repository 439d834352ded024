// Level.ini and the weather sections, read from files written here.
#include "world/level_ini.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/game_state.h"
#include "core/crt.h"
#include "core/parse_text.h"
#include "core/utils.h"
#include "fixtures/scratch_folder.h"
#include "platform/win32/messagebox.h"
#include "world/world_state.h"

namespace {

// Copies the names out so that a whole list, its order and its length can be compared in one
// check.
std::vector<std::string> Names(const cGrowArray<cLevelName>& list) {
  std::vector<std::string> out;
  for (const cLevelName& n : list) out.push_back(n.name);
  return out;
}

class LevelIni : public ::testing::Test {
 protected:
  void SetUp() override {
    win32::SetMessageBoxObserver(
        [this](const std::string&, const std::string& text, win32::UINT) { boxes.push_back(text); });
    // The sun and wind live in globals that outlast a test, so they are reset both before and
    // after.
    ResetWorldState();
    // A fixed seed, because fog and rain may draw their starting keyframe at random.
    crt::srand(1);
  }
  void TearDown() override {
    win32::SetMessageBoxObserver({});
    ResetWorldState();
  }
  // Replaces City/Level.ini and loads it into the fixture's lists, so a second call shows what a
  // reload resets and what it keeps. The default reader is a running game with difficulty -1,
  // which leaves the traffic count subject to the plain limit only. Returns the loader's own
  // result.
  int Load(const std::string& text, int withTraffic = 1, cLevelIniReader reader = {kGameStateGame, -1}) {
    folder.Write("City/Level.ini", text);
    return LoadLevelIni(lists, weather, "City\\", withTraffic, reader);
  }
  // Feeds a weather file straight to LoadWeather, as for a mission: nothing of Level.ini is read
  // or reset first.
  int Weather(const std::string& text) {
    folder.Write("weather.ini", text);
    cParseText ini;
    EXPECT_EQ(ini.ReadFile("weather.ini", -1, 0), 1);
    return LoadWeather(weather, ini);
  }

  fixtures::WorkingFolder folder;
  std::vector<std::string> boxes;
  cLevelIniLists lists;
  cLevelWeather weather;
};

// A complete level that also holds entries the reader has to cope with: an unknown key, a
// TrafficCar without a percentage and a path name longer than its field. The damaged-file test
// cuts this text at fixed offsets, so a change near its start moves those cuts.
const char* const kLevel =
    "[3DO]\r\nCITY.3do\r\nEXTRA.3do\r\n\r\n"
    "[MISC]\r\nMisc.3di\r\n"
    "[MISCINTERN]\r\nDoves.3di\r\n"
    "[Limits]\r\nmaxHeight=150000\r\nminHeight=-20000\r\n"
    "[Traffic]\r\nNofTrafficCars = 40\r\nTrafficCar = CAR_A, 60\r\nTrafficCar=CAR_B,40\r\n"
    "TrafficPath=traffic\r\nSomethingElse=1\r\nTrafficCar=ONLY_A_NAME\r\n"
    "[Transport]\r\nTransportCar = BUS, transport01\r\n"
    "[People]\r\nNofPeople=8\r\nPeoplePath=people\r\nPeoplePath=walkers_with_a_name_far_too_long_to_keep\r\n";

TEST_F(LevelIni, ReadsListsLimitsAndTraffic) {
  ASSERT_EQ(Load(kLevel), 1);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(Names(lists.objectLists), (std::vector<std::string>{"CITY.3do", "EXTRA.3do"}));
  EXPECT_EQ(Names(lists.miscScenes), (std::vector<std::string>{"Misc.3di"}));
  EXPECT_EQ(Names(lists.miscInternScenes), (std::vector<std::string>{"Doves.3di"}));
  EXPECT_EQ(lists.maxHeight, 150000);
  EXPECT_EQ(lists.minHeight, -20000);
  EXPECT_EQ(lists.NofTrafficCars, 40);
  // ONLY_A_NAME has no percentage and is dropped; the unknown key before it does not end the
  // section.
  ASSERT_EQ(lists.TrafficCar.count, 2);
  EXPECT_STREQ(lists.TrafficCar[0].carName, "CAR_A");
  EXPECT_EQ(lists.TrafficCar[0].percent, 60);
  EXPECT_STREQ(lists.TrafficCar[1].carName, "CAR_B");
  EXPECT_EQ(lists.TrafficCar[1].percent, 40);
  EXPECT_EQ(Names(lists.TrafficPath), (std::vector<std::string>{"traffic"}));
  ASSERT_EQ(lists.TransportCar.count, 1);
  EXPECT_STREQ(lists.TransportCar[0].carName, "BUS");
  EXPECT_STREQ(lists.TransportCar[0].pathName, "transport01");
  EXPECT_EQ(lists.NofPeople, 8);
  // The long name is cut to 31 characters, which with its terminator fill the 32 bytes.
  EXPECT_EQ(Names(lists.PeoplePath), (std::vector<std::string>{"people", "walkers_with_a_name_far_too_lon"}));

  // Read again without traffic: the traffic part stays as it was.
  ASSERT_EQ(Load("[3DO]\r\nOTHER.3do\r\n[Traffic]\r\nNofTrafficCars=5\r\n", 0), 1);
  EXPECT_EQ(Names(lists.objectLists), (std::vector<std::string>{"OTHER.3do"}));
  EXPECT_EQ(lists.NofTrafficCars, 40);
  EXPECT_EQ(lists.TrafficCar.count, 2);
  EXPECT_EQ(lists.maxHeight, 1000000);  // the defaults again
  EXPECT_TRUE(lists.miscScenes.count == 0);
}

// The limit of 600 comes first and the difficulty's share after it: 900 at difficulty 1 becomes
// 600, then three quarters of that, 450. The other order would give 600. Difficulty 0 takes half
// and 2 the whole, and fractions are dropped: 41 gives 30.75, so 30. A benchmark skips the limit
// but not the share, so the oversized number is held at 2147483647 and three quarters of it is
// 1610612735. Negative counts become 0.
TEST_F(LevelIni, TrafficCountLimitsAndProfile) {
  const struct {
    const char* count;
    std::int32_t gameState, difficulty, expected;
  } cases[] = {
      {"900", kGameStateGame, -1, 600}, {"900", kGameStateBenchmark, -1, 900},
      {"900", kGameStateGame, 0, 300},  {"900", kGameStateGame, 1, 450},
      {"900", kGameStateGame, 2, 600},  {"41", kGameStateGame, 1, 30},
      {"-12", kGameStateGame, -1, 0},   {"99999999999", kGameStateBenchmark, 1, 1610612735},
  };
  for (const auto& c : cases) {
    const std::string text =
        std::string("[Traffic]\r\nNofTrafficCars=") + c.count + "\r\nTrafficCar=CAR,100\r\n";
    ASSERT_EQ(Load(text, 1, {c.gameState, c.difficulty}), 1);
    EXPECT_EQ(lists.NofTrafficCars, c.expected)
        << c.count << " state " << c.gameState << " profile " << c.difficulty;
    // The text does name a TrafficCar, but with a count of 0 it is not kept.
    EXPECT_EQ(lists.TrafficCar.count, c.expected ? 1 : 0) << "no cars, no car models";
  }
  ASSERT_EQ(Load("[People]\r\nNofPeople=500\r\n"), 1);
  // People have a limit of their own, 200.
  EXPECT_EQ(lists.NofPeople, 200);
}

TEST_F(LevelIni, AMissingFileLeavesNothingOfThePreviousLevel) {
  // Fills every list, and a fog keyframe too, so that each check below would notice a leftover.
  ASSERT_EQ(Load(std::string(kLevel) + "[Fog]\r\nFogColor=1,2,3\r\n"), 1);
  // The failure is told twice, by the result 0 and by the message box, and the lists and weather
  // are cleared all the same.
  EXPECT_EQ(LoadLevelIni(lists, weather, "Nowhere\\", 1, {}), 0);
  EXPECT_EQ(boxes, (std::vector<std::string>{"No Level.ini found"}));
  EXPECT_EQ(lists.objectLists.count, 0);
  EXPECT_EQ(lists.miscScenes.count, 0);
  EXPECT_EQ(lists.miscInternScenes.count, 0);
  EXPECT_EQ(lists.TrafficCar.count, 0);
  EXPECT_EQ(lists.TrafficPath.count, 0);
  EXPECT_EQ(lists.TransportCar.count, 0);
  EXPECT_EQ(lists.PeoplePath.count, 0);
  EXPECT_EQ(lists.NofPeople, 0);
  EXPECT_EQ(lists.maxHeight, 1000000);
  EXPECT_EQ(weather.fog.fogColor, kDefaultFogColor);
  EXPECT_EQ(weather.fogKeys.count, 0);
}

TEST_F(LevelIni, LimitsThatLeaveNoRangeAreRefused) {
  // Equal limits already count as no range: the maximum has to be strictly above the minimum. Both
  // values fall back to their defaults together, and the load itself still succeeds.
  ASSERT_EQ(Load("[Limits]\r\nmaxHeight=5000\r\nminHeight=5000\r\n"), 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("maxHeight 5000.000000 is not above minHeight 5000.000000"), std::string::npos);
  EXPECT_EQ(lists.maxHeight, 1000000);
  EXPECT_EQ(lists.minHeight, -1000000);
}

TEST_F(LevelIni, WithoutFogTheDefaultFogStays) {
  ASSERT_EQ(Load("[3DO]\r\nA.3do\r\n"), 1);
  EXPECT_EQ(weather.fog.fogColor, 0xFF405040u);
  EXPECT_EQ(weather.fog.fogBegin, 512);
  EXPECT_EQ(weather.fog.fogEnd, 800000);
  EXPECT_EQ(weather.fog.cloudFogColor, 0xFF808080u);
  EXPECT_EQ(weather.fog.cloudFogBegin, 1800000);
  EXPECT_EQ(weather.fog.cloudFogEnd, 2800000);
  EXPECT_EQ(weather.fogKeys.count, 0);
  EXPECT_EQ(weather.rainKeys.count, 0);
  EXPECT_EQ(weather.rain.density, 0);
  // Nor is a fog read whose first section has no colour.
  ASSERT_EQ(Load("[Fog]\r\nFogBegin=10\r\n[Fog]\r\nFogColor=1,2,3\r\n"), 1);
  EXPECT_EQ(weather.fogKeys.count, 0);
  EXPECT_EQ(weather.fog.fogBegin, 512);
}

TEST_F(LevelIni, FogKeyframesCarryValuesOnAndMayStartLater) {
  ASSERT_EQ(Load("[Fog]\r\nFogColor=170,180,200\r\nFogEnd=700000\r\nFogTime=40\r\nCloudFogTime=25\r\n"
                 "RandomizeFog=0\r\n"
                 "[Fog]\r\nFogColor=16,32,48\r\nFogBegin=9000\r\nFogTime=30\r\nRandomizeFog=1\r\n"),
            1);
  ASSERT_EQ(weather.fogKeys.count, 2);
  const cFogKey &a = weather.fogKeys[0], &b = weather.fogKeys[1];
  // 170, 180, 200 are AA, B4, C8 in hex, below an alpha of FF that the reader adds.
  EXPECT_EQ(a.fogColor, 0xFFAAB4C8u);
  EXPECT_EQ(a.fogBegin, 0);  // missing from the first section: 0, not the default
  EXPECT_EQ(a.fogEnd, 700000);
  // A missing colour is plain 0, without the added alpha.
  EXPECT_EQ(a.cloudFogColor, 0u);
  EXPECT_EQ(b.fogColor, 0xFF102030u);
  EXPECT_EQ(b.fogBegin, 9000);
  EXPECT_EQ(b.fogEnd, 700000);    // carried on from the section before
  EXPECT_EQ(b.cloudFogTime, 25);  // likewise
  EXPECT_EQ(b.randomize, 1);
  // Only the second may start the sequence: it does, with the clocks at the first's times.
  EXPECT_EQ(weather.fog.fogColor, b.fogColor);
  // The clocks stand at the end of the first keyframe, as if it had already run: FogTime 40 and
  // CloudFogTime 25.
  EXPECT_EQ(weather.fogClock, 40);
  EXPECT_EQ(weather.cloudFogClock, 25);

  // RandomizeFog does not carry on; with none set the sequence starts at the first.
  ASSERT_EQ(Load("[Fog]\r\nFogColor=1,1,1\r\nRandomizeFog=1\r\nFogTime=5\r\n[Fog]\r\nFogColor=2,2,2\r\n"), 1);
  EXPECT_EQ(weather.fogKeys[1].randomize, 0);
  // The first keyframe, although it is the second test of the rule: its own RandomizeFog=1 makes
  // it the only candidate, so nothing lies before it and the clock is 0.
  EXPECT_EQ(weather.fog.fogColor, 0xFF010101u);
  EXPECT_EQ(weather.fogClock, 0);
}

TEST_F(LevelIni, RainKeyframesAndTheRandomStart) {
  // Two keyframes may start; the draw picks one of them, and the clock is the time before it.
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    crt::srand(seed);
    ASSERT_EQ(Load("[Rain]\r\nTime=60\r\nDensity=0\r\nRandomize=1\r\n[Rain]\r\nDensity=40\r\n"
                   "[Rain]\r\nTime=30\r\nDensity=80\r\nRandomize=1\r\n"),
              1);
    ASSERT_EQ(weather.rainKeys.count, 3);
    EXPECT_EQ(weather.rainKeys[1].time, 60);  // carried on
    // The same seed again replays the loader's draw. This works only while the rain start is the
    // first random number the load takes; another draw ahead of it would break the match.
    crt::srand(seed);
    // The candidates are keyframes one and three, so a draw of 1 means the third.
    const bool third = RandomInt(0, 1) == 1;
    EXPECT_EQ(weather.rain.density, third ? 80 : 0) << seed;
    // Before the third keyframe lie the first with 60 and the second with its carried-on 60,
    // together 120.
    EXPECT_EQ(weather.rainClock, third ? 120 : 0) << seed;
  }
}

// Time carries on from section to section but Density does not, so the second section is an error.
// It discards the good keyframe before it and ends the weather there: the fog, read earlier,
// stays, while sun and wind are not reached.
TEST_F(LevelIni, RainWithoutDensityStopsTheWeather) {
  // Differs from the strength=8 in the file, so an unread wind section shows.
  gWindStrength = 3;
  ASSERT_EQ(Load("[Fog]\r\nFogColor=9,9,9\r\n"
                 "[Rain]\r\nTime=10\r\nDensity=5\r\n[Rain]\r\nTime=20\r\n"
                 "[Sun]\r\nmode=night\r\n[Wind]\r\nstrength=8\r\n"),
            1);  // the weather's result is not the file's
  EXPECT_EQ(boxes, (std::vector<std::string>{"rain: Density not found"}));
  EXPECT_EQ(weather.fog.fogColor, 0xFF090909u);  // as read
  EXPECT_EQ(weather.rainKeys.count, 0);          // as it was
  EXPECT_EQ(weather.rain.density, 0);
  EXPECT_EQ(gSunMode, kSunDay);  // not read
  EXPECT_EQ(gWindStrength, 3);

  cParseText ini;
  folder.Write("w.ini", "[Rain]\r\nTime=1\r\n");
  ASSERT_EQ(ini.ReadFile("w.ini", -1, 0), 1);
  // Called directly, LoadWeather does report the failure that LoadLevelIni leaves out of its
  // result.
  EXPECT_EQ(LoadWeather(weather, ini), 0);
}

// Missing values follow two rules. The sun's position and both wind values keep what they had,
// while the two light colours go back to their defaults.
TEST_F(LevelIni, SunAndWind) {
  gSunPosition = {1, 2, 3};
  gWindStrength = 7;
  gWindGusts = 11;
  ASSERT_EQ(Load("[Sun]\r\nLight=200,190,160\r\nmode=evening\r\n"), 1);
  EXPECT_EQ(gSunPosition.y, 2);  // kept
  // 200, 190, 160 are C8, BE, A0. Unlike the fog colours, the lights carry no alpha.
  EXPECT_EQ(gSunLight, 0x00C8BEA0u);
  EXPECT_EQ(gAmbientLight, 0x00303030u);  // the default "48,48,48"
  EXPECT_EQ(gSunMode, kSunEvening);
  EXPECT_EQ(gWindStrength, 7);
  EXPECT_EQ(gWindGusts, 11);

  // A mission's weather file without mode keeps it; Level.ini starts from day.
  EXPECT_EQ(Weather("[Sun]\r\nposition=-400000,600000,-250000\r\nAmbientLight=70,70,80\r\n"
                    "[Wind]\r\nstrength=2.5\r\ngusts=10\r\n"),
            1);
  EXPECT_EQ(gSunMode, kSunEvening);
  EXPECT_EQ(gSunPosition.x, -400000);
  EXPECT_EQ(gSunPosition.z, -250000);
  EXPECT_EQ(gAmbientLight, 0x00464650u);
  // The default is 160, 160, 128; the light of 200, 190, 160 from the first file is gone.
  EXPECT_EQ(gSunLight, 0x00A0A080u);  // missing: the default again
  EXPECT_EQ(gWindStrength, 2.5f);
  EXPECT_EQ(gWindGusts, 10);
  // Even without a [Sun] section, a new Level.ini puts the mode back to day.
  ASSERT_EQ(Load("[3DO]\r\nA.3do\r\n"), 1);
  EXPECT_EQ(gSunMode, kSunDay);
}

// Damaged files are read as far as they make sense and never read past their end.
TEST_F(LevelIni, DamagedFilesAreReadSafely) {
  std::string nul = kLevel;
  // Index 20 is the R of EXTRA.3do, so the NUL falls inside a list entry.
  nul[20] = '\0';
  // The first 60 characters of kLevel end right behind [MISCINTERN], which puts the unfinished
  // [Traf on the same line. The noise is built with an explicit length of 9 because it contains a
  // NUL, where a plain literal would end.
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"cut in a section name", std::string(kLevel).substr(0, 60) + "[Traf"},
      {"cut after a key", "[Fog]\r\nFogColor="},
      {"colour with one number", "[Fog]\r\nFogColor=255\r\n[Sun]\r\nLight=7"},
      {"values that are no numbers",
       "[Fog]\r\nFogColor=a,b,c\r\nFogBegin=x\r\n[Traffic]\r\nNofTrafficCars=many\r\n"},
      {"a NUL inside", nul},
      {"a line longer than a line buffer",
       "[3DO]\r\n" + std::string(5000, 'x') + "\r\n[MISC]\r\n" + std::string(3000, 'y')},
      {"only separators", "[Traffic]\r\n= , = ,\r\nTrafficCar=,,\r\n[Transport]\r\nTransportCar=BUS\r\n"},
      {"binary noise", std::string("\xFF\x00[\x01]\r\n=\xFE", 9) + std::string(100, '\x80')},
  };
  for (const auto& c : cases) {
    boxes.clear();
    // Damage is not a failure: every one of these texts still loads with result 1.
    EXPECT_EQ(Load(c.text), 1) << c.what;
    // Below 32 means that each name is terminated inside its field, even the one cut from 5000
    // characters.
    for (const cLevelName& n : lists.objectLists) EXPECT_LT(std::strlen(n.name), 32u) << c.what;
  }
  // The numbers that are missing count as 0, so 255 alone is pure red.
  ASSERT_EQ(Load("[Fog]\r\nFogColor=255\r\n"), 1);
  EXPECT_EQ(weather.fog.fogColor, 0xFFFF0000u);
  // An entry without its second value, or with nothing but separators, adds no record.
  ASSERT_EQ(Load("[Transport]\r\nTransportCar=BUS\r\n[Traffic]\r\nTrafficCar=,,\r\n"), 1);
  EXPECT_EQ(lists.TransportCar.count, 0);
  EXPECT_EQ(lists.TrafficCar.count, 0);
}

}  // namespace
