// levelinfo on a fresh demo folder: both cities load as a game start loads
// them, without a message, with the counts of the files mkdemo wrote, and
// reloading leaves nothing of the engine behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/demo_copy.h"
#include "core/file.h"
#include "core/library_archive.h"
#include "fixtures/scratch_folder.h"
#include "world/nav_points.h"
#include "world/object_lists_3do.h"

namespace {

namespace fs = std::filesystem;

// Collects what the command prints and stores the raw pclose status, where zero means success.
// Standard error is included only if the command redirects it, as the callers here do.
std::string RunCommand(const std::string& command, int* status) {
  FILE* p = popen(command.c_str(), "r");
  std::string text;
  char buffer[512];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
  *status = pclose(p);
  return text;
}

// What the demo's own files hold, read through the game's readers.
struct Expected {
  int navPoints = 0;
  int placements = 0;
};

// Computes the expected counts separately from the tool, using the same readers as the game.
// Library paths are relative, so the current folder moves to the install folder and the archives
// are opened before anything is read. A file that fails to load leaves its count at 0.
Expected ReadExpected(const fs::path& install, const std::string& city) {
  Expected e;
  const fs::path previous = fs::current_path();
  fs::current_path(install);
  gUseLibraries = 1;
  OpenLibraries("Lib.ini");
  const std::string folder = "Data\\Levels\\" + city + "\\";
  cNavPoints nav;
  if (nav.Load(folder.c_str())) e.navPoints = nav.list.count;
  nav.Clear();
  cFile file;
  std::vector<cForm3doRecord> records;
  if (file.ReadFile((folder + city + ".3do").c_str(), -1, 1) &&
      ReadForm3doBytes({file.data.get(), file.size}, records) == Form3doError::kNone) {
    e.placements = int(records.size());
  }
  CloseLibraries();
  gUseLibraries = 0;
  // The tool is started by a relative path, so the next city needs the old folder back.
  fs::current_path(previous);
  return e;
}

TEST(Levelinfo, DemoCitiesLoadCompletelyAndReloadWithoutGrowth) {
  const fixtures::ScratchFolder install("drovane-levelinfo");
  int status = 0;
  ASSERT_TRUE(fixtures::CopyTestDemo(install.path()));
  for (const std::string city : {"DEMO1", "DEMO2"}) {
    // The error output is merged in, so a message the tool prints there is caught by the search
    // for "message:" below.
    const std::string out =
        RunCommand("env DROVANE_HEADLESS=1 SDL_VIDEODRIVER=offscreen tools/levelinfo '" + install.path().string() + "' " +
                city + " --reload 2 2>&1",
            &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("message:"), std::string::npos) << city << "\n" << out;
    const Expected e = ReadExpected(install.path(), city);
    // Stops a failed read from comparing zero with zero.
    ASSERT_GT(e.navPoints, 0);
    EXPECT_NE(out.find("NavPoints: " + std::to_string(e.navPoints) + ","), std::string::npos) << out;
    EXPECT_NE(out.find("mission arrows: 5\n"), std::string::npos) << out;
    // The tool loads the city repeatedly here, and the +0 values show that the resource counts did
    // not grow over those loads.
    EXPECT_NE(out.find("live after the last unload: scenes 0, user textures 0, textures +0, vertex buffers +0, "
                       "index buffers +0"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("3DO placements: " + std::to_string(e.placements) + "\n"), std::string::npos) << out;
  }
}

// Covers no arguments, a reload count that is not a number, and a folder without demo data, where
// the output has to mention config.ini.
TEST(Levelinfo, UnknownCityAndBadArgumentsFail) {
  int status = 0;
  const fixtures::ScratchFolder empty("drovane-levelinfo");
  RunCommand("tools/levelinfo 2>&1", &status);
  EXPECT_NE(status, 0);
  RunCommand("tools/levelinfo '" + empty.path().string() + "' DEMO1 --reload x 2>&1", &status);
  EXPECT_NE(status, 0);
  const std::string out = RunCommand("tools/levelinfo '" + empty.path().string() + "' DEMO1 2>&1", &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("config.ini"), std::string::npos) << out;
}

}  // namespace
