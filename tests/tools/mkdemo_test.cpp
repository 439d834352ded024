// The demo data: mkdemo writes the same bytes on every run, and every file it
// writes loads through the game's own readers without a single message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/mapper.h"
#include "core/crt.h"
#include "core/file.h"
#include "core/little_endian.h"
#include "core/library_archive.h"
#include "core/pak.h"
#include "core/parse_text.h"
#include "engine/camera.h"
#include "engine/e3d.h"
#include "engine/render_queue.h"
#include "engine/scene_3di.h"
#include "engine/screenshot.h"
#include "engine/texture_file.h"
#include "engine/texture_slots.h"
#include "media/movie_file.h"
#include "media/vision_picture.h"
#include "media/media_services.h"
#include "fixtures/demo_copy.h"
#include "fixtures/scratch_folder.h"
#include "media/cd_audio.h"
#include "media/media_services.h"
#include "media/sound.h"
#include "media/sound_interface.h"
#include "media/wave_reader.h"
#include "missions/text_tables.h"
#include "missions/campaign.h"
#include "physics/hull.h"
#include "physics/physics_ini.h"
#include "vehicles/ai_settings.h"
#include "physics/tamotion.h"
#include "platform/openal/output.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/path.h"
#include "shell/catalogue.h"
#include "shell/zul.h"
#include "vehicles/car_settings.h"
#include "world/effects.h"
#include "world/game.h"
#include "world/level_ini.h"
#include "world/nav_points.h"
#include "world/object_types.h"
#include "world/object_lists_3do.h"
#include "world/path.h"
#include "world/texture_lookup.h"
#include "world/world_state.h"

namespace {

namespace fs = std::filesystem;

using Tree = std::map<std::string, std::string>;  // relative path -> content

// Reads a file directly from disk, past the game's archives and path rules. A file that cannot be
// opened gives an empty string, so callers that need content check for it.
std::string ReadHost(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Loads a whole folder into memory. Keys are relative paths with forward slashes, so two trees
// under different roots compare directly; folders themselves are not recorded, and an empty one
// goes unnoticed.
Tree ReadTree(const fs::path& root) {
  Tree tree;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) tree[fs::relative(e.path(), root).generic_string()] = ReadHost(e.path());
  return tree;
}

// The tool the build made (tests start in the build folder; some move on).
const std::string gMkdemo = fs::absolute("tools/mkdemo").string();

// Runs it into a fresh folder.
fixtures::ScratchFolder* RunMkdemo() {
  // The caller owns the result and wraps it in a unique_ptr, whose end also ends the scratch
  // folder object. A failing tool is reported as a test failure, yet the folder is still returned.
  auto* out = new fixtures::ScratchFolder("drovane-mkdemo");
  const std::string command = "'" + gMkdemo + "' '" + out->path().string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return out;
}

// Runs it again over a folder; what it printed.
std::string RerunMkdemo(const fs::path& out, const std::string& arguments = "") {
  // The output goes to a file beside the demo folder, not into it, so the text does not turn up
  // when the tree is read afterwards. It is removed again once read.
  const fs::path said = out.string() + ".out";
  const std::string command =
      "'" + gMkdemo + "' '" + out.string() + "' " + arguments + " >'" + said.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  const std::string text = ReadHost(said);
  fs::remove(said);
  return text;
}

// Gathers message boxes as "caption|text" while it lives. The tests create one before the work
// they watch and end by expecting seen to be empty, which is how a complaint from a game reader
// becomes a failure.
class Boxes {
 public:
  Boxes() {
    win32::SetMessageBoxObserver([this](const std::string& caption, const std::string& text, win32::UINT) {
      seen.push_back(caption + "|" + text);
    });
  }
  ~Boxes() { win32::SetMessageBoxObserver({}); }
  std::vector<std::string> seen;
};

// Whole demo folder as the current directory, libraries open as InitOnce opens them.
// The folder is a copy of the one the build wrote with this tool.
class DemoData : public ::testing::Test {
 protected:
  // One copy serves all the tests of this suite, which saves copying it for each. They share it on
  // disk, so a test here has to leave the folder as it found it; tests that change files use a
  // folder of their own.
  static void SetUpTestSuite() {
    first_ = new fixtures::ScratchFolder("drovane-mkdemo");
    EXPECT_TRUE(fixtures::CopyTestDemo(first_->path()));
  }
  static void TearDownTestSuite() { delete first_; }
  // The old folder is remembered before the change, because TearDown needs it. Lib.ini and the
  // game paths in the tests are relative, so the folder has to be switched before the archives are
  // opened.
  void SetUp() override {
    char cwd[1024];
    win32::GetCurrentDirectory(sizeof cwd, cwd);
    previous_ = cwd;
    ASSERT_TRUE(win32::SetCurrentDirectory(first_->path().string().c_str()));
    ASSERT_EQ(OpenLibraries("Lib.ini"), 1);
  }
  // GoogleTest calls this even when an ASSERT in SetUp has failed, so the process returns to its
  // old folder and later tests do not start inside the demo.
  void TearDown() override {
    CloseLibraries();
    win32::SetCurrentDirectory(previous_.c_str());
  }

  // Reads the way the game does, so packed files are unpacked on the way. A failure is recorded as
  // a test failure and gives an empty string instead of following a null data pointer.
  static std::string Read(const std::string& gamePath) {
    cFile f;
    EXPECT_EQ(f.ReadFile(gamePath.c_str(), -1, 1), 1) << gamePath;
    return f.data ? std::string(f.Text(), f.size) : std::string();
  }
  // Game paths of every file: the archives' entries and the loose files.
  static std::vector<std::string> AllFiles(const std::string& extension) {
    std::vector<std::string> out;
    auto wanted = [&](const std::string& p) {
      // Compares from the end backwards without regard to case, so ".DDS" also finds "Brick.dds".
      // The size check comes first to keep the comparison inside p, and it also leaves out a name
      // that is nothing but the extension.
      return p.size() > extension.size() &&
             std::equal(extension.rbegin(), extension.rend(), p.rbegin(),
                        [](char a, char b) { return std::toupper(a) == std::toupper(b); });
    };
    for (int i = 0; i < gLibraryCount; ++i)
      for (const cLibraryEntry& e : gLibraries[i].directory) {
        // An archive entry carries just its name within the archive; the game path is the
        // archive's folder in front of it.
        std::string p = std::string(gLibraries[i].folder) + e.name;
        if (wanted(p)) out.push_back(p);
      }
    // Loose files get backslashes so that they look like the archive paths above. Nothing removes
    // duplicates: a file both packed and loose appears twice in the result.
    for (const auto& [rel, content] : ReadTree(first_->path())) {
      std::string p = rel;
      std::replace(p.begin(), p.end(), '/', '\\');
      if (wanted(p)) out.push_back(p);
    }
    return out;
  }

  static fixtures::ScratchFolder* first_;
  std::string previous_;
};
fixtures::ScratchFolder* DemoData::first_ = nullptr;

// Compares the copy of the built demo with a new run. Equal sizes plus every path of the first
// tree found in the second mean that the two sets of names agree as well.
TEST_F(DemoData, TwoRunsWriteTheSameBytes) {
  const std::unique_ptr<fixtures::ScratchFolder> second(RunMkdemo());
  const Tree a = ReadTree(first_->path()), b = ReadTree(second->path());
  ASSERT_FALSE(a.empty());
  ASSERT_EQ(a.size(), b.size());
  for (const auto& [path, content] : a) {
    auto it = b.find(path);
    ASSERT_NE(it, b.end()) << path;
    // Compared inside EXPECT_TRUE so that a difference prints the path and not the content of a
    // binary file.
    EXPECT_TRUE(it->second == content) << path << " differs";
  }
}

TEST_F(DemoData, ArchivesServeEveryEntryStoredAndPacked) {
  Boxes boxes;
  ASSERT_EQ(gLibraryCount, 3);
  int stored = 0, packed = 0;
  for (int i = 0; i < gLibraryCount; ++i) {
    // The raw archive is needed beside the opened one, to look at how each entry begins.
    const std::string archive = ReadHost(gLibraries[i].path[0] ? win32::ResolvePath(gLibraries[i].path) : "");
    for (const cLibraryEntry& e : gLibraries[i].directory) {
      const std::string path = std::string(gLibraries[i].folder) + e.name;
      // Finding the entry in another archive would mean that this one is hidden by a file of the
      // same path.
      EXPECT_EQ(FindInLibraries(path.c_str()).library, &gLibraries[i]) << path;
      EXPECT_FALSE(Read(path).empty()) << path;
      std::uint32_t first = 0;
      // The first four bytes at the entry's offset tell the form: the value 1 counts as stored and
      // anything else as packed. Copying them avoids reading an integer from an unaligned address.
      std::memcpy(&first, archive.data() + e.offset, 4);
      (first == 1 ? stored : packed) += 1;
    }
  }
  EXPECT_GT(stored, 0);
  EXPECT_GT(packed, 0);
  // The paths are loose beside the packed level data, for the directory search.
  EXPECT_FALSE(FindInLibraries("Data\\Levels\\DEMO1\\traffic01.pth").library);
  EXPECT_FALSE(Read("Data\\Levels\\DEMO1\\traffic01.pth").empty());
  // The streamed message is evaluated only when the expectation fails, so front() is not called on
  // an empty list. The same pattern closes the other tests.
  EXPECT_TRUE(boxes.seen.empty()) << boxes.seen.front();
}

TEST_F(DemoData, ConfigIniHoldsEveryKeyAtWorkingValues) {
  Boxes boxes;
  const std::string text = Read("config.ini");
  for (int i = 0; i < kConfigKeyCount; ++i) {
    const ConfigKey& k = kConfigKeys[i];
    if (std::strcmp(k.key, "MainMenu") == 0) continue;  // its presence selects the menu loop
    // The line break in front and the equals sign behind demand a whole key at the start of a
    // line: looking for "Level" is not satisfied by a key that merely ends in Level. It also means
    // that a key cannot stand on the very first line.
    EXPECT_NE(text.find("\r\n" + std::string(k.key) + "="), std::string::npos) << k.key;
  }
  cParseText ini;
  ASSERT_EQ(ini.ReadFile("config.ini", -1, 0), 1);
  ConfigSettings s;
  ReadConfigSettings(ini, s);
  EXPECT_EQ(s.Windowed, 1);
  EXPECT_EQ(s.Resolution[0], 800);
  EXPECT_EQ(s.Resolution[1], 600);
  EXPECT_EQ(s.LanguagePresent, 1);
  EXPECT_STREQ(s.Language, "English");
  EXPECT_EQ(s.LogfilePresent, 1);
  EXPECT_EQ(s.MainMenuPresent, 0);  // direct start
  EXPECT_STREQ(s.InitMode, "GAME");
  EXPECT_STREQ(s.Level, "DEMO1");
  EXPECT_STREQ(s.Mission, "demo1_m1");
  EXPECT_NE(s.SoundVirtualization, -1);
  EXPECT_GT(s.MiscViewDistance, 100000.0f);

  cMapper mapper;
  ASSERT_EQ(mapper.ReadIni("config.ini"), 1);
  // The first slot of each action has to be bound, so no action is without a control in the demo.
  for (int a = 0; a < kMapperActions; ++a)
    EXPECT_EQ(mapper.actions[a].slots[0].bound, 1) << cMapper::kActionNames[a];
  EXPECT_TRUE(boxes.seen.empty()) << boxes.seen.front();
}

TEST_F(DemoData, CatalogueAndPathFileNameExistingData) {
  Boxes boxes;
  // The tables are global. Clearing them first keeps the counts below independent of earlier
  // tests; the end of the test clears them again.
  ClearCampaignTables();
  ASSERT_EQ(ReadMissionCatalogue("MissionDescription.ini", DefaultCatalogueLookups()), 1);
  // The two demo cities, the benchmark's EAST1 and the demo cities again under the menus' other names.
  ASSERT_EQ(gCities.count, 11);
  EXPECT_STREQ(gCities.data[0].name, "DEMO1");
  EXPECT_STREQ(gCities.data[1].name, "DEMO2");
  EXPECT_STREQ(gCities.data[7].name, "EAST1");
  // Chapters 0-9 and the championship's five stages, every mission read from the first chapter's folder.
  ASSERT_EQ(gChapterCount, 15);
  for (int c = 0; c < gChapterCount; ++c) EXPECT_GT(gChapters[c].missions.count, 0) << c;
  ASSERT_EQ(gRedirects.count, 1);
  EXPECT_STREQ(gRedirects.data[0].to, "Chapter1");
  ASSERT_EQ(gChapters[0].missions.count, 8);  // the direct start's and one of each mission type
  EXPECT_STREQ(gChapters[0].missions.data[0]->city, "DEMO1");

  auto game = std::make_unique<cGame>();
  gTextureFolders.Free();
  // Has to come after the catalogue: the reader looks for a scene entry for each city in gCities,
  // which is why the number of level scenes below is the same 11.
  ASSERT_EQ(ReadZulIni(*game, "Zul.ini", "English"), 1);
  ASSERT_EQ(game->levelScenes.count, 11);
  // Scenes are opened on disk: the engine's streams take only textures from the libraries.
  for (int i = 0; i < game->levelScenes.count; ++i)
    EXPECT_EQ(cFile::FileExist(game->levelScenes.data[i].sceneFile, 0), 1)
        << game->levelScenes.data[i].sceneFile;
  EXPECT_EQ(cFile::FileExist(game->ANIMATIONsceneloadpath, 0), 1);
  for (const char* fixed : {"Smoke.3di", "Editor.3di", "Goals.3di"})
    EXPECT_EQ(cFile::FileExist((std::string(game->InternMISCsceneloadpath) + fixed).c_str(), 0), 1) << fixed;
  // The occluder scene is looked for through the libraries, then read from disk.
  EXPECT_EQ(cFile::FileExist("Data\\Levels\\DEMO1\\DEMO1_ocl.3di", 1), 1);
  EXPECT_EQ(cFile::FileExist("Data\\Levels\\DEMO1\\DEMO1_ocl.3di", 0), 1);
  ASSERT_EQ(game->hullFolders.count, 1);
  EXPECT_TRUE(fs::is_directory(win32::ResolvePath(game->hullFolders.data[0].path)));
  EXPECT_EQ(gTextureFolders.count, 2);
  gTextureFolders.Free();
  ClearCampaignTables();
  EXPECT_TRUE(boxes.seen.empty()) << boxes.seen.front();
}

// Type names after '#' in the property texts of a scene's objects.
std::set<std::string> SceneTypes(const E3D_3di_handle& h) {
  // Takes the word after the first '#', up to a blank, tab, line end or semicolon, in upper case:
  // "x #crate; y" gives CRATE. Objects without property text or without a '#' are passed over, and
  // the set keeps a repeated type once.
  std::set<std::string> types;
  for (int i = 0; i < h.object_count; ++i) {
    const char* p = h.objects[i].root->properties;
    const char* hash = p ? std::strchr(p, '#') : nullptr;
    if (!hash) continue;
    std::string t(hash + 1);
    t = t.substr(0, t.find_first_of(" \t\r\n;"));
    for (char& c : t) c = char(std::toupper(static_cast<unsigned char>(c)));
    types.insert(t);
  }
  return types;
}

TEST_F(DemoData, ScenesLoadAndTheirTexturesAndTypesExist) {
  Boxes boxes;
  std::string typeText = Read("Data\\Levels\\Object.Typ");
  // SceneTypes returns upper-case names, so the type file is raised to upper case too before it is
  // searched.
  for (char& c : typeText) c = char(std::toupper(static_cast<unsigned char>(c)));
  const std::vector<std::string> scenes = AllFiles(".3di");
  ASSERT_GE(scenes.size(), 9u);  // two levels and their occluders, Misc, Smoke, Editor, Goals, people
  std::set<std::string> allTypes;
  for (const std::string& path : scenes) {
    const std::string bytes = Read(path);
    I3D_scene_ptr scene;
    std::string why;
    ASSERT_EQ(
        I3D_parse_3di({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, &scene, &why), 0)
        << path << ": " << why;
    E3D_3di_handle h;
    // The parsed scene is moved into the handle, which from here on holds its objects and textures
    // until I3D_free_3di_handle below.
    I3D_fill_3di_handle(std::move(scene), &h);
    for (const std::string& t : SceneTypes(h)) {
      // The pattern asks for a definition at the start of a line, indented by two blanks and
      // followed by a brace. A type mentioned inside another definition, or a longer name ending
      // in the same letters, does not count.
      EXPECT_NE(typeText.find("\n  " + t + " {"), std::string::npos) << path << " names type " << t;
      allTypes.insert(t);
    }
    for (int i = 0; i < h.texture_count; ++i) {
      const std::string name = h.textures[i].name;
      // A texture may sit in either of the two folders and in either format; one hit is enough.
      const bool found = cFile::FileExist(("Data\\Textures\\" + name + ".DDS").c_str(), 1) ||
                         cFile::FileExist(("Data\\Textures\\" + name + ".VIS").c_str(), 1) ||
                         cFile::FileExist(("Textures\\" + name + ".DDS").c_str(), 1) ||
                         cFile::FileExist(("Textures\\" + name + ".VIS").c_str(), 1);
      EXPECT_TRUE(found) << path << " uses texture " << name;
    }
    const std::string file = path.substr(path.rfind('\\') + 1);
    if (file == "DEMO1.3DI" || file == "DEMO2.3DI") {
      // Object 0 is the collision landscape: untyped, a group node.
      EXPECT_EQ(h.objects[0].root->flags & kNodeGroup, kNodeGroup) << path;
      EXPECT_EQ(SceneTypes(h).count("SKYBOX"), 1u) << path;
    }
    I3D_free_3di_handle(&h);
  }
  // Looked up in the types gathered over all the scenes, so it does not matter which scene holds
  // an arrow. The five numbers run from 0 to 4.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(allTypes.count("MISSIONARROW" + std::to_string(i)), 1u);
  EXPECT_EQ(allTypes.count("ARROW"), 1u);
  EXPECT_TRUE(boxes.seen.empty()) << boxes.seen.front();
}

TEST_F(DemoData, TexturesParseWithMipLevelsAndTheFixedNamesExist) {
  Boxes boxes;
  std::vector<std::string> files = AllFiles(".DDS"), vis = AllFiles(".VIS");
  // Both picture formats go through the same parser, so the two lists are joined and checked in
  // one loop.
  files.insert(files.end(), vis.begin(), vis.end());
  ASSERT_GT(files.size(), 40u);
  int mipmapped = 0;
  for (const std::string& path : files) {
    const std::string bytes = Read(path);
    I3D_texture_file tf;
    ASSERT_EQ(I3D_parse_texture_file(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), path.c_str(), 0,
                                     1024, &tf),
              0)
        << path;
    // Adds 1 for a file with more than the base level. Some textures may have a single level, so a
    // minimum number is asked for below and not the full count.
    mipmapped += tf.levels > 1;
  }
  EXPECT_GT(mipmapped, 30);
  // Textures the level loader, the sprites and the HUD ask for by name.
  for (const char* name : {"flare005", "blitz1t", "Nheadup_engl", "DEMO1map", "DEMO2map", "mouseptr",
                           "font_16_earth", "smoke004", "expl002", "flare008", "fxglow003", "blitz3t",
                           "kondens", "tsegment", "boxeffect", "Regen", "titlescreen"})
    EXPECT_EQ(cFile::FileExist((std::string("Textures\\") + name + ".DDS").c_str(), 1), 1) << name;
  EXPECT_EQ(cFile::FileExist("Data\\Textures\\Brick.VIS", 1), 1);  // the FastLoad substitute
  EXPECT_TRUE(boxes.seen.empty()) << boxes.seen.front();
}

TEST_F(DemoData, PhysicsIniMakesBodiesCollideAndEveryHullHasItsSection) {
  Boxes boxes;
  tamotion::PhysicsIni ini;
  ASSERT_EQ(ini.Load(tamotion::kPhysicsIniName, false), 1);
  tamotion::PhysicsGlobals g;
  tamotion::ReadGlobalSectionsFrom(ini, g);
  // The second component is the vertical axis, so a negative value pulls downwards.
  EXPECT_LT(g.gravity[1], 0.0f);
  // Every pair of collision classes is switched on, in both orders, so no kind of body passes
  // through another.
  for (int i = 0; i < tamotion::kClassCount; ++i)
    for (int j = 0; j < tamotion::kClassCount; ++j) EXPECT_EQ(g.class_matrix[i][j], 1);
  tamotion::HullDefaults d;
  // Read before the hulls, because the defaults are handed to each hull section read below.
  tamotion::ReadDefaultSectionFrom(ini, d);
  EXPECT_EQ(d.active, 1);
  EXPECT_GE(d.vmax, 30.0f);

  const std::vector<std::string> hulls = AllFiles(".ch");
  ASSERT_EQ(hulls.size(), 14u);  // crate, fence, street light, the nine cars and two machines
  for (const std::string& path : hulls) {
    const std::string bytes = Read(path);
    tamotion::HullFileData data;
    const char* why = "";
    EXPECT_TRUE(ParseHullFile(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), data, &why))
        << path << ": " << why;
    // The part after the last backslash is cut out first, since a host path need not treat a
    // backslash as a separator. "Hulls\crate.ch" becomes "crate.ch" and then "crate".
    const std::string name = fs::path(path.substr(path.rfind('\\') + 1)).stem().string();
    TAMotion_HullRecord record{};
    // The record starts zeroed and one byte is left over, so a long name is shortened but stays
    // terminated.
    std::strncpy(record.name, name.c_str(), sizeof record.name - 1);
    tamotion::ReadHullSectionFrom(ini, record, d);
    EXPECT_GT(record.M, 0.0f) << name;
  }
  EXPECT_TRUE(boxes.seen.empty()) << boxes.seen.front();
}

// The cars the game loads by name: the player's, the racers, the level's
// traffic and transports and the cops every mission adds.
TEST_F(DemoData, EveryCarLoadsThroughTheCarLoaderWithDetailLevelsLightsAndABody) {
  Boxes boxes;
  cLevel level;
  // The type definitions are loaded before the car models, as the models' type records are used
  // for the lights below.
  ASSERT_EQ(ParseObjectTypFile(level.objectTyps, "Data\\Levels\\Object.Typ"), 1);
  level.LoadLevelCarModels("Data\\Cars\\");
  const char* cars[] = {"BViper",       "Racer01",      "Gangsta01",  "TRAFFIC01", "TRANSPORT01",
                        "traffic_cop1", "traffic_cop2", "PoliceCar1", "PoliceCar2"};
  for (const char* car : cars) EXPECT_EQ(level.InitDriverCars(("Data\\Cars\\" + std::string(car) + ".3DI").c_str()), 0);
  AssignDetailLevel(level.carModels);
  // Nine cars with two cells each give 18: the drivable model and its parked counterpart.
  ASSERT_EQ(level.carModels.cells.count, 18);  // the detail levels left the list, the parked models stay
  // Bodies are made from hull files, so the physics needs its folder before TAMotion_CreateBody is
  // called below.
  TAMotion_Init("", "Hulls\\", 100000, 1000000, 1000000);
  for (const char* car : cars) {
    SCOPED_TRACE(car);
    cCarCell* model = level.carModels.CellByTypeName(car);
    ASSERT_NE(model, nullptr);
    // Both bits are required, so a car with only one of its two detail levels fails.
    EXPECT_EQ(model->flags & (kCellDetail1 | kCellDetail2), kCellDetail1 | kCellDetail2);
    // The lamps: at the nose (-z) and the tail, inside the model.
    const cVector front = model->typeRecord->frontLights, back = model->typeRecord->backLights;
    const float* half = model->node.half_extents;
    EXPECT_LT(front.z, 0.0f);
    EXPECT_GT(back.z, 0.0f);
    // Front and back lamps share the side and height limits. Depth gets one unit of slack, so a
    // lamp flush with the nose or tail is not refused over rounding.
    for (const cVector& l : {front, back}) {
      EXPECT_GT(l.x, 0.0f);
      EXPECT_LE(l.x, half[0]);
      EXPECT_LE(std::abs(l.y), half[1]);
      EXPECT_LE(std::abs(l.z), half[2] + 1);
    }
    // The parked look, found by its object name as the menus and the thief mission look for it.
    int parked = 0;
    // Adds 1 for each cell named after the car with "_nf", compared without case, and having type
    // -1. The sum has to be exactly 1: neither a missing nor a doubled parked model passes.
    for (const cCarCell& c : level.carModels.cells)
      parked += crt::stricmp(c.name, (std::string(car) + "_nf").c_str()) == 0 && c.type == -1;
    EXPECT_EQ(parked, 1);
    const int body = TAMotion_CreateBody(model, gIdentityMatrix, model->TypeName(), -1);
    EXPECT_GE(body, 0);
    EXPECT_FLOAT_EQ(TAMotion_GetMass(body), 1000.0f);
  }
  // The drivable ones have their table rows and their drivers' portraits, and
  // their hulls let them reach their top speed with every speed extra (+15).
  tamotion::PhysicsIni ini;
  ASSERT_EQ(ini.Load(tamotion::kPhysicsIniName, false), 1);
  tamotion::HullDefaults d;
  tamotion::ReadDefaultSectionFrom(ini, d);
  for (const char* car : {"BViper", "Racer01", "Gangsta01", "PoliceCar1", "PoliceCar2"}) {
    SCOPED_TRACE(car);
    const CarSettings* row = CarSettingsAt(FindCarSettings(car));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(cFile::FileExist(("Textures\\k" + std::string(car) + ".DDS").c_str(), 1), 1);
    TAMotion_HullRecord record{};
    std::strncpy(record.name, car, sizeof record.name - 1);
    tamotion::ReadHullSectionFrom(ini, record, d);
    // The base speed is in km/h and the car's value is a percentage of it, raised by 15 points for
    // the extras; dividing by 3.6 gives m/s. A base of 200 and a car at 100 would give 200 * 115 *
    // 0.01 / 3.6, about 63.9.
    const float topSpeed = gBasicSettings.percentages[kVmaxForward] * (row->percentages[kVmaxForward] + 15) * 0.01f / 3.6f;
    EXPECT_GT(record.vmax, topSpeed);
  }
  // The cops' roof lights sit where the cop code flashes them.
  for (const auto& [car, light] : {std::pair{"traffic_cop1", cVector{528, 744, -118}},
                                   std::pair{"traffic_cop2", cVector{820, 1128, -628}}}) {
    const cCarCell* model = level.carModels.CellByTypeName(car);
    ASSERT_NE(model, nullptr);
    // The light has to lie between 300 below and 150 above the model's half height. For a light at
    // 744 the half height may therefore run from 594 to 1044, and for one at 1128 from 978 to
    // 1428.
    EXPECT_GE(model->node.half_extents[1] + 150, light.y) << car;
    EXPECT_LE(model->node.half_extents[1] - 300, light.y) << car;
  }
  level.Exit();
  EXPECT_TRUE(boxes.seen.empty()) << boxes.seen.front();
}

// A FORM3DO list as the level loader reads it: the template names in order.
std::vector<std::string> TemplateNames(const std::string& bytes) {
  // Keeps the order of the file and its duplicates, so the size of the result is the number of
  // placements and not of distinct templates.
  std::vector<cForm3doRecord> records;
  EXPECT_EQ(ReadForm3doBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, records),
            Form3doError::kNone);
  std::vector<std::string> names;
  for (const cForm3doRecord& r : records) names.push_back(r.templateName);
  return names;
}

std::vector<std::string> SectionLines(cParseText& ini, const char* section, int index = 0) {
  std::vector<std::string> lines;
  char line[256];
  // Lines are asked for by rising number until the parser stops returning 1. A missing section
  // therefore gives an empty list and no failure, and loops over the result then check nothing.
  for (int i = 0; ini.ReadLineScriptWinStyle(section, index, line, i) == 1; ++i) lines.push_back(line);
  return lines;
}

// Object and material names go into one set, because the callers look up both kinds. A name passes
// if either an object or a material bears it.
std::set<std::string> ObjectNames(const std::string& bytes) {
  I3D_scene_ptr scene;
  EXPECT_EQ(I3D_parse_3di({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, &scene), 0);
  E3D_3di_handle h;
  I3D_fill_3di_handle(std::move(scene), &h);
  std::set<std::string> names;
  for (int i = 0; i < h.object_count; ++i) names.insert(h.objects[i].name);
  for (int i = 0; i < h.material_count; ++i) names.insert(h.materials[i].name);
  I3D_free_3di_handle(&h);
  return names;
}

// What the level loader will look up by name must be where it looks.
TEST_F(DemoData, LevelFilesNameOnlyWhatExists) {
  const std::set<std::string> misc = ObjectNames(Read("Data\\Levels\\Misc\\Misc.3di"));
  std::string types = Read("Data\\Levels\\Object.Typ");
  for (char& c : types) c = char(std::toupper(static_cast<unsigned char>(c)));
  for (const char* city : {"DEMO1", "DEMO2"}) {
    const std::string folder = std::string("Data\\Levels\\") + city + "\\";
    const std::vector<std::string> placed = TemplateNames(Read(folder + city + ".3do"));
    EXPECT_GT(placed.size(), 40u) << city;
    // The comparison is exact, including case, unlike the material lookups further down.
    for (const std::string& name : placed) EXPECT_EQ(misc.count(name), 1u) << city << ".3do places " << name;

    cParseText level;
    ASSERT_EQ(level.ReadFile((folder + "Level.ini").c_str(), -1, 1), 1);
    for (const std::string& scene : SectionLines(level, "MISC"))
      EXPECT_EQ(cFile::FileExist(("Data\\Levels\\Misc\\" + scene).c_str(), 0), 1) << scene;
    for (const char* key : {"TrafficPath", "PeoplePath"}) {
      char prefix[64];
      const char* section = std::strcmp(key, "TrafficPath") == 0 ? "Traffic" : "People";
      // The key holds the beginning of a file name, to which the number and extension are added: a
      // prefix "traffic" has to find traffic01.pth in the city's folder. Only the first file of
      // the series is asked for.
      ASSERT_EQ(level.ReadScriptWinStyle(section, 0, key, 0, "", prefix), 1) << key;
      EXPECT_EQ(cFile::FileExist((folder + prefix + "01.pth").c_str(), 0), 1) << prefix;
    }

    const std::set<std::string> scene = ObjectNames(Read(folder + city + ".3di"));
    cParseText material;
    ASSERT_EQ(material.ReadFile((folder + "Material.ini").c_str(), -1, 1), 1);
    // The engine looks materials up by the upper-cased name.
    auto upper = [](std::string t) {
      for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return t;
    };
    for (const std::string& name : SectionLines(material, "MaterialNoCollision"))
      EXPECT_EQ(scene.count(upper(name)), 1u) << "Material.ini names " << name;
    for (const char* section : {"TextureAnimation", "TextureScrolling"}) {
      char name[128];
      // Reads the first entry of the section, so both cities need at least one animated and one
      // scrolling material.
      ASSERT_EQ(material.ReadScriptWinStyle(section, 0, "#ExchangeMaterial", 0, "", name), 1) << section;
      EXPECT_EQ(scene.count(upper(name)), 1u) << section << " names " << name;
    }

    cParseText animation;
    ASSERT_EQ(animation.ReadFile((folder + "Animation.ini").c_str(), -1, 1), 1);
    char value[64];
    // Walks the Animation sections by index and ends at the first one without an ObjectTyp. The
    // buffer is used again for the path, so the type has to be checked before that read. A section
    // without a Path is accepted.
    for (int i = 0; animation.ReadScriptWinStyle("Animation", i, "ObjectTyp", 0, "", value) == 1; ++i) {
      EXPECT_NE(types.find("\n  " + std::string(value) + " {"), std::string::npos) << value;
      if (animation.ReadScriptWinStyle("Animation", i, "Path", 0, "", value) == 1) {
        EXPECT_EQ(cFile::FileExist((folder + value + ".pth").c_str(), 0), 1) << value;
      }
    }
  }

  // Each city's Effect.ini loads through the game's reader and defines the types' effect names;
  // physics objects have hulls and sections.
  for (const char* city : {"DEMO1", "DEMO2"}) {
    Boxes effectBoxes;
    ASSERT_EQ(gEffects.LoadIniFile((std::string("Data\\Levels\\") + city + "\\").c_str()), 1) << city;
    EXPECT_TRUE(effectBoxes.seen.empty()) << city;
    for (const char* effect : {"SMOKE1", "FIRE1", "LAMPGLOW"}) {
      // An effect name may stand for a particle effect or a glow. The glow is tried only when no
      // particle effect of that name starts, and a result of 0 or more means success in both
      // cases.
      const bool particle = gEffects.EffectInit(effect, {}, {}, 0, nullptr) >= 0;
      const bool glow = !particle && gEffects.GlowInit(effect, {}, {}) >= 0;
      EXPECT_TRUE(particle || glow) << city << " " << effect;
      EXPECT_NE(types.find("EFFECTNAME = " + std::string(effect)), std::string::npos) << effect;
    }
    // The effects are global, so those of one city are dropped before the next city's file is
    // loaded.
    gEffects.Reset();
  }
  for (const char* hull : {"CRATE", "FENCE", "EASTVILLAGE_STREETLIGHT"}) {
    EXPECT_NE(types.find("\n  " + std::string(hull) + " { BEHAVIOR = PHYSIKOBJECT"), std::string::npos)
        << hull;
    EXPECT_EQ(cFile::FileExist(("Hulls\\" + std::string(hull) + ".ch").c_str(), 1), 1) << hull;
  }
}

// The guidance, weather and path files of both cities read without a message.
TEST_F(DemoData, PathsNavPointsAndLevelIniOfTheCities) {
  Boxes boxes;
  // What differs between the cities: the number of crossings, the light and whether it has to
  // rain.
  const struct {
    const char* city;
    int crossings;
    std::int32_t sunMode;
    bool rainy;
  } cities[] = {{"DEMO1", 25, kSunDay, false}, {"DEMO2", 16, kSunEvening, true}};
  for (const auto& c : cities) {
    const std::string folder = std::string("Data\\Levels\\") + c.city + "\\";
    std::int32_t kinds = 0;
    int halts = 0;
    for (const char* name : {"traffic01", "traffic02", "people01", "transport01", "blimp", "Mission\\camera01"}) {
      cPath path;
      ASSERT_EQ(path.LoadPath((folder + name + ".pth").c_str()), 1) << name;
      EXPECT_GT(path.Compute(), 0) << name;
      EXPECT_GT(path.length, 10000) << name;
      // Joins the flags of the six paths. The comparison after the loop then shows that together
      // they use each of the five kinds and no other flag.
      kinds |= path.flags;
      EXPECT_EQ(path.speedClass, (path.flags & kPathSlow) ? 0 : (path.flags & kPathFast) ? 2 : 1) << name;
      // Adds the masked flag itself and not a count, so the 2 expected below is the sum of those
      // values over the six paths.
      for (int k = 0; k < path.control.count; ++k) halts += path.control.At(k)->flags & kPathPointHalt;
    }
    EXPECT_EQ(kinds, kPathOpen | kPathSpline | kPathAlign | kPathSlow | kPathFast) << c.city;
    EXPECT_EQ(halts, 2) << c.city;

    cNavPoints nav;
    ASSERT_EQ(nav.Load(folder.c_str()), 1) << c.city;
    EXPECT_EQ(nav.list.count, c.crossings);
    // Asks for a route between the first and the last crossing of the list, far enough apart to
    // need a next crossing and one after it.
    nav.FindNavRoute(nav.list.first->item->position, nav.list.last->item->position);
    EXPECT_NE(nav.routeNext, nullptr) << c.city;
    EXPECT_NE(nav.routeAfterNext, nullptr) << c.city;

    // Level.ini also sets global state such as gSunMode. Resetting it first means that the values
    // checked below come from this city and not from the one before.
    ResetWorldState();
    cLevelIniLists lists;
    cLevelWeather weather;
    ASSERT_EQ(LoadLevelIni(lists, weather, folder.c_str(), 1, {kGameStateGame, -1}), 1) << c.city;
    ASSERT_EQ(lists.objectLists.count, 1);
    EXPECT_EQ(std::string(lists.objectLists[0].name), std::string(c.city) + ".3do");
    EXPECT_EQ(cFile::FileExist((folder + lists.objectLists[0].name).c_str(), 1), 1);

    // KI.ini names every key; the traffic paths step in segments of at most 8 m.
    cParseText ki;
    ASSERT_EQ(ki.ReadFile((folder + "KI.ini").c_str(), -1, 1), 1) << c.city;
    KISettings settings;
    std::string missing;
    int count = 0;
    // Collects the names of absent keys and their number, so a failure prints which ones KI.ini
    // lacks.
    ReadKISettings(ki, settings, &missing, &count);
    EXPECT_EQ(count, 0) << missing;
    EXPECT_GT(LengthSquared(settings.machines[0].rotation), 0.0f);
    cPath race;
    ASSERT_EQ(race.LoadPath((folder + "race01.pth").c_str()), 1);
    EXPECT_GT(race.control.count, 20);
    // The racers' loop is closed and even: no step longer than 20 m.
    for (int k = 0; k < race.control.count; ++k) EXPECT_LE(race.control.At(k)->length, 20001.0f) << c.city << k;
    for (const char* name : {"traffic01", "traffic02", "traffic03", "people02"}) {
      cPath path;
      ASSERT_EQ(path.LoadPath((folder + name + ".pth").c_str()), 1) << name;
      for (int k = 0; k < path.control.count; ++k) EXPECT_LE(path.control.At(k)->length, 8001.0f) << name << k;
    }
    EXPECT_GT(lists.NofPeople, 0);
    EXPECT_EQ(gSunMode, c.sunMode) << c.city;
    EXPECT_GE(weather.fogKeys.count, 1) << c.city;
    bool rain = false;
    // One key with a density above zero is enough. The result is checked for the rainy city only;
    // nothing is demanded of the other.
    for (const cRainKey& k : weather.rainKeys) rain |= k.density > 0;
    if (c.rainy) {
      EXPECT_TRUE(rain) << c.city;
    }
    EXPECT_LT(lists.minHeight, lists.maxHeight);
  }
  ResetWorldState();
  EXPECT_TRUE(boxes.seen.empty()) << boxes.seen.front();
}

// The city as the engine draws it through the game's texture lookup over the
// folders of Zul.ini: seen from above its south edge, the ground, the
// buildings and the sky box (the camera is inside it) fill the picture with
// their textures. Faces wound the wrong way, vertices not relative to their
// leaf, materials without their base texture or a texture the lookup does
// not find all show here.
TEST_F(DemoData, TheEngineDrawsTheCityWithItsTextures) {
  // As the game does: the grass is a VIS picture.
  InstallVisionDecoder();
  ASSERT_EQ(E3D_init(nullptr, nullptr), 0);
  E3D_device_properties props{};
  ASSERT_EQ(E3D_get_device_properties(&props), 0);
  E3D_device_settings settings{};
  settings.width = 640, settings.height = 480, settings.bits = 32;
  settings.use_hw_tnl = 1;  // the path the GL device offers
  ASSERT_EQ(E3D_set_device_properties(&settings), 0);
  E3D_set_view(0, 0, 640, 480, 0.7f, 900000.0f);
  // The game fills this list from Zul.ini. Here the same two folders are entered by hand, so that
  // the lookup works without loading a cGame.
  gTextureFolders.Free();
  for (const char* folder : {"Data\\Textures\\", "Textures\\"}) {
    PathEntry e;
    std::snprintf(e.path, sizeof e.path, "%s", folder);
    gTextureFolders.Push(e);
  }
  gConfig.textureCompression = 1;  // as the demo's config.ini has it
  gConfig.ActivateCheatDebugKeys = 1;  // a miss shows a box
  // Starts the lookup afresh after the folders and settings are in place, so the number of loaded
  // textures checked below belongs to this scene alone.
  ResetTextureLookup();
  Boxes boxes;
  // Has to be set before the scene is loaded, since loading it is what asks for the textures.
  E3D_set_texture_loader(TextureLoadCallback);
  E3D_3di_handle city;
  ASSERT_EQ(E3D_load_3di("Data\\Levels\\DEMO1\\DEMO1.3di", &city), 0);
  // Looking north and 45 degrees down: columns are the right, up and forward axes.
  const float a = 0.70710678f, eye[3] = {0, 200000, -330000}, axes[9] = {1, 0, 0, 0, a, -a, 0, a, a};
  E3D_set_camera(eye, axes);
  const fixtures::ScratchFolder scratch("drovane-mkdemo");
  const fs::path shot = scratch.Host("city.tga");
  ASSERT_EQ(E3D_start_scene(), 0);
  // Clears to magenta, a colour the city is not expected to show, so pixels that nothing covered
  // can be counted afterwards.
  E3D_clear(0xFFFF00FF, 1.0f, 0, 1, 1);
  E3D_start_objects();
  for (int i = 0; i < city.object_count; ++i) E3D_draw_object(city.objects[i].root, 0x7);
  E3D_draw_objects();
  E3D_end_scene();
  E3D_show_frame();
  ASSERT_EQ(I3D_save_screenshot_as(shot.string().c_str()), 0);
  // Equal numbers mean that the lookup found a file for each texture the scene names.
  EXPECT_EQ(gTextureLookup.texturesLoaded, city.texture_count);
  EXPECT_TRUE(boxes.seen.empty()) << boxes.seen.front();
  E3D_set_texture_loader(nullptr);
  E3D_unload_3di(&city);
  E3D_exit();
  gTextureFolders.Free();
  // Puts the defaults back, because the two settings changed above are global and would reach
  // later tests.
  gConfig = ConfigSettings{};

  const std::string tga = ReadHost(shot);
  // An 18-byte header and three bytes per pixel make 921618 bytes. The exact size also shows that
  // there is no ID field, so the pixels start at byte 18.
  ASSERT_EQ(tga.size(), 18u + 640u * 480u * 3u);
  int cleared = 0, green = 0, red = 0, grey = 0;
  for (size_t p = 18; p + 2 < tga.size(); p += 3) {
    // Bytes are stored blue, green, red. The cast to an unsigned type matters: char may be signed,
    // and 255 would then read as -1.
    const int b = std::uint8_t(tga[p]), g = std::uint8_t(tga[p + 1]), r = std::uint8_t(tga[p + 2]);
    // Each test adds 1 when its colour condition holds. Green and red have to lead the other two
    // channels by a margin, while grey wants the channels close together and dark, so a bright sky
    // does not count as street.
    cleared += r > 240 && b > 240 && g < 16;
    green += g > r + 20 && g > b + 20;
    red += r > g + 40 && r > b + 40;
    grey += std::abs(r - g) < 12 && std::abs(g - b) < 12 && r < 110;
  }
  const int total = 640 * 480;
  // Of the 307200 pixels, fewer than 3072 may keep the clear colour. Grass and streets each need
  // more than 6144, and brick more than 3072. The order of rows does not matter to these counts.
  EXPECT_LT(cleared, total / 100) << "the sky box does not close the picture";
  EXPECT_GT(green, total / 50) << "no grass";
  EXPECT_GT(red, total / 100) << "no brick";
  EXPECT_GT(grey, total / 50) << "no streets";
}

TEST_F(DemoData, EverySoundLoadsEverySpeechLineOpensAndTheMusicFolderIsADisc) {
  Boxes boxes;
  // Sound goes to a loopback output, so the test needs no audio device. The real output is chosen
  // again after the interface has shut down.
  ASSERT_TRUE(openal::UseLoopbackForTesting());
  cSoundInterface& sound = gSoundInterface;
  sound.hardwareOn = 1;
  sound.SoundModeFlags = kSoundMode2D;
  sound.soundPath = "Sound\\";
  ASSERT_EQ(sound.Init(), 1);
  // Every name the menu, the level and the engine layers load, mono 16-bit through the library.
  std::vector<std::string> names = {"MenuBeep", "MenuSlider", "MenuOk", "TurboWarnBeep", "CheckBeep",
                                    "ExtraCollect", "Start1Beep", "Start2Beep", "Message", "AlarmDeactivate",
                                    "horn0", "horn1", "horn2", "hit0", "hit1", "pinball", "schleifen0",
                                    "hit_metal", "hit_wood", "hit_plastic", "hit_group0", "hit_tree", "Shoot",
                                    "Refill", "ambient_l8", "ambient_r8", "tutor1", "sirene_a", "sirene_b",
                                    "electric1", "electric2", "FIRE", "STEAM"};
  for (int k = 0; k < 3; ++k) names.push_back("engine" + std::to_string(k));
  for (int k = 0; k < 3; ++k) names.push_back("Glas_brk" + std::to_string(k));
  for (int k = 0; k < 4; ++k) names.push_back("Env" + std::to_string(k));
  for (const std::string& name : names) {
    cSound s;
    EXPECT_EQ(sound.LoadSoundFile(name.c_str(), &s, 1, &sound.HitSound, kSoundMode2D, 0), 1) << name;
    // A successful load could also come from a loose file; this asks that the sound is really in
    // an archive.
    EXPECT_TRUE(FindInLibraries(("Sound\\" + name + ".wav").c_str()).library) << name;
  }
  // Six groups, with and without the leading i, and seven layers give 84 names, such as
  // "Racer_fan_l" and "iRacer_fan_l".
  for (const char* group : {"Racer", "Gangsta", "Ruskie", "Spaghetti", "Sushi", "PizzaCar"})
    for (const char* prefix : {"", "i"})
      for (const char* layer : {"_turbine_l", "_turbine_r", "_fan_l", "_fan_r", "_jet_reso_l", "_jet_reso_r", "_roaring"}) {
        cSound s;
        const std::string name = std::string(prefix) + group + layer;
        EXPECT_EQ(sound.LoadSoundFile(name.c_str(), &s, 1, &sound.PlayerCarSound, 0x44, 1), 1) << name;
      }
  // The interface is a global object, so its switches and path are put back by hand after the
  // shutdown.
  sound.Shutdown();
  sound.hardwareOn = 0;
  sound.SoundModeFlags = 0;
  sound.soundPath = "";
  openal::UseDeviceOutputForTesting();

  // Every line of Speech.ini in both languages.
  gTextTable.Reset();
  ASSERT_EQ(gTextTable.Load("English"), 1);
  int lines = 0;
  for (int n = 0; n < kMaxTexts; ++n) {
    // Most numbers in the range need not carry speech; an empty slot is skipped and not counted in
    // lines.
    if (!gTextTable.speechNames[n]) continue;
    ++lines;
    // The same file name has to exist in both folders, so each line is opened twice.
    for (const char* folder : {"Speech_e\\", "Speech\\"}) {
      cWaveReader wave;
      const std::string path = std::string(folder) + gTextTable.speechNames[n].get() + ".wav";
      ASSERT_EQ(wave.Open(path.c_str(), cWaveReader::kModeRead), 0) << path;
      EXPECT_GT(wave.GetSize(), 4000u) << path;
      EXPECT_EQ(wave.format->nChannels, 1) << path;
    }
  }
  // The numbers the speech of the missions, the HUD and the cops plays.
  for (int n : {1220, 1221, 1222, 600, 601, 602, 603, 605, 606, 607, 608, 609, 610, 612, 613, 614, 615, 616, 617,
                618, 619, 620, 621, 623, 8279, 8280, 8281})
    EXPECT_TRUE(gTextTable.speechNames[n]) << n;
  gTextTable.Free();
  EXPECT_GE(lines, 25);

  // The music folder is the disc of drive D: track 1 data, then three tracks.
  ASSERT_TRUE(openal::UseLoopbackForTesting());
  EXPECT_EQ(IsAudioCD('D'), 1);
  cCDAudio cd;
  cd.SetDrive('D');
  // The total includes the data track, so one data track and three of music give 4. Index 1 below
  // is then the first music track.
  EXPECT_EQ(cd.ReadTracks(), 4);
  EXPECT_GT(cd.trackLength[1], 5);
  openal::UseDeviceOutputForTesting();
  EXPECT_TRUE(boxes.seen.empty()) << boxes.seen.front();
}

TEST_F(DemoData, EveryMovieTheGameNamesIsThereAndPlays) {
  // The English movie folder: the intro, the menu's, the mission's, the
  // cut-scenes, the endings and the demo cities' one track movie.
  std::vector<std::string> names = {"DVINTRO", "menuemovie", "dvMissionIntro", "dvMissionwon", "dvchampwon",
                                    "dvchamplost", "Track_DEMO"};
  for (int i = 1; i <= 6; ++i) names.push_back("dvcut" + std::to_string(i));
  // The decoder is set to 16-bit pictures, which is why the frame buffer below holds uint16_t and
  // its size is passed as twice the number of pixels.
  ASSERT_EQ(_init_vision(kVisionModeRgb565), 0);
  for (const std::string& name : names) {
    const std::string file = ReadHost(first_->path() / "Movies_e" / (name + ".vms"));
    const std::vector<uint8_t> bytes(file.begin(), file.end());
    VmsHeader h;
    ASSERT_TRUE(ParseVmsHeader(bytes, &h)) << name;
    ASSERT_EQ(CheckVmsHeader(h), VmsError::kNone) << name;
    EXPECT_TRUE(h.hasSound) << name;
    // The last frame starts (frameCount - 1) / fps seconds in: 31 frames at 15 per second give 2
    // seconds.
    EXPECT_GE((h.frameCount - 1) / h.fps, 1.0f) << name;
    const std::vector<int32_t> offsets = ParseVmsOffsets(std::span(bytes).subspan(kVmsTableOffset), h.frameCount);
    ASSERT_EQ(CheckVmsOffsets(h, offsets, bytes.size()), VmsError::kNone) << name;
    std::vector<uint16_t> picture(size_t(h.width) * size_t(h.width));
    // Decodes each seventh frame to keep the test short. Offset f + 1 marks the end of frame f, so
    // the last offset is not a frame of its own. The sound comes first within a frame: with
    // offsets 1000 and 5000 and 800 audio bytes, the picture is the 3200 bytes from 1800 on.
    for (size_t f = 0; f + 1 < offsets.size(); f += 7)
      EXPECT_EQ(VisionDecode(bytes.data() + offsets[f] + h.audioBytes,
                             size_t(offsets[f + 1] - offsets[f] - h.audioBytes), picture.data(),
                             picture.size() * 2, h.width),
                VisionResult::kDecoded)
          << name << " frame " << f;
  }
}

TEST(DemoRegeneration, KeepsWhatThePlayerChangedAndRefreshesTheGeneratedFiles) {
  const std::unique_ptr<fixtures::ScratchFolder> scratch(RunMkdemo());
  const fs::path out = scratch->path();
  const Tree fresh = ReadTree(out);
  // Creates missing parent folders and replaces the whole file. The stream is a temporary, so the
  // content is on disk before the tool is started.
  auto write = [&](const std::string& rel, const std::string& content) {
    fs::create_directories((out / rel).parent_path());
    std::ofstream(out / rel, std::ios::binary) << content;
  };
  const std::string mine = fresh.at("config.ini") + "// my resolution\r\nResolution=1024x768x32\r\n";
  write("config.ini", mine);
  write("Zul.ini", "damaged");
  // Cuts the archive to 100 bytes, a case in which the file exists under the right name but its
  // content is no longer what was generated.
  fs::resize_file(out / "Data/Levels.lib", 100);
  const Tree players = {{"saves/Player.sav", "save"},
                        {"Highscore.dat", "scores"},
                        {"laststep.txt", "step"},
                        {"screenshots/shot0000.tga", "shot"},
                        {"audiolog.txt", "log"}};
  for (const auto& [rel, content] : players) write(rel, content);

  // The tool has to say that it left the file alone, so the player learns why newer settings did
  // not arrive.
  EXPECT_NE(RerunMkdemo(out).find("kept config.ini"), std::string::npos);
  const Tree again = ReadTree(out);
  EXPECT_EQ(again.at("config.ini"), mine);
  EXPECT_EQ(again.at("Zul.ini"), fresh.at("Zul.ini"));
  EXPECT_TRUE(again.at("Data/Levels.lib") == fresh.at("Data/Levels.lib"));
  for (const auto& [rel, content] : players) EXPECT_EQ(again.at(rel), content) << rel;
}

TEST(DemoRegeneration, AnUnchangedConfigIniFollowsTheDemoData) {
  const std::unique_ptr<fixtures::ScratchFolder> scratch(RunMkdemo());
  const fs::path out = scratch->path();
  // A copy of the demo's source data beside the output folder, so the line added below does not
  // touch the real data. It lies outside the scratch folder, which is why the test removes it
  // itself, before use and at the end.
  const fs::path data = out.string() + ".data";
  fs::remove_all(data);
  fs::copy(DROVANE_DATA_DIR, data, fs::copy_options::recursive);
  std::ofstream(data / "config.ini", std::ios::app) << "// newer demo settings\n";

  // Empty output means that config.ini was not reported as kept: it was unchanged since the tool
  // wrote it, so it may be replaced.
  EXPECT_EQ(RerunMkdemo(out, "--data '" + data.string() + "'"), "");
  const std::string config = ReadHost(out / "config.ini");
  // The line was added with a bare line feed and is expected with carriage return and line feed,
  // so the tool converts line ends while writing.
  EXPECT_NE(config.find("// newer demo settings\r\n"), std::string::npos);
  // Written by this run, so still the demo's own: the next run may refresh it again.
  EXPECT_EQ(RerunMkdemo(out), "");
  // The run before this used the normal data again, so the added line has to be gone. Had the tool
  // taken its own earlier output for a player's edit, the line would still be here.
  EXPECT_EQ(ReadHost(out / "config.ini").find("// newer demo settings"), std::string::npos);
  fs::remove_all(data);
}

}  // namespace
