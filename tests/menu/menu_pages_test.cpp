// The menu's modes, page records and back stack, driven frame by frame.
#include "menu/menu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/input.h"
#include "menu/menu_services.h"
#include "missions/missions_state.h"
#include "platform/win32/messagebox.h"

namespace {

// Stands in for the menu's outlet and logs sound starts, movie switches and leave hooks as
// strings, so that a test can compare their order. The fixture connects it to a fresh cMenu, Start
// enters a mode and empties the log, and RunChange advances the fades and the pending page change
// until the new page is in place. The fade times, the menu result and the player status are
// globals that outlive a test, so setup and teardown put them back.
struct Recorder : cMenuOutlet {
  std::vector<std::string> events;
  int sliderPlaying = 0;
  // Only the slider can be reported as playing, and by default it is not, so slide requests reach
  // the log.
  int SoundPlaying(MenuSoundId id) override { return id == kMenuSlider && sliderPlaying; }
  void PlaySound(MenuSoundId id) override { events.push_back(id == kMenuSlider ? "slider" : "other"); }
  void StartMovie() override { events.push_back("movie on"); }
  void StopMovie() override { events.push_back("movie off"); }
  void LeavePageHook(std::int32_t type) override { events.push_back("leave " + std::to_string(type)); }
};

class MenuPages : public ::testing::Test {
 protected:
  cMenu menu;
  Recorder out;
  void SetUp() override {
    menu.outlet = &out;
    gPlayerStatus.championshipActive = 0;
    menu.ResetPageRecords();
  }
  void TearDown() override {
    ClearFades();
    // A test that enters a mode with the 0.1 s fade leaves these short; unrestored, a later change
    // would take 1 frame where 5 are expected.
    gMenuFadeIn = gMenuFadeOut = 0.5f;
    gMenuResult = 0;
  }
  // Frames of the given length until the pending change completes; the frames used.
  int RunChange(float dt = 0.1f) {
    // The limit of 100 frames, 10 s at the default length, ends the loop when no change is
    // pending; 0 then means that none completed.
    for (int frame = 1; frame <= 100; ++frame) {
      menu.AdvanceFades(dt);
      if (menu.AdvancePageChange(dt)) return frame;
    }
    return 0;
  }
  void Start(const char* mode) {
    ASSERT_EQ(menu.InitPages(mode), 1);
    ASSERT_EQ(RunChange(), 1);  // the first frame enters the remembered page
    Settle();
    out.events.clear();
  }
  void Settle() {
    // Ten frames make 1 s, longer than the longest fade time of 0.5 s in the mode table.
    for (int i = 0; i < 10; ++i) menu.AdvanceFades(0.1f);
  }
  std::vector<std::int32_t> Stack() {
    MenuPageRecord& r = menu.Record();
    return std::vector<std::int32_t>(r.backStack.data, r.backStack.data + r.backStack.count);
  }
};

TEST(MenuModes, NamesAreFoundCaseInsensitivelyWithTheirStartPagesAndFades) {
  struct Case {
    const char* name;
    int index, startPage;
    float fade;
  } cases[] = {
      {"standard", 0, 9, 0.5f},       {"STANDART_TEST", 1, 9, 0.5f}, {"Adrel_Demo", 2, 6, 0.5f},
      {"DEMOMODE", 3, 8, 0.5f},       {"ranking", 4, -1, 0.5f},      {"CarWon", 5, -1, 0.5f},
      {"EXTRAWON", 6, -1, 0.5f},      {"MissionSelect", 7, 0, 0.1f}, {"MISSIONSELECT_EDITOR", 8, 0, 0.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(FindMenuMode(c.name), c.index);
    EXPECT_EQ(kMenuModes[c.index].startPage, c.startPage);
    EXPECT_FLOAT_EQ(kMenuModes[c.index].fadeTime, c.fade);
  }
  for (const char* bad : {"STANDARDX", "", "STANDAR", "MISSIONSELECT "}) EXPECT_EQ(FindMenuMode(bad), -1) << bad;
  EXPECT_EQ(FindMenuMode(nullptr), -1);
}

TEST(MenuModes, PageTypeTableHasThirtyOneServedTypes) {
  std::string served, movie, logo;
  // Both -1 and kPageTypeCount are probed as well as the ids between them. The served list has
  // gaps at 5 and 23.
  for (int t = -1; t <= kPageTypeCount; ++t) {
    if (IsMenuPageType(t)) served += std::to_string(t) + " ";
    if (PageWantsMovie(t)) movie += std::to_string(t) + " ";
    if (PageShowsLogo(t)) logo += std::to_string(t) + " ";
  }
  EXPECT_EQ(served, "0 1 2 3 4 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 24 25 26 27 28 29 30 31 ");
  EXPECT_EQ(movie, "6 7 8 9 20 22 ");
  EXPECT_EQ(logo, "6 8 9 ");
}

TEST_F(MenuPages, AnIllegalModeShowsItsBoxAndFails) {
  setenv("DROVANE_HEADLESS", "1", 1);
  std::string text;
  win32::SetMessageBoxObserver([&](const std::string&, const std::string& t, win32::UINT) { text = t; });
  EXPECT_EQ(menu.InitPages("MAINMENU"), 0);
  // The observer holds a reference to the local text, so it has to be taken off before the test
  // returns.
  win32::SetMessageBoxObserver({});
  EXPECT_EQ(text, "Illegal MenuMode MAINMENU");
  EXPECT_EQ(StartMenu("NOSUCHMODE"), 0);
}

TEST_F(MenuPages, ResetSetsTheStartPagesAndLeavesTheRewardModesTheirs) {
  for (int mode = 0; mode < kMenuModeCount; ++mode) {
    menu.pageRecords[mode].currentPage = 31;
    menu.pageRecords[mode].backStack.Push(12);
    menu.pageRecords[mode].chapterEntry = 4;
  }
  menu.ResetPageRecords();
  // Modes 4 to 6 have start page -1 in the mode table, so their 31 stays, while the back stack and
  // chapter entry are emptied for every mode.
  const std::int32_t expected[kMenuModeCount] = {9, 9, 6, 8, 31, 31, 31, 0, 0};
  for (int mode = 0; mode < kMenuModeCount; ++mode) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(menu.pageRecords[mode].currentPage, expected[mode]);
    EXPECT_EQ(menu.pageRecords[mode].backStack.count, 0);
    EXPECT_EQ(menu.pageRecords[mode].chapterEntry, 0);
  }
}

TEST_F(MenuPages, ForwardPushesAndBackPopsInOrder) {
  Start("STANDARD");
  ASSERT_EQ(menu.CurrentPage(), kPageMain);
  // Each step: the action, the page after it completes, the stack after it.
  struct Step {
    int request;  // -1 for back
    int push;
    std::int32_t page;
    std::vector<std::int32_t> stack;
  } steps[] = {
      {kPageChapter, 1, kPageChapter, {9}},
      {kPageMissions, 1, kPageMissions, {9, 12}},
      {kPageCarSelect, 1, kPageCarSelect, {9, 12, 13}},
      {kPageGarage, 0, kPageGarage, {9, 12, 13}},  // a replacement keeps the way back
      {-1, 0, kPageMissions, {9, 12}},
      {-1, 0, kPageChapter, {9}},
      {-1, 0, kPageMain, {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.page);
    // Cleared by hand so that the 1 checked below must come from this step's change.
    menu.pageEntered = 0;
    if (s.request >= 0) {
      menu.RequestPage(s.request, s.push);
    } else {
      menu.GoBack();
    }
    EXPECT_EQ(gMouseButtons[0], 2);  // the click that asked is consumed
    // A 1 is a fresh press and a 2 a key held down, so the next page does not take the same Enter
    // as its own.
    EXPECT_EQ(gKeyFrames[KEY_ENTER], 2);
    const int frames = RunChange();
    // Animated changes take the fade time (0.5 s at 0.1 s a frame); a replacement is immediate.
    EXPECT_EQ(frames, s.request >= 0 && !s.push ? 1 : 5);
    EXPECT_EQ(menu.CurrentPage(), s.page);
    EXPECT_EQ(Stack(), s.stack);
    EXPECT_EQ(menu.pageEntered, 1);
  }
}

TEST_F(MenuPages, LeavingRunsTheHookAndRestoresTheTurntableFlags) {
  Start("STANDARD");
  menu.flags = kMenuShowCar | kMenuShowExtra | kMenuShowTrophy;
  menu.RequestPage(kPageCarSelect, 1);
  RunChange();
  menu.RequestPage(kPageGarage, 0);
  RunChange();
  // The car flag is gone by the time the garage is entered. Leaving the garage then takes the
  // extra flag, and going back from the championship start takes the trophy flag.
  EXPECT_EQ(menu.flags, kMenuLayer1 | kMenuShowExtra | kMenuShowTrophy);
  menu.RequestPage(kPageChampionshipStart, 0);
  RunChange();
  EXPECT_EQ(menu.flags, kMenuLayer1 | kMenuShowTrophy);
  menu.GoBack();
  RunChange();
  EXPECT_EQ(menu.flags, kMenuLayer1);
  EXPECT_EQ(menu.CurrentPage(), kPageMain);
  // The two replacements, requested with push 0, log a leave hook but no slider; the forward
  // request and the way back log both.
  EXPECT_EQ(out.events, (std::vector<std::string>{"slider", "leave 9", "leave 30", "leave 31", "slider", "leave 15"}));
}

TEST_F(MenuPages, ANewRequestReplacesThePendingOneAndTheCurrentPageIsPushed) {
  Start("STANDARD");
  menu.RequestPage(kPageChapter, 1);
  menu.AdvancePageChange(0.2f);
  menu.RequestPage(kPageOptions, 1);  // the timer starts again for the new target
  // Had the first 0.2 s counted, the change would finish after 3 frames; 5 show the full 0.5 s.
  EXPECT_EQ(RunChange(), 5);
  EXPECT_EQ(menu.CurrentPage(), kPageOptions);
  EXPECT_EQ(Stack(), (std::vector<std::int32_t>{kPageMain}));
}

TEST_F(MenuPages, BackWithAnEmptyStackOnlyPlaysTheSlider) {
  Start("STANDARD");
  menu.GoBack();
  EXPECT_EQ(out.events, (std::vector<std::string>{"slider"}));
  EXPECT_EQ(AnyFadeRunning(), 0);
  EXPECT_EQ(RunChange(), 0);
  EXPECT_EQ(menu.CurrentPage(), kPageMain);
  out.sliderPlaying = 1;  // a sound still playing is not started over
  menu.GoBack();
  menu.RequestPage(kPageChapter, 1);
  // No frame has advanced the new request, so no leave hook is logged yet either.
  EXPECT_EQ(out.events, (std::vector<std::string>{"slider"}));
}

TEST_F(MenuPages, ARestartReopensTheLeftPageExceptStandingsWithoutAChampionship) {
  struct Case {
    int championship;
    std::int32_t left, reopened;
    size_t stack;
  } cases[] = {
      {0, kPageMissions, kPageMissions, 2},
      {0, kPageChampionshipStandings, kPageMain, 0},
      {1, kPageChampionshipStandings, kPageChampionshipStandings, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    menu.ResetPageRecords();
    Start("STANDARD");
    menu.RequestPage(kPageChapter, 1);
    RunChange();
    menu.RequestPage(c.left, 1);
    RunChange();
    // The flag matters on the restart: the standings could be entered above while it was still 0.
    gPlayerStatus.championshipActive = c.championship;
    Start("standard");
    EXPECT_EQ(menu.CurrentPage(), c.reopened);
    EXPECT_EQ(Stack().size(), c.stack);
  }
}

TEST_F(MenuPages, AResultWaitsForEveryFade) {
  Start("STANDARD");
  menu.FadeOutPage();
  gMenuResult = kMenuResultGame;
  EXPECT_EQ(menu.ResultReady(), 0);
  menu.AdvanceFades(0.4f);
  EXPECT_EQ(menu.ResultReady(), 0);
  menu.AdvanceFades(0.2f);
  EXPECT_EQ(menu.ResultReady(), 1);
  // The fades have ended by now, so 7 is refused for its value alone.
  gMenuResult = 7;
  EXPECT_EQ(menu.ResultReady(), 0);
}

TEST_F(MenuPages, ADeveloperModeShortensEveryLaterFade) {
  Start("STANDARD");
  menu.RequestPage(kPageChapter, 1);
  EXPECT_EQ(RunChange(), 5);
  Start("MISSIONSELECT");
  // RANKING has a 0.5 s fade in the mode table, yet the 0.1 s of MISSIONSELECT stays in force.
  ASSERT_EQ(menu.InitPages("RANKING"), 1);
  EXPECT_EQ(RunChange(), 0);  // the reward screens have no pages
  menu.modeIndex = kModeStandard;
  menu.RequestPage(kPageMain, 1);
  EXPECT_EQ(RunChange(), 1);
  EXPECT_FLOAT_EQ(gMenuFadeOut, 0.1f);
}

TEST_F(MenuPages, MovieFollowsThePagesThatShowIt) {
  menu.movieAllowed = 1;
  ASSERT_EQ(menu.InitPages("STANDARD"), 1);
  EXPECT_EQ(out.events, (std::vector<std::string>{"movie on"}));
  RunChange();
  menu.RequestPage(kPageOptions, 1);  // already running: not started again
  RunChange();
  menu.RequestPage(kPageFreeFlyCity, 1);
  RunChange();
  EXPECT_EQ(menu.movieFade.down, 1);
  out.events.clear();
  menu.GoBack();  // leaving the city choice stops it; options asks for it again
  // No frame runs after GoBack, so the log holds just what the call itself does, with the movie's
  // stop first.
  EXPECT_EQ(out.events, (std::vector<std::string>{"movie off", "slider"}));
}

TEST_F(MenuPages, FrameTimeIsTheMeanOfThreeClampedFrames) {
  struct Case {
    float in, mean;
  } cases[] = {
      {1.0f / 30, 1.0f / 30},
      {1.0f, (2.0f / 30 + 1.0f / 18) / 3},  // a stall counts as 1/18 s
      {0.0f, (1.0f / 30 + 1.0f / 18) / 3},
      {-1.0f, (1.0f / 18) / 3},
  };
  // The order of the cases matters, as each mean includes the two frames before it, and the
  // history starts as if filled with 1/30 s. The stall gives (1/30 + 1/30 + 1/18) / 3, about
  // 0.0407; the negative frame counts as 0 and leaves (1/18 + 0 + 0) / 3, about 0.0185.
  for (const Case& c : cases) EXPECT_NEAR(menu.SmoothFrameTime(c.in), c.mean, 1e-6) << c.in;
}

}  // namespace
