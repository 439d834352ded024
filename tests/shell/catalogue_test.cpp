/*
 * Checks how a mission description text becomes the global tables of cities, redirects, bonus
 * packets, missions and chapters. ParseText writes a text into a temporary folder and has
 * ReadMissionCatalogue read it with kLookups, while a BoxRecorder collects the message boxes.
 * Result and boxes together tell the outcomes apart: 1 without a box, 1 with a notice, and 0 with
 * a refusal. The tables are globals that outlive a read, so a check on them speaks of the latest
 * read.
 */
#include "shell/catalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/crt.h"
#include "missions/campaign.h"
#include "startup_fixture.h"

namespace {

using shell_test::BoxRecorder;
using shell_test::TempFolder;

// Settings tables of the fixture: two cars and two extras.
int FindCar(const char* id) {
  // The numbers returned here come back as goalIndex in the tables (3 for BViper, 5 for Racer01);
  // -1 is what makes the reader report a car as not allowed.
  if (crt::stricmp(id, "BViper") == 0) return 3;
  if (crt::stricmp(id, "Racer01") == 0) return 5;
  return -1;
}
int FindExtra(const char* name) {
  if (crt::stricmp(name, "GPSA00") == 0) return 7;
  if (crt::stricmp(name, "Armour") == 0) return 2;
  return -1;
}
// Only 12 has a text, so the mission with Init=12 must end up titled "Der Anfang"; a title looked
// up under a wrong number would show as TX<?>.
const char* Text(std::int32_t number) { return number == 12 ? "Der Anfang" : "TX<?>"; }

constexpr CatalogueLookups kLookups{FindCar, FindExtra, Text};

// Lines end in CR LF here and in a bare LF in the other tests, so the reader has to take both.
// Chapter One refers to M03 twice before its own line lists it, once spelled m03, which exercises
// forward references and case folding.
const char* kCatalogue =
    "[Cities]\r\n"
    "EAST1\r\n"
    "EAST2\r\n"
    "Old Town\r\n"
    "[Settings]\r\n"
    "RedirectMission=intern_,..\\intern missions\\\r\n"
    "RedirectMission=test,tests\\\r\n"
    "[BonusPackets]\r\n"
    "5=c:BViper\r\n"
    "127=e:GPSA00\r\n"
    "[BonusPacketsLevel]\r\n"
    "EAST=3,c:Racer01\r\n"
    "[Mission]\r\n"
    "id=M01\r\n"
    "Init=12,EAST1,m01.ini\r\n"
    "MenuDesc=301\r\n"
    "Goal=c:BViper,e:GPSA00,c:Racer01\r\n"
    "[Mission]\r\n"
    "id=M02\r\n"
    "Init=The long way home,Old Town,m02.ini\r\n"
    "Goal=x:whatever\r\n"
    "[Mission]\r\n"
    "id=M03\r\n"
    "Init=Third,EAST2,m03.ini\r\n"
    "Goal=none\r\n"
    "[Chapter]\r\n"
    "ChapterName=Chapter One,M03\r\n"
    "Mission=M01\r\n"
    "Mission=M02,M01,M03\r\n"
    "Mission=m03,M01\r\n"
    "[Chapter]\r\n"
    "ChapterName=Chapter Two\r\n"
    "Mission=M02\r\n";

// Returns the reader's own result: 1 when it gets through the text, 0 when it refuses an entry.
int ParseText(const TempFolder& folder, const std::string& text) {
  return ReadMissionCatalogue(folder.Write("MissionDescription.ini", text).c_str(), kLookups);
}

TEST(MissionCatalogue, FillsEveryTableFromTheFixture) {
  TempFolder folder;
  BoxRecorder boxes;
  ASSERT_EQ(ParseText(folder, kCatalogue), 1);
  EXPECT_TRUE(boxes.boxes().empty());

  // Counts are asserted, not just expected, because the lines below index into the tables.
  ASSERT_EQ(gCities.count, 3);
  EXPECT_STREQ(gCities.data[2].name, "Old Town");
  // A city line without a movie must give an empty string; a null pointer would fail this
  // comparison.
  EXPECT_STREQ(gCities.data[0].trackMovie, "");

  ASSERT_EQ(gRedirects.count, 2);
  EXPECT_STREQ(gRedirects.data[0].from, "intern_");
  // The target keeps its inner space and its trailing backslash.
  EXPECT_STREQ(gRedirects.data[0].to, "..\\intern missions\\");

  ASSERT_EQ(gBonusPackets.count, 2);
  EXPECT_EQ(gBonusPackets.data[0].packetNumber, 5);
  EXPECT_EQ(gBonusPackets.data[0].goalKind, kGoalCar);
  EXPECT_EQ(gBonusPackets.data[0].goalIndex, 3);
  // 127 is the highest packet number accepted; 128 is among the refused entries below.
  EXPECT_EQ(gBonusPackets.data[1].packetNumber, 127);
  EXPECT_EQ(gBonusPackets.data[1].goalKind, kGoalExtra);
  EXPECT_EQ(gBonusPackets.data[1].goalIndex, 7);

  ASSERT_EQ(gLevelBonusPackets.count, 1);
  // The key EAST stands for the pair EAST1 and EAST2. City numbers count from one here: EAST1 is
  // data[0] but has number 1.
  EXPECT_EQ(gLevelBonusPackets.data[0].city1, 1);
  EXPECT_EQ(gLevelBonusPackets.data[0].city2, 2);
  EXPECT_EQ(gLevelBonusPackets.data[0].packetNumber, 3);
  EXPECT_EQ(gLevelBonusPackets.data[0].goalIndex, 5);

  ASSERT_EQ(gMissions.count, 3);
  const MissionInfo& first = gMissions.data[0];
  EXPECT_STREQ(first.title, "Der Anfang");  // a number is a text of the table
  EXPECT_STREQ(first.city, "EAST1");
  EXPECT_STREQ(first.missionFile, "m01.ini");
  EXPECT_EQ(first.menuText, 301);
  EXPECT_STREQ(first.goalCar, "Racer01");  // the later car item wins
  EXPECT_STREQ(first.goalExtra, "GPSA00");
  EXPECT_STREQ(gMissions.data[1].title, "The long way home");
  // M02 has no MenuDesc line, which must leave this marker.
  EXPECT_EQ(gMissions.data[1].menuText, kNoMenuText);
  // An unknown goal kind such as x: is passed over silently in a mission, whereas in
  // [BonusPackets] it is refused.
  EXPECT_STREQ(gMissions.data[1].goalCar, "");

  ASSERT_EQ(gChapterCount, 2);
  const ChapterRecord& one = gChapters[0];
  EXPECT_STREQ(one.name, "Chapter One");
  ASSERT_EQ(one.missions.count, 3);
  EXPECT_EQ(one.missions.data[2], &gMissions.data[2]);  // looked up ignoring case
  // The chapter names a mission its list holds only later.
  ASSERT_EQ(one.dependencyCount, 1);
  EXPECT_EQ(one.dependencies[0], 2);
  // This list runs parallel to one.missions: entry 0 (M01) needs nothing, entry 1 (M02) needs 0
  // and 2, and entry 2 (M03) needs one mission.
  ASSERT_EQ(one.missionDependencies.count, 3);
  EXPECT_EQ(one.missionDependencies.data[0].count, 0);
  ASSERT_EQ(one.missionDependencies.data[1].count, 2);
  EXPECT_EQ(one.missionDependencies.data[1].missions[0], 0);
  EXPECT_EQ(one.missionDependencies.data[1].missions[1], 2);
  EXPECT_EQ(one.missionDependencies.data[2].count, 1);
  // Chapters point into gMissions and hold no copies, so M02 is the same record in both chapters.
  EXPECT_EQ(gChapters[1].missions.data[0], &gMissions.data[1]);
}

TEST(MissionCatalogue, MissingFileLeavesAnEmptyCatalogue) {
  TempFolder folder;
  // Fills the tables first, so that the zero counts below prove the second read cleared them. The
  // recorder is created afterwards and sees the boxes of that second read.
  ParseText(folder, kCatalogue);
  BoxRecorder boxes;
  EXPECT_EQ(ReadMissionCatalogue((folder.path() / "none.ini").c_str(), kLookups), 1);
  EXPECT_EQ(gCities.count, 0);
  EXPECT_EQ(gMissions.count, 0);
  EXPECT_EQ(gChapterCount, 0);
  EXPECT_TRUE(boxes.Saw("ReadFile: "));
}

// Each fault in this text raises a box, yet the result stays 1 and the mission is kept.
TEST(MissionCatalogue, NoticesThatLetReadingContinue) {
  TempFolder folder;
  BoxRecorder boxes;
  ASSERT_EQ(ParseText(folder,
                      "[Mission]\nid=M01\nInit=T,EAST1,m.ini\nDesc=old\nMenuDesc=many\n"
                      "Goal=c:Tank,e:GPSA00,e:Laser\n"),
            1);
  EXPECT_TRUE(boxes.Saw("InitOnce: Desc is no longer supported in MissionDescription"));
  EXPECT_TRUE(boxes.Saw("InitOnce: Mission Descriptions No Nr in DESC"));
  EXPECT_TRUE(boxes.Saw("Goal: Car Tank is not allowed"));
  EXPECT_TRUE(boxes.Saw("Goal: Extra Laser is not allowed"));
  ASSERT_EQ(gMissions.count, 1);
  // "many" is not a number, so the mission ends up as if it had no MenuDesc.
  EXPECT_EQ(gMissions.data[0].menuText, kNoMenuText);
  EXPECT_STREQ(gMissions.data[0].goalCar, "");
  EXPECT_STREQ(gMissions.data[0].goalExtra, "");  // a refused item clears the earlier one
}

// The chapters share one name and one mission; repeats still take a place each, so count alone
// decides whether the table overflows. Goal=none has to be there because a mission without a Goal
// line is refused.
std::string Chapters(int count) {
  std::string text = "[Mission]\nid=M\nInit=T,C,m\nGoal=none\n";
  for (int i = 0; i < count; ++i) text += "[Chapter]\nChapterName=C\nMission=M\n";
  return text;
}

std::string Cities(int count) {
  std::string text = "[Cities]\n";
  for (int i = 0; i < count; ++i) text += "CITY" + std::to_string(i) + "\n";
  return text;
}

// Lists the same mission again and again, since a repeat uses up a place in the chapter like any
// other entry.
std::string ChapterMissions(int count) {
  std::string text = "[Mission]\nid=M\nInit=T,C,m\nGoal=none\n[Chapter]\nChapterName=C\n";
  for (int i = 0; i < count; ++i) text += "Mission=M\n";
  return text;
}

// The mission depends on itself count times, on a single Mission line; neither the self-reference
// nor the repeats are refused.
std::string Dependencies(int count) {
  std::string text = "[Mission]\nid=M\nInit=T,C,m\nGoal=none\n[Chapter]\nChapterName=C\nMission=M";
  for (int i = 0; i < count; ++i) text += ",M";
  return text + "\n";
}

TEST(MissionCatalogue, RefusesBadEntriesWithTheirMessage) {
  // A valid mission put before the chapter cases, so that the chapter is what gets refused.
  const std::string mission = "[Mission]\nid=M01\nInit=T,EAST1,m.ini\nGoal=none\n";
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {"[BonusPackets]\n128=c:BViper\n", "BonusPackets: illegal PacketNr 128"},
      {"[BonusPackets]\n-1=c:BViper\n", "BonusPackets: illegal PacketNr -1"},
      {"[BonusPackets]\n4=c:Tank\n", "BonusPackets: Goal Car Tank is not allowed"},
      {"[BonusPackets]\n4=e:Laser\n", "BonusPackets: Goal Extra Laser is not allowed"},
      {"[BonusPackets]\n4=c:BViper\n5=x:BViper\n", "BonusPackets: illegal Goal x:BViper"},
      {"[Cities]\nEAST1\n[BonusPacketsLevel]\nEAST=3,c:BViper\n",
       "BonusPacketsLevel: illegal City EAST1 or EAST2"},
      {"[BonusPacketsLevel]\nEAST=3,c:BViper\n", "BonusPacketsLevel: illegal City EAST1 or EAST2"},
      {"[Cities]\nEAST1\nEAST2\n[BonusPacketsLevel]\nEAST=200,c:BViper\n",
       "BonusPacketsLevel: illegal PacketNr 200"},
      {"[Cities]\nEAST1\nEAST2\n[BonusPacketsLevel]\nEAST=2,e:Laser\n",
       "BonusPacketsLevel: Goal Extra Laser is not allowed"},
      {"[Cities]\nEAST1\nEAST2\n[BonusPacketsLevel]\nEAST=2,q\n", "BonusPacketsLevel: illegal Goal q"},
      {"[Mission]\nInit=T,EAST1,m.ini\nGoal=none\n", "InitOnce: Mission Descriptions id not found"},
      {"[Mission]\nid=M01\nGoal=none\n", "InitOnce: Mission Descriptions Init not found"},
      {"[Mission]\nid=M01\nInit=T,EAST1\nGoal=none\n",
       "InitOnce: Couldn't parse MissionDescritpion Parameter is missing (T,EAST1)"},
      {"[Mission]\nid=M01\nInit=T,EAST1,m.ini\n", "InitOnce: Mission Descriptions goal not found"},
      {mission + "[Chapter]\nMission=M01\n", "InitOnce: Mission Descriptions ChapterName not found"},
      {mission + "[Chapter]\nChapterName=C\nMission=M09\n",
       "InitOnce: Mission Descriptions Mission M09 not found"},
      {mission + "[Chapter]\nChapterName=C,M09\nMission=M01\n",
       "InitOnce: Chapterdependencies Mission M09 not found"},
      {mission + "[Chapter]\nChapterName=C\nMission=M01,M09\n",
       "InitOnce: MissionDependencies Mission M09 not found"},
      {Chapters(21), "more than 20 Chapters"},
      {Dependencies(17), "more than 16 Dependencies"},
      {Cities(17), "InitOnce: Mission Descriptions more than 16 Cities"},
      {ChapterMissions(17), "InitOnce: Mission Descriptions more than 16 Missions in Chapter C"},
  };
  // Folder and recorder are new for each case; otherwise a box from an earlier case could satisfy
  // this one.
  for (const Case& c : cases) {
    TempFolder folder;
    BoxRecorder boxes;
    EXPECT_EQ(ParseText(folder, c.text), 0) << c.text;
    EXPECT_TRUE(boxes.Saw(c.message)) << c.message << " for\n" << c.text;
  }
}

// The other side of the limits above: 20 chapters and 16 dependencies, cities or missions in a
// chapter are accepted, one more is refused. The reads follow each other without a reset, so the
// exact counts also show that entries don't pile up from read to read.
TEST(MissionCatalogue, FullTablesStillFit) {
  TempFolder folder;
  EXPECT_EQ(ParseText(folder, Chapters(20)), 1);
  EXPECT_EQ(gChapterCount, 20);
  EXPECT_EQ(ParseText(folder, Dependencies(16)), 1);
  EXPECT_EQ(gChapters[0].missionDependencies.data[0].count, 16);
  EXPECT_EQ(ParseText(folder, Cities(16)), 1);
  EXPECT_EQ(gCities.count, 16);
  EXPECT_EQ(ParseText(folder, ChapterMissions(16)), 1);
  EXPECT_EQ(gChapters[0].missions.count, 16);
}

TEST(MissionCatalogue, DemoModeReadsItsOwnFile) {
  EXPECT_STREQ(CatalogueFileName("demomode"), "DemoMissionDescription.ini");
  EXPECT_STREQ(CatalogueFileName("STANDARD"), "MissionDescription.ini");
}

}  // namespace
