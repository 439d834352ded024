// The player page: creating a player through the name entry and the
// difficulty question, loading and deleting with config.ini following, and
// the completion percentage.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/input.h"
#include "core/report.h"
#include "fixtures/scratch_folder.h"
#include "menu/menu.h"
#include "missions/campaign.h"
#include "missions/missions_state.h"
#include "missions/player_status.h"

namespace {

// Both report callbacks append here. They are lambdas without captures, so they can only reach a
// variable at namespace scope. SetUp empties it, which lets a test take an empty list as proof
// that its own steps reported nothing.
std::vector<std::string> gMessages;

// The last player starts as "-", so a test can tell a written name, and also a value cleared to
// nothing, from a line that was left untouched.
constexpr const char* kConfig = "[Initialize]\r\nLanguage=English\r\nLastSelectedPlayer=-\r\nLastMPName=-\r\n";

class PlayerPage : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static because SetReportDialogs receives its address, which has to stay valid after SetUp
    // returns.
    static const ReportDialogs dialogs{[](const char* t) { gMessages.push_back(t); },
                                       [](const char* t) { gMessages.push_back(t); }, nullptr};
    SetReportDialogs(&dialogs);
    gMessages.clear();
    folder_.Write("config.ini", kConfig);
    folder_.MakeFolder("saves");
    gPlayerStatus = cPlayerStatus();
    ClearFades();
    gMenu.pageFade.Reset(0);
    gMenu.modeIndex = kModeStandard;
    gMenuModal = 0;
    gMenu.inputEnabled = 1;
  }
  void TearDown() override {
    gPlayerStatus = cPlayerStatus();
    for (int i = 9; i <= 12; ++i) gMenu.questions[i] = cMenuQuestionBox();
    gMenu.textEntries[2] = cMenuTextEntry();
    gMenuModal = 0;
    gMenu.inputEnabled = 1;
    gMenu.Record().currentPage = kPageMain;
    gMenu.pageEntered = 0;
    SetReportDialogs(nullptr);
  }
  void Enter() {
    gMenu.Record().currentPage = kPagePlayer;
    gMenu.pageEntered = 1;
    Frame();
  }
  // Runs the page for 0.05 seconds and then clears the mouse button and both key arrays, so a
  // press set up by Choose or Key lasts exactly one frame.
  void Frame() {
    gMenu.PlayerPage(0.05f);
    gMouseButtons[0] = 0;
    std::memset(gKeyFrames, 0, sizeof gKeyFrames);
    std::memset(gPlainKeyFrames, 0, sizeof gPlainKeyFrames);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  void Focus(std::int32_t id) { gMenu.focusId = gMenu.items.focusedId = id; }
  void Choose(std::int32_t id) {
    Focus(id);
    gMouseButtons[0] = 1;
    Frame();
  }
  void Key(int key) {
    gKeyFrames[key] = gPlainKeyFrames[key] = 1;
    Frame();
  }
  // Presses the button once per frame until the box lets go of the modal flag, for at most 100
  // frames or 5 seconds. The last Frame gives the page a pass after the box has closed. A failed
  // ASSERT leaves only this helper, and the calling test goes on.
  void Answer(std::int32_t button) {
    ASSERT_EQ(gMenuModal, 1);
    for (int i = 0; i < 100 && gMenuModal; ++i) Choose(button);
    ASSERT_EQ(gMenuModal, 0);
    Frame();
  }
  // The name typed into the new player's entry and ended with Enter.
  void TypeName(const std::vector<int>& keys) {
    Choose(0);
    ASSERT_EQ(gMenu.inputEnabled, 0);
    // Twelve frames of 0.05 seconds are 0.6 seconds; keys are sent only after that.
    Frames(12);  // the box grows in
    for (int k : keys) Key(k);
    Key(KEY_ENTER);
    Frames(12);  // and shrinks away
    EXPECT_EQ(gMenu.inputEnabled, 1);
  }
  std::vector<std::string> Listed() {
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < gMenu.scrollList.entries.count; ++i) names.push_back(gMenu.scrollList.entries[i].text);
    return names;
  }
  // Needs a list that is not empty and a valid selection, since the index is used unchecked.
  std::string SelectedName() { return gMenu.scrollList.entries[gMenu.scrollList.selected].text; }
  std::vector<std::int32_t> Navigation() {
    std::vector<std::int32_t> ids;
    for (std::int32_t i = 0; i < gMenu.items.navigation.count; ++i) ids.push_back(gMenu.items.navigation[i].id);
    return ids;
  }
  fixtures::WorkingFolder folder_{"player_page"};
};

TEST_F(PlayerPage, ANewPlayerIsSavedChosenAndRememberedAndANameIsTakenOnce) {
  Enter();
  EXPECT_TRUE(Listed().empty());
  // With no player there is neither a list line nor item 2, the one that deletes. List lines take
  // the ids from 100 upwards.
  EXPECT_EQ(Navigation(), (std::vector<std::int32_t>{0, kMenuIdBack}));

  TypeName({KEY_A, KEY_N, KEY_N, KEY_A});
  Answer(2003);  // the second difficulty
  // The streamed front() is evaluated only when the check fails, so an empty list is never read.
  EXPECT_TRUE(gMessages.empty()) << gMessages.front();
  EXPECT_EQ(gPlayerStatus.profileActive, 1);
  EXPECT_STREQ(gPlayerStatus.name, "ANNA");
  // Difficulties count from zero, so the second one is stored as 1.
  EXPECT_EQ(gPlayerStatus.difficulty, 1);
  EXPECT_TRUE(std::filesystem::exists(folder_.Host("saves/ANNA.sav")));
  // The line end belongs to the search text, so a longer name beginning with ANNA would not pass.
  EXPECT_NE(folder_.Read("config.ini").find("LastSelectedPlayer=ANNA\r\n"), std::string::npos);
  EXPECT_EQ(Listed(), std::vector<std::string>{"ANNA"});
  EXPECT_EQ(SelectedName(), "ANNA");
  EXPECT_EQ(Navigation(), (std::vector<std::int32_t>{0, 2, kMenuIdBack, 100}));

  // The same name in other letters: only the notice.
  TypeName({KEY_A, KEY_N, KEY_N, KEY_A});
  ASSERT_EQ(gMenu.questions[10].open, 1);
  Answer(2000);
  // Box 9 staying closed shows that a taken name ends at the notice and creation goes no further.
  EXPECT_EQ(gMenu.questions[9].open, 0);
  // An empty name does nothing.
  TypeName({});
  EXPECT_EQ(gMenuModal, 0);
  EXPECT_EQ(Listed(), std::vector<std::string>{"ANNA"});
}

TEST_F(PlayerPage, RefusingALoadKeepsTheSelectionAndDeletingLeavesNoPlayer) {
  for (const char* name : {"ANNA", "BEN"}) {
    cPlayerStatus p;
    p.NewPlayer(name, 0);
    ASSERT_EQ(p.Save(), 1);
  }
  // Loaded before Enter so that the page opens with BEN as the active player and has to select his
  // line itself.
  ASSERT_EQ(gPlayerStatus.Load("BEN"), 1);
  Enter();
  ASSERT_EQ(Listed().size(), 2u);
  EXPECT_EQ(SelectedName(), "BEN");

  // The test doesn't rely on the order of the two saves in the list, so it looks up ANNA's index
  // first. If she is second, her line has id 101.
  const std::int32_t anna = Listed()[0] == "ANNA" ? 0 : 1;
  Choose(100 + anna);  // the list line opens the load question
  ASSERT_EQ(gMenu.questions[11].open, 1);
  // Button 2001 refuses and 2000 accepts. After a refusal both the selection and the loaded player
  // must still be BEN.
  Answer(2001);
  EXPECT_EQ(SelectedName(), "BEN");
  EXPECT_STREQ(gPlayerStatus.name, "BEN");

  Choose(100 + anna);
  Answer(2000);
  EXPECT_STREQ(gPlayerStatus.name, "ANNA");
  EXPECT_NE(folder_.Read("config.ini").find("LastSelectedPlayer=ANNA\r\n"), std::string::npos);
  EXPECT_EQ(SelectedName(), "ANNA");

  Choose(2);
  Answer(2000);
  EXPECT_TRUE(gMessages.empty()) << gMessages.front();
  EXPECT_EQ(gPlayerStatus.profileActive, 0);
  EXPECT_FALSE(std::filesystem::exists(folder_.Host("saves/ANNA.sav")));
  EXPECT_EQ(Listed(), std::vector<std::string>{"BEN"});
  EXPECT_NE(folder_.Read("config.ini").find("LastSelectedPlayer=\r\n"), std::string::npos);
  // BEN's line is still there, but without an active player item 2 is gone again.
  EXPECT_EQ(Navigation(), (std::vector<std::int32_t>{0, kMenuIdBack, 100}));
}

TEST(Completion, NeverDividesByZeroAndStaysWithinAHundred) {
  ClearCampaignTables();
  // Static storage, because the chapter tables keep pointers to these records. Chapters 0 and 6
  // get two missions apiece, so four count in total.
  static MissionInfo missions[4];
  gChapterCount = 11;
  for (int i = 0; i < 4; ++i) gChapters[i < 2 ? 0 : 6].missions.Push(&missions[i]);
  cPlayerStatus p;
  p.NewPlayer("X", 0);
  EXPECT_FLOAT_EQ(CompletionPercentage(p), 0.0f);

  // Three wins of one mission count once. With the record from chapter 7 left out, 2 of 4 missions
  // are won: 50 percent, weighted 0.6, gives 30.
  p.wonMissions[0] = {3, 0, 0};
  p.wonMissions[1] = {1, 6, 1};
  p.wonMissions[2] = {1, 7, 0};  // the race tests do not count
  p.wonMissionCount = 3;
  EXPECT_FLOAT_EQ(CompletionPercentage(p), 0.6f * 50.0f);

  // A running championship whose level has no races: its stage alone.
  p.championshipActive = 1;
  p.championshipChapter = 10;
  p.championshipRace = 2;
  EXPECT_FLOAT_EQ(CompletionPercentage(p), 0.6f * 50.0f);
  // With two races in the stage, the championship part becomes 19 and the total 7.6 + 30 = 37.6.
  gChapters[10].missions.Push(&missions[0]);
  gChapters[10].missions.Push(&missions[1]);
  EXPECT_FLOAT_EQ(CompletionPercentage(p), 0.4f * 19.0f + 0.6f * 50.0f);

  p.championshipsWon = 1;
  for (int i = 0; i < 4; ++i) p.wonMissions[i] = {1, i < 2 ? 0 : 6, i};
  p.wonMissions[4] = {1, 0, 0};  // more records than missions
  p.wonMissionCount = 5;
  // Five records over four missions would make 125 percent, so the mission part has to be capped
  // for the sum to stay at 100.
  EXPECT_FLOAT_EQ(CompletionPercentage(p), 100.0f);

  // No campaign at all.
  ClearCampaignTables();
  // The won championship still gives its 40, while the mission part is 0 because there is nothing
  // to divide by.
  EXPECT_FLOAT_EQ(CompletionPercentage(p), 40.0f);
}

}  // namespace
