// mkdemo OUTDIR [--data DIR]: writes the demo install folder. Every byte
// comes from code and the text sources of data/, so two runs give the same
// folder.
#include <cstdio>
#include <string>
#include <vector>

#include "mkdemo/cars.h"
#include "mkdemo/city.h"
#include "mkdemo/demo_output.h"
#include "mkdemo/hulls.h"
#include "mkdemo/ki.h"
#include "mkdemo/menu_data.h"
#include "mkdemo/misc_scenes.h"
#include "mkdemo/missions.h"
#include "mkdemo/movies.h"
#include "mkdemo/nav_points.h"
#include "mkdemo/object_list.h"
#include "mkdemo/path_file.h"
#include "mkdemo/sounds.h"
#include "mkdemo/text_sources.h"
#include "mkdemo/textures.h"

namespace {

using namespace mkdemo;

// Only fills out; nothing reaches the disk here. A false result leaves the reason in error.
bool BuildDemo(DemoOutput& out, const std::string& dataFolder, std::string* error) {
  if (!AddTextSources(out, dataFolder, error)) return false;
  // Fixed seeds make each layout the same in every run. The order counts, because AddMovies below
  // takes the first two by index.
  const std::vector<CityLayout> cities = {MakeCityLayout("DEMO1", 4, 1), MakeCityLayout("DEMO2", 3, 2),
                                          MakeCityLayout("EAST1", 4, 3)};
  for (const CityLayout& city : cities) {
    const std::string folder = "Data\\Levels\\" + city.name + "\\";
    Place(out, folder + city.name + ".3di", SceneBytes(BuildLevelScene(city)));
    Place(out, folder + city.name + "_ocl.3di", SceneBytes(BuildOccluderScene(city)));
    Place(out, folder + city.name + ".3do", ObjectListBytes(CityPlacements(city)));
    Place(out, folder + "NavPoints.dat", writers::nav_points_bytes(CityNavPoints(city)));
    Place(out, folder + "KI.ini", ToBytes(KIIniText()));
    for (const CityPath& path : CityPaths(city))
      Place(out, folder + path.name + ".pth", writers::path_bytes(path.file));
    // The "Mission\" folder of a level holds the missions' own paths.
    // The benchmark flies its camera along these, in the one city it looks for them.
    if (city.name == "EAST1")
      for (const CityPath& path : DemoPaths(city)) Place(out, folder + path.name + ".pth", writers::path_bytes(path.file));
    const CityPath flight = CameraFlight(city);
    Place(out, folder + "Mission\\" + flight.name + ".pth", writers::path_bytes(flight.file));
    const CityPath aid = RaceAid(city);
    Place(out, folder + "Mission\\" + aid.name + ".pth", writers::path_bytes(aid.file));
  }
  AddMissions(out, cities);
  Place(out, "Data\\Levels\\Misc\\Misc.3di", SceneBytes(BuildMiscScene()));
  Place(out, "Data\\Levels\\Intern\\Smoke.3di", SceneBytes(BuildSmokeScene()));
  Place(out, "Data\\Levels\\Intern\\Editor.3di", SceneBytes(BuildEditorScene()));
  Place(out, "Data\\Levels\\Intern\\Goals.3di", SceneBytes(BuildGoalsScene()));
  Place(out, "Data\\People\\People.3di", SceneBytes(BuildPeopleScene()));
  AddCars(out);
  AddHulls(out);
  AddTextures(out, cities);
  // Looks up the levels' map textures and the race script among the files already collected, and
  // skips those it does not find. It therefore has to stay behind the steps that add them, or its
  // copies would silently be left out.
  AddMenuData(out);
  AddSoundEffects(out);
  AddMusicTracks(out);
  AddMovies(out, {cities[0].name, cities[1].name});
  // The last step's result is also the result of the whole build.
  return AddSpeech(out, MKDEMO_ESPEAK, error);
}

}  // namespace

// Returns 2 for a wrong command line, 1 when building or writing fails and 0 on success, also when
// changed seeds were kept.
int main(int argc, char** argv) {
  std::string outFolder, dataFolder = MKDEMO_DATA_DIR;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // A "--data" without a folder behind it fails this test and, because it starts with "--", the
    // next one too, so it ends in the usage text.
    if (arg == "--data" && i + 1 < argc)
      dataFolder = argv[++i];
    else if (outFolder.empty() && arg.rfind("--", 0) != 0)
      outFolder = arg;
    else {
      // An unknown option or a second folder empties outFolder again, even if it was already set,
      // so that the single check below handles both wrong and missing arguments.
      outFolder.clear();
      break;
    }
  }
  if (outFolder.empty()) {
    std::fprintf(stderr, "usage: mkdemo OUTDIR [--data DIR]\n");
    return 2;
  }
  DemoOutput out;
  std::string error;
  std::vector<std::string> kept;
  // The || runs Write only after a complete build, so a failed build leaves the folder untouched.
  if (!BuildDemo(out, dataFolder, &error) || !out.Write(outFolder, &error, &kept)) {
    std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
    return 1;
  }
  for (const std::string& file : kept)
    std::printf("mkdemo: kept %s as it was changed (delete it for the demo's own)\n", file.c_str());
  return 0;
}
