// Loading the demo city DEMO1 as a game start does, and its parts: the
// scene files alone, the level's textures, and the lists (everything of
// LoadAllLevels that is not reading scenes). The engine runs headless on
// the offscreen driver; every iteration unloads what it loaded.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/config.h"
#include "base/game_state.h"
#include "base/mapper.h"
#include "core/library_archive.h"
#include "core/parse_text.h"
#include "core/report.h"
#include "engine/e3d.h"
#include "engine/e3d_device.h"
#include "engine/scene_3di.h"
#include "engine/texture_slots.h"
#include "media/media_services.h"
#include "missions/text_tables.h"
#include "platform/win32/path.h"
#include "shell/catalogue.h"
#include "shell/zul.h"
#include "world/game.h"
#include "world/level.h"

namespace {

bool gReady = false;

// Once per run: the demo folder as the game's working folder, the engine
// started, the catalogue and Zul.ini read.
bool Prepare() {
  static bool done = false;
  if (done) return gReady;
  done = true;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("DROVANE_HEADLESS", "1", 0);
  if (!win32::SetCurrentDirectory(DROVANE_DEMO_DIR)) return false;
  static const ReportDialogs quiet{[](const char*) {}, [](const char*) {}, nullptr};
  SetReportDialogs(&quiet);
  cParseText config;
  if (!config.ReadFile("config.ini", -1, 0)) return false;
  ReadConfigSettings(config, gConfig);
  InstallVisionDecoder();
  if (E3D_init(nullptr, nullptr) != 0) return false;
  E3D_device_properties props{};
  E3D_get_device_properties(&props);
  E3D_device_settings settings{};
  settings.width = 640, settings.height = 480, settings.bits = 32;
  if (E3D_set_device_properties(&settings) != 0) return false;
  UpdateViewDistances();
  gMapper.ReadIni("config.ini");
  gReady = OpenLibraries() && gTextTable.Load(gConfig.Language) &&
           ReadMissionCatalogue(CatalogueFileName(""), DefaultCatalogueLookups()) &&
           ReadZulIni(Game, "Zul.ini", gConfig.Language);
  gGameState = kGameStateGame;
  Game.hudOn = 1;
  return gReady;
}

void BM_LoadAllLevels(benchmark::State& state) {
  if (!Prepare()) return state.SkipWithError("the demo folder or the engine is not there");
  for (auto _ : state) {
    if (!Game.level.LoadAllLevels("DEMO1", kLoadObjectLists)) return state.SkipWithError("DEMO1 does not load");
    state.PauseTiming();
    Game.level.Exit();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadAllLevels)->Unit(benchmark::kMillisecond);

// The scene files LoadAllLevels reads, loaded and unloaded by themselves.
void BM_LoadScenes(benchmark::State& state) {
  if (!Prepare()) return state.SkipWithError("the demo folder or the engine is not there");
  const char* scenes[] = {"Data\\Levels\\DEMO1\\DEMO1.3di", "Data\\Levels\\DEMO1\\DEMO1_ocl.3di",
                          "Data\\Levels\\Misc\\Misc.3di",    "Data\\Levels\\Intern\\Smoke.3di",
                          "Data\\Levels\\Intern\\Editor.3di", "Data\\Levels\\Intern\\Goals.3di",
                          "Data\\People\\People.3di",     "Data\\Cars\\TRANSPORT01.3di",
                          "Data\\Cars\\TRAFFIC01.3di"};
  E3D_3di_handle handles[std::size(scenes)];
  for (auto _ : state) {
    for (std::size_t i = 0; i < std::size(scenes); ++i) {
      if (E3D_load_3di(scenes[i], &handles[i]) != 0) return state.SkipWithError(scenes[i]);
    }
    state.PauseTiming();
    for (E3D_3di_handle& h : handles) E3D_unload_3di(&h);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadScenes)->Unit(benchmark::kMillisecond);

// The level's textures made through the engine's loader after a load.
void BM_LoadTextures(benchmark::State& state) {
  if (!Prepare()) return state.SkipWithError("the demo folder or the engine is not there");
  for (auto _ : state) {
    state.PauseTiming();
    if (!Game.level.LoadAllLevels("DEMO1", kLoadObjectLists)) return state.SkipWithError("DEMO1 does not load");
    state.ResumeTiming();
    E3D_create_textures();
    state.PauseTiming();
    Game.level.Exit();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadTextures)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
