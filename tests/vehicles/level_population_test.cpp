// The level's population: bodies for the typed objects, the spread of
// traffic, the transport kinds, the full car list and path loading by prefix.
#include "vehicles/level_population.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/report.h"
#include "fixtures/scratch_folder.h"
#include "physics/tamotion.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/path.h"
#include "vehicles/ai_fixture.h"
#include "vehicles/vehicle_services.h"
#include "world/game.h"
#include "world/world_cells_fixture.h"
#include "writers/write_hull.h"
#include "writers/write_path.h"

namespace {

// Collects what both report handlers say. Message boxes are gathered separately in boxes_, and the
// tests rely on that difference to tell which way a message went.
std::vector<std::string> gDialogs;

// Only CRATE, POST, CARA and CARB have a section of their own, and it gives nothing but the mass.
// An object type with any other name has no physics template here.
constexpr const char* kPhysicsIni =
    "[integration]\nmethod=euler\n[global]\ngravity=0, -9.81, 0\nradius_factor=1\n"
    "[deactivation]\nenabled=1\ntime_intervall=1\ndist_threshold=0.02\nrotation_threshold=0.1\n"
    "[collision]\nhulls_scaling=1\ncollision_eps=0.05\ninitial_hull_lift=0.1\nmax_fragments=10\n"
    "enable_c_sectors=0\ncollinear_divergence=5\ncollinear_slope=30\nskid_suppression=10\nA=1\nB=1, 1\n"
    "C=1, 1, 1\nD=1, 1, 1, 1\nE=1, 1, 1, 1, 1\n"
    "[default]\nclass=A\nM=100\nT=1\ncoeffR=0.2\ncf=0.7\ncd_lin=20\ncd_ang=200\nunlock=10\nvmax=80\n"
    "active=1\ngravity=1\ncol_object=1\ncol_world=1, 1, 1\npermanent=0\ndeactivate=1\nrigid=0\n"
    "[CRATE]\nM=40\n[POST]\nM=40\n[CARA]\nM=1000\n[CARB]\nM=1000\n";

// Builds a small level in a scratch folder: the ini files and hulls go to disk first, then the
// level's lists are emptied and reserved, and the physics world starts last. A test adds its types
// and cells and then runs the population code over them.
class Population : public ::testing::Test {
 protected:
  void SetUp() override {
    static const ReportDialogs dialogs{[](const char* t) { gDialogs.push_back(t); },
                                       [](const char* t) { gDialogs.push_back(t); }, nullptr};
    SetReportDialogs(&dialogs);
    gDialogs.clear();
    const std::string dir = folder_.path().string();
    std::ofstream(dir + "/Physics.ini") << kPhysicsIni;
    std::string ki = aitest::kKIIni;  // POST is a machine of the second kind
    // 17 is the length of the searched line with its line break. Were that line missing from the
    // KI text, find would return npos and replace would throw.
    ki.replace(ki.find("objecttype=SWING\n"), 17, "objecttype=SWING\nobjecttype=POST\n");
    std::ofstream(dir + "/KI.ini") << ki;
    for (const char* hull : {"CRATE", "CARA", "CARB", "POST"})
      writers::write_hull_file(dir + "/" + hull + ".ch", writers::box_hull(1000, 1000, 1000, 100));
    // From here on a bare file name resolves to the scratch folder.
    win32::SetCurrentDirectory(dir.c_str());
    cLevel& level = Game.level;
    level.Exit();
    // Reserved up front because Place hands out pointers into the cell list, and several are held
    // at once; a reallocation would leave them dangling. The type list is reserved below for the
    // same reason.
    level.cells.cells.SetCapacity(kMaxLevelCells);
    level.cars.cells.SetCapacity(kPlacedCars);
    level.people.cells.SetCapacity(kPlacedPeople);
    level.carModels.cells.SetCapacity(kCarModels);
    fixtures::ReserveTypes(level.objectTyps);
    cLevelIniLists& ini = level.ini;  // Level.ini's lists outlive a level
    ini.TrafficCar.count = ini.TrafficPath.count = ini.TransportCar.count = ini.PeoplePath.count = 0;
    ini.NofTrafficCars = ini.NofPeople = 0;
    level.objectTyps.count = 0;
    level.carModels.cells.count = 0;
    level.sectorSize = 200000;
    // Two by two sectors of 200000 each.
    level.levelSizeX = level.levelSizeZ = 400000;
    std::snprintf(level.levelFolder, sizeof level.levelFolder, "%s/", dir.c_str());
    Game.hullFolders.count = 0;
    PathEntry entry;
    std::snprintf(entry.path, sizeof entry.path, "%s/", dir.c_str());
    Game.hullFolders.Push(entry);
    steer = new cGameSteer;
    InitLevelPhysicsWorld();
  }
  void TearDown() override {
    delete steer;
    steer = nullptr;
    // The actors go first, while the level's cells they belong to still exist.
    ClearLevelActors();
    Game.level.Exit();
    SetReportDialogs(nullptr);
  }
  // The returned pointer leads into the level's type list and holds only while that list is not
  // reallocated or emptied.
  cObjectTyp* Type(const char* name, int behaviour, std::uint32_t flags = 0) {
    cObjectTypList& types = Game.level.objectTyps;
    types.Push(fixtures::Typ(name, behaviour, flags));
    return &types[types.count - 1];
  }
  cGameCell* Place(cObjectTyp* type, float y = 1000, std::uint32_t flags = 0) {
    cGameCell c = cells_.Cell("c", type != nullptr ? type->name : "", 0, y, 0);
    // Every typed cell gets index 0, whatever its type's place in the list, so the record pointer
    // is what tells the types apart. Without a type the index is -1 and the record null.
    c.type = type != nullptr ? 0 : -1;
    c.typeRecord = type;
    c.flags = flags;
    Game.level.cells.cells.Push(c);
    return &Game.level.cells.cells[Game.level.cells.cells.count - 1];
  }
  // A car needs both a type and a model cell of the same name, since the traffic and transport
  // entries ask for it by name.
  void CarModel(const char* name) {
    cObjectTyp* t = Type(name, kBehaviourCar);
    cCarCell c = cells_.Cell<cCarCell>(name, name);
    c.type = 0;
    c.typeRecord = t;
    Game.level.carModels.cells.Push(c);
  }
  fixtures::ScratchFolder folder_;
  fixtures::CellMaker cells_;
  fixtures::Messages boxes_;
};

TEST(SpreadCounts, RoundedSharesAndTheirSum) {
  struct Case {
    std::vector<std::int32_t> percents;
    int total;
    std::vector<std::int32_t> counts;
    int sum;
  } cases[] = {
      {{50, 50}, 10, {5, 5}, 100},
      {{33, 33, 33}, 10, {3, 3, 3}, 99},
      {{25, 75}, 6, {1, 4}, 100},  // 1.5 and 4.5 cars: rounded times 100, then cut
      {{100}, 0, {0}, 100},
  };
  for (const Case& c : cases) {
    std::vector<std::int32_t> counts(c.percents.size());
    // Returns the sum of the percentages and fills in the counts. Each share is cut on its own, so
    // the counts may add up to less than the total: 25 and 75 percent of 6 give 1 and 4, five cars
    // instead of six.
    EXPECT_EQ(SpreadCounts(c.percents.data(), int(c.percents.size()), c.total, counts.data()), c.sum);
    EXPECT_EQ(counts, c.counts);
  }
}

TEST_F(Population, TypedObjectsGetBodiesLiftedAndTheRestNone) {
  // The first two types should get bodies. Each of the others lacks one for a different reason: a
  // flag on the cell, a chained type, no template, a dummy behaviour, or no type at all.
  cObjectTyp* crate = Type("CRATE", kBehaviourPhysikobject);
  crate->price = 77;
  cObjectTyp* post = Type("POST", kBehaviourKIPhysikobject);
  cObjectTyp* member = Type("MEMBER", kBehaviourPhysikobject, kTypChained);
  cObjectTyp* breakable = Type("NOTEMPLATE", kBehaviourPhysikDestroyableB);
  cObjectTyp* sign = Type("SIGN", kBehaviourDummy);
  cGameCell* cCrate = Place(crate);
  cGameCell* cPost = Place(post);
  cGameCell* cNoPhysics = Place(crate, 1000, kCellNoPhysics);
  cGameCell* cMember = Place(member);
  cGameCell* cBreakable = Place(breakable);
  cGameCell* cSign = Place(sign);
  cGameCell* cUntyped = Place(nullptr);
  InitLevelPhysics(3);
  EXPECT_GE(cCrate->body, 0);
  EXPECT_GE(cPost->body, 0);
  EXPECT_FLOAT_EQ(cCrate->node.centre[1], 1030.0f);  // the game lifts them by 30 mm
  EXPECT_EQ(cCrate->damage, 77.0f);                  // the price field
  for (cGameCell* none : {cNoPhysics, cMember, cBreakable, cSign, cUntyped}) EXPECT_EQ(none->body, -1);
  cVector at;
  TAMotion_GetPosition(cCrate->body, at);
  EXPECT_FLOAT_EQ(at.x, 0.0f);  // cell and body agree (the body sits on its hull's lift)
  // The hull may raise the body by up to 0.1 m, the initial_hull_lift of the ini text, hence a
  // range of 100 above the cell's 1030.
  EXPECT_GE(at.y, 1030.0f);
  EXPECT_LE(at.y, 1030.0f + 100.0f);
  EXPECT_TRUE(gDialogs.empty()) << gDialogs[0];  // a breakable without template: no message
  EXPECT_TRUE(boxes_.seen.empty()) << boxes_.seen[0];

  // Cell 0 is the crate. It goes back to 1000 so that a second lift would show up as 1030.
  Game.level.cells.cells[0].SetPosition(0, 1000, 0);
  AddLevelPhysicsObjects();  // the editor's pass keeps the level height
  EXPECT_FLOAT_EQ(cCrate->node.centre[1], 1000.0f);
}

TEST_F(Population, TrafficInterleavesItsModelsAndTheSumIsChecked) {
  CarModel("CARA");
  CarModel("CARB");
  cLevelIniLists& ini = Game.level.ini;
  // Ten cars at 50 percent each make five of either model, and they must alternate instead of
  // standing in two blocks of five.
  ini.NofTrafficCars = 10;
  for (const char* name : {"CARA", "CARB"}) {
    cTrafficCarEntry e{};
    std::snprintf(e.carName, sizeof e.carName, "%s", name);
    e.percent = 50;
    ini.TrafficCar.Push(e);
  }
  InitLevelPhysics(1);
  ASSERT_EQ(Game.level.cars.cells.count, 10);
  for (int i = 0; i < 10; ++i) {
    EXPECT_STREQ(Game.level.cars.cells[i].TypeName(), i % 2 == 0 ? "CARA" : "CARB") << i;
    EXPECT_GE(Game.level.cars.cells[i].body, 0);
    EXPECT_TRUE(Game.level.cars.cells[i].flags & kCellHasBody);
  }
  EXPECT_EQ(KI_ActorCount(kActorTraffic), 10);
  EXPECT_TRUE(boxes_.seen.empty()) << boxes_.seen[0];

  // 33 + 33 is 66, which brings up the message box; each share of 3.3 is then cut to 3.
  ini.TrafficCar[0].percent = ini.TrafficCar[1].percent = 33;
  // New cars are appended, so without this the six would come after the ten from before.
  Game.level.cars.cells.count = 0;
  InitLevelPhysics(1);
  ASSERT_EQ(boxes_.seen.size(), 1u);
  EXPECT_EQ(boxes_.seen[0], "Summe traffic spread percent ist nicht 100%!");
  EXPECT_EQ(Game.level.cars.cells.count, 6);  // 3 + 3: the spread goes on
  ClearLevelActors();
  EXPECT_EQ(KI_ActorCount(kActorTraffic), 0);
  // Clearing the actors takes the body off the cell but leaves the cell in the list, so it can
  // still be read.
  EXPECT_EQ(Game.level.cars.cells[0].body, TAMOTION_NO_BODY);
}

TEST_F(Population, TheThousandthCarCellIsRefusedBeforeItIsAppended) {
  CarModel("CARA");
  cCarCellList& cars = Game.level.cars;
  while (cars.cells.count < 998) cars.cells.PushBlank();
  // 998 blank cells and this car make 999. The next call would add number 1000 and is refused with
  // the list unchanged.
  EXPECT_GE(AddTrafficCars("CARA", &gIdentityMatrix, 0), 0);  // the 999th
  EXPECT_EQ(cars.cells.count, 999);
  EXPECT_EQ(AddTrafficCars("CARA", &gIdentityMatrix, 0), -1);
  EXPECT_EQ(cars.cells.count, 999);
  ASSERT_EQ(gDialogs.size(), 1u);
  EXPECT_EQ(gDialogs[0], "Warning Maximum of 1000 Cars reached");
  // The list is still full at this point, so the silence also shows that the model is looked up
  // before the limit is checked.
  EXPECT_EQ(AddTrafficCars("NOSUCHCAR", &gIdentityMatrix, 0), -1);  // a missing model says nothing
  EXPECT_EQ(gDialogs.size(), 1u);
}

TEST_F(Population, TransportsBeyondTheSeventhAreNotAdded) {
  CarModel("CARA");
  for (int k = 0; k < 8; ++k) {
    cTransportCarEntry e{};
    std::snprintf(e.carName, sizeof e.carName, "CARA");
    // None of these paths exists, on purpose: every transport that is accepted leaves one message
    // behind and can be counted that way.
    std::snprintf(e.pathName, sizeof e.pathName, "nopath%d", k);
    Game.level.ini.TransportCar.Push(e);
  }
  InitLevelPhysics(1);
  // Seven kinds (9 to 15) look for their path; the eighth is refused.
  EXPECT_EQ(gDialogs.size(), 7u);
  // Counting starts at 0, so the seventh and last accepted transport asks for nopath6. The eighth
  // is turned away in a message box and never gets as far as its path.
  EXPECT_EQ(gDialogs.back(), "AddTransportCar: Path 'nopath6' not found");
  ASSERT_EQ(boxes_.seen.size(), 1u);
  EXPECT_EQ(boxes_.seen[0], "Zu viele Transportcars!");
}

TEST_F(Population, ABadPathOfAPrefixIsSkippedWithItsMessage) {
  const std::string dir = folder_.path().string();
  writers::PathFileSpec spec;
  spec.points = {{0, 0, 0}, {10000, 0, 0}, {10000, 0, 10000}};
  const std::vector<std::uint8_t> good = writers::path_bytes(spec);
  // Binary mode matters, because text mode on Windows would write a carriage return before each
  // byte that happens to equal a line feed.
  std::ofstream(dir + "/traffic01.pth", std::ios::binary).write(reinterpret_cast<const char*>(good.data()),
                                                                 std::streamsize(good.size()));
  std::ofstream(dir + "/traffic02.pth", std::ios::binary) << "not a path";
  std::ofstream(dir + "/people01.pth", std::ios::binary).write(reinterpret_cast<const char*>(good.data()),
                                                                std::streamsize(good.size()));
  // The prefix is in capitals and the files are in lower case, so a match must ignore case.
  LoadPathsByPrefix(Game.level, "TRAFFIC", 0);
  EXPECT_NE(Game.level.FindPath("traffic01", 0), nullptr);
  ASSERT_FALSE(gDialogs.empty());  // the reader's own message, then the skip
  EXPECT_EQ(gDialogs.back(), "Fehler beim Path 'traffic02.pth' laden!");
  // The people file holds the same valid bytes as traffic01, so only its prefix can keep it out.
  for (int i = 0; i < Game.level.pathCount; ++i) EXPECT_STRNE(Game.level.paths[i].name, "people01");
}

}  // namespace
