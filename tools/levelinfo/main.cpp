// levelinfo INSTALL_DIR CITY [--reload N]: loads a level as a game start
// does (headless, the engine started) and prints what its lists hold, one
// line each, then every message the load produced. --reload N loads and
// unloads N times more and prints the engine's live-object counters after
// the last unload.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/game_state.h"
#include "base/mapper.h"
#include "core/file.h"
#include "core/library_archive.h"
#include "core/parse_text.h"
#include "core/report.h"
#include "engine/e3d.h"
#include "engine/e3d_device.h"
#include "engine/scene_3di.h"
#include "engine/texture_slots.h"
#include "media/media_services.h"
#include "missions/text_tables.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/path.h"
#include "shell/catalogue.h"
#include "shell/zul.h"
#include "world/game.h"
#include "world/level.h"

namespace {

// Filled by the two hooks that main installs and printed by main after the counts, so messages
// never break into the report.
std::vector<std::string> gMessages;

int Usage() {
  std::fprintf(stderr, "usage: levelinfo INSTALL_DIR CITY [--reload N]\n");
  return 2;
}

// The length of the prefix sets how much is compared, so "Path12" matches the prefix "path".
bool StartsWithIgnoringCase(const char* text, const char* prefix) {
  return crt::strnicmp(text, prefix, std::strlen(prefix)) == 0;
}

// What kind of path a slot holds, by the Level.ini names that use it.
const char* PathKind(const cLevel& level, const cPath& path) {
  // The first match wins: the mission flag beats any name, and a name that fits both a traffic and
  // a people prefix counts as traffic. Transport entries must match the whole name, ignoring case,
  // where the two lists before them need only a prefix.
  if (path.flags & kPathMission) return "mission";
  for (const cLevelName& p : level.ini.TrafficPath)
    if (StartsWithIgnoringCase(path.name, p.name)) return "traffic";
  for (const cLevelName& p : level.ini.PeoplePath)
    if (StartsWithIgnoringCase(path.name, p.name)) return "people";
  for (const cTransportCarEntry& t : level.ini.TransportCar)
    if (crt::stricmp(path.name, t.pathName) == 0) return "transport";
  return "other";
}

// Works for any list whose cells have a type member, where -1 stands for no type.
template <class T>
int Typed(const cCellList<T>& list) {
  int n = 0;
  for (const T& c : list.cells) n += c.type != -1 ? 1 : 0;
  return n;
}

// Prints whatever the lists hold at the time of the call. main calls it after a failed load too,
// so the counts can then describe a level that is only partly there.
void PrintLevel(cLevel& level) {
  // Each placement gives one cell, or a group head and its members.
  int from3do = 0, placements = 0;
  for (const cGameCell& c : level.cells.cells) {
    if (!(c.flags & kCellFrom3DO)) continue;
    ++from3do;
    // Members are left out here, so a group of a head and three members adds 4 to the cells but 1
    // to the placements.
    if (!(c.flags & kCellGroupMember)) ++placements;
  }
  std::printf("cells: level %d, landscape %d, clouds %d, sky box %d, display %d, debris %d, cars %d, people %d\n",
              level.cells.cells.count, level.landscape.cells.count, level.clouds.cells.count,
              level.skyBox.typeRecord != nullptr ? 1 : 0, level.displayList.cells.count, level.debris.cells.count,
              level.cars.cells.count, level.people.cells.count);
  int detailed = 0, animated = 0;
  // The && turns the two flag tests into 0 or 1, so a model adds one only when it has both levels,
  // whatever the values of the flag bits.
  for (const cCarCell& c : level.carModels.cells) detailed += (c.flags & kCellDetail1) && (c.flags & kCellDetail2);
  for (const cManCell& c : level.pedestrianModels.cells) animated += c.frameCount256 > 256 ? 1 : 0;
  std::printf(
      "templates: misc %d (typed %d), car models %d (typed %d, with both detail levels %d), pedestrian models %d "
      "(typed %d, animated %d)\n",
      level.miscTemplates.cells.count, Typed(level.miscTemplates), level.carModels.cells.count, Typed(level.carModels),
      detailed, level.pedestrianModels.cells.count, Typed(level.pedestrianModels), animated);
  // For pedestrians and occluders the figure is a loaded flag, 1 or 0, not a number of scenes.
  std::printf("scenes: misc %d, cars %d, pedestrians %d, occluders %d (%d nodes)\n", level.miscScenes.count,
              level.carScenes.count, (level.flags & kLevelPedestriansLoaded) ? 1 : 0,
              (level.flags & kLevelOccludersLoaded) ? 1 : 0, level.occluderNodes.count);
  std::printf("types: %d, typed level cells %d\n", level.objectTyps.count, Typed(level.cells));
  std::printf("3DO placements: %d\n", placements);
  std::printf("3DO cells: %d\n", from3do);
  int kinds[5] = {};
  // The spelling must match what PathKind returns and the order must match the printf below.
  // PathKind gives exactly one of these five, so the five counts add up to the path total.
  const char* names[5] = {"traffic", "people", "transport", "mission", "other"};
  for (int i = 0; i < level.pathCount; ++i) {
    const char* kind = PathKind(level, level.paths[i]);
    for (int k = 0; k < 5; ++k) kinds[k] += std::strcmp(kind, names[k]) == 0 ? 1 : 0;
  }
  std::printf("paths: %d (traffic %d, people %d, transport %d, mission %d, other %d)\n", level.pathCount, kinds[0],
              kinds[1], kinds[2], kinds[3], kinds[4]);
  std::printf("lights: street %d\n", level.streetLights.count);
  const cFogKey& fog = level.weather.fog;
  std::printf("fog: colour %08X, begin %d, end %d, keyframes %d; cloud fog colour %08X, begin %d, end %d\n",
              fog.fogColor, fog.fogBegin, fog.fogEnd, level.weather.fogKeys.count, fog.cloudFogColor,
              fog.cloudFogBegin, fog.cloudFogEnd);
  std::printf("rain: density %d, keyframes %d\n", level.weather.rain.density, level.weather.rainKeys.count);
  std::printf("heights: max %.0f, min %.0f; size %.0f x %.0f\n", double(level.ini.maxHeight),
              double(level.ini.minHeight), double(level.levelSizeX), double(level.levelSizeZ));
  int links = 0;
  // The list is a ring that ends where it began, and the do loop visits a node before it tests for
  // the end. An empty list therefore has to be kept out by the count.
  if (level.navPoints.list.count > 0) {
    auto* node = level.navPoints.list.first;
    do {
      // Links are summed per point, so one that is held by two points counts twice.
      links += node->item->links.count;
      node = node->next;
    } while (node != level.navPoints.list.first);
  }
  std::printf("NavPoints: %d, links %d\n", level.navPoints.list.count, links);
  int arrows = 0;
  for (cGameCell* a : level.arrows.arrows) arrows += a != nullptr ? 1 : 0;
  std::printf("mission arrows: %d\n", arrows);
}

// The steps depend on each other: the device properties are asked for after E3D_init, and they
// decide whether the settings request hardware transform and lighting. Both engine calls report
// success as 0.
bool StartEngine() {
  InstallVisionDecoder();
  if (E3D_init(nullptr, nullptr) != 0) return false;
  E3D_device_properties props{};
  E3D_get_device_properties(&props);
  E3D_device_settings settings{};
  settings.width = 640, settings.height = 480, settings.bits = 32;
  settings.use_hw_tnl = props.has_hw_tnl;
  return E3D_set_device_properties(&settings) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const char* install = argv[1];
  const char* city = argv[2];
  // -1 means the option was not given. It differs from 0, which loads nothing more but still
  // unloads the level and prints the counters.
  int reloads = -1;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--reload") == 0 && i + 1 < argc) {
      char* end = nullptr;
      reloads = int(std::strtol(argv[++i], &end, 10));
      // Text left after the number, as in "3x", is refused, and so is a negative count, which
      // would otherwise pass for no option at all.
      if (end == nullptr || *end != '\0' || reloads < 0) return Usage();
    } else {
      return Usage();
    }
  }
  // The game works in its install folder, as its start-up puts it there.
  if (!win32::SetCurrentDirectory(install)) {
    std::fprintf(stderr, "levelinfo: %s is no folder\n", install);
    return 1;
  }
  win32::SetMessageBoxObserver(
      [](const std::string&, const std::string& text, win32::UINT) { gMessages.push_back(text); });
  // Static because its address is handed over and stays registered until the null call at the end.
  static const ReportDialogs dialogs{[](const char* text) { gMessages.push_back(text); },
                                     [](const char* text) { gMessages.push_back(text); }, nullptr};
  SetReportDialogs(&dialogs);

  cParseText config;
  if (!cFile::FileExist("config.ini", 0) || !config.ReadFile("config.ini", -1, 0)) {
    std::fprintf(stderr, "levelinfo: %s has no config.ini\n", install);
    return 1;
  }
  // Has to precede the table, catalogue and Zul.ini reads, which take the language from gConfig.
  ReadConfigSettings(config, gConfig);
  if (!StartEngine()) {
    std::fprintf(stderr, "levelinfo: the engine does not start\n");
    return 1;
  }
  UpdateViewDistances();
  gMapper.ReadIni("config.ini");
  int status = 0;
  // The chain stops at the first failure. It sets a status instead of returning, so the collected
  // messages are still printed and the shutdown still runs.
  if (!OpenLibraries() || !gTextTable.Load(gConfig.Language) ||
      !ReadMissionCatalogue(CatalogueFileName(""), DefaultCatalogueLookups()) ||
      !ReadZulIni(Game, "Zul.ini", gConfig.Language)) {
    std::fprintf(stderr, "levelinfo: the install folder's catalogue or Zul.ini cannot be read\n");
    status = 1;
  }
  if (status == 0) {
    gGameState = kGameStateGame;
    Game.hudOn = 1;
    cLevel& level = Game.level;
    // Taken after the engine start and before the first load; any later, the level's own objects
    // would be part of the baseline and hide what stays behind.
    const int liveBefore[3] = {gE3D.live_textures, gE3D.live_vertex_buffers, gE3D.live_index_buffers};
    const int loaded = level.LoadAllLevels(city, kLoadObjectLists);
    // The game reads the paths as the population needs them; all of them here.
    if (loaded) level.LoadPaths();
    PrintLevel(level);
    // Each pass unloads the previous level before loading again. With N = 2 there are three loads
    // in all, and the Exit after the loop makes the third unload.
    for (int i = 0; loaded && i < reloads; ++i) {
      level.Exit();
      if (!level.LoadAllLevels(city, kLoadObjectLists)) break;
    }
    if (reloads >= 0) {
      level.Exit();
      // The device's own objects (its white texture, the dynamic buffers)
      // live from its start to its end; what a level made is the growth.
      std::printf(
          "live after the last unload: scenes %d, user textures %d, textures %+d, vertex buffers %+d, index "
          "buffers %+d (the device's own: %d, %d, %d)\n",
          I3D_loaded_3di_count(), I3D_user_texture_count(), gE3D.live_textures - liveBefore[0],
          gE3D.live_vertex_buffers - liveBefore[1], gE3D.live_index_buffers - liveBefore[2], liveBefore[0],
          liveBefore[1], liveBefore[2]);
    }
    if (!loaded) status = 1;
  }
  for (const std::string& m : gMessages) std::printf("message: %s\n", m.c_str());
  // Also reached when no level was loaded or the reload branch has just unloaded it, so Exit must
  // cope with an empty level. It comes before E3D_exit because the level's textures and buffers
  // belong to the engine.
  Game.level.Exit();
  gTextTable.Free();
  CloseLibraries();
  E3D_exit();
  // The hooks go last, so a report raised during the shutdown still lands in gMessages, though it
  // is no longer printed.
  SetReportDialogs(nullptr);
  win32::SetMessageBoxObserver({});
  return status;
}
