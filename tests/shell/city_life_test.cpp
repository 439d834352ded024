// The living city of the demo: DEMO1 started directly with its traffic,
// transports, pedestrians and machines, then a minute of game time of the
// physics step and the AI frame as the game steer runs them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/config.h"
#include "core/parse_text.h"
#include "core/report.h"
#include "engine/e3d.h"
#include "engine/e3d_device.h"
#include "fixtures/demo_copy.h"
#include "missions/mission.h"
#include "physics/tamotion.h"
#include "platform/d3d8/recording.h"
#include "platform/win32/path.h"
#include "shell/init_once.h"
#include "startup_fixture.h"
#include "vehicles/ai_frame.h"
#include "vehicles/car_base.h"
#include "vehicles/cops.h"
#include "vehicles/machines.h"
#include "vehicles/player_car.h"
#include "vehicles/traffic.h"
#include "vehicles/vehicle_services.h"
#include "world/game.h"
#include "world/path.h"

namespace {

// Global because the report callbacks are plain function pointers, whose lambdas can capture
// nothing.
std::vector<std::string> gDialogs;

class CityLife : public ::testing::Test {
 protected:
  // The order matters: the working directory must be the demo copy before config.ini is opened by
  // its relative name, and the settings must be read before the device and InitOnce use them.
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
    ASSERT_EQ(Engine_Set_Device_Properties(640, 480, 32, 0, gConfig.gfxHardware), 1);
    ASSERT_EQ(InitOnce(nullptr, nullptr, gConfig.MainMenu), 1);
    // Static because the report layer is handed its address, and the callbacks are needed long
    // after SetUp returns.
    static const ReportDialogs dialogs{[](const char* t) { gDialogs.push_back(t); },
                                       [](const char* t) { gDialogs.push_back(t); }, nullptr};
    SetReportDialogs(&dialogs);
    // The vector outlives a test, so messages of the previous one are dropped here.
    gDialogs.clear();
  }
  // The game is shut down while the engine still exists, and the callbacks go last, so that
  // messages during shutdown still have a receiver.
  void TearDown() override {
    Game.EndGame();
    Game.Shutdown();
    E3D_exit();
    SetReportDialogs(nullptr);
  }
  shell_test::TempFolder install_;
  shell_test::BoxRecorder boxes_;
};

// Nearest distance from p to the polyline of a path's control points.
float DistanceToPath(const cPath& path, const cVector& p) {
  // Works on squared distances and takes one root at the end. A path without points returns 1e15,
  // which fails any of the limits used below.
  float best = 1e30f;
  for (int i = 0; i < path.control.count; ++i) {
    const cPathPoint* a = path.control.At(i);
    const cVector seg = a->toNext;
    const float len = LengthSquared(seg);
    // len is the squared length, so t is the fraction along the segment of the point nearest p.
    // With seg (10,0,0) and p offset by (4,3,0), t is 40/100 = 0.4 and the squared distance 9. A
    // zero-length segment uses its start point, avoiding a division by zero.
    float t = len > 0 ? DotProduct(p.Minus(a->position), seg) / len : 0;
    // Without the clamp the distance would be to the endless line through the segment, and a car
    // far past its end could seem on the path.
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    best = std::fmin(best, LengthSquared(p.Minus(a->position.Plus(seg.Times(t)))));
  }
  return std::sqrt(best);
}

TEST_F(CityLife, AMinuteOfTrafficPeopleAndMachinesStaysOnItsPathsAndInTheLevel) {
  ASSERT_EQ(Game.StartGame("DEMO1", gConfig.Chapter, gConfig.Mission, kStartGame), 1)
      << (gDialogs.empty() ? "" : gDialogs[0]);
  // The streamed gDialogs[0] is evaluated only when the check fails, so an empty vector is never
  // indexed.
  EXPECT_TRUE(gDialogs.empty()) << gDialogs[0];
  EXPECT_TRUE(boxes_.boxes().empty()) << boxes_.boxes()[0];
  cLevel& level = Game.level;
  ASSERT_EQ(gTrafficCars.size(), std::size_t(level.ini.NofTrafficCars));
  ASSERT_FALSE(gTransportCars.empty());
  ASSERT_EQ(gPedestrians.size(), std::size_t(level.ini.NofPeople));
  ASSERT_FALSE(gMachines.empty());

  std::vector<cVector> start;
  for (auto& car : gTrafficCars) {
    cVector at;
    TAMotion_GetPosition(car->body, at);
    start.push_back(at);
  }
  std::vector<float> travelled(gTrafficCars.size(), 0.0f);
  std::vector<cVector> last = start;
  const float dt = 1.0f / 60.0f, half = level.levelSizeX / 2;
  // 3600 frames of 1/60 s make the minute. The physics step is given twice the AI's step, 1/30
  // against 1/60.
  for (int frame = 0; frame < 60 * 60; ++frame) {
    TAMotion_Simulate(2 * dt, 1);
    KI_Simulate(dt);
    // Looks at frames 29, 59, 89 and so on, twice a second, which gives 120 samples.
    if (frame % 30 != 29) continue;
    for (std::size_t i = 0; i < gTrafficCars.size(); ++i) {
      const cTrafficCar& car = *gTrafficCars[i];
      // Skips the position checks while parked; last keeps its old value, so the next hop is
      // measured from there.
      if (car.state == kStatePathParked) continue;
      cVector at;
      TAMotion_GetPosition(car.body, at);
      ASSERT_LT(std::fabs(at.x), half) << "car " << i << " left the level";
      ASSERT_LT(std::fabs(at.z), half) << "car " << i << " left the level";
      ASSERT_GT(at.y, 0.0f) << "car " << i << " fell through the street";
      ASSERT_NE(car.path, nullptr);
      // 1000 units are a metre, so a car may stray 30 m from its path and a walking pedestrian 2.5
      // m.
      EXPECT_LT(DistanceToPath(*car.path, at), 30000.0f) << "car " << i << " frame " << frame;
      travelled[i] += std::sqrt(LengthSquared(at.Minus(last[i])));
      last[i] = at;
    }
    for (std::size_t i = 0; i < gPedestrians.size(); ++i) {
      const cPedestrian& man = *gPedestrians[i];
      if (man.state != kStatePedestrianWalking || man.waypoint == nullptr) continue;
      EXPECT_LT(DistanceToPath(*man.waypoint->owner, man.position), 2500.0f) << "pedestrian " << i;
    }
  }
  // Sums the half-second hops, not the distance from the start, so a car that circles back still
  // passes with more than 100 m.
  for (std::size_t i = 0; i < gTrafficCars.size(); ++i) EXPECT_GT(travelled[i], 100000.0f) << "car " << i;
  const cTransportCar& bus = *gTransportCars[0];
  EXPECT_TRUE(bus.state == kStateTransportDriving || bus.state == kStateTransportHalted);
  cVector at;
  TAMotion_GetPosition(bus.body, at);
  EXPECT_LT(DistanceToPath(*bus.path, at), 30000.0f);
  EXPECT_TRUE(gDialogs.empty()) << gDialogs[0];
}

TEST_F(CityLife, UnderTheAlarmCopsReachThePlayerAndArrestItAfterEightSecondsOfStandingStill) {
  ASSERT_EQ(Game.StartGame("DEMO1", gConfig.Chapter, gConfig.Mission, kStartGame), 1)
      << (gDialogs.empty() ? "" : gDialogs[0]);
  ASSERT_NE(gMission, nullptr);
  ASSERT_EQ(gPlayerCar.state, kCarDriving);
  // Two guards 55 m out on the cross street, level with their places in the
  // ring (11 m ahead of the player and 7 m behind it) and above the lamps:
  // they come in from the side, so no overshoot crosses the player.
  const cPlayerCarState& p = gPlayerCarState;
  gMaxActiveCops = 2;
  // On the ground the two stand about 55.1 m and 54.5 m away, just outside the 50 m at which the
  // stand-still timer starts.
  const cVector offsets[2] = {{54000, 8000, -11000}, {-54000, 8000, 7000}};
  for (const cVector& off : offsets) {
    cMatrix m = gIdentityMatrix;
    // The offset is turned with the player's car, so sideways and ahead are meant from its view;
    // the guard's own orientation stays the identity.
    m.t = p.position.Plus(p.rotation.TransformVector(off.x, off.y, off.z));
    ASSERT_GE(AddCopCar("traffic_cop1", &m, -1), 0);
  }
  ASSERT_EQ(gKICopCars.size(), 2u);
  int alarm = 0;
  SetCopAlarm(&alarm);

  // The player stands still: the stand-still timer runs from the frame a
  // chasing cop is within 50 m, and the arrest follows 8 s later.
  const float dt = 1.0f / 60.0f;
  // -1 means not yet for both times.
  float t = 0, still = -1, arrested = -1;
  float distance[2] = {};
  for (int frame = 0; frame < 60 * 60 && arrested < 0; ++frame, t += dt) {
    TAMotion_Simulate(2 * dt, 1);
    KI_Simulate(dt);
    // The timer already holds one step when first seen running, hence t - dt. A return to zero
    // discards the start, so only the last unbroken stand is measured: first seen at t = 2.0, it
    // began at about 1.983.
    if (gPlayerCarState.standStillTimer == 0)
      still = -1;
    else if (still < 0)
      still = t - dt;
    if ((gMission->flags & kMissionEndArrested) == 0) continue;
    arrested = t;
    // Distances are taken in the frame of the arrest, which is also the last one the loop runs.
    for (int k = 0; k < 2; ++k) {
      cVector at;
      TAMotion_GetPosition(gKICopCars[std::size_t(k)]->body, at);
      distance[k] = std::sqrt(LengthSquared(at.Minus(p.position)));
    }
  }
  ASSERT_GE(arrested, 0.0f) << "no arrest within a minute";
  EXPECT_GT(still, 0.1f) << "the cops start beyond 50 m";
  // Allows two frames, about 0.033 s, for the rounding of both times to whole frames.
  EXPECT_NEAR(arrested - still, kCopArrestTime, 2 * dt);
  // 15 m leaves some room around the ring places at 11 m and 7 m.
  for (int k = 0; k < 2; ++k) EXPECT_LT(distance[k], 15000.0f) << "cop " << k << " is not beside the player";
  for (auto& cop : gKICopCars) {
    EXPECT_EQ(cop->state, kStateCopGiveUp);
    EXPECT_LT(cop->cell->damage, 35000.0f);
  }
  EXPECT_TRUE(gDialogs.empty()) << gDialogs[0];
}

}  // namespace
