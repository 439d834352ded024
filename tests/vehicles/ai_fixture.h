/*
 * Puts the global game state into a small, known level before each test and takes it down again.
 * SetUp writes the settings and hulls into a scratch folder, makes that the current directory,
 * fills Game.level by hand and then starts the physics and the AI focus, in that order, because
 * the later steps read what the earlier ones leave. Tests add car models and paths to the level
 * and advance it with Frames. Since the level, the steer and the dialog list are shared by the
 * whole program, TearDown has to undo the set-up.
 */
#pragma once
// A physics world of one level for the computer cars: Physics.ini, box hulls,
// a KI.ini, sectors of 200 m over 800 m, a car model, and paths made from
// point lists.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/report.h"
#include "fixtures/scratch_folder.h"
#include "physics/tamotion.h"
#include "platform/win32/path.h"
#include "vehicles/ai_frame.h"
#include "vehicles/level_population.h"
#include "vehicles/player_car.h"
#include "vehicles/vehicle_services.h"
#include "vehicles/vehicles_state.h"
#include "world/game.h"
#include "world/world_cells_fixture.h"
#include "writers/write_hull.h"
#include "writers/write_path.h"

namespace aitest {

// The six sections after [default] carry the names of the six hulls SetUp writes. They override
// its gravity=1 with 0, so a car keeps its height on a path that has no ground beneath it.
inline constexpr const char* kPhysicsIni =
    "[integration]\nmethod=euler\n[global]\ngravity=0, -9.81, 0\nradius_factor=1\n"
    "[deactivation]\nenabled=1\ntime_intervall=1\ndist_threshold=0.02\nrotation_threshold=0.1\n"
    "[collision]\nhulls_scaling=1\ncollision_eps=0.05\ninitial_hull_lift=0.1\nmax_fragments=10\n"
    "enable_c_sectors=0\ncollinear_divergence=5\ncollinear_slope=30\nskid_suppression=10\nA=1\nB=1, 1\n"
    "C=1, 1, 1\nD=1, 1, 1, 1\nE=1, 1, 1, 1, 1\n"
    "[default]\nclass=A\nM=100\nT=1\ncoeffR=0.2\ncf=0.7\ncd_lin=20\ncd_ang=200\nunlock=10\nvmax=80\n"
    "active=1\ngravity=1\ncol_object=1\ncol_world=1, 1, 1\npermanent=0\ndeactivate=1\nrigid=0\n"
    "[CARA]\nM=1000\ngravity=0\n[WHEEL]\nM=200\ngravity=0\n[SWING]\nM=200\ngravity=0\n"
    "[Racer01]\nM=1000\ngravity=0\n[traffic_cop1]\nM=1000\ngravity=0\n[traffic_cop2]\nM=1000\ngravity=0\n";

// Every key, with the demo's driving values.
inline constexpr const char* kKIIni =
    "[Traffic]\nspeed_fast=0.2\nspeed_medium=0.15\nspeed_slow=0.1\ntilt_left_right=400\n"
    "rollback_x=20000\nrollback_z=20000\n"
    "[Transport]\nforce_forward=40000\ntilt_left_right=400\n"
    "[Cops]\na_forward=20\nvmax_forward=180\na_tilt_left_right=0.5\nleft_right_damp=1\na_rollback_x=100\n"
    "a_rollback_z=100\nwatchout_radius=60000\n"
    "[Machine1]\npullback_force=1\npullback_damp=1\nrollback_x=50\nrollback_z=50\nrollback_damp=3\n"
    "rotation=0,3000,0\nrotation_damp=300\nobjecttype=WHEEL\nobjecttype=wheel2\n"
    "[Machine2]\npullback_force=5\npullback_damp=1.5\nrollback_x=50\nrollback_z=50\nrollback_damp=3\n"
    "rotation=0,0,0\nrotation_damp=1\nobjecttype=SWING\n"
    "[Machine3]\npullback_force=1\npullback_damp=1\nrollback_x=1\nrollback_z=1\nrollback_damp=1\nrotation_damp=1\n"
    "[Machine4]\npullback_force=1\npullback_damp=1\nrollback_x=1\nrollback_z=1\nrollback_damp=1\nrotation_damp=1\n"
    "[Machine5]\npullback_force=1\npullback_damp=1\nrollback_x=1\nrollback_z=1\nrollback_damp=1\nrotation_damp=1\n"
    "[Machine6]\npullback_force=1\npullback_damp=1\nrollback_x=1\nrollback_z=1\nrollback_damp=1\nrotation_damp=1\n";

// Base of the tests that need a running world. A derived SetUp must call this one first, since
// CarModel and MakePath write into the level it prepares.
class World : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static because SetReportDialogs is given its address, and free of captures because the
    // entries are plain functions. That is why the messages go to the static list in Dialogs.
    static const ReportDialogs dialogs{[](const char* t) { Dialogs().push_back(t); },
                                       [](const char* t) { Dialogs().push_back(t); }, nullptr};
    SetReportDialogs(&dialogs);
    // The list outlives a test, so messages of the one before must go.
    Dialogs().clear();
    dir_ = folder_.path().string();
    // The temporary stream closes at the end of the statement, so the file is complete before
    // anything reads it.
    std::ofstream(dir_ + "/Physics.ini") << kPhysicsIni;
    for (const char* hull : {"CARA", "WHEEL", "SWING", "Racer01", "traffic_cop1", "traffic_cop2"})
      writers::write_hull_file(dir_ + "/" + hull + ".ch", writers::box_hull(1000, 500, 2000, 100));
    WriteKIIni(kKIIni);
    win32::GetCurrentDirectory(sizeof cwd_, cwd_);
    win32::SetCurrentDirectory(dir_.c_str());
    cLevel& level = Game.level;
    level.Exit();
    level.cells.cells.SetCapacity(kMaxLevelCells);
    level.cars.cells.SetCapacity(kPlacedCars);
    level.people.cells.SetCapacity(kPlacedPeople);
    level.carModels.cells.SetCapacity(kCarModels);
    level.pedestrianModels.cells.SetCapacity(64);
    // Type returns pointers into this list and CarModel keeps one, so the room is reserved before
    // the first push; a list that moved its entries would leave them dangling.
    fixtures::ReserveTypes(level.objectTyps);
    level.objectTyps.count = 0;
    // Lengths are in millimetres: 800000 / 200000 gives four sectors along each side.
    level.sectorSize = 200000;
    level.levelSizeX = level.levelSizeZ = 800000;
    level.ini.minHeight = -20000;
    level.playerStart = gIdentityMatrix;
    std::snprintf(level.levelFolder, sizeof level.levelFolder, "%s/", dir_.c_str());
    Game.hullFolders.count = 0;
    PathEntry entry;
    std::snprintf(entry.path, sizeof entry.path, "%s/", dir_.c_str());
    Game.hullFolders.Push(entry);
    steer = new cGameSteer;
    // Needs the files and the level fields above. KI.ini is read by the end of SetUp too, as the
    // settings test finds its values without calling KI_Init.
    InitLevelPhysicsWorld();
    TAMotion_SetFocusPoint({0, 0, 0});
    // Brings gFocusPosition up to date; a test that overwrites that variable calls this again to
    // restore it.
    KI_UpdateFocus();
  }
  void TearDown() override {
    delete steer;
    steer = nullptr;
    ClearLevelActors();
    ResetVehiclesState();
    Game.level.Exit();
    SetReportDialogs(nullptr);
    win32::SetCurrentDirectory(cwd_);  // the scratch folder goes with the fixture
  }
  static std::vector<std::string>& Dialogs() {
    static std::vector<std::string> d;
    return d;
  }
  // Replaces the whole file. The settings change only when KI_Init is called afterwards.
  void WriteKIIni(const std::string& text) { std::ofstream(dir_ + "/KI.ini") << text; }
  cObjectTyp* Type(const char* name, int behaviour) {
    cObjectTypList& types = Game.level.objectTyps;
    types.Push(fixtures::Typ(name, behaviour));
    return &types[types.count - 1];
  }
  // Registers the type and a model cell that points to it; the Add functions are then called with
  // the same name.
  void CarModel(const char* name) {
    cObjectTyp* t = Type(name, kBehaviourCar);
    cCarCell c = cells_.Cell<cCarCell>(name, name);
    c.type = 0;
    c.typeRecord = t;
    c.node.half_extents[1] = 500;
    Game.level.carModels.cells.Push(c);
  }
  // A path in the next level slot, loaded from the points as a .pth would be.
  cPath* MakePath(const std::vector<cVector>& points, int speedClass = 1, std::int32_t flags = 0) {
    writers::PathFileSpec spec;
    spec.flags = flags;
    spec.speedClass = float(speedClass);
    for (const cVector& p : points) {
      writers::PathPointSpec s;
      s.x = p.x;
      s.y = p.y;
      s.z = p.z;
      spec.points.push_back(s);
    }
    const std::vector<std::uint8_t> bytes = writers::path_bytes(spec);
    cPath* path = &Game.level.paths[Game.level.pathCount++];
    // An expectation, because an assertion returns without a value and cannot stand in a function
    // that returns a pointer.
    EXPECT_EQ(path->ReadPathBytes(bytes), PathFileError::kNone);
    path->Compute();
    return path;
  }
  // A straight line of n points step mm apart along x at height y.
  static std::vector<cVector> Line(int n, float step, float y = 2500, float z = 0, float x0 = 0) {
    std::vector<cVector> out;
    for (int i = 0; i < n; ++i) out.push_back({x0 + step * float(i), y, z});
    return out;
  }
  // Runs the AI frame and the physics step as the game steer does.
  void Frames(int n, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < n; ++i) {
      // Physics first, then the AI, which so works on the new positions. The physics gets twice
      // the AI's time: 1/30 s for a frame of 1/60 s.
      TAMotion_Simulate(2 * dt, 1);
      KI_Simulate(dt);
    }
  }
  fixtures::ScratchFolder folder_;
  fixtures::CellMaker cells_;
  fixtures::Messages boxes_;
  std::string dir_;
  char cwd_[260] = {};
};

}  // namespace aitest
