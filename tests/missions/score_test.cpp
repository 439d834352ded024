// The high-score table against Highscore.dat files written here.
#include "missions/score.h"

#include <cmath>
#include <limits>

#include "progress_fixture.h"
#include "writers/write_highscore.h"

namespace {

using ScoreTest = ProgressTest;

// The third index runs fastest, then the second: (1 x 16 + 2) x 3 + 0 = 54 entries of 40 bytes
// come first, which gives byte 2160. Building the entry by hand pins the layout apart from the
// writer that the other tests lean on.
TEST_F(ScoreTest, EntriesLieWhereTheFileHasThem) {
  // Entry (1, 2, 0) at byte 40 x (3 x 18) = 2160, written by hand.
  std::vector<std::uint8_t> bytes = writers::highscore_bytes({});
  // 20 x 16 x 3 = 960 entries of 40 bytes each: a 32-byte name, then two floats.
  ASSERT_EQ(bytes.size(), 38400u);
  // An empty entry's name is twelve dots, so the field is zeroed first; otherwise dots left behind
  // ANNA could spoil the byte comparisons below.
  std::memset(bytes.data() + 2160, 0, 32);
  PutText(bytes, 2160, "ANNA");
  PutFloat(bytes, 2160 + 32, 61.5f);
  PutFloat(bytes, 2160 + 36, 118.5f);
  WriteBytes("Highscore.dat", bytes);

  // Load gives 0 here, for a missing file and for a refused one alike, so the tests judge success
  // by the entries and the message boxes.
  EXPECT_EQ(gScore.Load(), 0);
  const ScoreEntry* entry = gScore.Entry(1, 2, 0);
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry->name, "ANNA");
  EXPECT_EQ(entry->best, 61.5f);
  EXPECT_EQ(entry->clock, 118.5f);
  EXPECT_STREQ(gScore.Entry(1, 2, 1)->name, "............");
  EXPECT_EQ(writers::highscore_bytes({{1, 2, 0, "ANNA", 61.5f, 118.5f}}), bytes);

  ASSERT_EQ(gScore.Save(), 1);
  EXPECT_EQ(ReadBytes("Highscore.dat"), bytes);
  EXPECT_FALSE(Exists("Highscore.dat.tmp"));
  EXPECT_TRUE(boxes.empty()) << AllBoxes();
}

TEST_F(ScoreTest, MissingFileGivesAResetTableThatTheFirstSaveCreates) {
  // Before a load the table holds its start values, a dashed name and a best of -1. Loading
  // without a file replaces them with empty entries.
  EXPECT_STREQ(gScore.Entry(0, 0, 0)->name, "---");
  EXPECT_EQ(gScore.Entry(0, 0, 0)->best, -1.0f);
  EXPECT_EQ(gScore.Load(), 0);
  // Both ends of each index range, so a table filled only in part would show up.
  for (int c : {0, 19})
    for (int m : {0, 15})
      for (int d : {0, 2}) {
        EXPECT_STREQ(gScore.Entry(c, m, d)->name, "............");
        EXPECT_EQ(gScore.Entry(c, m, d)->best, 0.0f);
        EXPECT_EQ(gScore.Entry(c, m, d)->clock, 0.0f);
      }
  EXPECT_TRUE(boxes.empty()) << AllBoxes();
  ASSERT_EQ(gScore.Save(), 1);
  EXPECT_EQ(ReadBytes("Highscore.dat"), writers::highscore_bytes({}));
}

TEST_F(ScoreTest, ShortFileChangesOnlyTheWholeEntriesAtItsStart) {
  // 100 bytes: entries 0 and 1 whole, 20 bytes of entry 2's name.
  std::vector<std::uint8_t> bytes = writers::highscore_bytes(
      {{0, 0, 0, "ANNA", 10, 20}, {0, 0, 1, "BEN", 11, 21}, {0, 0, 2, "CARLA", 12, 22}});
  bytes.resize(100);
  WriteBytes("Highscore.dat", bytes);
  gScore.Load();
  EXPECT_TRUE(boxes.empty()) << AllBoxes();
  EXPECT_STREQ(gScore.Entry(0, 0, 0)->name, "ANNA");
  EXPECT_STREQ(gScore.Entry(0, 0, 1)->name, "BEN");
  EXPECT_EQ(gScore.Entry(0, 0, 1)->clock, 21.0f);
  // The rest starts clean (not at the start values), so it can be won.
  EXPECT_STREQ(gScore.Entry(0, 0, 2)->name, "............");
  // Index (0, 1, 0) is entry 3, at byte 120, wholly behind the cut.
  EXPECT_EQ(gScore.Entry(0, 1, 0)->best, 0.0f);
}

// A name that fills all 32 bytes loses its last character to the terminator but keeps its times.
// One bad float clears both: NAN's clock of 5 and INF's best of 1 are fine alone, yet read as 0.
TEST_F(ScoreTest, DamagedEntriesAreReadAsNoResultWithTerminatedNames) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  WriteBytes("Highscore.dat",
             writers::highscore_bytes({{0, 0, 0, std::string(32, 'X'), 30, 40},
                                       {0, 0, 1, "NAN", nan, 5},
                                       {0, 0, 2, "NEG", -2, 5},
                                       {3, 4, 2, "INF", 1, std::numeric_limits<float>::infinity()}}));
  gScore.Load();
  EXPECT_EQ(std::string(gScore.Entry(0, 0, 0)->name), std::string(31, 'X'));
  EXPECT_EQ(gScore.Entry(0, 0, 0)->best, 30.0f);
  for (const ScoreEntry* e : {gScore.Entry(0, 0, 1), gScore.Entry(0, 0, 2), gScore.Entry(3, 4, 2)}) {
    EXPECT_EQ(e->best, 0.0f);
    EXPECT_EQ(e->clock, 0.0f);
  }
}

TEST_F(ScoreTest, UnreadableFilesLeaveTheTableAsItWas) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    const char* fileMessage;
  } cases[] = {
      {std::vector<std::uint8_t>(38401, 0), "ReadFile: File (38401) is bigger than allocate Memory (38401)"},
      {{}, "ReadFile: Highscore.dat"},
  };
  for (const Case& c : cases) {
    boxes.clear();
    gScore.Reset();
    // A booked entry tells an untouched table from one that a failed load has reset.
    gScore.Book(2, 3, 1, "KEPT", -1.0f, 50.0f);
    WriteBytes("Highscore.dat", c.bytes);
    EXPECT_EQ(gScore.Load(), 0);
    EXPECT_TRUE(Saw(c.fileMessage)) << AllBoxes();
    EXPECT_TRUE(Saw("cScore: Couldn't Load File Highscore.dat")) << AllBoxes();
    EXPECT_STREQ(gScore.Entry(2, 3, 1)->name, "KEPT");
  }
  EXPECT_EQ(ReadHighscore(std::vector<std::uint8_t>(38401, 0), gScore), false);
}

// Book takes the clock itself as the result when clockStart is -1, and clockStart minus clock when
// counting down. The steps of a list share one entry and build on each other, so their order
// matters.
TEST_F(ScoreTest, OnlyABetterOrEqualTimeIsBookedWithItsName) {
  gScore.Reset();
  struct Step {
    const char* player;
    float clockStart, clock;
    int booked;
    const char* name;
    float best, time;
  } counting_up[] = {
      {"ANNA", -1, 80, 1, "ANNA", 80, 80},  // no result yet
      {"BEN", -1, 90, 0, "ANNA", 80, 80},   // worse: neither time nor name change
      {"CARLA", -1, 80, 1, "CARLA", 80, 80},
      {"DAN", -1, 70, 1, "DAN", 70, 70},
  };
  for (const Step& s : counting_up) {
    EXPECT_EQ(gScore.Book(0, 1, 2, s.player, s.clockStart, s.clock), s.booked) << s.player;
    EXPECT_STREQ(gScore.Entry(0, 1, 2)->name, s.name);
    EXPECT_EQ(gScore.Entry(0, 1, 2)->best, s.best);
    EXPECT_EQ(gScore.Entry(0, 1, 2)->clock, s.time);
  }
  // Counting down from 100: the time used is the score, the clock left its clock.
  Step counting_down[] = {
      {"ANNA", 100, 40, 1, "ANNA", 60, 40},
      {"BEN", 100, 30, 0, "ANNA", 60, 40},
      {"CARLA", 100, 55, 1, "CARLA", 45, 55},
  };
  // ANNA used 100 - 40 = 60, BEN 70, which is worse, and CARLA 45, which wins and leaves more on
  // the clock.
  for (const Step& s : counting_down) {
    EXPECT_EQ(gScore.Book(5, 15, 0, s.player, s.clockStart, s.clock), s.booked) << s.player;
    EXPECT_STREQ(gScore.Entry(5, 15, 0)->name, s.name);
    EXPECT_EQ(gScore.Entry(5, 15, 0)->best, s.best);
    EXPECT_EQ(gScore.Entry(5, 15, 0)->clock, s.time);
  }
  EXPECT_EQ(gScore.Book(5, 15, 0, "EVE", 100, 120), 0);  // a negative time is no result
  // A survival run counts up, and the longer one is the better.
  Step survival[] = {
      {"ANNA", -1, 40, 1, "ANNA", 40, 40},
      {"BEN", -1, 35, 0, "ANNA", 40, 40},
      {"CARLA", -1, 41, 1, "CARLA", 41, 41},
  };
  for (const Step& s : survival) {
    EXPECT_EQ(gScore.Book(3, 2, 1, s.player, s.clockStart, s.clock, true), s.booked) << s.player;
    EXPECT_STREQ(gScore.Entry(3, 2, 1)->name, s.name);
    EXPECT_EQ(gScore.Entry(3, 2, 1)->best, s.best);
  }
  // One step outside the ranges: there is no entry, and a booking is refused rather than written
  // elsewhere.
  for (auto [c, m, d] : {std::tuple{-1, 0, 0}, {20, 0, 0}, {0, 16, 0}, {0, 0, 3}, {0, -1, 0}}) {
    EXPECT_EQ(gScore.Entry(c, m, d), nullptr);
    EXPECT_EQ(gScore.Book(c, m, d, "EVE", -1, 10), 0);
  }
}

TEST_F(ScoreTest, ASavedTableLoadsBackTheSame) {
  gScore.Reset();
  gScore.Book(0, 0, 0, "ANNA", -1, 12.25f);
  gScore.Book(19, 15, 2, "BEN", 300, 100.5f);
  ASSERT_EQ(gScore.Save(), 1);
  // Copies just the ScoreTable part of gScore, which is the part compared below.
  const ScoreTable saved = gScore;
  // Puts the progress state back, so that the values compared have to come from the file.
  ResetProgress();
  gScore.Load();
  // Comparing raw bytes also covers what lies behind the names' terminators.
  EXPECT_EQ(std::memcmp(&saved, static_cast<const ScoreTable*>(&gScore), sizeof saved), 0);
}

}  // namespace
