// One AI frame of a populated level: 100 traffic cars pulled along a loop
// near the player and 100 pedestrians walking its people paths, with the
// player's car bound. The physics step is not timed; run it with
// --benchmark_min_time to read the time per frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "fixtures/scratch_folder.h"
#include "physics/tamotion.h"
#include "vehicles/ai_frame.h"
#include "vehicles/car_base.h"
#include "vehicles/level_population.h"
#include "vehicles/traffic.h"
#include "vehicles/vehicle_services.h"
#include "vehicles/vehicles_state.h"
#include "world/game.h"
#include "writers/write_hull.h"
#include "writers/write_path.h"

namespace {

// Builds a small level from generated files and times the AI's step over it. City writes the ini
// files and a hull into a scratch folder, fills the global Game.level with models, paths, cars and
// people, and takes the level down again in its destructor. BM_AIFrame alternates physics and AI
// steps until the cars are moving, then times KI_Simulate alone. The level, the steer object and
// the actor lists are globals, so two City objects must not live at the same time.
constexpr const char* kPhysicsIni =
    "[integration]\nmethod=euler\n[global]\ngravity=0, -9.81, 0\n[deactivation]\nenabled=1\n"
    "time_intervall=1\ndist_threshold=0.02\nrotation_threshold=0.1\n[collision]\n"
    "[default]\nM=100\ncd_lin=20\ncd_ang=200\nvmax=80\nactive=1\ngravity=0\ncol_object=1\n"
    "[CARA]\nM=1000\n";

constexpr const char* kKIIni =
    "[Traffic]\nspeed_fast=0.2\nspeed_medium=0.15\nspeed_slow=0.1\ntilt_left_right=400\nrollback_x=20000\n"
    "rollback_z=20000\n[Transport]\nforce_forward=40000\ntilt_left_right=400\n"
    "[Cops]\na_forward=20\nvmax_forward=180\na_tilt_left_right=100\nleft_right_damp=1\na_rollback_x=100\n"
    "a_rollback_z=100\nwatchout_radius=60000\n";

// The six machine sections, every key.
std::string KIIni() {
  std::string s = kKIIni;
  for (int n = 1; n <= 6; ++n)
    s += "[Machine" + std::to_string(n) +
         "]\npullback_force=1\npullback_damp=1\nrollback_x=1\nrollback_z=1\nrollback_damp=1\nrotation_damp=1\n";
  return s;
}

// Packs the points into the bytes of a path file and lets the level's own reader parse them, so
// the path is built the way a loaded one is. The slot in level.paths is taken before the read, so
// the caller needs a free one.
cPath* AddPath(const std::vector<cVector>& points) {
  writers::PathFileSpec spec;
  for (const cVector& p : points) {
    writers::PathPointSpec s;
    s.x = p.x;
    s.y = p.y;
    s.z = p.z;
    spec.points.push_back(s);
  }
  cPath* path = &Game.level.paths[Game.level.pathCount++];
  path->ReadPathBytes(writers::path_bytes(spec));
  return path;
}

// A rectangle of step-mm segments.
std::vector<cVector> Loop(float half, float step, float y) {
  std::vector<cVector> out;
  // The division is cut to a whole number: for half 150000 and step 8000 it is 37.5, so each side
  // gets 37 points. The first side then ends at x = 138000, and its last segment to the corner is
  // 12 m. A corner is the first point of the next side, so no point comes twice.
  const int n = int(2 * half / step);
  for (int i = 0; i < n; ++i) out.push_back({-half + step * float(i), y, -half});
  for (int i = 0; i < n; ++i) out.push_back({half, y, -half + step * float(i)});
  for (int i = 0; i < n; ++i) out.push_back({half - step * float(i), y, half});
  for (int i = 0; i < n; ++i) out.push_back({-half, y, half - step * float(i)});
  return out;
}

class City {
 public:
  City() : folder_("bench_ai") {
    folder_.Write("Physics.ini", kPhysicsIni);
    folder_.Write("KI.ini", KIIni());
    writers::write_hull_file(folder_ / "CARA.ch", writers::box_hull(2000, 1000, 4000, 1000));
    cLevel& level = Game.level;
    // The benchmark library may call the function several times while it looks for an iteration
    // count, so every City starts from an emptied level.
    level.Exit();
    level.cars.cells.SetCapacity(kPlacedCars);
    level.people.cells.SetCapacity(kPlacedPeople);
    level.carModels.cells.SetCapacity(kCarModels);
    level.pedestrianModels.cells.SetCapacity(8);
    // Model() keeps pointers to entries of this list, so the room is reserved before the first
    // push.
    level.objectTyps.Reserve(kMaxObjectTyps);
    level.sectorSize = 200000;
    level.levelSizeX = level.levelSizeZ = 1000000;
    std::snprintf(level.levelFolder, sizeof level.levelFolder, "%s", folder_.Folder().c_str());
    Game.hullFolders.count = 0;
    PathEntry entry;
    std::snprintf(entry.path, sizeof entry.path, "%s", folder_.Folder().c_str());
    Game.hullFolders.Push(entry);
    steer = new cGameSteer;
    InitLevelPhysicsWorld();
    TAMotion_SetFocusPoint({0, 0, 0});
    // The models go in before the cars and people below, which are added by these names.
    Model<cCarCell>(level.carModels, "CARA", kBehaviourCar);
    Model<cManCell>(level.pedestrianModels, "MAN1_WALK1_DETAIL1", kBehaviourMan);
    // Two loops of 8 m segments for the cars, one of 6 m for the people.
    KI_AddPathToSectors(AddPath(Loop(150000, 8000, 2500)), kPathKindTraffic);
    KI_AddPathToSectors(AddPath(Loop(100000, 8000, 2500)), kPathKindTraffic);
    KI_AddPathToSectors(AddPath(Loop(120000, 6000, 0)), kPathKindPeople);
    for (int i = 0; i < 100; ++i) AddTrafficCars("CARA", &gIdentityMatrix, kPathKindTraffic);
    for (int i = 0; i < 100; ++i) AddPeople("MAN1_WALK1_DETAIL1", &gIdentityMatrix, 0);
    TAMotion_ResetPhysics();
  }
  // The scratch folder is a member and so outlives this body: it is still there while the actors
  // and the level are released. steer belongs to this object and is set to null so that the global
  // does not keep a deleted pointer.
  ~City() {
    delete steer;
    steer = nullptr;
    ClearLevelActors();
    ResetVehiclesState();
    Game.level.Exit();
  }

 private:
  template <class T>
  void Model(cCellList<T>& list, const char* name, int behaviour) {
    cObjectTypList& types = Game.level.objectTyps;
    cObjectTyp t;
    std::snprintf(t.name, sizeof t.name, "%s", name);
    t.behaviour = behaviour;
    types.Push(t);
    properties_.push_back(std::string("#") + name);
    T c;
    std::snprintf(c.name, sizeof c.name, "%s", name);
    c.node.properties = properties_.back().c_str();
    // The index and the pointer both mean the entry pushed just above.
    c.type = types.count - 1;
    c.typeRecord = &types[types.count - 1];
    c.SetRotation(gIdentityMatrix);
    list.cells.Push(c);
  }
  fixtures::WorkingFolder folder_;
  std::vector<std::string> properties_;
};

void BM_AIFrame(benchmark::State& state) {
  City city;
  const float dt = 1.0f / 60.0f;
  // Into steady driving first, so the frame times moving cars.
  for (int i = 0; i < 120; ++i) {
    TAMotion_Simulate(2 * dt, 1);
    KI_Simulate(dt);
  }
  // Counted once before the timed loop, so the counter tells how many cars were driving on their
  // path when timing began; read it against the cars counter.
  int driving = 0;
  for (auto& car : gTrafficCars) driving += car->state == kStatePathDriving;
  for (auto _ : state) KI_Simulate(dt);
  state.counters["cars"] = double(gTrafficCars.size());
  state.counters["driving"] = driving;
  state.counters["people"] = double(gPedestrians.size());
}
BENCHMARK(BM_AIFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
