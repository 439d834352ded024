// The menu scene (trophy and platform taken out of the menu level, the
// turntable models), the mission folder lists and the turning torus.
#include "menu/menu_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/config.h"
#include "core/report.h"
#include "fixtures/scratch_folder.h"
#include "menu/menu.h"
#include "platform/win32/path.h"
#include "world/game.h"
#include "writers/write_3di.h"

namespace {

// Writes small 3di scenes and script folders to a scratch folder and runs the menu's loading code
// on them. Scene builds the file bytes, MenuScene points the Game load paths at the folder, and
// the tests start gMenu and look at its cells, its models and the reports collected here. gMenu,
// gMenuHooks and the report dialogs are shared by the tests, so what a test loads or hooks up is
// undone at its end.
std::vector<std::string> gMessages;

// Gives each name its own square mesh, 100 units further along x than the one before, so a cell's
// centre tells which object it came from: index 1 lies at x = 100. The string only carries the
// binary file's bytes.
std::string Scene(const std::vector<std::string>& names) {
  writers::Scene3di s;
  writers::Scene3diMaterial m;
  m.name = "menu";
  m.stage_count = 0;
  s.materials = {m};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const int leaf = writers::add_mesh_leaf(s, writers::square_vertices(float(i) * 100, 0, 50), {0, 1, 2, 0, 2, 3}, 0);
    s.objects.push_back({names[i], leaf});
  }
  const std::vector<std::uint8_t> bytes = writers::write_3di(s);
  return std::string(bytes.begin(), bytes.end());
}

class MenuScene : public ::testing::Test {
 protected:
  void SetUp() override {
    static const ReportDialogs dialogs{[](const char* t) { gMessages.push_back(t); },
                                       [](const char* t) { gMessages.push_back(t); }, nullptr};
    SetReportDialogs(&dialogs);
    gMessages.clear();
    root_ = folder_.path().string() + "/";
    // The folder paths end in a slash because the file name is put straight after them, as the
    // load error expected further down shows.
    std::snprintf(Game.MAINMENUsceneloadpath, sizeof Game.MAINMENUsceneloadpath, "%smenu/", root_.c_str());
    std::snprintf(Game.EXTRAsceneloadpath, sizeof Game.EXTRAsceneloadpath, "%sextras/", root_.c_str());
    gMenu.modeIndex = kModeStandard;
  }
  void TearDown() override {
    // A scene still loaded in gMenu would otherwise carry over into the next test.
    gMenu.UnloadScenes();
    SetReportDialogs(nullptr);
  }
  void WriteMenu(const std::vector<std::string>& names) { folder_.Write("menu/MainMenu.3di", Scene(names)); }
  std::vector<std::string> CellNames() {
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < gMenu.cells.count; ++i) names.push_back(gMenu.cells[i].name);
    return names;
  }
  fixtures::ScratchFolder folder_{"menu_scene"};
  std::string root_;
};

TEST_F(MenuScene, TheTrophyAndThePlatformLeaveTheMenuCells) {
  WriteMenu({"Box1", "Pokal", "CarPlatform", "BigTorus1"});
  // The value -1 stands for no turntable model, so only the menu level itself is loaded.
  ASSERT_EQ(gMenu.Start(-1, -1, -1), 1) << (gMessages.empty() ? "" : gMessages[0]);
  // The cells left over close up and keep their file order, so Box1 and BigTorus1 become cells 0
  // and 1.
  EXPECT_EQ(CellNames(), (std::vector<std::string>{"Box1", "BigTorus1"}));
  EXPECT_STREQ(gMenu.trophyCell.name, "Pokal");
  EXPECT_STREQ(gMenu.platformCell.name, "CarPlatform");
  EXPECT_EQ(gMenu.levelLoaded, 1);
  EXPECT_EQ(gMenu.resourcesPresent, 1);
  // Started again: the old scene goes first.
  ASSERT_EQ(gMenu.Start(-1, -1, -1), 1);
  // Still two cells, not four: the second start replaces the first one's cells instead of adding
  // to them.
  EXPECT_EQ(CellNames(), (std::vector<std::string>{"Box1", "BigTorus1"}));
}

TEST_F(MenuScene, AMenuLevelWithoutItsObjectsFailsWithItsMessage) {
  // The empty scene lacks both objects and reports the Pokal, so that one is looked for first. The
  // platform's message needs a scene that does have the Pokal.
  struct Case {
    std::vector<std::string> names;
    const char* message;
  } cases[] = {{{"Pokal", "Box1"}, "cMenu:: No Carplatform found"},
               {{"CarPlatform"}, "cMenu:: No Pokal found"},
               {{}, "cMenu:: No Pokal found"}};
  for (const Case& c : cases) {
    gMessages.clear();
    WriteMenu(c.names);
    EXPECT_EQ(gMenu.Start(-1, -1, -1), 0);
    ASSERT_FALSE(gMessages.empty());
    EXPECT_EQ(gMessages.back(), c.message);
    EXPECT_EQ(gMenu.levelLoaded, 0);  // a failed start keeps nothing loaded
  }
  gMessages.clear();
  std::filesystem::remove(folder_.path() / "menu/MainMenu.3di");
  EXPECT_EQ(gMenu.Start(-1, -1, -1), 0);
  ASSERT_EQ(gMessages.size(), 1u);
  // Searching backwards from position 0 makes this a test of the beginning only; the error text
  // after the quote is left open.
  EXPECT_EQ(gMessages[0].rfind("cMenu::Start: Couldn't load level <" + root_ + "menu/MainMenu.3di> Error '", 0), 0u)
      << gMessages[0];
}

TEST_F(MenuScene, ATurntableModelIsTheNamesNfObject) {
  // The file holds the plain object as well as the _NF one, and the latter's name differs in case
  // from the name asked for. Both the cell's name and its centre must point to the second object.
  folder_.Write("extras/Turbo01.3DI", Scene({"Turbo01", "TURBO01_NF"}));
  cGameCell cell;
  E3D_3di_handle scene;
  ASSERT_EQ(MenuLoadExtra("Turbo01", &cell, &scene), 1);
  EXPECT_STREQ(cell.name, "TURBO01_NF");
  EXPECT_FLOAT_EQ(cell.node.centre[0], 100.0f);  // the second object
  // After a successful load the scene belongs to the caller, who has to unload it.
  E3D_unload_3di(&scene);

  // The file loads here but has no _NF object, which is a different failure from the missing file
  // below. The scene is released again before the return, so the caller has nothing to unload.
  folder_.Write("extras/Speed01.3DI", Scene({"Speed01"}));
  EXPECT_EQ(MenuLoadExtra("Speed01", &cell, &scene), 0);
  ASSERT_EQ(gMessages.size(), 1u);
  EXPECT_EQ(gMessages[0], "MenuLoadExtra: Extra Speed01 not found");
  EXPECT_EQ(scene.allocation, nullptr);  // not left loaded
  EXPECT_EQ(MenuLoadExtra("Missing", &cell, &scene), 0);
  EXPECT_EQ(gMessages.back().rfind("MenuLoadExtra: Couldn't load Extra <", 0), 0u) << gMessages.back();

  // The menu start loads the extra of its row, and says which one failed.
  WriteMenu({"Pokal", "CarPlatform"});
  gMessages.clear();
  // The second argument is an extra's row, and row 0 is Accel01. The level itself is complete, so
  // the start fails on the extra alone.
  EXPECT_EQ(gMenu.Start(-1, 0, -1), 0);  // Accel01 has no scene here
  ASSERT_FALSE(gMessages.empty());
  EXPECT_EQ(gMessages.back(), "Menu: Couldnt load Extra Accel01'");
}

TEST_F(MenuScene, TheTorusTurnsAndStaysARotation) {
  WriteMenu({"Pokal", "CarPlatform", "BigTorus1", "Still"});
  ASSERT_EQ(gMenu.Start(-1, -1, -1), 1);
  gMenu.flags = 0;
  // The fixture's leaves carry no rotation of their own; the demo's carry the identity.
  for (cGameCell* cell : {&gMenu.cells[0], &gMenu.cells[1], &gMenu.trophyCell}) cell->SetMatrix(gIdentityMatrix);
  // About 33 seconds of turning in 2000 small steps, enough for rounding errors to add up if the
  // matrix were allowed to drift.
  for (int i = 0; i < 2000; ++i) gMenu.AnimateScene(1.0f / 60);
  // With the trophy and the platform taken out, cell 0 is BigTorus1 and cell 1 is Still.
  const cMatrix turned = gMenu.cells[0].GetMatrix();
  const cMatrix still = gMenu.cells[1].GetMatrix();
  EXPECT_NE(turned.m[0], 1.0f);
  EXPECT_EQ(still.m[0], 1.0f);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      // The rows of a rotation have length 1 and stand at right angles, so each row's product with
      // itself must be 1 and with another row 0.
      float dot = 0;
      for (int k = 0; k < 3; ++k) dot += turned.m[r * 3 + k] * turned.m[c * 3 + k];
      EXPECT_NEAR(dot, r == c ? 1.0f : 0.0f, 1e-5) << r << "," << c;
    }
  // The trophy turns only while it is shown.
  const cMatrix trophy = gMenu.trophyCell.GetMatrix();
  gMenu.AnimateScene(0.1f);
  EXPECT_EQ(gMenu.trophyCell.GetMatrix().m[0], trophy.m[0]);
  gMenu.flags = kMenuShowTrophy;
  gMenu.AnimateScene(0.1f);
  // A step of 0.1 seconds turns the trophy by 0.05 radians, that is half a radian per second.
  EXPECT_NEAR(gMenu.trophyCell.GetMatrix().m[0], std::cos(0.05f), 1e-5);
}

TEST_F(MenuScene, TheMenuStartPlaysItsCDTrackOrSaysItIsMissing) {
  WriteMenu({"Pokal", "CarPlatform"});
  const std::int32_t savedCD = gConfig.CDAudio;
  static std::int32_t drive = 1;
  // Static so that the captureless lambda below can write to it.
  static std::string asked;
  gConfig.CDAudio = 1;
  gMenuHooks.cdMusicDrive = &drive;
  // A track number of -1 means not found. The menu still starts; only the message tells of it.
  gMenuHooks.findCDTrack = [](const char*) { return -1; };
  ASSERT_EQ(gMenu.Init("STANDARD"), 1) << (gMessages.empty() ? "" : gMessages[0]);
  ASSERT_FALSE(gMessages.empty());
  EXPECT_EQ(gMessages.back(), "'MENU' is not in CD Audio List");
  gMessages.clear();
  gMenuHooks.findCDTrack = [](const char* name) {
    asked = name;
    return 4;
  };
  ASSERT_EQ(gMenu.Init("STANDARD"), 1);
  EXPECT_EQ(asked, "MENU");
  EXPECT_TRUE(gMessages.empty()) << gMessages[0];
  // Without a CD drive the list is not even asked.
  asked.clear();
  // The hook holds the variable's address, so changing the drive here reaches the next Init
  // without setting the hook again.
  drive = 0;
  ASSERT_EQ(gMenu.Init("STANDARD"), 1);
  EXPECT_EQ(asked, "");
  gConfig.CDAudio = savedCD;
  gMenuHooks.cdMusicDrive = nullptr;
  gMenuHooks.findCDTrack = nullptr;
}

TEST(MenuMissions, AChaptersFolderListsItsScriptsWithoutTheExtension) {
  static std::vector<std::string> messages;
  static const ReportDialogs dialogs{[](const char* t) { messages.push_back(t); },
                                     [](const char* t) { messages.push_back(t); }, nullptr};
  SetReportDialogs(&dialogs);
  fixtures::ScratchFolder folder{"menu_missions"};
  folder.Write("missions/Chapter2/race.scr", "x");
  folder.Write("missions/Chapter2/chase.SCR", "x");
  folder.Write("missions/Chapter2/notes.txt", "x");
  folder.Write("missions/Chapter3/readme.txt", "x");
  folder.Write("intern/test.scr", "x");
  const std::string missions = folder.path().string() + "/missions/", intern = folder.path().string() + "/intern/";
  gMenuHooks.missionPath = missions.c_str();
  gMenuHooks.internMissionPath = intern.c_str();
  struct Case {
    std::int32_t chapter;
    int result;
    std::vector<std::string> names;
  } cases[] = {{2, 1, {"chase", "race"}}, {0, 1, {"test"}}, {3, 1, {}}, {4, 0, {}}};
  cGrowArray<MissionFileName> list;
  // The stale entry must be gone after the first call, and each later call must likewise drop the
  // names of the one before, even when it fails.
  list.Push(MissionFileName{"stale"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chapter);
    messages.clear();
    EXPECT_EQ(ParseMissionNames(c.chapter, list), c.result);
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < list.count; ++i) names.push_back(list[i].name);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(messages.empty(), c.result == 1);
  }
  // Messages are cleared at the start of each pass, so what is left comes from the last case,
  // chapter 4, which has to stay last.
  EXPECT_EQ(messages[0], "ParseMissionNames: Couldnt access Directory '" + missions + "Chapter4\\'");
  // The hooks point into the two local strings and would dangle once the test returns.
  gMenuHooks.missionPath = gMenuHooks.internMissionPath = "";
  SetReportDialogs(nullptr);
}

}  // namespace
