// The game frame on the demo data, in this process on the OpenGL backend:
// the direct start's city drawn pass by pass and saved by the screenshot
// request, then read back and checked against the scene's layout.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures/demo_copy.h"
#include "base/config.h"
#include "base/game_state.h"
#include "core/parse_text.h"
#include "core/report.h"
#include "engine/e3d.h"
#include "engine/e3d_device.h"
#include "platform/d3d8/recording.h"
#include "platform/win32/path.h"
#include "base/input.h"
#include "shell/frame_step.h"
#include "shell/game_frame.h"
#include "shell/startup.h"
#include "platform/win32/window.h"
#include "vehicles/vehicle_services.h"
#include "shell/init_once.h"
#include "startup_fixture.h"
#include "world/game.h"


namespace {

constexpr int kWidth = 640, kHeight = 480;

std::vector<std::string> gDialogs;

using shell_test::Picture;
using shell_test::ReadTga;

class DemoFrame : public ::testing::Test {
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
    ASSERT_EQ(InitOnce(nullptr, nullptr, gConfig.MainMenu), 1);
    Game.SetViewport(win32::RECT{0, 0, kWidth, kHeight}, gConfig.AspectRatio);
    static const ReportDialogs dialogs{[](const char* t) { gDialogs.push_back(t); },
                                       [](const char* t) { gDialogs.push_back(t); }, nullptr};
    SetReportDialogs(&dialogs);
    gDialogs.clear();
  }
  void TearDown() override {
    Game.EndGame();
    Game.Shutdown();
    E3D_exit();
  }
  // Runs frames, then one more that saves its picture into RecordDirectory.
  bool Shot(int frames, Picture& picture) {
    for (int i = 0; i < frames; ++i) MainRenderLoop(Game, 0);
    Game.screenshotRequest = 1;
    MainRenderLoop(Game, 0);
    const std::filesystem::path saved = install_.path() / Game.RecordDirectory / "frame_0000.bmp";
    return ReadTga(saved, picture);
  }
  shell_test::TempFolder install_;
  shell_test::BoxRecorder boxes_;
};

bool Near(const float c[3], float r, float g, float b, float tolerance) {
  return std::abs(c[0] - r) < tolerance && std::abs(c[1] - g) < tolerance && std::abs(c[2] - b) < tolerance;
}

TEST_F(DemoFrame, TheDirectStartShowsTheStreetBetweenItsBuildingsUnderTheSky) {
  // No record folder yet: the screenshot makes it.
  ASSERT_FALSE(std::filesystem::exists(install_.path() / gConfig.RecordDirectory));
  ASSERT_EQ(Game.StartGame(gConfig.Level, gConfig.Chapter, gConfig.Mission, kStartGame), 1)
      << (gDialogs.empty() ? "" : gDialogs[0]);
  std::snprintf(Game.RecordDirectory, sizeof Game.RecordDirectory, "%s", gConfig.RecordDirectory);
  Game.hudOn = 0;  // the scene alone: the HUD's map would cover the left block
  Picture p;
  ASSERT_TRUE(Shot(10, p));
  ASSERT_EQ(p.width, kWidth);
  ASSERT_EQ(p.height, kHeight);
  EXPECT_TRUE(gDialogs.empty()) << gDialogs[0];
  EXPECT_TRUE(boxes_.boxes().empty()) << boxes_.boxes()[0];
  EXPECT_EQ(std::string(gInfoText.text), "Screenshoot saved at '" + std::string(gConfig.RecordDirectory) + "'");
  // The start's inside view looks down the street along the car's nose
  // (minus Z) from just above the road: road below, brick blocks on both
  // sides, sky between them.
  float sky[3], road[3], left[3], right[3];
  p.Mean(0.45f, 0.02f, 0.55f, 0.12f, sky);
  p.Mean(0.35f, 0.75f, 0.65f, 0.95f, road);
  p.Mean(0.02f, 0.10f, 0.15f, 0.30f, left);
  p.Mean(0.85f, 0.10f, 0.98f, 0.30f, right);
  EXPECT_GT(sky[2], sky[0] + 40) << "sky " << sky[0] << "," << sky[1] << "," << sky[2];
  EXPECT_LT(std::abs(road[0] - road[2]), 25.0f) << "road " << road[0] << "," << road[2];
  EXPECT_LT(road[0], 120.0f) << "road " << road[0];
  EXPECT_GT(left[0], left[2] + 40) << "brick " << left[0] << "," << left[2];
  EXPECT_GT(right[0], right[2] + 40) << "brick " << right[0] << "," << right[2];
  EXPECT_FALSE(Near(road, sky[0], sky[1], sky[2], 30.0f));

  // A record folder that cannot be made (a file of that name) is no saved picture.
  std::ofstream(install_.path() / "blocked") << "x";
  std::snprintf(Game.RecordDirectory, sizeof Game.RecordDirectory, "blocked");
  Game.screenshotRequest = 1;
  MainRenderLoop(Game, 0);
  EXPECT_STREQ(gInfoText.text, "Couldn't save a picture in 'blocked'");
}

TEST_F(DemoFrame, TheHudShowsItsPanelsAndTheMovingMapOverTheGame) {
  std::snprintf(Game.RecordDirectory, sizeof Game.RecordDirectory, "hudshots");
  std::filesystem::create_directories(install_.path() / Game.RecordDirectory);
  ASSERT_EQ(Game.StartGame(gConfig.Level, gConfig.Chapter, gConfig.Mission, kStartGame), 1)
      << (gDialogs.empty() ? "" : gDialogs[0]);
  // Until the mission has faded the HUD in.
  for (int i = 0; i < 2000 && (Game.fadeColour >> 24) < 240; ++i) MainRenderLoop(Game, 0);
  ASSERT_EQ(Game.fadeColour >> 24, 240u);
  // The frame's picture, under the last name the screenshot took.
  auto shoot = [&](Picture& picture) {
    Game.screenshotRequest = 1;
    MainRenderLoop(Game, 0);
    std::filesystem::path last;
    for (const auto& f : std::filesystem::directory_iterator(install_.path() / Game.RecordDirectory))
      if (f.is_regular_file() && (last.empty() || f.path().filename() > last.filename())) last = f.path();
    return !last.empty() && ReadTga(last, picture);
  };
  Picture off, on;
  Game.hudOn = 0;
  ASSERT_TRUE(shoot(off));
  Game.hudOn = 1;
  ASSERT_TRUE(shoot(on));
  EXPECT_TRUE(gDialogs.empty()) << gDialogs[0];
  // Fractions of the 640 x 480 HUD screen.
  auto region = [](const Picture& p, float x0, float y0, float x1, float y1, float rgb[3]) {
    p.Mean(x0 / 640, y0 / 480, x1 / 640, y1 / 480, rgb);
  };
  float a[3], b[3];
  // The frames of the map (10, 10, 165 x 140 inside a 4-pixel edge), the speed panel and the
  // damage panel have the HUD's green edge.
  const float edges[][4] = {{6, 40, 9, 120}, {476, 380, 479, 460}, {7, 442, 10, 468}};
  for (const auto& e : edges) {
    region(on, e[0], e[1], e[2], e[3], a);
    EXPECT_GT(a[1], a[0] + 60) << e[0] << "," << e[1] << ": " << a[0] << "," << a[1] << "," << a[2];
    EXPECT_GT(a[1], a[2] + 30) << e[0] << "," << e[1];
  }
  // The map's picture covers what lay there: the city's dark streets and blocks.
  region(off, 12, 12, 173, 148, a);
  region(on, 12, 12, 173, 148, b);
  EXPECT_GT(std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]), 40.0f)
      << a[0] << "," << a[1] << "," << a[2] << " / " << b[0] << "," << b[1] << "," << b[2];
  EXPECT_LT(b[2], 150.0f);
  // The speed reads 000 in white at (532, 442).
  region(off, 532, 444, 566, 458, a);
  region(on, 532, 444, 566, 458, b);
  EXPECT_GT(b[0] + b[1] + b[2], a[0] + a[1] + a[2] + 60.0f);
}

bool QuitPosted() {
  win32::MSG message = {};
  while (win32::PeekMessage(&message, nullptr, 0, 0, win32::PM_REMOVE) != 0)
    if (message.message == win32::WM_QUIT) return true;
  return false;
}

TEST_F(DemoFrame, TheBenchmarkFliesItsPathsAndSpaceSwitchesTheVertexPath) {
  gConfig.AdrelDemoAllowTnL = 0;
  gConfig.AdrelDemoNoSSEFPUSwitch = 0;
  ASSERT_EQ(Game.StartGame("EAST1", 0, gConfig.Mission, kStartBenchmark), 1);
  EXPECT_EQ(gGameState, kGameStateBenchmark);
  EXPECT_EQ(gDemoPathCount, 3);
  EXPECT_EQ(Game.benchmarkMode, 0);
  EXPECT_EQ(gConfig.ViewingDistance, 1300000.0f);
  for (int i = 0; i < 5; ++i) MainRenderLoop(Game, 0);
  // Space: SSE, FPU, and back to SSE without T&L allowed; with it, T&L third.
  const int expected[] = {1, 0, 1, 2, 0};
  for (int i = 0; i < 5; ++i) {
    if (i == 2) gConfig.AdrelDemoAllowTnL = 1;
    gKeyFrames[KEY_SPACE] = 1;
    MainRenderLoop(Game, 0);
    gKeyFrames[KEY_SPACE] = 0;
    EXPECT_EQ(Game.benchmarkMode, expected[i]) << i;
  }
  // A path shot glides along its flight; the camera stands where the path says.
  for (int tries = 0; tries < 500 && gCamera.type != 7; ++tries) Game.PickDemoCamera();
  ASSERT_EQ(gCamera.type, 7);
  Game.UpdateDemoCamera(0.5f);
  cVector at;
  cMatrix m;
  gDemoPaths[gDemoCamera.pathIndex].GetTransformAt(80.0f * gDemoCamera.pathPosition * 1000.0f, &at, &m);
  EXPECT_NEAR(gCameraMatrix.t.x, at.x, 1.0f);
  EXPECT_NEAR(gCameraMatrix.t.z, at.z, 1.0f);
  EXPECT_FALSE(QuitPosted());
  gKeyFrames[KEY_ESC] = 1;
  MainRenderLoop(Game, 0);
  gKeyFrames[KEY_ESC] = 0;
  EXPECT_TRUE(QuitPosted());
  EXPECT_TRUE(boxes_.boxes().empty()) << boxes_.boxes()[0];
}

TEST_F(DemoFrame, TheAttractGameEndsOnAKeyOrAfterItsTime) {
  ASSERT_EQ(Game.StartGame(gConfig.Level, 0, "Freeflying", kStartAttract), 1);
  EXPECT_EQ(gGameState, kGameStateAttract);
  EXPECT_EQ(gDemoPathCount, 0);  // only the benchmark in EAST1 has demo paths
  gLeaveAttractLoop = 0;
  Game.attractTimeLeft = 0.0f;
  MainRenderLoop(Game, 0);
  EXPECT_TRUE(QuitPosted());
  EXPECT_EQ(gLeaveAttractLoop, 0);  // the time ran out: no key
  Game.attractTimeLeft = 40.0f;
  gKeyFrames[KEY_A] = 1;
  MainRenderLoop(Game, 0);
  gKeyFrames[KEY_A] = 0;
  EXPECT_TRUE(QuitPosted());
  EXPECT_EQ(gLeaveAttractLoop, 1);
  gLeaveAttractLoop = 0;
}

}  // namespace
