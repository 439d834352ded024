// One frame of the effects: updating and queueing particles and glows on the
// 2D layer (the queues are emptied after each frame, as the renderers do).
// A level holds at most 512 particles; the larger counts spread them over
// several effect tables to time the same work per particle.
#include "world/effects.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "base/config.h"
#include "base/two_d_stuff.h"
#include "core/crt.h"
#include "world/game.h"

namespace {

void EmptyQueues() {
  for (auto& k : g2DStuff.zoomKinds) k.queue.count = 0;
}

void EffectsFrame(benchmark::State& state) {
  const int particles = int(state.range(0)), glows = int(state.range(1));
  gCameraMatrix = gIdentityMatrix;
  gCullDistances.effectSq = gCullDistances.glowSq = 1e12f;
  crt::srand(1);
  cParticleDef smoke{};
  smoke.creationInterval = 1e9f;  // the tables stay as filled
  smoke.lifetime = 1e7f;
  smoke.gravitation = {0, 500, 0};
  smoke.startSize = 200, smoke.endSize = 800;
  smoke.colour[0] = smoke.colour[2] = smoke.colour[4] = 200;
  smoke.startAlpha = 255;
  smoke.fadeInTime = 0.5f;
  smoke.speedDependency = 0.5f;
  for (auto& k : smoke.mapKinds) k = kZoomSmokeParticle;
  cGlowDef lamp{14, "Lamp", 100, 900, 100000, cColor{0xFFFFE0C0}};

  std::vector<std::unique_ptr<cEffects>> tables;
  for (int left = particles; left > 0 || tables.empty(); left -= kMaxParticles) {
    tables.push_back(std::make_unique<cEffects>());
    cEffects& e = *tables.back();
    const int n = left < kMaxParticles ? left : kMaxParticles;
    const cEmitter from{&smoke, 0, 0, {0, 0, 20000}, {0, 1, 0}, nullptr};
    for (int i = 0; i < n; ++i) e.AddParticle(smoke, from);
  }
  for (int i = 0; i < glows; ++i) tables[0]->glows[i] = {&lamp, {float(i) * 500, 3000, 30000}, {0, 1, 0}};
  for (auto _ : state) {
    for (auto& e : tables) e->Update(1.0f / 60);
    EmptyQueues();
  }
  state.SetItemsProcessed(state.iterations() * (particles + glows));
}
BENCHMARK(EffectsFrame)->Args({512, 200})->Args({2000, 200})->Unit(benchmark::kMicrosecond);

void SparksFrame(benchmark::State& state) {
  cEffects e;
  for (auto _ : state) {
    state.PauseTiming();
    e.ClearParticles();
    for (int i = 0; i < kMaxSparks; ++i) e.AddSpark({0, 0, 1000}, {float(i), 1000, 0}, -0.01f, 100, 0);
    state.ResumeTiming();
    e.UpdateSparks(1.0f / 60);
    EmptyQueues();
  }
  state.SetItemsProcessed(state.iterations() * kMaxSparks);
}
BENCHMARK(SparksFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
