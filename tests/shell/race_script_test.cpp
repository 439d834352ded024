// The street race of the demo city as a player would drive it: a test hook
// carries the player's car along the racers' line through the gates at a
// steady speed while the enemy racers drive on their own. The race reaches
// its result, books the high score and the savegame, and a second run from
// the same seed traces the same steps and ends with the same result. (The
// racers' own driving does not repeat to the bit between runs, so the trace
// follows the player: phases, gates, laps, misses, the player's place.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/input.h"
#include "core/crt.h"
#include "core/parse_text.h"
#include "core/report.h"
#include "engine/e3d.h"
#include "engine/e3d_device.h"
#include "menu/menu.h"
#include "missions/campaign.h"
#include "missions/checkpoint_race.h"
#include "missions/mission_services.h"
#include "missions/mission.h"
#include "missions/missions_state.h"
#include "physics/tamotion.h"
#include "platform/d3d8/recording.h"
#include "platform/win32/path.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"
#include "shell/frame_step.h"
#include "shell/init_once.h"
#include "startup_fixture.h"
#include "vehicles/enemy_racers.h"
#include "vehicles/player_car.h"
#include "vehicles/vehicle_services.h"
#include "world/game.h"
#include "world/path.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr std::uint64_t kFrameNs = 33333333;
constexpr float kFrame = 1.0f / 30.0f;
// 216 km/h along the line; the world steps twice the frame time.
constexpr float kSpeed = 60000.0f;
constexpr float kStep = 2 * kSpeed * kFrame;
// Over the gates' banners (5 to 6.5 m), inside their 7 m reach, clear of the street's furniture.
constexpr float kHeight_ = 8000.0f;

std::vector<std::string> gDialogs;

// A polyline walked by distance.
struct Route {
  std::vector<cVector> points;
  std::vector<float> at;  // distance of each point from the first
  void Add(const cVector& p) {
    at.push_back(points.empty() ? 0.0f : at.back() + std::sqrt(LengthSquared(p.Minus(points.back()))));
    points.push_back(p);
  }
  float Length() const { return at.back(); }
  // Position and unit direction at a distance.
  void Place(float s, cVector& position, cVector& direction) const {
    std::size_t i = 1;
    while (i + 1 < points.size() && at[i] < s) ++i;
    direction = points[i].Minus(points[i - 1]);
    const float length = at[i] - at[i - 1];
    const float t = length > 0 ? std::fmin(std::fmax((s - at[i - 1]) / length, 0.0f), 1.0f) : 0.0f;
    position = points[i - 1].Plus(direction.Times(t));
    direction.Normalize();
  }
};

class RaceScript : public ::testing::Test {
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
    gMenuCarIndex = FindCarSettings("BViper");
    Game.SetViewport(win32::RECT{0, 0, kWidth, kHeight}, gConfig.AspectRatio);
    static const ReportDialogs dialogs{[](const char* t) { gDialogs.push_back(t); },
                                       [](const char* t) { gDialogs.push_back(t); }, nullptr};
    SetReportDialogs(&dialogs);
    gDialogs.clear();
    gLogfile.on = 1;
    std::snprintf(gLogfile.name, sizeof gLogfile.name, "race.log");
    // The race of the campaign's tables, for the high score and the savegame.
    for (int c = 0; c < gChapterCount && chapter_ < 0; ++c)
      for (int m = 0; m < gChapters[c].missions.count; ++m)
        if (crt::stricmp(gChapters[c].missions.data[m]->missionFile, "demo1_race") == 0) {
          chapter_ = c;
          mission_ = m;
        }
  }
  void TearDown() override {
    Game.EndGame();
    Game.Shutdown();
    E3D_exit();
    gLogfile.on = 0;
    gMenuChapterIndex = gMenuMissionIndex = -1;
    SetReportDialogs(nullptr);
    win32::SetCurrentDirectory("/");
  }

  // The player's line: from the start down the west street, then the racers'
  // line round the ring for every lap, then past the start line.
  Route PlayerRoute(int laps) {
    Route route;
    const cVector start = Game.level.playerCell->Position();
    route.Add({start.x, kHeight_, start.z});
    cPath* line = Game.level.FindPath("race01", 0);
    EXPECT_NE(line, nullptr);
    if (line == nullptr) return route;
    // The first point of the line on the west street ahead of the car.
    int first = 0;
    float best = 1e30f;
    for (int i = 0; i < line->control.count; ++i) {
      const cVector& p = line->control.At(i)->position;
      const float d = std::fabs(p.x - start.x) + std::fabs(p.z - (start.z - 20000.0f));
      if (d < best) {
        best = d;
        first = i;
      }
    }
    // Four metres outside the racers' line, so the car passes them.
    const int n = line->control.count;
    auto beside = [&](int k) {
      const cPathPoint& p = *line->control.At(k % n);
      cVector along = line->control.At((k + 1) % n)->position.Minus(p.position);
      along.y = 0;
      along.Normalize();
      return cVector{p.position.x - 4000.0f * along.z, kHeight_, p.position.z + 4000.0f * along.x};
    };
    for (int lap = 0; lap < laps; ++lap)
      for (int k = 0; k < n; ++k) route.Add(beside(first + k));
    // Over the line and 40 m on.
    route.Add(beside(first));
    route.Add({start.x, kHeight_, start.z - 60000.0f});
    return route;
  }

  // One run of the race from the seed: the trace of its steps.
  std::string Run() {
    crt::srand(4711);
    gMenuChapterIndex = chapter_;
    gMenuMissionIndex = mission_;
    gPlayerStatus.NewPlayer("RACER", 1);
    std::remove("Highscore.dat");
    gScore.Reset();
    // Every run on the same manual clock from the same time: each frame lasts 1/30 s.
    clock_.reset();
    clock_ = std::make_unique<win32::ManualClock>(0, 1000000000000ull);
    EXPECT_EQ(Game.StartGame("DEMO1", 1, "demo1_race", kStartGame), 1) << (gDialogs.empty() ? "" : gDialogs[0]);
    std::ostringstream trace;
    if (gMission == nullptr || gMission->type != kMissionCheckpointRace) return "no race";
    auto* race = static_cast<cCheckpointMission*>(gMission);
    EXPECT_EQ(race->enemyCount, 3);
    EXPECT_EQ(race->checkpointCount, 5);
    // The traffic goes through the player's car; the racers do not.
    for (int kind : {kActorTraffic, kActorTransport})
      for (int i = 0; i < KI_ActorCount(kind); ++i)
        if (const cGameCell* other = KI_ActorCell(kind, i); other != nullptr && other->body >= 0)
          TAMotion_ClearFlags(other->body, kBodyObjectCollision);
    const Route route = PlayerRoute(race->laps);
    std::string lastLog;
    int lastPhase = -1, lastGates = -1, lastLaps = -1;
    float s = 0;
    for (int frame = 0; frame < 30 * 240 && gMission != nullptr && gMission->phase != 13; ++frame) {
      cGameCell* player = Game.level.playerCell;
      if (gMission->phase == 6 && player != nullptr && player->body >= 0) {
        s = std::fmin(s + kStep, route.Length());
        cVector at, along;
        route.Place(s, at, along);
        // The nose (-z) along the line.
        cMatrix m = MakeMatrix(-along.z, 0, -along.x, 0, 1, 0, along.x, 0, -along.z);
        m.t = at;
        TAMotion_SetMatrix(player->body, m);
        TAMotion_SetVelocity(player->body, along.Times(kSpeed));
        player->SetMatrix(m);
      }
      // The description and the result screen need no waiting.
      if (gMission->phase == 1) cRadioMessage::Hide(0);
      if (gMission->phase == 10 && gMission->phaseTimer > 0.1f) gMission->phaseTimer = 0.1f;
      clock_->Advance(kFrameNs);
      PollInput();
      MainRenderLoop(Game, 0);
      if (gMission == nullptr) break;
      std::ifstream log("race.log");
      std::string line;
      std::getline(log, line);
      if (line != lastLog) trace << "log " << line << "\n";
      lastLog = line;
      if (gMission->phase != lastPhase || race->gatesPassedInLap != lastGates || race->racerLaps[0] != lastLaps) {
        trace << frame << ": phase " << gMission->phase << " gates " << race->gatesPassedInLap << " laps "
              << race->racerLaps[0] << " missed " << race->missedGates << " place " << race->livePlaces[0] << "\n";
        lastPhase = gMission->phase;
        lastGates = race->gatesPassedInLap;
        lastLaps = race->racerLaps[0];
      }
      result_.clock = race->clock;
      result_.flags = race->flags;
      for (int r = 0; r < 7; ++r) result_.finalPlaces[r] = race->finalPlaces[r];
    }
    trace << "result clock " << result_.clock << " flags " << std::hex << result_.flags << std::dec << " final "
          << result_.finalPlaces[0] << "\n";
    Game.EndGame();
    return trace.str();
  }

  struct Result {
    float clock = 0;
    std::int32_t flags = 0;
    std::int32_t finalPlaces[7] = {};
  } result_;
  int chapter_ = -1, mission_ = -1;
  std::unique_ptr<win32::ManualClock> clock_;
  shell_test::TempFolder install_;
  shell_test::BoxRecorder boxes_;
};

TEST_F(RaceScript, TheStreetRaceIsWonBookedAndTracesTheSameTwice) {
  ASSERT_GE(chapter_, 0) << "demo1_race is in no chapter";
  const std::string first = Run();
  ASSERT_NE(first, "no race");
  EXPECT_EQ(result_.flags & kMfLossMask, 0) << first;
  EXPECT_EQ(result_.finalPlaces[0], 1) << first;
  EXPECT_GT(result_.clock, 10.0f);
  // Booked: the best time of the race and the won mission in the savegame.
  cScore score;
  score.Load();
  const ScoreEntry* entry = score.Entry(chapter_, mission_, 1);
  ASSERT_NE(entry, nullptr);
  EXPECT_FLOAT_EQ(entry->best, result_.clock);
  EXPECT_STREQ(entry->name, "RACER");
  cPlayerStatus saved;
  ASSERT_EQ(saved.Load("RACER"), 1);
  EXPECT_EQ(saved.IsMissionDone(chapter_, mission_), 1);
  const Result firstResult = result_;
  const std::string second = Run();
  EXPECT_EQ(second, first);
  EXPECT_EQ(result_.clock, firstResult.clock);
  EXPECT_TRUE(gDialogs.empty()) << gDialogs[0];
}

}  // namespace

namespace {

// A mission with cops (the demo's delivery run: two, half of each model)
// puts them on the traffic paths with their AI records.
TEST_F(RaceScript, TheCopsOfAMissionPatrolTheStreets) {
  ASSERT_EQ(Game.StartGame("DEMO1", 1, "demo1_reach", kStartGame), 1) << (gDialogs.empty() ? "" : gDialogs[0]);
  EXPECT_EQ(gNofCopCars, 2);
  ASSERT_EQ(gCopCars.count, 2);
  for (int i = 0; i < gCopCars.count; ++i) {
    EXPECT_GE(gCopCars.data[i].record, 0) << i;
    EXPECT_GE(gCopCars.data[i].body, 0) << i;
  }
  EXPECT_TRUE(gDialogs.empty()) << gDialogs[0];
  EXPECT_TRUE(boxes_.boxes().empty()) << boxes_.boxes()[0];
}

}  // namespace
