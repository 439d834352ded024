// Scene loading into the level's lists, LoadAllLevels' order and refusals,
// and cLevel::Exit, on small scenes written here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/config.h"
#include "base/game_state.h"
#include "core/report.h"
#include "engine/scene_3di.h"
#include "fixtures/scratch_folder.h"
#include "physics/body.h"
#include "platform/win32/messagebox.h"
#include "world/game.h"
#include "world/level.h"
#include "world/level_services.h"
#include "writers/write_3di.h"
#include "writers/write_path.h"

namespace {

// One object per entry: a mesh leaf with the property text, or (group) a
// group node over two leaves, as a landscape object is.
struct ObjectSpec {
  std::string name;
  std::string properties;
  // Decides how an object without a type is sorted: a group becomes landscape, a single leaf is
  // dropped with a warning.
  bool group = false;
  float y = 0;  // centre height of its leaves
};

// Builds a whole scene file in memory: one plain material, then for each entry its nodes, and last
// the object that names the root node. Nodes refer to each other by index, so children are added
// before the group that points at them.
std::string SceneBytes(const std::vector<ObjectSpec>& objects) {
  writers::Scene3di s;
  writers::Scene3diMaterial m;
  m.name = "plain";
  m.stage_count = 0;
  s.materials.push_back(m);
  auto leaf = [&](const std::string& properties, float y) {
    // A square reaching 500 to each side at height y, made of two triangles that share the
    // diagonal from corner 0 to corner 2.
    const int n = writers::add_mesh_leaf(s, writers::square_vertices(0, y, 500), {0, 1, 2, 0, 2, 3}, 0);
    s.nodes[size_t(n)].properties = properties;
    return n;
  };
  for (const ObjectSpec& o : objects) {
    // For a plain object this leaf is the root. For a group it becomes the first child, and the
    // group node takes over as root.
    int root = leaf(o.properties, o.y);
    if (o.group) {
      const int second = leaf("", o.y);
      writers::Scene3diNode g;
      g.flags = kNodeGroup;
      g.properties = o.properties;
      // Centre and half height are written by hand to match the leaves; the height range test
      // relies on both.
      g.centre[1] = o.y;
      g.half_extents[0] = g.half_extents[1] = 500;
      g.radius = 800;
      g.first_child = root;
      g.second_child = second;
      s.nodes.push_back(g);
      root = int(s.nodes.size()) - 1;
    }
    s.objects.push_back({o.name, root});
  }
  const std::vector<std::uint8_t> bytes = writers::write_3di(s);
  return std::string(bytes.begin(), bytes.end());
}

// Sets up a small town, TOWN, with its scene, Level.ini, object types, fixed scenes and
// pedestrians, and points the global Game at those files. Message boxes and report dialogs both
// end up in messages. Tests overwrite single files before they load.
class LevelLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    win32::SetMessageBoxObserver(
        [this](const std::string&, const std::string& text, win32::UINT) { messages.push_back(text); });
    // The lambdas capture nothing, since they are stored in a static table, and so find the
    // running fixture through Current(). The table is static because its address is handed over.
    static const ReportDialogs dialogs{[](const char* text) { Current()->messages.push_back(text); },
                                       [](const char* text) { Current()->messages.push_back(text); }, nullptr};
    // Has to be set before the dialogs are in place, as a report goes straight to Current().
    current_ = this;
    SetReportDialogs(&dialogs);
    gConfig.useOccluders = 1;
    gConfig.showOccluders = 0;
    gGameState = kGameStateGame;
    Game.hudOn = 0;
    // Game is global and keeps the entries of the test before; without this and the clearing of
    // the type folders below they would pile up.
    Game.levelScenes.count = 0;
    LevelSceneRecord record;
    std::snprintf(record.city, sizeof record.city, "TOWN");
    std::snprintf(record.sceneFolder, sizeof record.sceneFolder, "Levels\\TOWN\\");
    std::snprintf(record.sceneFile, sizeof record.sceneFile, "Levels\\TOWN\\TOWN.3di");
    Game.levelScenes.Push(record);
    std::snprintf(Game.LevelMISCsceneloadpath, 260, "Misc\\");
    std::snprintf(Game.InternMISCsceneloadpath, 260, "Intern\\");
    std::snprintf(Game.ANIMATIONsceneloadpath, 260, "People\\People.3di");
    std::snprintf(Game.DRIVERsceneloadpath, 260, "Cars\\");
    Game.objectTypeFolders.count = 0;
    PathEntry types;
    std::snprintf(types.path, sizeof types.path, "Object.Typ");
    Game.objectTypeFolders.Push(types);
    folder.Write("Object.Typ",
                 "Types {\r\n CRATE { behavior = Physikobject }\r\n SMOKE { behavior = dummy }\r\n"
                 " EDITOR { behavior = InvisibleInGame }\r\n GOALS { behavior = dummy }\r\n"
                 " MAN1 { behavior = Man }\r\n RACER { behavior = Car usedetaillevel1 = RACER_D1 }\r\n"
                 " RACER_D1 { behavior = Car }\r\n}\r\n");
    // Ground is an untyped group, Loose an untyped leaf: one of each kind that the sorting treats
    // differently.
    WriteLevel({{"Ground", "", true, -3000}, {"Loose", ""}});
    folder.Write("Levels/TOWN/Level.ini", "[MISC]\r\nMisc.3di\r\n");
    // NoMark has a property text but no '#', so it must not become a template. Sign plays the same
    // part among the pedestrians.
    folder.Write("Misc/Misc.3di", SceneBytes({{"Crate", "#CRATE"}, {"NoMark", "plain"}}));
    for (const char* fixed : {"Smoke", "Editor", "Goals"})
      folder.Write(std::string("Intern/") + fixed + ".3di", SceneBytes({{fixed, std::string("#") + fixed}}));
    folder.Write("People/People.3di", SceneBytes({{"Man", "#MAN1"}, {"Sign", "nothing"}}));
  }
  // The level goes first, while its scenes are still listed and its reports still have a receiver.
  // The dialogs come off before current_ is cleared, and gLevel is reset because the level it
  // points to is destroyed with the fixture.
  void TearDown() override {
    level.Exit();
    I3D_free_scene_list();
    SetReportDialogs(nullptr);
    win32::SetMessageBoxObserver({});
    gGameState = kGameStateIdle;
    current_ = nullptr;
    gLevel = nullptr;
  }
  static LevelLoad* Current() { return current_; }
  void WriteLevel(const std::vector<ObjectSpec>& objects) {
    folder.Write("Levels/TOWN/TOWN.3di", SceneBytes(objects));
  }
  // Finds text from message boxes and dialogs alike, anywhere within a message, so a test need not
  // repeat the whole wording.
  bool Said(const std::string& text) const {
    for (const std::string& m : messages)
      if (m.find(text) != std::string::npos) return true;
    return false;
  }

  fixtures::WorkingFolder folder;
  std::vector<std::string> messages;
  cLevel level;
  static inline LevelLoad* current_ = nullptr;
};

TEST_F(LevelLoad, UnknownLevelIsRefusedBeforeAnythingLoads) {
  EXPECT_EQ(level.LoadAllLevels("NOWHERE", kLoadObjectLists), 0);
  // 0xB4 is the acute accent of the Windows code page, standing in for an apostrophe. The t behind
  // it is no hex digit, so the escape ends there.
  EXPECT_TRUE(Said("LoadAllLevels: Couldn\xB4t find Level NOWHERE"));
  EXPECT_EQ(level.flags, 0u);
  EXPECT_EQ(I3D_loaded_3di_count(), 0);
}

TEST_F(LevelLoad, LoadsSortsAndExitUnloadsEverything) {
  // The occluders sit beside the level's scene, under the same name with _ocl added.
  folder.Write("Levels/TOWN/TOWN_ocl.3di", SceneBytes({{"Occluder", ""}}));
  // Lower case on purpose: the city is found without regard to case, and the folder then comes
  // from the record, not from this argument.
  ASSERT_EQ(level.LoadAllLevels("town", kLoadObjectLists), 1);
  EXPECT_EQ(gLevel, &level);
  EXPECT_EQ(level.flags, kLevelSceneLoaded | kLevelComplete | kLevelPedestriansLoaded | kLevelOccludersLoaded);
  EXPECT_STREQ(level.levelFolder, "Levels\\TOWN\\");
  // The untyped group is landscape; the untyped leaf is dropped with a warning.
  EXPECT_EQ(level.cells.cells.count, 0);
  ASSERT_EQ(level.landscape.cells.count, 1);
  EXPECT_STREQ(level.landscape.cells[0].name, "Ground");
  EXPECT_TRUE(Said("Warning! Object Loose is declared as free(?) but has no ObjectTyp"));
  EXPECT_EQ(level.occluderNodes.count, 1);
  // Loaded but not shown, as showOccluders is 0.
  EXPECT_EQ(level.visibleOccluderNodes.count, 0);
  // Only objects with '#' are templates: Crate and the three fixed scenes'.
  EXPECT_EQ(level.miscTemplates.cells.count, 4);
  // Misc.3di from Level.ini and the three fixed scenes.
  EXPECT_EQ(level.miscScenes.count, 4);
  EXPECT_EQ(level.pedestrianModels.cells.count, 1);
  // The ground reaches 500 to each side, so 1000 across.
  EXPECT_FLOAT_EQ(level.levelSizeX, 1000);
  EXPECT_FLOAT_EQ(level.sectorSize, 200000);
  EXPECT_EQ(level.cellsAtStart.cells.count, level.cells.cells.count);
  EXPECT_EQ(level.displayList.cells.capacity, kDisplayListCells);

  level.Exit();
  // Exit clears the flags for what it unloaded but leaves kLevelComplete, so that flag alone does
  // not mean a level is in memory.
  EXPECT_EQ(level.flags, kLevelComplete);
  EXPECT_EQ(level.miscScenes.count, 0);
  EXPECT_EQ(I3D_loaded_3di_count(), 0);

  // Loading again without an exit unloads the earlier scenes first.
  ASSERT_EQ(level.LoadAllLevels("TOWN", kLoadObjectLists), 1);
  // Comparing with the count of a single load shows any scene that the second load left behind.
  const int once = I3D_loaded_3di_count();
  ASSERT_EQ(level.LoadAllLevels("TOWN", kLoadObjectLists), 1);
  EXPECT_EQ(I3D_loaded_3di_count(), once);
}

// A load with models comes first so that there are templates which could be left over; their
// scenes are gone after Exit, and a load without models puts nothing in their place.
TEST_F(LevelLoad, WithoutModelsNoTemplateOfAnUnloadedSceneStays) {
  ASSERT_EQ(level.LoadAllLevels("TOWN", kLoadObjectLists), 1);
  // Makes sure that the empty lists below prove something.
  ASSERT_GT(level.miscTemplates.cells.count, 0);
  level.Exit();
  ASSERT_EQ(level.LoadAllLevels("TOWN", kLoadObjectLists | kLoadNoModels), 1);
  EXPECT_EQ(level.miscTemplates.cells.count, 0);
  EXPECT_EQ(level.carModels.cells.count, 0);
  EXPECT_EQ(level.pedestrianModels.cells.count, 0);
  EXPECT_EQ(level.miscScenes.count, 0);
  // The lookup by type must miss as well, not only the count be 0.
  EXPECT_EQ(level.miscTemplates.FindByTypeName("CRATE"), -1);
}

TEST_F(LevelLoad, OccludersFollowTheirSwitches) {
  folder.Write("Levels/TOWN/TOWN_ocl.3di", SceneBytes({{"A", ""}, {"B", ""}}));
  // use=0 wins over any show value. With use=1, showing 1 loads the occluders only, and 2 makes
  // them visible too.
  struct Case {
    int use, show;
    std::uint32_t flags;
  } cases[] = {{0, 3, 0}, {1, 1, kLevelOccludersLoaded}, {1, 2, kLevelOccludersLoaded | kLevelVisibleOccludersLoaded}};
  for (const Case& c : cases) {
    gConfig.useOccluders = c.use;
    gConfig.showOccluders = c.show;
    // Init returns 0 when it succeeds, the opposite of LoadAllLevels with its 1.
    ASSERT_EQ(level.Init("Levels\\TOWN\\TOWN.3di"), 0);
    EXPECT_EQ(level.flags & (kLevelOccludersLoaded | kLevelVisibleOccludersLoaded), c.flags) << c.use << c.show;
    level.Exit();
    // Exit can leave flags standing, so each case starts from none.
    level.flags = 0;
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(LevelLoad, ASceneThatDoesNotLoadStopsTheLoadWithItsReason) {
  // Replaces the good scene with a file that exists but cannot be read as one. Two reports follow:
  // the inner one from Init names the file, the outer one from LoadAllLevels names the level.
  folder.Write("Levels/TOWN/TOWN.3di", "not a scene");
  EXPECT_EQ(level.LoadAllLevels("TOWN", kLoadObjectLists), 0);
  EXPECT_TRUE(Said("cLevel::Init: Couldn't load level <Levels\\TOWN\\TOWN.3di>"));
  EXPECT_TRUE(Said("LoadAllLevels: Couldn\xB4t init Level TOWN"));
}

TEST_F(LevelLoad, MiscHandlesNeverMoveAndTheFixedScenesKeepTheirPlace) {
  std::string ini = "[MISC]\r\n";
  // More entries than there are places. The surplus is reported and left out, and the load still
  // succeeds.
  for (int i = 0; i < 120; ++i) ini += "Misc.3di\r\n";
  folder.Write("Levels/TOWN/Level.ini", ini);
  ASSERT_EQ(level.LoadAllLevels("TOWN", kLoadObjectLists), 1);
  EXPECT_EQ(level.miscScenes.count, kMaxMiscScenes);
  // A capacity equal to the limit means that the array never has to grow, and growing would move
  // handles whose addresses the engine holds.
  EXPECT_EQ(level.miscScenes.capacity, kMaxMiscScenes);
  EXPECT_TRUE(Said("InitMisc: to many Misc scenes"));
  // The engine's list holds the handles by address: every one is still ours.
  for (int i = 0; i < I3D_loaded_3di_count(); ++i) {
    const E3D_3di_handle* h = I3D_loaded_3di(i);
    // A handle counts as ours only if its address lies within the array as it is now.
    const bool inMisc = h >= level.miscScenes.data && h < level.miscScenes.data + level.miscScenes.count;
    EXPECT_TRUE(inMisc || h == &level.levelScene || h == &level.pedestrianScene || h == &level.occluderScene);
  }
  // The last place belongs to Goals, so the overlong list did not push out the fixed scenes, which
  // are loaded after it.
  EXPECT_STREQ(E3D_get_object_name(&level.miscScenes[kMaxMiscScenes - 1], 0), "Goals");
}

TEST_F(LevelLoad, MissingFixedSceneIsReportedAndTheLoadGoesOn) {
  std::filesystem::remove(folder.Host("Intern/Goals.3di"));
  ASSERT_EQ(level.LoadAllLevels("TOWN", kLoadObjectLists), 1);
  EXPECT_TRUE(Said("InitMisc: Couldn't load level <Intern\\Goals.3di> Error 'File not Found'"));
  // One less than the usual four; the failed scene leaves no empty entry behind.
  EXPECT_EQ(level.miscScenes.count, 3);
  // The guidance then names what it lacks.
  EXPECT_TRUE(Said("MissionArrow0 not in Goals File"));
}

TEST_F(LevelLoad, CarScenesLoadOnceAndStopBeforeTheHundredth) {
  folder.Write("Cars/racer.3DI", SceneBytes({{"racer", "#RACER"}, {"racer_d1", "#RACER_D1"}}));
  level.LoadLevelCarModels(Game.DRIVERsceneloadpath);
  EXPECT_EQ(level.InitDriverCars("Cars\\racer.3DI"), 0);
  // The same file in other letter case is recognised: the result is 0 again, with no second scene.
  EXPECT_EQ(level.InitDriverCars("CARS\\RACER.3di"), 0);
  EXPECT_EQ(level.carScenes.count, 1);
  // One scene gives two models, the car and the RACER_D1 that its type names as detail level.
  EXPECT_EQ(level.carModels.cells.count, 2);
  // None of these files exists, yet each takes a place in the list. Starting at 1 allows for the
  // racer already there, so the list ends one short of kMaxCarScenes.
  for (int i = 1; i < kMaxCarScenes - 1; ++i) level.InitDriverCars(("Cars\\none" + std::to_string(i) + ".3DI").c_str());
  EXPECT_EQ(level.carScenes.count, kMaxCarScenes - 1);
  // Drops the reports about the missing files, so that the check below sees only the refusal.
  messages.clear();
  EXPECT_EQ(level.InitDriverCars("Cars\\one-more.3DI"), kLevelFail);
  EXPECT_TRUE(Said("InitDriverCars: to many CarHandles"));
  EXPECT_EQ(level.carScenes.count, kMaxCarScenes - 1);
}

TEST_F(LevelLoad, PathsOfTheLevelAndItsMissionFolder) {
  writers::PathFileSpec spec;
  spec.points = {{0, 0, 0}, {1000, 0, 0}, {1000, 0, 1000}};
  const std::vector<std::uint8_t> bytes = writers::path_bytes(spec);
  const std::string file(bytes.begin(), bytes.end());
  folder.Write("Levels/TOWN/traffic01.pth", file);
  folder.Write("Levels/TOWN/Mission/camera01.pth", file);
  ASSERT_EQ(level.LoadAllLevels("TOWN", kLoadEditor), 1);
  // The level's own paths come first and those of its Mission folder after them; only the latter
  // carry kPathMission.
  ASSERT_EQ(level.pathCount, 2);
  EXPECT_STREQ(level.paths[0].name, "traffic01");
  EXPECT_EQ(level.paths[0].flags & kPathMission, 0);
  EXPECT_NE(level.paths[1].flags & kPathMission, 0);
  EXPECT_EQ(level.FindPath("TRAFFIC01", 0), &level.paths[0]);
  // The first load test, with neither the editor flag nor path files, gets kDisplayListCells
  // instead.
  EXPECT_EQ(level.displayList.cells.capacity, kDisplayListCellsWithPaths);
  // A level whose paths fill every slot stops at the one too many.
  for (int i = 0; i < kMaxLevelPaths; ++i) folder.Write("Levels/TOWN/p" + std::to_string(1000 + i) + ".pth", file);
  messages.clear();
  level.Exit();
  ASSERT_EQ(level.LoadAllLevels("TOWN", kLoadEditor), 1);
  EXPECT_EQ(level.pathCount, kMaxLevelPaths);
  EXPECT_TRUE(Said("cLevel::LoadPaths: Not Enough Memory for Path"));
}

TEST_F(LevelLoad, HeightRangeIsTakenAroundTheGround) {
  // A ground at y = -3000 with half height 500: the range is its own span widened by 100 m.
  ASSERT_EQ(level.LoadAllLevels("TOWN", kLoadObjectLists), 1);
  // With these numbers the range runs from -103500 to 97500, which is -103.5 m to 97.5 m for the
  // physics engine.
  const E3D_node& ground = level.landscape.cells[0].node;
  EXPECT_FLOAT_EQ(ground.centre[1], -3000);
  // The physics engine keeps it in metres.
  EXPECT_FLOAT_EQ(tamotion::World().height_low, (-3000 - 500 - 100000) * 0.001f);
  EXPECT_FLOAT_EQ(tamotion::World().height_high, (-3000 + 500 + 100000) * 0.001f);
}

TEST_F(LevelLoad, ContactsReachTheGameOnlyInAGame) {
  // Static, so that the hooks can count without capturing anything.
  static int calls = 0;
  // The hooks are global; the saved copy is put back at the end.
  const cLevelHooks saved = gLevelHooks;
  gLevelHooks.onWorldContact = gLevelHooks.onObjectContact = gLevelHooks.onContactImpulse = [](void*) { ++calls; };
  gLevelHooks.onBodyMoved = [](void*) { ++calls; };
  for (const std::int32_t state : {kGameStateGame, kGameStateEditor, kGameStateAttract, kGameStateBenchmark}) {
    // Set before Init and unchanged until the callbacks have been called, so one state holds for
    // the whole case.
    gGameState = state;
    ASSERT_EQ(level.Init("Levels\\TOWN\\TOWN.3di"), 0);
    calls = 0;
    tamotion::World().world_contact_callback(nullptr);
    tamotion::World().object_contact_callback(nullptr);
    tamotion::World().impulse_callback(nullptr);
    // The two contact hooks and the impulse hook, one call each in a game and none in the other
    // states.
    EXPECT_EQ(calls, state == kGameStateGame ? 3 : 0) << state;
    tamotion::World().move_callback(nullptr);
    // The count runs on from above. Body moves arrive in every state, so a game has 3 + 1 and the
    // others 0 + 1.
    EXPECT_EQ(calls, state == kGameStateGame ? 4 : 1) << state;
    level.Exit();
  }
  gLevelHooks = saved;
  // The engine's world is global too, so its four callbacks are taken out rather than left for the
  // next test.
  TAMotion_SetMoveCallback(nullptr);
  TAMotion_SetWorldContactCallback(nullptr);
  TAMotion_SetObjectContactCallback(nullptr);
  TAMotion_SetImpulseCallback(nullptr);
}

// Typed cells: the sorting, hiding and flags that the types' behaviours give.
class TypedLevelLoad : public LevelLoad {
 protected:
  void SetUp() override {
    // The base set-up runs first, since the lines below overwrite its level scene and its Goals
    // scene.
    LevelLoad::SetUp();
    folder.Write("Types/Object.Typ",
                 "Types\r\n{\r\n"
                 "  SKYBOX { behavior = SkyBox }\r\n  CLOUDS { behavior = SkyBoxClouds }\r\n"
                 "  HIDDEN { behavior = Invisible }\r\n  EDITONLY { behavior = InvisibleInGame }\r\n"
                 "  FAR { behavior = UnlimitedView }\r\n  CRATE { behavior = Physikobject }\r\n"
                 "  SCHEIBE_A { behavior = dummy }\r\n"
                 "  MISSIONARROW0 { behavior = dummy }\r\n  MISSIONARROW1 { behavior = dummy }\r\n"
                 "  MISSIONARROW2 { behavior = dummy }\r\n  MISSIONARROW3 { behavior = dummy }\r\n"
                 "  MISSIONARROW4 { behavior = dummy }\r\n"
                 "  SMOKE { behavior = dummy }\r\n  EDITOR { behavior = dummy }\r\n  GOALS { behavior = dummy }\r\n"
                 "  MAN1 { behavior = Man }\r\n}\r\n");
    PathEntry types;
    std::snprintf(types.path, sizeof types.path, "Types\\Object.Typ");
    // Added behind the base's Object.Typ, so the list now holds two files. CRATE, SMOKE, EDITOR,
    // GOALS and MAN1 appear in both.
    Game.objectTypeFolders.Push(types);
    WriteLevel({{"Ground", "", true},
                {"Sky1", "#SKYBOX"},
                {"Sky2", "#SKYBOX"},
                {"Clouds", "#CLOUDS"},
                {"Hidden", "#HIDDEN"},
                {"EditOnly", "#EDITONLY"},
                {"Far", "#FAR"},
                {"Crate", "#CRATE"}});
    // The base's Goals scene has no arrows; these five are the templates that the guidance copies,
    // MissionArrow0 to MissionArrow4.
    std::vector<ObjectSpec> arrows;
    for (int i = 0; i < 5; ++i) arrows.push_back({"MissionArrow" + std::to_string(i), "#MISSIONARROW" + std::to_string(i)});
    folder.Write("Intern/Goals.3di", SceneBytes(arrows));
  }
  // Looks only in the level's ordinary cells. Null therefore also means that a cell was sorted
  // elsewhere, as the sky is, or dropped.
  const cGameCell* Cell(const char* name) const {
    for (const cGameCell& c : level.cells.cells)
      if (std::string(c.name) == name) return &c;
    return nullptr;
  }
};

TEST_F(TypedLevelLoad, BehavioursSortAndHideTheLevelCells) {
  ASSERT_EQ(level.LoadAllLevels("TOWN", kLoadObjectLists), 1);
  // Two sky boxes bring a warning, not a failure: one of them is still used, and neither stays
  // among the ordinary cells.
  EXPECT_TRUE(Said("Warning! More than One(2) Skybox or SkyboxCloud defined"));
  ASSERT_NE(level.skyBox.typeRecord, nullptr);
  EXPECT_EQ(level.clouds.cells.count, 1);
  // Invisible removes the cell altogether, while InvisibleInGame keeps it and only sets the hidden
  // flag.
  EXPECT_EQ(Cell("Hidden"), nullptr);
  EXPECT_EQ(Cell("Sky1"), nullptr);
  ASSERT_NE(Cell("EditOnly"), nullptr);
  EXPECT_NE(Cell("EditOnly")->flags & kCellHidden, 0u);
  ASSERT_NE(Cell("Far"), nullptr);
  EXPECT_NE(Cell("Far")->flags & kCellUnlimitedView, 0u);
  ASSERT_NE(Cell("Crate"), nullptr);
  EXPECT_EQ(Cell("Crate")->flags & kCellHidden, 0u);
  // EditOnly, Far and Crate. The others went to the landscape, the sky box or the clouds, or were
  // dropped.
  EXPECT_EQ(level.cells.cells.count, 3);
  // SCHEIBE_A has the behaviour dummy just as SMOKE has, so it is the name that earns the flag.
  for (const cObjectTyp& t : level.objectTyps)
    EXPECT_EQ((t.flags & kTypScheibe) != 0, std::string(t.name) == "SCHEIBE_A") << t.name;
  // The arrows are hidden copies of the Goals templates.
  for (cGameCell* arrow : level.arrows.arrows) {
    ASSERT_NE(arrow, nullptr);
    EXPECT_NE(arrow->flags & kCellHidden, 0u);
  }
  // The copies have a list of their own and do not add to the three level cells.
  EXPECT_EQ(level.arrowCells.cells.count, 5);
  // The copy taken at the end finds cells by type through its own hash block.
  EXPECT_EQ(level.cellsAtStart.cells.count, 3);
}

TEST_F(TypedLevelLoad, EditorKeepsMarkersVisible) {
  // The load flag makes the difference here: the fixture has set the game state to kGameStateGame,
  // as in the test before.
  ASSERT_EQ(level.LoadAllLevels("TOWN", kLoadEditor), 1);
  ASSERT_NE(Cell("EditOnly"), nullptr);
  EXPECT_EQ(Cell("EditOnly")->flags & kCellHidden, 0u);
}

}  // namespace
