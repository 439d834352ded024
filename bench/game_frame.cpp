// The benchmark run (game state 7) on the demo city EAST1 at 800 x 600
// through the real frame on the OpenGL device: one iteration is one
// MainRenderLoop pass up to a finished GL pipeline (glFinish), after the
// three frames a level renders without presenting. Reported per vertex
// path (SSE, FPU, hardware T&L) as frames per second; and the share of a
// frame the last-step log's writes take.
//
// DROVANE_BENCH_CAPTURE=DIR adds BM_Capture: the frames of mode
// DROVANE_BENCH_MODE (T&L by default) saved into DIR, DROVANE_BENCH_FRAMES of
// them (90 by default), on a clock that moves exactly 1/30 s a frame, so two
// builds can be compared picture by picture. With DIR empty nothing is saved:
// the same frames for instruction counts (valgrind --tool=callgrind).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "base/config.h"
#include "base/game_state.h"
#include "core/crt.h"
#include "core/parse_text.h"
#include "core/report.h"
#include "core/timer.h"
#include "engine/e3d.h"
#include "platform/win32/path.h"
#include "shell/frame_step.h"
#include "shell/init_once.h"
#include "world/game.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;
bool gReady = false;
bool gCapture = false, gSaveCapture = false;

// The capture's clock: time moves by one recording step per frame (and by the timer's waits).
class StepClock final : public cTimerClock {
 public:
  double now = 0.0;
  bool QueryPerformanceFrequency(std::int64_t& f) override {
    f = 10000000;
    return true;
  }
  bool QueryPerformanceCounter(std::int64_t& c) override {
    c = std::int64_t(now * 1e7);
    return true;
  }
  std::uint64_t ReadTimeStampCounter() override { return std::uint64_t(now * 1e9); }
  std::uint32_t GetTickCount() override { return std::uint32_t(now * 1000.0); }
  void Sleep(std::uint32_t ms) override { now += ms / 1000.0; }  // the timer's own waits at its start
};
StepClock gStepClock;

void Frame() {
  if (gCapture) gStepClock.now += 1.0 / 30.0;
  MainRenderLoop(Game, 0);
  glFinish();
}

bool Prepare() {
  static bool done = false;
  if (done) return gReady;
  done = true;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("DROVANE_HEADLESS", "1", 0);
  if (!win32::SetCurrentDirectory(DROVANE_DEMO_DIR)) return false;
  cParseText config;
  if (!config.ReadFile("config.ini", -1, 0)) return false;
  ReadConfigSettings(config, gConfig);
  if (E3D_init(nullptr, nullptr) != 0) return false;
  // The T&L mode needs the device's hardware path; the game's switch picks the others per mode.
  if (!Engine_Set_Device_Properties(kWidth, kHeight, 32, 0, 3)) return false;
  if (!InitOnce(nullptr, nullptr, gConfig.MainMenu)) return false;
  Game.SetViewport(win32::RECT{0, 0, kWidth, kHeight}, gConfig.AspectRatio);
  static const ReportDialogs quiet{[](const char*) {}, [](const char*) {}, nullptr};
  SetReportDialogs(&quiet);
  gConfig.AdrelDemoAllowTnL = 1;
  gConfig.AdrelDemoAutoSwitchTime = 1e9f;  // the modes switch only when asked
  gLogfile.on = 0;
  if (const char* dir = std::getenv("DROVANE_BENCH_CAPTURE")) {
    gCapture = true;
    gSaveCapture = dir[0] != 0;
    SetTimerClock(&gStepClock);
    SetTimerCalibration(1000000000);
    timer.Init();
  }
  crt::srand(1);
  gReady = Game.StartGame("EAST1", 0, gConfig.Mission, kStartBenchmark) == 1;
  if (gSaveCapture)
    std::snprintf(Game.RecordDirectory, sizeof Game.RecordDirectory, "%s", std::getenv("DROVANE_BENCH_CAPTURE"));
  for (int i = 0; gReady && i < 3; ++i) Frame();
  return gReady;
}

// Processor time of every thread of the process (the GL driver's as well), in ms:
// on a shared machine it varies far less than the wall clock.
double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

void SelectMode(int mode) {
  while (Game.benchmarkMode != mode) SwitchBenchmarkMode(Game);
}

// The capture run (only when asked for): the start's three frames, then those of the mode.
void BM_Capture(benchmark::State& state) {
  if (!Prepare()) return state.SkipWithError("the demo folder, the engine or EAST1 is not there");
  const char* mode = std::getenv("DROVANE_BENCH_MODE");
  SelectMode(mode ? std::atoi(mode) % 3 : 2);
  const char* frames = std::getenv("DROVANE_BENCH_FRAMES");
  const int n = frames ? std::atoi(frames) : 90;
  for (auto _ : state)
    for (int i = 0; i < n; ++i) {
      Game.screenshotRequest = gSaveCapture ? 1 : 0;
      Frame();
    }
}
const bool gCaptureRegistered =
    std::getenv("DROVANE_BENCH_CAPTURE") != nullptr &&
    benchmark::RegisterBenchmark("BM_Capture", BM_Capture)->Iterations(1)->Unit(benchmark::kMillisecond) != nullptr;

// range(0): 0 SSE, 1 FPU, 2 hardware T&L.
void BM_BenchmarkFrame(benchmark::State& state) {
  if (!Prepare()) return state.SkipWithError("the demo folder, the engine or EAST1 is not there");
  SelectMode(int(state.range(0)));
  for (int i = 0; i < 3; ++i) Frame();
  const double cpu = ProcessCpuMs();
  for (auto _ : state) Frame();
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["all_threads_cpu_ms"] = (ProcessCpuMs() - cpu) / double(state.iterations());
  static const char* const kNames[3] = {"SSE", "FPU", "T&L"};
  state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(BM_BenchmarkFrame)->Arg(0)->Arg(1)->Arg(2)->Iterations(600)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frame with the last-step log on: its writes' share is the difference.
void BM_BenchmarkFrameWithLogfile(benchmark::State& state) {
  if (!Prepare()) return state.SkipWithError("the demo folder, the engine or EAST1 is not there");
  SelectMode(2);
  gLogfile.on = 1;
  std::snprintf(gLogfile.name, sizeof gLogfile.name, "%s", "laststep.txt");
  for (int i = 0; i < 3; ++i) Frame();
  for (auto _ : state) Frame();
  gLogfile.on = 0;
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BenchmarkFrameWithLogfile)->Iterations(600)->Unit(benchmark::kMillisecond)->UseRealTime();

// One last-step log write alone.
void BM_LogMessage(benchmark::State& state) {
  if (!Prepare()) return state.SkipWithError("the demo folder is not there");
  gLogfile.on = 1;
  std::snprintf(gLogfile.name, sizeof gLogfile.name, "%s", "laststep.txt");
  for (auto _ : state) LogMessage("MainRenderLoop: Render dynamic Objects");
  gLogfile.on = 0;
}
BENCHMARK(BM_LogMessage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
