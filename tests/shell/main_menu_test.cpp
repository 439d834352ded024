// The main menu on the demo data, in this process on the OpenGL backend: a
// walk through the page machine by the mouse (forward, back, the quit
// question), then the picture of the main menu with its background, header,
// entries and the focus frame on the answer under the cursor.
#include <gtest/gtest.h>

#include <cstdint>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "base/config.h"
#include "base/game_state.h"
#include "base/input.h"
#include "base/two_d_stuff.h"
#include "core/parse_text.h"
#include "core/report.h"
#include "core/timer.h"
#include "engine/e3d.h"
#include "engine/screenshot.h"
#include "menu/menu_services.h"
#include "platform/d3d8/recording.h"
#include "platform/win32/path.h"
#include "platform/win32/window.h"
#include "shell/init_once.h"
#include "shell/zul.h"
#include "missions/missions_state.h"
#include "missions/player_status.h"
#include "vehicles/car_settings.h"
#include "fixtures/demo_copy.h"
#include "startup_fixture.h"
#include "world/game.h"


namespace {

constexpr int kWidth = 640, kHeight = 480;

std::vector<std::string> gDialogs;
std::vector<std::string> gTrace;

// Time moves only while the menu sleeps to its frame deadline: every frame is 1/180 s.
class SleepClock final : public cTimerClock {
 public:
  double now = 100.0;
  bool QueryPerformanceFrequency(std::int64_t& f) override {
    f = 1000000;
    return true;
  }
  bool QueryPerformanceCounter(std::int64_t& c) override {
    c = std::int64_t(now * 1e6);
    return true;
  }
  std::uint64_t ReadTimeStampCounter() override { return std::uint64_t(now * 1e6); }
  std::uint32_t GetTickCount() override { return std::uint32_t(now * 1000.0); }
  void Sleep(std::uint32_t ms) override { now += ms / 1000.0; }
};

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> bgr;  // top row first
  // Mean colour (r, g, b) of a rectangle in virtual pixels.
  void Mean(int x0, int y0, int x1, int y1, float out[3]) const {
    double sum[3] = {};
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x, ++n)
        for (int c = 0; c < 3; ++c) sum[c] += bgr[std::size_t((y * width + x) * 3 + c)];
    for (int c = 0; c < 3; ++c) out[2 - c] = float(sum[c] / (n > 0 ? n : 1));
  }
  // Pixels of the rectangle brighter than `level` in every channel.
  int Bright(int x0, int y0, int x1, int y1, int level) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const std::uint8_t* p = &bgr[std::size_t((y * width + x) * 3)];
        n += p[0] > level && p[1] > level && p[2] > level;
      }
    return n;
  }
};

// The screenshot: an uncompressed 24-bit TGA, bottom-up unless its descriptor says otherwise.
bool ReadTga(const std::filesystem::path& path, Picture& p) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 18 || b[2] != 2 || b[16] != 24) return false;
  p.width = b[12] | b[13] << 8;
  p.height = b[14] | b[15] << 8;
  const std::size_t row = std::size_t(p.width) * 3, start = 18 + b[0];
  if (b.size() < start + row * std::size_t(p.height)) return false;
  const bool topDown = (b[17] & 0x20) != 0;
  p.bgr.resize(row * std::size_t(p.height));
  for (int y = 0; y < p.height; ++y) {
    const int from = topDown ? y : p.height - 1 - y;
    std::copy_n(b.begin() + std::ptrdiff_t(start + row * std::size_t(from)), row,
                p.bgr.begin() + std::ptrdiff_t(row * std::size_t(y)));
  }
  return true;
}

class MainMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("DROVANE_HEADLESS", "1", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(fixtures::CopyTestDemo(install_.path()));
    ASSERT_TRUE(win32::SetCurrentDirectory(install_.path().string().c_str()));
    cParseText config;
    ASSERT_TRUE(config.ReadFile("config.ini", -1, 0));
    ReadConfigSettings(config, gConfig);
    d3d8::UseOpenGLBackend();
    ASSERT_EQ(E3D_init(nullptr, nullptr), 0);
    ASSERT_EQ(Engine_Set_Device_Properties(kWidth, kHeight, 32, 0, gConfig.gfxHardware), 1);
    SetTimerClock(&clock_);
    SetTimerCalibration(1000000);
    ASSERT_EQ(InitOnce(nullptr, nullptr, "STANDARD"), 1);
    Game.SetViewport(win32::RECT{0, 0, kWidth, kHeight}, gConfig.AspectRatio);
    static const ReportDialogs dialogs{[](const char* t) { gDialogs.push_back(t); },
                                       [](const char* t) { gDialogs.push_back(t); }, nullptr};
    SetReportDialogs(&dialogs);
    gDialogs.clear();
    gTrace.clear();
    gMenuHooks.trace = [](const char* step) { gTrace.push_back(step); };
    gMenuHooks.missionPath = MissionPath;
    gMenuHooks.internMissionPath = InternMissionPath;
    ASSERT_EQ(InitMenuOnce("STANDARD"), 1);
  }
  void TearDown() override {
    EndMenu();
    gMenuHooks.trace = nullptr;
    SetReportDialogs(nullptr);
    Game.Shutdown();
    E3D_exit();
    SetTimerClock(nullptr);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      gMenu.RenderLoop();
      gMouseButtons[0] = 0;
    }
  }
  // The cursor to a point of the virtual screen, then one click there.
  void Click(int x, int y) {
    gMouseX = x, gMouseY = y;
    Frames(10);
    gMouseButtons[0] = 1;
    Frames(1);
  }
  // Focus on an entry and Enter, as the keyboard does; then frames for the change.
  void Choose(std::int32_t id, int after = 200) {
    gMenu.items.SetFocus(id);
    gPlainKeyFrames[KEY_ENTER] = gKeyFrames[KEY_ENTER] = 1;
    Frames(1);
    gPlainKeyFrames[KEY_ENTER] = gKeyFrames[KEY_ENTER] = 0;
    Frames(after);
  }
  // The frame as a picture; kept in MENU_SHOTS when that names a folder (to look at).
  void Shot(const char* name) {
    const std::filesystem::path shots = install_.path() / "shots";
    std::filesystem::create_directories(shots);
    const std::filesystem::path file = shots / (std::string(name) + ".bmp");
    ASSERT_EQ(I3D_save_screenshot_as(file.string().c_str()), 0);
    if (const char* keep = std::getenv("MENU_SHOTS"))
      std::filesystem::copy_file(file, std::string(keep) + "/" + name + ".tga",
                                 std::filesystem::copy_options::overwrite_existing);
  }
  std::vector<std::string> Pages() const {
    std::vector<std::string> pages;
    for (const std::string& t : gTrace)
      if (t.rfind("cMenu: page ", 0) == 0) pages.push_back(t.substr(12));
    return pages;
  }
  SleepClock clock_;
  shell_test::TempFolder install_;
};

TEST_F(MainMenu, TheMouseWalksForwardBackAndOutAndThePictureShowsTheMenu) {
  ASSERT_EQ(StartMenu("STANDARD"), 1) << (gDialogs.empty() ? "" : gDialogs[0]);
  EXPECT_EQ(gLoopMode, kLoopMenu);
  gMouseX = 20, gMouseY = 470;
  Frames(200);
  EXPECT_EQ(gTrace, (std::vector<std::string>{"cMenu: page 9"}));

  Click(320, 294);  // Options, the ninth entry
  Frames(300);
  Click(600, 429);  // Back, where Quit stands on the main page
  Frames(300);
  EXPECT_EQ(gTrace, (std::vector<std::string>{"cMenu: page 9", "cMenu: page 22", "cMenu: page 9"}));
  EXPECT_EQ(gMenu.Record().backStack.count, 0);

  Click(600, 429);  // Quit: the question opens
  Frames(150);
  ASSERT_EQ(gMenu.questions[0].open, 1);
  gMouseX = 165, gMouseY = 265;  // over Yes, inside the question's box: the box takes the focus frame
  Frames(150);
  EXPECT_EQ(gMenu.focusFrame.state, 3);
  EXPECT_EQ(gMenu.items.focusedId, 2000);

  const std::filesystem::path shots = install_.path() / "shots";
  std::filesystem::create_directories(shots);
  ASSERT_EQ(E3D_save_screenshot((shots.string() + "/menu%04d.bmp").c_str()), 0);
  Picture p;
  ASSERT_TRUE(ReadTga(shots / "menu0000.bmp", p));
  ASSERT_EQ(p.width, kWidth);
  float background[3], header[3], footer[3];
  p.Mean(10, 150, 100, 300, background);
  p.Mean(0, 0, 640, 40, header);
  p.Mean(0, 460, 640, 480, footer);
  // The patterns are blue over the dark scene; the header band is dark metal.
  EXPECT_GT(background[2], background[0] + 30) << background[0] << "," << background[1] << "," << background[2];
  EXPECT_GT(background[2], 60.0f);
  EXPECT_GT(header[2], header[0]) << header[0] << "," << header[2];
  EXPECT_LT(header[2], background[2] + 40);
  EXPECT_GT(footer[2], footer[0]);
  // Entries: white text of the title, the entries below the box and the quit entry.
  EXPECT_GT(p.Bright(19, 70, 200, 100, 200), 50) << "title";
  EXPECT_GT(p.Bright(260, 306, 380, 324, 200), 50) << "Credits";
  EXPECT_GT(p.Bright(560, 421, 620, 440, 200), 30) << "Quit";
  // The focus frame's outline runs white along the question's box (its own rim is blue).
  EXPECT_EQ(gMenu.focusFrame.x, 120.0f);
  EXPECT_EQ(gMenu.focusFrame.y, 180.0f);
  EXPECT_GT(p.Bright(130, 180, 510, 183, 200), 500) << "focus frame";
  EXPECT_EQ(p.Bright(400, 170, 500, 177, 200), 0) << "nothing bright beside it";

  gMouseButtons[0] = 1;
  Frames(1);
  Frames(300);
  EXPECT_EQ(gMenuResult, kMenuResultQuit);
  ASSERT_FALSE(gTrace.empty());
  EXPECT_EQ(gTrace.back(), "cMenu: result 5");
  // The result ends the menu's message loop.
  win32::MSG message;
  ASSERT_TRUE(win32::PeekMessage(&message, nullptr, 0, 0, win32::PM_REMOVE));
  EXPECT_EQ(message.message, win32::WM_QUIT);
  EXPECT_TRUE(gDialogs.empty()) << gDialogs[0];
}

// Frames until the menu's player has decoded `pictures` pictures (its timer
// runs on the wall clock while the menu's clock runs on the frames).
bool WaitForMoviePictures(int pictures) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (gMenu.movie.DecodedFrame() < pictures && std::chrono::steady_clock::now() < until) {
    gMenu.RenderLoop();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return gMenu.movie.DecodedFrame() >= pictures;
}

bool QueuedWith(const E3D_material* material) {
  for (std::int32_t i = 0; i < g2DStuff.elements.count; ++i)
    if (g2DStuff.elements[i].material == material) return true;
  return false;
}

TEST_F(MainMenu, TheBackgroundMovieRunsBehindTheMainPageAndStopsWithTheMenu) {
  gConfig.allowVideos = 1;
  gMenuHooks.menuMovie = gMenuMovie;
  ASSERT_EQ(StartMenu("STANDARD"), 1) << (gDialogs.empty() ? "" : gDialogs[0]);
  EXPECT_TRUE(gMenu.movie.Running());
  EXPECT_NE(gMenu.flags & kMenuMovieRunning, 0);
  Frames(200);  // the fades have risen
  ASSERT_TRUE(WaitForMoviePictures(2));

  // The background queues the movie's picture full width, and none of the still layers 1 and 3.
  g2DStuff.ClearElements();
  gMenu.DrawBackground(gMenu.frameTime);
  ASSERT_NE(gMenu.movie.Texture(), nullptr);
  EXPECT_TRUE(QueuedWith(&gMenu.movie.Texture()->material));
  EXPECT_FALSE(QueuedWith(&gMenu.patternMats[0]));
  EXPECT_FALSE(QueuedWith(&gMenu.patternMats[2]));
  g2DStuff.ClearElements();

  // On the screen: the movie's warm rings in place of the blue patterns.
  Frames(5);
  const std::filesystem::path shots = install_.path() / "shots";
  std::filesystem::create_directories(shots);
  ASSERT_EQ(E3D_save_screenshot((shots.string() + "/movie%04d.bmp").c_str()), 0);
  Picture p;
  ASSERT_TRUE(ReadTga(shots / "movie0000.bmp", p));
  // The still layers are blue; the movie brings warm rings and its bright sliding bar.
  int warm = 0, barColumns = 0;
  for (int x = 0; x < p.width; ++x) {
    int bright = 0;
    for (int y = 330; y < 380; ++y) {
      const std::uint8_t* px = &p.bgr[std::size_t((y * p.width + x) * 3)];
      warm += px[2] > px[0] + 40;
      bright += px[0] > 120 && px[1] > 120 && px[2] > 120;
    }
    barColumns += bright > 40;
  }
  EXPECT_GT(warm, 2000);
  EXPECT_GE(barColumns, 10);

  EndMenu();
  EXPECT_FALSE(gMenu.movie.Running());
  EXPECT_TRUE(gDialogs.empty()) << gDialogs[0];
  gConfig.allowVideos = 0;
}

TEST_F(MainMenu, TheRankingScreenWaitsForItsFadeThenForAKeyAndEndsWithResult6) {
  Game.resultBits = kResultRanking;
  ASSERT_EQ(StartMenu("RANKING"), 1) << (gDialogs.empty() ? "" : gDialogs[0]);
  Frames(2);
  EXPECT_NE(gMenu.flags & kMenuShowTrophy, 0);
  const float startZ = gMenu.trophyCell.Position().z;
  EXPECT_LT(startZ, -10000.0f);
  // A key during the fade-in is not taken.
  gKeyFrames[KEY_SPACE] = 1;
  Frames(1);
  gKeyFrames[KEY_SPACE] = 0;
  EXPECT_EQ(gMenu.rewardState, 1);
  Frames(300);
  EXPECT_EQ(gMenu.rewardState, 2);
  EXPECT_NEAR(gMenu.trophyCell.Position().z, 0.0f, 1.0f);  // flown in
  Shot("ranking");
  EXPECT_EQ(gMenuResult, kMenuResultNone);
  gKeyFrames[KEY_SPACE] = 1;
  Frames(1);
  gKeyFrames[KEY_SPACE] = 0;
  EXPECT_EQ(gMenu.rewardState, 3);
  Frames(300);
  EXPECT_EQ(gMenuResult, kMenuResultAfterReward);
  EXPECT_EQ(gMenu.flags & kMenuShowTrophy, 0);
  ASSERT_FALSE(gTrace.empty());
  EXPECT_EQ(gTrace.back(), "cMenu: result 6");
  win32::MSG message;
  ASSERT_TRUE(win32::PeekMessage(&message, nullptr, 0, 0, win32::PM_REMOVE));
  EXPECT_EQ(message.message, win32::WM_QUIT);
  EXPECT_TRUE(gDialogs.empty()) << gDialogs[0];
}

TEST_F(MainMenu, TheCarAndExtraScreensShowWhatWasWonUntilAKey) {
  struct Case {
    const char* mode;
    std::int32_t shown;
  };
  std::snprintf(Game.wonCar, sizeof Game.wonCar, "BViper");
  std::snprintf(Game.wonExtra, sizeof Game.wonExtra, "%.31s", gExtraSettings[0].name);
  for (const Case& c : {Case{"CARWON", kMenuShowCar}, Case{"EXTRAWON", kMenuShowExtra}}) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(StartMenu(c.mode), 1) << (gDialogs.empty() ? "" : gDialogs[0]);
    Frames(2);
    EXPECT_NE(gMenu.flags & c.shown, 0);
    EXPECT_EQ(c.shown == kMenuShowCar ? gMenu.carLoaded : gMenu.extraLoaded, 1);
    const float cameraZ = gCameraMatrix.t.z;
    Frames(400);  // the 1.5 s reward fade pulls the camera back
    EXPECT_LT(gCameraMatrix.t.z, cameraZ - 3000.0f);
    EXPECT_EQ(gMenu.rewardState, c.shown == kMenuShowCar ? 2 : 3);
    Shot(c.mode);
    gMouseButtons[0] = 1;
    Frames(1);
    Frames(400);
    EXPECT_EQ(gMenuResult, kMenuResultAfterReward);
    EXPECT_EQ(gMenu.flags & c.shown, 0);
    win32::MSG message;
    ASSERT_TRUE(win32::PeekMessage(&message, nullptr, 0, 0, win32::PM_REMOVE));
    EXPECT_EQ(message.message, win32::WM_QUIT);
    EndMenu();
  }
  EXPECT_TRUE(gDialogs.empty()) << gDialogs[0];
}

TEST_F(MainMenu, TheLoadingScreenShowsTheCityAndItsBarStopsAtTheFrameEnd) {
  EXPECT_STREQ(LoadingPictureOf("east1"), "load_east1");
  EXPECT_STREQ(LoadingPictureOf("DEMO1"), "loading");
  std::snprintf(gMenuCity, sizeof gMenuCity, "EAST1");
  ShowLoadingScreenFrame(1);
  EXPECT_EQ(LoadingScreenShown(), 1);
  // Loaders that overshoot must not draw past the bar's end.
  ShowLoadingProgress(2500, "Loading");
  const std::filesystem::path shots = install_.path() / "shots";
  std::filesystem::create_directories(shots);
  ASSERT_EQ(E3D_save_screenshot((shots.string() + "/load%04d.bmp").c_str()), 0);
  Picture p;
  ASSERT_TRUE(ReadTga(shots / "load0000.bmp", p));
  auto red = [&](int x, int y) {
    const std::uint8_t* px = &p.bgr[std::size_t((y * p.width + x) * 3)];
    return px[2] > 200 && px[1] < 40 && px[0] < 40;
  };
  EXPECT_TRUE(red(450, 434));
  EXPECT_TRUE(red(614, 436));
  EXPECT_FALSE(red(617, 434));
  EXPECT_FALSE(red(630, 434));
  EXPECT_FALSE(red(500, 440));
  float picture[3];
  p.Mean(50, 50, 400, 400, picture);
  EXPECT_GT(picture[0] + picture[1] + picture[2], 30.0f) << "the loading picture";
  ShowLoadingScreenFrame(0);
  EXPECT_EQ(LoadingScreenShown(), 0);
  EXPECT_TRUE(gDialogs.empty()) << gDialogs[0];
}

TEST_F(MainMenu, APlayerChoosesTheFirstChapterAndMissionAndACarAndTheMissionIsHandedToTheShell) {
  gPlayerStatus.NewPlayer("Tester", 1);
  gPlayerStatus.ownedCars[1].locked = 0;  // the racer may be driven; the others stay locked
  ASSERT_EQ(StartMenu("STANDARD"), 1) << (gDialogs.empty() ? "" : gDialogs[0]);
  Frames(200);
  Shot("main");
  Choose(2);  // Chapters
  ASSERT_EQ(gMenu.CurrentPage(), kPageChapter);
  // Only the first chapter is open; the focus starts on it.
  EXPECT_EQ(gMenu.items.focusedId, 0);
  EXPECT_TRUE(gMenu.items.IsDisabled(1));
  Shot("chapters");
  Choose(0);
  ASSERT_EQ(gMenu.CurrentPage(), kPageMissions);
  EXPECT_EQ(gMenu.Record().chapterEntry, 0);
  ASSERT_GT(gMenu.scrollList.entries.count, 0);
  EXPECT_EQ(gMenu.scrollList.selected, 0);  // the first mission not yet won
  EXPECT_EQ(gMenu.shownCity, 0);
  EXPECT_EQ(gMenu.chapterPicture, 0);
  Shot("missions");

  Choose(4, 300);  // Choose car
  ASSERT_EQ(gMenu.CurrentPage(), kPageCarSelect);
  EXPECT_EQ(gMenu.carLoaded, 1);
  EXPECT_NE(gMenu.flags & kMenuShowCar, 0);
  ASSERT_EQ(gMenu.scrollList.entries.count, 2);  // the pizza car and the racer; the locked ones are not listed
  EXPECT_EQ(gMenu.scrollList.entries[gMenu.scrollList.selected].value, gPlayerStatus.carChoice[0]);
  Shot("cars");
  Choose(101);  // the second car
  EXPECT_EQ(gPlayerStatus.carChoice[0], gMenu.scrollList.entries[1].value);
  const std::int32_t row = gPlayerStatus.carChoiceSettings[0];
  EXPECT_EQ(row, FindCarSettings("Racer01"));
  Choose(kMenuIdBack, 300);
  ASSERT_EQ(gMenu.CurrentPage(), kPageMissions);
  // Leaving the car page saved the choice.
  EXPECT_TRUE(std::filesystem::exists(install_.path() / "saves"));

  Choose(3, 300);  // Start mission
  EXPECT_EQ(gMenuResult, kMenuResultGame);
  EXPECT_STREQ(gMenuCity, "DEMO1");
  EXPECT_STREQ(gMenuMission, "demo1_m1");
  EXPECT_EQ(gMenuChapter, 1);
  EXPECT_EQ(gMenuChapterIndex, 0);
  EXPECT_EQ(gMenuMissionIndex, 0);
  EXPECT_EQ(gMenuCarIndex, row);
  EXPECT_EQ(gMenuReplay, -1);
  EXPECT_EQ(gPlayerStatus.missionIntroRequest, 1);  // the campaign's very first mission
  EXPECT_EQ(Pages(), (std::vector<std::string>{"9", "12", "13", "30", "13"}));
  EXPECT_EQ(gTrace.back(), "cMenu: result 1");
  EXPECT_TRUE(gDialogs.empty()) << gDialogs[0];
  gPlayerStatus = cPlayerStatus();
}

TEST_F(MainMenu, WithoutAPlayerNoChampionshipStarts) {
  gPlayerStatus = cPlayerStatus();
  ASSERT_EQ(StartMenu("STANDARD"), 1) << (gDialogs.empty() ? "" : gDialogs[0]);
  Frames(200);
  for (std::int32_t id : {1, 2, 4, 5, 6, 14}) EXPECT_TRUE(gMenu.items.IsDisabled(id)) << id;
  for (std::int32_t id : {0, 7, 8, 13}) EXPECT_FALSE(gMenu.items.IsDisabled(id)) << id;
  Choose(14);
  EXPECT_EQ(gMenu.CurrentPage(), kPageMain);
  // Even on the championship page itself (reached some other way) a racer cannot be chosen.
  gMenu.RequestPage(kPageChampionshipStart, 1);
  Frames(200);
  ASSERT_EQ(gMenu.CurrentPage(), kPageChampionshipStart);
  Choose(2);
  EXPECT_EQ(gPlayerStatus.championshipActive, 0);
  EXPECT_EQ(gMenu.CurrentPage(), kPageChampionshipStart);
  EXPECT_FALSE(std::filesystem::exists(install_.path() / "saves"));
}

TEST_F(MainMenu, AChampionshipStartsWithTheChosenRacerAndItsStandingsLeadBackToTheMainPage) {
  gPlayerStatus.NewPlayer("Tester", 0);
  ASSERT_EQ(StartMenu("STANDARD"), 1) << (gDialogs.empty() ? "" : gDialogs[0]);
  Frames(200);
  Choose(14);
  ASSERT_EQ(gMenu.CurrentPage(), kPageChampionshipStart);
  EXPECT_NE(gMenu.flags & kMenuShowTrophy, 0);
  Shot("championship");
  Choose(2, 300);
  EXPECT_EQ(gPlayerStatus.championshipActive, 1);
  EXPECT_EQ(gPlayerStatus.racerOrder[0], 2);
  ASSERT_EQ(gMenu.CurrentPage(), kPageChampionshipStandings);
  ASSERT_EQ(gMenu.Record().backStack.count, 1);
  EXPECT_EQ(gMenu.Record().backStack[0], kPageMain);
  EXPECT_EQ(gMenu.flags & kMenuShowTrophy, 0);
  Shot("standings");
  ASSERT_TRUE(gDialogs.empty()) << gDialogs[0];
  Choose(3, 300);
  EXPECT_EQ(gMenuResult, kMenuResultChampionship);
  EXPECT_STREQ(gMenuCity, "DEMO1");
  EXPECT_STREQ(gMenuMission, "demo1_champ");
  EXPECT_EQ(gMenuChapter, 11);
  EXPECT_EQ(gMenuChapterIndex, 10);
  EXPECT_EQ(gExtrasMask, 0x8000380);
  EXPECT_TRUE(gDialogs.empty()) << gDialogs[0];
  gPlayerStatus = cPlayerStatus();
}

TEST_F(MainMenu, TheGarageFitsAnExtraAndFreeFlyingStartsInTheChosenCity) {
  gPlayerStatus.NewPlayer("Tester", 0);
  gPlayerStatus.AddExtra("Accel01");
  gPlayerStatus.AddExtra("GPSA00");
  gPlayerStatus.SelectCar(0, 0);  // the pizza car, class 1: level-1 extras fit
  ASSERT_EQ(StartMenu("STANDARD"), 1) << (gDialogs.empty() ? "" : gDialogs[0]);
  Frames(200);
  gMenu.carPageSlot = 0;
  gMenu.RequestPage(kPageCarSelect, 1);
  Frames(300);
  ASSERT_EQ(gMenu.CurrentPage(), kPageCarSelect);
  ASSERT_TRUE(gMenu.items.Contains(0)) << "the garage button";
  Choose(0, 300);
  ASSERT_EQ(gMenu.CurrentPage(), kPageGarage);
  EXPECT_NE(gMenu.flags & kMenuShowExtra, 0);
  EXPECT_EQ(gMenu.flags & kMenuShowCar, 0);
  // The level-1 extra first, the level-0 one after it.
  ASSERT_EQ(gMenu.scrollList.entries.count, 2);
  EXPECT_EQ(gMenu.scrollList.entries[0].value, 0);
  EXPECT_EQ(gMenu.scrollList.entries[0].text[0], '\x8A');
  Choose(100);
  EXPECT_EQ(gMenu.extraLoaded, 1);
  Shot("garage");
  Choose(0, 150);  // Fit: the question opens
  ASSERT_EQ(gMenu.questions[3].open, 1);
  Choose(2000, 200);  // Yes
  EXPECT_EQ(gPlayerStatus.ownedExtras[0].car, 0);
  EXPECT_EQ(gMenu.scrollList.entries[0].text[0], '\x85');
  Choose(kMenuIdBack, 300);
  Choose(kMenuIdBack, 300);
  ASSERT_EQ(gMenu.CurrentPage(), kPageMain);

  Choose(5, 300);  // Free flying
  ASSERT_EQ(gMenu.CurrentPage(), kPageFreeFlyCity);
  // A new player has won nowhere: only the first city after the test city is offered.
  ASSERT_EQ(gMenu.scrollList.entries.count, 1);
  EXPECT_EQ(gMenu.scrollList.entries[0].value, 1);
  Shot("freeflying");
  Choose(4, 300);
  EXPECT_EQ(gMenuResult, kMenuResultGame);
  EXPECT_STREQ(gMenuCity, "DEMO2");
  EXPECT_STREQ(gMenuMission, "Freeflying");
  EXPECT_EQ(gMenuChapter, -1);
  // The fitted extra and the level-0 one.
  EXPECT_EQ(gExtrasMask, 0x8000001 | 0x4000080);
  EXPECT_TRUE(gDialogs.empty()) << gDialogs[0];
  gPlayerStatus = cPlayerStatus();
}

}  // namespace
