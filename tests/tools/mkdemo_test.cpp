// The demo data: mkdemo writes the same bytes on every run, and every file it
// writes loads through the game's own readers without a single message.
#include <gtest/gtest.h>

#include <algorithm>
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

#include "core/file.h"
#include "core/library_archive.h"
#include "core/parse_text.h"
#include "engine/scene_3di.h"
#include "engine/texture_file.h"
#include "missions/campaign.h"
#include "physics/hull.h"
#include "physics/physics_ini.h"
#include "physics/tamotion.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/path.h"
#include "shell/catalogue.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/mapper.h"
#include "shell/zul.h"

namespace {

namespace fs = std::filesystem;

using Tree = std::map<std::string, std::string>;  // relative path -> content

std::string ReadHost(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Tree ReadTree(const fs::path& root) {
  Tree tree;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) tree[fs::relative(e.path(), root).generic_string()] = ReadHost(e.path());
  return tree;
}

// Runs the tool the build made (tests run in the build folder).
fs::path RunMkdemo(const std::string& name) {
  fs::path out = fs::temp_directory_path() / ("drovane-mkdemo-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(out);
  const std::string command = "tools/mkdemo '" + out.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return out;
}

class Boxes {
 public:
  Boxes() {
    win32::SetMessageBoxObserver(
        [this](const std::string& caption, const std::string& text, win32::UINT) { seen.push_back(caption + "|" + text); });
  }
  ~Boxes() { win32::SetMessageBoxObserver({}); }
  std::vector<std::string> seen;
};

// Whole demo folder as the current directory, libraries open as InitOnce opens them.
class DemoData : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    first_ = new fs::path(RunMkdemo("a"));
    second_ = new fs::path(RunMkdemo("b"));
  }
  static void TearDownTestSuite() {
    fs::remove_all(*first_);
    fs::remove_all(*second_);
    delete first_;
    delete second_;
  }
  void SetUp() override {
    char cwd[1024];
    win32::GetCurrentDirectory(sizeof cwd, cwd);
    previous_ = cwd;
    ASSERT_TRUE(win32::SetCurrentDirectory(first_->string().c_str()));
    ASSERT_EQ(OpenLibraries("Lib.ini"), 1);
  }
  void TearDown() override {
    CloseLibraries();
    win32::SetCurrentDirectory(previous_.c_str());
  }

  static std::string Read(const std::string& gamePath) {
    cFile f;
    EXPECT_EQ(f.ReadFile(gamePath.c_str(), -1, 1), 1) << gamePath;
    return f.data ? std::string(f.Text(), f.size) : std::string();
  }
  // Game paths of every file: the archives' entries and the loose files.
  static std::vector<std::string> AllFiles(const std::string& extension) {
    std::vector<std::string> out;
    auto wanted = [&](const std::string& p) {
      return p.size() > extension.size() &&
             std::equal(extension.rbegin(), extension.rend(), p.rbegin(),
                        [](char a, char b) { return std::toupper(a) == std::toupper(b); });
    };
    for (int i = 0; i < gLibraryCount; ++i)
      for (const cLibraryEntry& e : gLibraries[i].directory) {
        std::string p = std::string(gLibraries[i].folder) + e.name;
        if (wanted(p)) out.push_back(p);
      }
    for (const auto& [rel, content] : ReadTree(*first_)) {
      std::string p = rel;
      std::replace(p.begin(), p.end(), '/', '\\');
      if (wanted(p)) out.push_back(p);
    }
    return out;
  }

  static fs::path* first_;
  static fs::path* second_;
  std::string previous_;
};
fs::path* DemoData::first_ = nullptr;
fs::path* DemoData::second_ = nullptr;

TEST_F(DemoData, TwoRunsWriteTheSameBytes) {
  const Tree a = ReadTree(*first_), b = ReadTree(*second_);
  ASSERT_FALSE(a.empty());
  ASSERT_EQ(a.size(), b.size());
  for (const auto& [path, content] : a) {
    auto it = b.find(path);
    ASSERT_NE(it, b.end()) << path;
    EXPECT_TRUE(it->second == content) << path << " differs";
  }
}

TEST_F(DemoData, ArchivesServeEveryEntryStoredAndPacked) {
  Boxes boxes;
  ASSERT_EQ(gLibraryCount, 2);
  int stored = 0, packed = 0;
  for (int i = 0; i < gLibraryCount; ++i) {
    const std::string archive = ReadHost(gLibraries[i].path[0] ? win32::ResolvePath(gLibraries[i].path) : "");
    for (const cLibraryEntry& e : gLibraries[i].directory) {
      const std::string path = std::string(gLibraries[i].folder) + e.name;
      EXPECT_EQ(FindInLibraries(path.c_str()).library, &gLibraries[i]) << path;
      EXPECT_FALSE(Read(path).empty()) << path;
      std::uint32_t first = 0;
      std::memcpy(&first, archive.data() + e.offset, 4);
      (first == 1 ? stored : packed) += 1;
    }
  }
  EXPECT_GT(stored, 0);
  EXPECT_GT(packed, 0);
  // The paths are loose beside the packed level data, for the directory search.
  EXPECT_FALSE(FindInLibraries("Data\\Levels\\DEMO1\\traffic01.pth").library);
  EXPECT_FALSE(Read("Data\\Levels\\DEMO1\\traffic01.pth").empty());
  EXPECT_TRUE(boxes.seen.empty()) << boxes.seen.front();
}

TEST_F(DemoData, ConfigIniHoldsEveryKeyAtWorkingValues) {
  Boxes boxes;
  const std::string text = Read("config.ini");
  for (int i = 0; i < kConfigKeyCount; ++i) {
    const ConfigKey& k = kConfigKeys[i];
    if (std::strcmp(k.key, "MainMenu") == 0) continue;  // its presence selects the menu loop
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
  for (int a = 0; a < kMapperActions; ++a) EXPECT_EQ(mapper.actions[a].slots[0].bound, 1) << cMapper::kActionNames[a];
  EXPECT_TRUE(boxes.seen.empty()) << boxes.seen.front();
}

TEST_F(DemoData, CatalogueAndPathFileNameExistingData) {
  Boxes boxes;
  ClearCampaignTables();
  ASSERT_EQ(ReadMissionCatalogue("MissionDescription.ini", DefaultCatalogueLookups()), 1);
  ASSERT_EQ(gCities.count, 2);
  EXPECT_STREQ(gCities.data[0].name, "DEMO1");
  ASSERT_EQ(gChapterCount, 1);
  ASSERT_EQ(gChapters[0].missions.count, 1);
  EXPECT_STREQ(gChapters[0].missions.data[0]->city, "DEMO1");

  auto game = std::make_unique<cGame>();
  gTextureFolders.Free();
  ASSERT_EQ(ReadZulIni(*game, "Zul.ini", "English"), 1);
  ASSERT_EQ(game->levelScenes.count, 2);
  for (int i = 0; i < game->levelScenes.count; ++i)
    EXPECT_EQ(cFile::FileExist(game->levelScenes.data[i].sceneFile, 1), 1) << game->levelScenes.data[i].sceneFile;
  EXPECT_EQ(cFile::FileExist(game->ANIMATIONsceneloadpath, 1), 1);
  for (const char* fixed : {"Smoke.3di", "Editor.3di", "Goals.3di"})
    EXPECT_EQ(cFile::FileExist((std::string(game->InternMISCsceneloadpath) + fixed).c_str(), 1), 1) << fixed;
  ASSERT_EQ(game->hullFolders.count, 1);
  EXPECT_TRUE(fs::is_directory(win32::ResolvePath(game->hullFolders.data[0].path)));
  EXPECT_EQ(gTextureFolders.count, 2);
  gTextureFolders.Free();
  ClearCampaignTables();
  EXPECT_TRUE(boxes.seen.empty()) << boxes.seen.front();
}

// Type names after '#' in the property texts of a scene's objects.
std::set<std::string> SceneTypes(const E3D_3di_handle& h) {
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
  for (char& c : typeText) c = char(std::toupper(static_cast<unsigned char>(c)));
  const std::vector<std::string> scenes = AllFiles(".3di");
  ASSERT_GE(scenes.size(), 9u);  // two levels and their occluders, Misc, Smoke, Editor, Goals, people
  std::set<std::string> allTypes;
  for (const std::string& path : scenes) {
    const std::string bytes = Read(path);
    I3D_scene_ptr scene;
    std::string why;
    ASSERT_EQ(I3D_parse_3di({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, &scene, &why), 0)
        << path << ": " << why;
    E3D_3di_handle h;
    I3D_fill_3di_handle(std::move(scene), &h);
    for (const std::string& t : SceneTypes(h)) {
      EXPECT_NE(typeText.find("\n  " + t + " {"), std::string::npos) << path << " names type " << t;
      allTypes.insert(t);
    }
    for (int i = 0; i < h.texture_count; ++i) {
      const std::string name = h.textures[i].name;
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
  for (int i = 0; i < 5; ++i) EXPECT_EQ(allTypes.count("MISSIONARROW" + std::to_string(i)), 1u);
  EXPECT_EQ(allTypes.count("ARROW"), 1u);
  EXPECT_TRUE(boxes.seen.empty()) << boxes.seen.front();
}

TEST_F(DemoData, TexturesParseWithMipLevelsAndTheFixedNamesExist) {
  Boxes boxes;
  std::vector<std::string> files = AllFiles(".DDS"), vis = AllFiles(".VIS");
  files.insert(files.end(), vis.begin(), vis.end());
  ASSERT_GT(files.size(), 40u);
  int mipmapped = 0;
  for (const std::string& path : files) {
    const std::string bytes = Read(path);
    I3D_texture_file tf;
    ASSERT_EQ(I3D_parse_texture_file(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), path.c_str(), 0, 1024, &tf),
              0)
        << path;
    mipmapped += tf.levels > 1;
  }
  EXPECT_GT(mipmapped, 30);
  // Textures the level loader, the sprites and the HUD ask for by name.
  for (const char* name : {"flare005", "blitz1t", "Nheadup_engl", "DEMO1map", "DEMO2map", "mouseptr", "font_16_earth",
                           "smoke004", "expl002", "flare008", "fxglow003", "blitz3t", "kondens", "tsegment",
                           "boxeffect", "Regen"})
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
  EXPECT_LT(g.gravity[1], 0.0f);
  for (int i = 0; i < tamotion::kClassCount; ++i)
    for (int j = 0; j < tamotion::kClassCount; ++j) EXPECT_EQ(g.class_matrix[i][j], 1);
  tamotion::HullDefaults d;
  tamotion::ReadDefaultSectionFrom(ini, d);
  EXPECT_EQ(d.active, 1);
  EXPECT_GE(d.vmax, 30.0f);

  const std::vector<std::string> hulls = AllFiles(".ch");
  ASSERT_EQ(hulls.size(), 3u);  // crate, fence, street light
  for (const std::string& path : hulls) {
    const std::string bytes = Read(path);
    tamotion::HullFileData data;
    const char* why = "";
    EXPECT_TRUE(ParseHullFile(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), data, &why))
        << path << ": " << why;
    const std::string name = fs::path(path.substr(path.rfind('\\') + 1)).stem().string();
    TAMotion_HullRecord record{};
    std::strncpy(record.name, name.c_str(), sizeof record.name - 1);
    tamotion::ReadHullSectionFrom(ini, record, d);
    EXPECT_GT(record.M, 0.0f) << name;
  }
  EXPECT_TRUE(boxes.seen.empty()) << boxes.seen.front();
}

}  // namespace
