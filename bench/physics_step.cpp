// Step time of the physics world by body count: free bodies spread over the
// 5 x 5 focus, integrated, moved between cells and reported every step. Read
// the time per body across the sizes; the collision passes are not in it yet.
#include <benchmark/benchmark.h>

#include <string>

#include "fixtures/scratch_folder.h"
#include "physics/tamotion.h"
#include "writers/write_hull.h"

namespace {

void NoMove(void*) {}

class Scene {
 public:
  explicit Scene(int bodies) : folder_("bench_physics") {
    folder_.Write("Physics.ini",
                  "[integration]\r\nmethod = euler\r\n[global]\r\ngravity = 0, -9.81, 0\r\n"
                  "[deactivation]\r\nenabled = 1\r\ndist_threshold = 0\r\nrotation_threshold = 0\r\n"
                  "[collision]\r\n[default]\r\nactive = 1\r\ncd_lin = 1\r\nvmax = 1000\r\n[crate]\r\n");
    writers::write_hull_file(folder_ / "crate.ch", writers::box_hull(1000, 1000, 1000, 100));
    TAMotion_Init(".", folder_.Folder().c_str(), 50000, 1000000, 1000000);
    for (int i = 0; i < bodies; ++i) {
      cMatrix m = gIdentityMatrix;
      m.t = {static_cast<float>((i % 50) * 2500 - 62500), 1000.0f * (i % 7),
             static_cast<float>((i / 50 % 50) * 2500 - 62500)};
      TAMotion_CreateBody(nullptr, m, "crate", -1);
    }
    TAMotion_ResetPhysics();
    TAMotion_SetMoveCallback(NoMove);
    TAMotion_SetFocusPoint(gZeroVector);
  }

 private:
  fixtures::WorkingFolder folder_;
};

void BM_Step(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(TAMotion_Simulate(1.0f / 30, 1));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Step)->Arg(100)->Arg(1000)->Arg(2500);

}  // namespace

BENCHMARK_MAIN();
