// The developer choosers: the chapter page's test entry, the mission page's
// lists and the mission start with its city.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/input.h"
#include "core/report.h"
#include "fixtures/scratch_folder.h"
#include "menu/menu_frame.h"
#include "menu/menu_services.h"
#include "missions/campaign.h"
#include "vehicles/car_settings.h"

// The path file's mission folders (mission_paths_double.cpp).
extern char InternMissionPath[260];
extern char MissionPath[260];

namespace {

std::vector<std::string> gMessages;

// Drives gMenu.DeveloperPages directly, one frame per call, with the script folders written into a
// scratch folder. Enter puts a page in place, Choose confirms one of its entries, and the outcome
// is read from the menu globals and gMessages. Those globals outlive a test, so SetUp and TearDown
// both put them back.
class DeveloperPages : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static because the table is handed over by address and has to outlive SetUp; TearDown takes
    // it out again.
    static const ReportDialogs dialogs{[](const char* t) { gMessages.push_back(t); },
                                       [](const char* t) { gMessages.push_back(t); }, nullptr};
    SetReportDialogs(&dialogs);
    gMessages.clear();
    std::strcpy(InternMissionPath, "Intern\\");
    std::strcpy(MissionPath, "Missions\\");
    gMenuHooks.internMissionPath = InternMissionPath;
    gMenuHooks.missionPath = MissionPath;
    // This script has a [MissionParameter] section but no CityName, so it is listed yet cannot be
    // started.
    folder_.Write("Intern/nocity.scr", "[MissionParameter]\r\nTime=10\r\n");
    folder_.MakeFolder("Missions/Chapter1");
    ClearCampaignTables();
    ClearFades();
    gMenu.pageFade.Reset(0);
    gMenu.forwardTimer.Reset(0);
    gMenu.modeIndex = kModeMissionSelect;
    gMenuResult = kMenuResultNone;
  }
  void TearDown() override {
    gMenuHooks.internMissionPath = gMenuHooks.missionPath = "";
    gMenu.Record().currentPage = kPageDevStart;
    gMenu.pageEntered = 0;
    gMenuResult = kMenuResultNone;
    ClearFades();
    SetReportDialogs(nullptr);
  }
  // The page as the page machine leaves it when its fade-in has ended.
  void Enter(std::int32_t page) {
    ClearFades();
    gMenu.pageFade.Reset(0);
    gMenu.Record().currentPage = page;
    gMenu.pageEntered = 1;
    Frame();
  }
  void Frame() {
    gMenu.DeveloperPages(0.05f);
    // The press lasts a single frame; left at 1 it would confirm again on the next one.
    gMouseButtons[0] = 0;
  }
  void Choose(std::int32_t id) {
    gMenu.focusId = gMenu.items.focusedId = id;
    gMouseButtons[0] = 1;
    Frame();
  }
  std::vector<std::int32_t> Navigation() {
    std::vector<std::int32_t> ids;
    for (std::int32_t i = 0; i < gMenu.items.navigation.count; ++i) ids.push_back(gMenu.items.navigation[i].id);
    return ids;
  }
  fixtures::WorkingFolder folder_{"developer_pages"};
};

TEST_F(DeveloperPages, TestChaptersLeadToTheDeveloperFolderAndItsMissionStartsInItsCity) {
  Enter(kPageDevChapter);
  // Entry 50 selects chapter 0, whose scripts come from the Intern folder instead of a Chapter
  // folder.
  Choose(50);
  EXPECT_EQ(gMenuChapter, 0);
  EXPECT_EQ(gMenu.requestedPage, kPageDevMission);

  Enter(kPageDevMission);
  EXPECT_EQ(Navigation(), (std::vector<std::int32_t>{0, kMenuIdBack}));
  Choose(0);
  // A mission without a city leaves the menu running and reports the script's name.
  EXPECT_EQ(gMenuResult, kMenuResultNone);
  ASSERT_EQ(gMessages, std::vector<std::string>{"InitMission: Couldnt find [MissionParameter] CityName in Mission (nocity)"});

  std::filesystem::remove(folder_.Host("Intern/nocity.scr"));
  folder_.Write("Intern/city.scr", "[MissionParameter]\r\nCityName=DEMO2\r\n");
  // Entering the page again rereads the folder, so city.scr now takes id 0, which nocity.scr had
  // before.
  Enter(kPageDevMission);
  Choose(0);
  EXPECT_EQ(gMenuResult, kMenuResultGame);
  EXPECT_STREQ(gMenuCity, "DEMO2");
  EXPECT_STREQ(gMenuMission, "city");
  EXPECT_EQ(gMenuReplay, 0);
  EXPECT_EQ(gExtrasMask, 0x380);
}

TEST_F(DeveloperPages, AChapterWithoutScriptsListsNothingAndAMissingOneSaysSo) {
  // SetUp made the Chapter1 folder but put nothing in it: an empty list is no error. Chapter2 does
  // not exist, which gives the same list plus one message.
  gMenuChapter = 1;
  Enter(kPageDevMission);
  EXPECT_EQ(Navigation(), std::vector<std::int32_t>{kMenuIdBack});
  EXPECT_TRUE(gMessages.empty());
  gMenuChapter = 2;
  Enter(kPageDevMission);
  EXPECT_EQ(Navigation(), std::vector<std::int32_t>{kMenuIdBack});
  ASSERT_EQ(gMessages.size(), 1u);
  EXPECT_NE(gMessages[0].find("ParseMissionNames: Couldnt access Directory"), std::string::npos) << gMessages[0];
}

}  // namespace
