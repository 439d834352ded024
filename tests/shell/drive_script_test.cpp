// The direct start driven by an input script, as a player would: the car
// accelerates, turns, and a screenshot taken with the debug key shows it.
// A manual clock makes every frame of the script last 1/30 s.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/input.h"
#include "core/parse_text.h"
#include "core/report.h"
#include "engine/e3d.h"
#include "engine/e3d_device.h"
#include "menu/menu.h"
#include "physics/tamotion.h"
#include "platform/d3d8/recording.h"
#include "platform/win32/path.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"
#include "shell/frame_step.h"
#include "shell/init_once.h"
#include "startup_fixture.h"
#include "vehicles/player_car.h"
#include "vehicles/replay.h"
#include "vehicles/vehicle_services.h"
#include "world/game.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr std::uint64_t kFrameNs = 33333333;

std::vector<std::string> gDialogs;

// F3 for the chase view; ACCELERATE (A) for 150 frames (5 s), with Ctrl+Alt+E
// after 40 of them; then LEFT with it for 45 frames.
const char* const kScript =
    "key 3d down\nframe 1\nkey 3d up\nframe 1\n"
    "key 1e down\nframe 40\n"
    "key 1d 38 12 down\nframe 1\nkey 1d 38 12 up\nframe 109\n"
    "key cb down\nframe 45\n";

class DriveScript : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("DROVANE_HEADLESS", "1", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const std::string make = "'" MKDEMO_EXE "' '" + install_.path().string() + "' >/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    ASSERT_TRUE(win32::SetCurrentDirectory(install_.path().string().c_str()));
    cParseText config;
    ASSERT_TRUE(config.ReadFile("config.ini", -1, 0));
    ReadConfigSettings(config, gConfig);
    UpdateViewDistances();
    d3d8::UseOpenGLBackend();
    ASSERT_EQ(E3D_init(nullptr, nullptr), 0);
    ASSERT_EQ(Engine_Set_Device_Properties(kWidth, kHeight, 32, 0, gConfig.gfxHardware), 1);
    ASSERT_EQ(InitOnce(nullptr, nullptr, gConfig.MainMenu), 1);
    // The direct start's car and extras.
    gMenuCarIndex = FindCarSettings("BViper");
    gExtrasMask = 0x08000380;
    Game.SetViewport(win32::RECT{0, 0, kWidth, kHeight}, gConfig.AspectRatio);
    static const ReportDialogs dialogs{[](const char* t) { gDialogs.push_back(t); },
                                       [](const char* t) { gDialogs.push_back(t); }, nullptr};
    SetReportDialogs(&dialogs);
    gDialogs.clear();
    std::filesystem::create_directories(install_.path() / gConfig.RecordDirectory);
  }
  void TearDown() override {
    Game.EndGame();
    Game.Shutdown();
    E3D_exit();
    gConfig.ActivateCheatDebugKeys = 0;
    gConfig.allowReplay = 0;
    gMenuReplay = -1;
    DeleteReplay();
    unsetenv("DROVANE_INPUT_SCRIPT");
    SetReportDialogs(nullptr);
    win32::SetCurrentDirectory("/");  // the install folder goes with the fixture
  }
  // The loading screens poll the input too: the script starts with the game's first frame.
  void StartScript(const char* script = kScript) {
    std::ofstream(install_.path() / "drive.txt") << script;
    setenv("DROVANE_INPUT_SCRIPT", (install_.path() / "drive.txt").c_str(), 1);
    ReleaseDirectInput();
    ASSERT_EQ(InitDirectInput(nullptr, nullptr, kWidth, kHeight), 1);
    AcquireInput(1);  // the window's activation
    // From here on every frame lasts 1/30 s; the clock goes on from now.
    clock_ = std::make_unique<win32::ManualClock>(1000, win32::ReadTimeStampCounter());
  }
  // The traffic goes through the player's car, so a run measures the car's own forces.
  static void LetTrafficThrough() {
    for (int kind : {kActorTraffic, kActorTransport})
      for (int i = 0; i < KI_ActorCount(kind); ++i)
        if (const cGameCell* other = KI_ActorCell(kind, i); other != nullptr && other->body >= 0)
          TAMotion_ClearFlags(other->body, kBodyObjectCollision);
  }
  // One pass of the message loop; answers the physics time it stepped.
  float Frame() {
    clock_->Advance(kFrameNs);
    PollInput();
    MainRenderLoop(Game, 0);
    return 2.0f * (gFrameTimes[0] + gFrameTimes[1] + gFrameTimes[2]) * 0.33333334f;
  }
  float Frames(int n) {
    float t = 0;
    for (int i = 0; i < n; ++i) t += Frame();
    return t;
  }
  std::unique_ptr<win32::ManualClock> clock_;
  shell_test::TempFolder install_;
  shell_test::BoxRecorder boxes_;
};

TEST_F(DriveScript, AcceleratingMovesTheCarByItsForcesThenLeftTurnsItAndTheScreenshotShowsIt) {
  ASSERT_EQ(Game.StartGame(gConfig.Level, gConfig.Chapter, gConfig.Mission, kStartGame), 1)
      << (gDialogs.empty() ? "" : gDialogs[0]);
  cGameCell* cell = Game.level.playerCell;
  ASSERT_NE(cell, nullptr);
  const cPlayerCar& car = gPlayerCar;
  ASSERT_EQ(car.object, cell);
  EXPECT_EQ(gCamera.target, cell);
  // The south end of the middle street, hovering clear of the road, nose
  // (minus Z) up the street: 440 m of straight road ahead.
  cMatrix start = gIdentityMatrix;
  start.t = {0, 3000, 215000};
  TAMotion_SetMatrix(car.body, start);
  cell->SetMatrix(start);
  LetTrafficThrough();
  StartScript();
  gConfig.ActivateCheatDebugKeys = 1;  // for the screenshot key
  Frames(2);
  EXPECT_EQ(gCamera.type, kCameraChaseNear);
  const cVector from = gPlayerCarState.position;

  float t = Frames(41);
  shell_test::Picture shot;
  ASSERT_TRUE(shell_test::ReadTga(install_.path() / Game.RecordDirectory / "frame_0000.bmp", shot));
  t += Frames(109);

  // The world steps twice the frame time; the push along the nose is
  // a (16/15 - v/L) with L = 1.4 vmax, so undamped x(t) = V (t - T (1 - e^(-t/T)))
  // with V = 16/15 L and T = L / a. The engine's damping takes some of it, the
  // frame between a key and its force a little more.
  EXPECT_NEAR(t, 10.0f, 0.1f);
  const float a = car.parameters[kPcAForward] / TAMotion_GetMass(car.body) * 1000.0f;  // mm/s^2
  const float limit = 1.4f * car.parameters[kPcVmaxForward];
  const float tau = limit / a;
  const float undamped = 16.0f / 15.0f * limit * (t - tau * (1.0f - std::exp(-t / tau)));
  const cVector moved = gPlayerCarState.position.Minus(from);
  EXPECT_GT(-moved.z, 0.8f * undamped) << "of " << undamped;
  EXPECT_LT(-moved.z, 1.01f * undamped) << "of " << undamped;
  EXPECT_LT(std::abs(moved.x), 1000.0f);
  EXPECT_LT(std::abs(moved.y), 1000.0f);
  EXPECT_LT(gPlayerCarState.speed, car.parameters[kPcVmaxForward]);

  // Seen along the nose (minus Z) in the game's left-handed space, +X is on the left.
  Frames(45);
  EXPECT_GT(gPlayerCarState.forward.x, 0.3f);
  EXPECT_GT(gPlayerCarState.bodyMatrix.m[4], 0.9f) << "upright";

  // The chase view looks at the car from behind: its red body fills the
  // middle of the picture, the grey road lies below it.
  float body[3], road[3];
  shot.Mean(0.40f, 0.47f, 0.60f, 0.57f, body);
  shot.Mean(0.40f, 0.65f, 0.60f, 0.75f, road);
  EXPECT_GT(body[0] - (body[1] + body[2]) / 2, 40.0f) << body[0] << "," << body[1] << "," << body[2];
  EXPECT_LT(std::abs(road[0] - road[2]), 25.0f) << road[0] << "," << road[2];
  EXPECT_GT(std::abs(body[0] - road[0]) + std::abs(body[1] - road[1]) + std::abs(body[2] - road[2]), 60.0f);
  EXPECT_TRUE(boxes_.boxes().empty()) << boxes_.boxes()[0];
}

bool QuitPosted() {
  win32::MSG message = {};
  while (win32::PeekMessage(&message, nullptr, 0, 0, win32::PM_REMOVE) != 0)
    if (message.message == win32::WM_QUIT) return true;
  return false;
}

TEST_F(DriveScript, TheReplayRecordsTheDriveAndPlaysItBackWithoutThePhysics) {
  gConfig.allowReplay = 1;
  CreateReplay();
  ASSERT_NE(gReplay, nullptr);
  gMenuReplay = 0;
  ASSERT_EQ(Game.StartGame(gConfig.Level, gConfig.Chapter, gConfig.Mission, kStartGame), 1);
  EXPECT_EQ(gReplay->recording, 1);
  EXPECT_EQ(gReplay->car, gMenuCarIndex);
  EXPECT_STREQ(gReplay->levelName, gConfig.Level);
  LetTrafficThrough();
  StartScript("key 1e down\nframe 45\n");
  Frames(60);
  // 2 s at 7.5 samples a second.
  EXPECT_NEAR(gReplay->count, 15, 1);
  // Playback ends after the interval that leads to the last sample but one.
  const float* last = gReplay->samples[gReplay->count - 2].value;
  const float* before = gReplay->samples[gReplay->count - 3].value;
  const cVector recorded{last[9], last[10], last[11]};
  const float speed = std::sqrt(LengthSquared(recorded.Minus({before[9], before[10], before[11]}))) / kReplayInterval;
  const cVector start = Game.level.playerStart.t;
  ASSERT_GT(LengthSquared(recorded.Minus(start)), 20000.0f * 20000.0f);

  gMenuReplay = 1;
  ASSERT_EQ(Game.StartGame(gConfig.Level, gConfig.Chapter, gConfig.Mission, kStartGame), 1);
  EXPECT_EQ(gReplay->converted, 1);
  bool ended = false;
  float z = Game.level.playerCell->Position().z;
  for (int i = 0; i < 120 && !ended; ++i) {
    Frame();
    ended = QuitPosted();
    const float now = Game.level.playerCell->Position().z;
    EXPECT_LE(now, z + 1.0f) << "the played car only goes forward";
    z = now;
  }
  EXPECT_TRUE(ended) << "the end of the recording ends the game";
  // The played car eases toward the interpolated sample by 4 dt of the way
  // each frame: it never leads it, and trails it by at most the steady lag
  // v dt (1 - 4 dt) / (4 dt) of a target moving at the last speed.
  const cVector played = Game.level.playerCell->Position();
  const float dt = 1.0f / 30.0f;
  const float trail = speed * dt * (1.0f - 4.0f * dt) / (4.0f * dt);
  EXPECT_GT(played.z, recorded.z) << "at " << speed << " mm/s";
  EXPECT_LT(played.z, recorded.z + trail) << "at " << speed << " mm/s";
  EXPECT_NEAR(played.x, recorded.x, 100.0f);
}

}  // namespace
