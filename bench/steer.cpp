// One game-steer Compute: the physics step of twice the frame time for the
// player's car and 30 crates around it, the player's share of the AI frame
// (forces from the held keys) and the camera. The car circles among the
// crates with ACCELERATE and LEFT held; the scene is put back every 240
// frames (outside the timing) so the crates stay in reach.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

#include "base/game_state.h"
#include "base/input.h"
#include "base/mapper.h"
#include "fixtures/scratch_folder.h"
#include "physics/tamotion.h"
#include "vehicles/game_camera.h"
#include "vehicles/game_steer.h"
#include "vehicles/player_car.h"
#include "vehicles/vehicle_services.h"
#include "world/game.h"
#include "writers/write_hull.h"

namespace {

constexpr int kCrates = 30;
constexpr float kFrameTime = 1.0f / 60.0f;

class Scene {
 public:
  Scene() : folder_("bench_steer") {
    folder_.Write("Physics.ini",
                  "[integration]\r\nmethod = euler\r\n[global]\r\ngravity = 0, -9.81, 0\r\n"
                  "[deactivation]\r\nenabled = 0\r\n[collision]\r\nA = 1\r\nB = 1, 1\r\nC = 1, 1, 1\r\n"
                  "[default]\r\nclass = A\r\nactive = 1\r\ncd_lin = 20\r\nvmax = 120\r\n"
                  "[BViper]\r\nclass = C\r\nM = 1000\r\ngravity = 0\r\ndeactivate = 0\r\n"
                  "[crate]\r\nclass = B\r\nM = 40\r\ngravity = 0\r\n");
    writers::write_hull_file(folder_ / "BViper.ch", writers::box_hull(2000, 1000, 4000, 1000));
    writers::write_hull_file(folder_ / "crate.ch", writers::box_hull(1000, 1000, 1000, 40));
    TAMotion_Init(".", folder_.Folder().c_str(), 50000, 1000000, 1000000);
    TAMotion_SetMoveCallback([](void* event) { OnBodyMoved(static_cast<const TAMotion_MoveEvent*>(event)); });
    Game.level.ini.minHeight = -50000.0f;
    Game.level.ini.maxHeight = 200000.0f;
    std::snprintf(carType_.name, sizeof carType_.name, "BViper");
    std::snprintf(crateType_.name, sizeof crateType_.name, "crate");
    Bind(car_, carType_, gIdentityMatrix);
    for (int i = 0; i < kCrates; ++i) Bind(crates_[std::size_t(i)], crateType_, CrateStart(i));
    TAMotion_ResetPhysics();
    gGameState = kGameStateGame;
    gPlayerCar.Init(kCarDriving, &car_, 0);
    gCamera.SetViewMatrix(&view_);
    gCamera.SetType(kCameraChase);
    gCamera.SetTarget(&car_);
    steer = new cGameSteer;
    gMapper.actions[cMapper::ACCELERATE].slots[0] = {1, 0, KEY_A};
    gMapper.actions[cMapper::LEFT].slots[0] = {1, 0, KEY_LEFT};
    gKeyFrames[KEY_A] = gKeyFrames[KEY_LEFT] = 2;
    Reset();
  }
  ~Scene() {
    delete steer;
    steer = nullptr;
    gCamera = cCamera();
    gPlayerCar = cPlayerCar();
    TAMotion_ResetPhysics();
  }
  // Crates pushed away from where they started, and the car's distance from the start.
  int CratesMoved() const {
    int n = 0;
    for (int i = 0; i < kCrates; ++i)
      if (LengthSquared(crates_[std::size_t(i)].Position().Minus(CrateStart(i).t)) > 100.0f * 100.0f) ++n;
    return n;
  }
  float CarOut() const { return std::sqrt(LengthSquared(car_.Position())); }
  // Everything back where it started, at rest.
  void Reset() {
    Place(car_, gIdentityMatrix);
    for (int i = 0; i < kCrates; ++i) Place(crates_[std::size_t(i)], CrateStart(i));
  }

 private:
  static cMatrix CrateStart(int i) {
    const float a = 6.2831853f * float(i) / kCrates;
    const float r = 6000.0f + 2000.0f * float(i % 3);
    cMatrix m = gIdentityMatrix;
    m.t = {r * std::cos(a), 500.0f * float(i % 4), r * std::sin(a)};
    return m;
  }
  static void Bind(cGameCell& cell, cObjectTyp& type, const cMatrix& at) {
    cell.type = 0;
    cell.typeRecord = &type;
    cell.SetMatrix(at);
    cell.body = TAMotion_CreateBody(&cell, at, type.name, -1);
  }
  static void Place(cGameCell& cell, const cMatrix& at) {
    TAMotion_StopBody(cell.body);
    TAMotion_SetMatrix(cell.body, at);
    cell.SetMatrix(at);
  }

  fixtures::WorkingFolder folder_;
  cObjectTyp carType_, crateType_;
  cGameCell car_;
  std::array<cGameCell, kCrates> crates_;
  cMatrix view_ = gIdentityMatrix;
};

void BM_GameSteerCompute(benchmark::State& state) {
  Scene scene;
  int frame = 0, moved = 0, rounds = 0;
  float out = 0;
  for (auto _ : state) {
    steer->Compute(kFrameTime);
    if (++frame % 240 == 0) {
      state.PauseTiming();
      moved += scene.CratesMoved();
      out += scene.CarOut();
      ++rounds;
      scene.Reset();
      state.ResumeTiming();
    }
  }
  // How much happened in a round of 240 frames: crates hit, and the car's reach.
  state.counters["crates_moved"] = rounds > 0 ? float(moved) / float(rounds) : 0;
  state.counters["car_out_mm"] = rounds > 0 ? out / float(rounds) : 0;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GameSteerCompute);

}  // namespace

BENCHMARK_MAIN();
