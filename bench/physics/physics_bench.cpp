// The contact scenes (drop, stack) in our engine and in two peer engines, with
// the same boxes, masses, time step, gravity and restitution. Each benchmark
// iteration runs a whole episode; the counters give the mean step time and
// what the boxes did. A table comparing the engines follows the benchmarks.
//
// Every engine keeps its bodies awake (no sleeping), so each step does the
// full work. The peers get the very triangles our engine gets through its
// world query, as a static triangle mesh, and Coulomb friction 0.5 (ours has
// its own viscous friction); for reference they also run on their simplest
// ground, an infinite plane (ODE) or a thick box (Bullet).
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <ode/ode.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "physcene/scenes.h"

namespace {

using scenes::Kind;
using scenes::Outcome;
using scenes::Pose;
using scenes::Setup;

// Runs the same scene through interchangeable engines and compares cost and outcome. Register
// creates a benchmark for each engine and scene kind; BM_Scene builds the Setup, and Run sends it
// to RunOurs, RunOde or RunBullet. Each of these builds its world and passes Episode two
// callables, one that advances a step and one that reads the poses, so timing and measuring are
// the same code for all. Results go into g_results, which PrintTable reads once the benchmarks are
// over.
constexpr int kSteps = 150;  // 5 s: the fall, the landing and 3 s of rest
constexpr double kPeerFriction = 0.5;

// Measures an engine over one episode: mean step time, then the gaps and the
// height range of every box over the last second.
template <class Step, class Poses>
Outcome Episode(const Setup& s, Step step, Poses poses) {
  Outcome o;
  // 150 steps for 5 s make 30 steps a second, so the heights are sampled from step 120 on. An
  // episode shorter than a second is sampled from its start.
  const int last_second = s.steps - static_cast<int>(std::lround(1 / scenes::kDt));
  std::vector<double> lo, hi;
  double total = 0;
  for (int n = 0; n < s.steps; ++n) {
    const double t0 = scenes::ThreadMs();
    step();
    // Only the step lies between the two clock readings; fetching poses and updating the ranges is
    // not counted.
    total += scenes::ThreadMs() - t0;
    if (n >= last_second) {
      const std::vector<Pose> p = poses();
      // The resize fills in the extreme start values at the first sample and changes nothing
      // later. poses() must return the boxes in the same order each time, as ranges are kept by
      // index.
      lo.resize(p.size(), 1e30);
      hi.resize(p.size(), -1e30);
      for (std::size_t i = 0; i < p.size(); ++i) {
        lo[i] = std::min(lo[i], p[i].y);
        hi[i] = std::max(hi[i], p[i].y);
      }
    }
  }
  o.step_ms_mean = total / s.steps;
  // Jitter is the largest height range of a single box, not an average: ranges of 0.1, 0.4 and 0.2
  // mm give 0.4 mm.
  for (std::size_t i = 0; i < lo.size(); ++i) o.max_jitter = std::max(o.max_jitter, hi[i] - lo[i]);
  const std::vector<Pose> p = poses();
  o.bodies = static_cast<int>(p.size());
  scenes::Ground flat(s);
  scenes::Gaps(s, flat, p, o);
  return o;
}

// The lambdas hold the scene by reference, which is fine as Episode finishes before it goes out of
// scope.
Outcome RunOurs(const Setup& s) {
  scenes::OurScene scene(s, false);
  return Episode(s, [&] { scene.Step(); }, [&] { return scene.Poses(); });
}

// The scene's ground triangles in metres, nine values each.
std::vector<double> GroundTriangles(const Setup& s) {
  const scenes::Ground g(s);
  std::vector<double> out;
  out.reserve(g.triangles_mm().size());
  for (float v : g.triangles_mm()) out.push_back(v / 1000.0);
  return out;
}

Outcome RunBullet(const Setup& s, bool mesh) {
  // The world keeps plain pointers to these four helpers and owns none of them. They are declared
  // before it so that they are destroyed after it.
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
  world.setGravity(btVector3(0, static_cast<btScalar>(scenes::kGravity), 0));
  // A thick box whose top is y = 0: its plane shape lets tilted boxes landing
  // at 4 m/s sink and stay 0.3 m deep.
  btBoxShape slab(btVector3(100, 1, 100));
  btTransform below;
  below.setIdentity();
  // The slab's half height is 1, so its centre goes to y = -1 to bring the top to 0. The mesh
  // carries its own coordinates and stays at the origin.
  if (!mesh) below.setOrigin(btVector3(0, -1, 0));
  btTriangleMesh triangles;
  const std::vector<double> t = GroundTriangles(s);
  for (std::size_t i = 0; i + 9 <= t.size(); i += 9) {
    auto v = [&](std::size_t k) {
      return btVector3(static_cast<btScalar>(t[k]), static_cast<btScalar>(t[k + 1]), static_cast<btScalar>(t[k + 2]));
    };
    triangles.addTriangle(v(i), v(i + 3), v(i + 6));
  }
  // The shape refers to the triangle array instead of copying it, so triangles must outlive it.
  btBvhTriangleMeshShape surface(&triangles, true);
  btDefaultMotionState ground_state(below);
  // A mass of 0 makes a Bullet body static.
  btRigidBody ground(btRigidBody::btRigidBodyConstructionInfo(
      0, &ground_state, mesh ? static_cast<btCollisionShape*>(&surface) : static_cast<btCollisionShape*>(&slab)));
  ground.setRestitution(static_cast<btScalar>(scenes::kRestitution));
  ground.setFriction(static_cast<btScalar>(kPeerFriction));
  world.addRigidBody(&ground);
  const btScalar h = static_cast<btScalar>(scenes::kBoxSize / 2);
  btBoxShape box(btVector3(h, h, h));
  btVector3 inertia;
  // All boxes share one shape and mass, so the inertia is worked out once.
  box.calculateLocalInertia(static_cast<btScalar>(scenes::kBoxMass), inertia);
  // The world and the bodies hold raw pointers to these objects. Through unique_ptr their
  // addresses stay the same when the vectors grow.
  std::vector<std::unique_ptr<btDefaultMotionState>> states;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  for (const Pose& p : scenes::StartPoses(s)) {
    btTransform t;
    t.setBasis(btMatrix3x3(p.r[0], p.r[1], p.r[2], p.r[3], p.r[4], p.r[5], p.r[6], p.r[7], p.r[8]));
    t.setOrigin(btVector3(p.x, p.y, p.z));
    states.push_back(std::make_unique<btDefaultMotionState>(t));
    btRigidBody::btRigidBodyConstructionInfo info(static_cast<btScalar>(scenes::kBoxMass), states.back().get(), &box,
                                                  inertia);
    info.m_restitution = static_cast<btScalar>(scenes::kRestitution);
    info.m_friction = static_cast<btScalar>(kPeerFriction);
    bodies.push_back(std::make_unique<btRigidBody>(info));
    bodies.back()->setActivationState(DISABLE_DEACTIVATION);
    world.addRigidBody(bodies.back().get());
  }
  auto poses = [&] {
    std::vector<Pose> out;
    for (const auto& b : bodies) {
      const btTransform& t = b->getWorldTransform();
      Pose p{t.getOrigin().x(), t.getOrigin().y(), t.getOrigin().z(), {}};
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) p.r[3 * r + c] = t.getBasis()[r][c];
      }
      out.push_back(p);
    }
    return out;
  };
  // With 0 as the substep limit Bullet advances by exactly the given time in one step. Its default
  // of one substep of 1/60 s would drop part of a longer step, and the engines would no longer
  // simulate the same time.
  const Outcome o = Episode(s, [&] { world.stepSimulation(static_cast<btScalar>(scenes::kDt), 0); }, poses);
  // The bodies are declared after the world and so are destroyed first; they must leave it before
  // that, or it would be left with dangling pointers.
  for (const auto& b : bodies) world.removeRigidBody(b.get());
  world.removeRigidBody(&ground);
  return o;
}

// What the collision callback needs, passed to it through ODE's void pointer. The joint group
// holds the contacts of the current step only.
struct OdeWorld {
  dWorldID world;
  dSpaceID space;
  dJointGroupID contacts;
};

void OdeNear(void* data, dGeomID a, dGeomID b) {
  auto* w = static_cast<OdeWorld*>(data);
  // A box over a corner of the mesh touches several triangles: room for all their points.
  dContact c[16];
  // ODE writes only the geom part of each dContact, so the stride is the size of the whole struct.
  // The return value is the number of points filled, 0 when the shapes do not touch.
  const int n = dCollide(a, b, 16, &c[0].geom, sizeof(dContact));
  for (int i = 0; i < n; ++i) {
    c[i].surface.mode = dContactBounce;
    c[i].surface.mu = kPeerFriction;
    c[i].surface.bounce = scenes::kRestitution;
    // With a threshold of 0 even the slowest impact bounces.
    c[i].surface.bounce_vel = 0;
    dJointID j = dJointCreateContact(w->world, w->contacts, &c[i]);
    // The ground has no body, so dGeomGetBody gives null for it and the joint ties the box to the
    // fixed world.
    dJointAttach(j, dGeomGetBody(a), dGeomGetBody(b));
  }
}

Outcome RunOde(const Setup& s, bool quick, bool mesh) {
  OdeWorld w{dWorldCreate(), dHashSpaceCreate(nullptr), dJointGroupCreate(0)};
  dWorldSetGravity(w.world, 0, scenes::kGravity, 0);
  dWorldSetAutoDisableFlag(w.world, 0);
  // Only dWorldQuickStep uses this count; dWorldStep solves the full system.
  dWorldSetQuickStepNumIterations(w.world, 20);
  const std::vector<double> points = GroundTriangles(s);
  std::vector<dTriIndex> corners(points.size() / 3);
  // The triangles share no vertices, so the index list is simply 0, 1, 2 and so on, and its length
  // is also the vertex count.
  for (std::size_t i = 0; i < corners.size(); ++i) corners[i] = static_cast<dTriIndex>(i);
  dTriMeshDataID surface = dGeomTriMeshDataCreate();
  if (mesh) {
    // ODE keeps pointers to both arrays without copying, so points and corners must live until the
    // mesh is destroyed.
    dGeomTriMeshDataBuildDouble(surface, points.data(), 3 * sizeof(double), static_cast<int>(corners.size()),
                                corners.data(), static_cast<int>(corners.size()), 3 * sizeof(dTriIndex));
    dCreateTriMesh(w.space, surface, nullptr, nullptr, nullptr);
  } else {
    dCreatePlane(w.space, 0, 1, 0, 0);
  }
  std::vector<dBodyID> bodies;
  for (const Pose& p : scenes::StartPoses(s)) {
    dBodyID b = dBodyCreate(w.world);
    dMass m;
    dMassSetBoxTotal(&m, scenes::kBoxMass, scenes::kBoxSize, scenes::kBoxSize, scenes::kBoxSize);
    dBodySetMass(b, &m);
    dMatrix3 r;
    for (int i = 0; i < 3; ++i) {
      // dMatrix3 has rows of four values, the last being padding, while a Pose has rows of three:
      // element [1][2] goes from r[5] to r[6].
      for (int k = 0; k < 3; ++k) r[4 * i + k] = p.r[3 * i + k];
      r[4 * i + 3] = 0;
    }
    dBodySetPosition(b, p.x, p.y, p.z);
    dBodySetRotation(b, r);
    dGeomID g = dCreateBox(w.space, scenes::kBoxSize, scenes::kBoxSize, scenes::kBoxSize);
    dGeomSetBody(g, b);
    bodies.push_back(b);
  }
  auto poses = [&] {
    std::vector<Pose> out;
    for (dBodyID b : bodies) {
      const dReal* x = dBodyGetPosition(b);
      const dReal* r = dBodyGetRotation(b);
      Pose p{x[0], x[1], x[2], {}};
      for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) p.r[3 * i + k] = r[4 * i + k];
      }
      out.push_back(p);
    }
    return out;
  };
  const Outcome o = Episode(
      s,
      [&] {
        // The order matters: colliding creates the contact joints, the step uses them, and
        // emptying the group removes them. Contacts left over would act again in the next step at
        // old positions.
        dSpaceCollide(w.space, &w, &OdeNear);
        if (quick) {
          dWorldQuickStep(w.world, scenes::kDt);
        } else {
          dWorldStep(w.world, scenes::kDt);
        }
        dJointGroupEmpty(w.contacts);
      },
      poses);
  dJointGroupDestroy(w.contacts);
  // Destroying the space also destroys the geoms in it, so the mesh data they use is released only
  // afterwards. The world goes last and takes the bodies with it.
  dSpaceDestroy(w.space);
  dGeomTriMeshDataDestroy(surface);
  dWorldDestroy(w.world);
  return o;
}

// The peers first on our ground's triangles, then on their plane.
enum Engine { kOurs, kOdeStep, kOdeQuick, kBullet, kOdeStepPlane, kOdeQuickPlane, kBulletPlane, kEngines };
// Indexed by Engine, so the order must follow the enum.
const char* const kEngineNames[kEngines] = {"ours",           "ode_step",        "ode_quick",   "bullet",
                                            "ode_step_plane", "ode_quick_plane", "bullet_plane"};

// The two flags of RunOde are quick step and mesh ground. The default case is kBulletPlane, as
// kEngines itself is not passed in.
Outcome Run(Engine e, const Setup& s) {
  switch (e) {
    case kOurs: return RunOurs(s);
    case kOdeStep: return RunOde(s, false, true);
    case kOdeQuick: return RunOde(s, true, true);
    case kBullet: return RunBullet(s, true);
    case kOdeStepPlane: return RunOde(s, false, false);
    case kOdeQuickPlane: return RunOde(s, true, false);
    default: return RunBullet(s, false);
  }
}

// The last episode of each benchmark, for the table.
std::map<std::pair<std::string, int>, Outcome> g_results[kEngines];

// n means the number of boxes for a drop and the height for a stack; the field that does not apply
// keeps its default.
Setup SceneOf(Kind k, int n) {
  Setup s;
  s.kind = k;
  s.steps = kSteps;
  if (k == Kind::kDrop) s.boxes = n;
  if (k == Kind::kStack) s.height = n;
  return s;
}

void BM_Scene(benchmark::State& state, Engine e, Kind k) {
  const int n = static_cast<int>(state.range(0));
  const Setup s = SceneOf(k, n);
  Outcome o;
  double steps_ms = 0;
  for (auto _ : state) {
    o = Run(e, s);
    // The counter averages the mean step time over all iterations, whereas the table shows the
    // last episode alone. With two episodes of 0.20 and 0.30 ms a step, step_us is 250 and the
    // table prints 300.
    steps_ms += o.step_ms_mean;
  }
  g_results[e][{scenes::KindName(k), n}] = o;
  state.counters["step_us"] = 1000 * steps_ms / static_cast<double>(state.iterations());
  state.counters["gap_mm"] = 1000 * o.max_gap;
  state.counters["pen_mm"] = 1000 * o.max_penetration;
  state.counters["jitter_mm"] = 1000 * o.max_jitter;
  if (k == Kind::kStack) state.counters["stands"] = o.stands ? 1 : 0;
}

// Seven engines with five drop sizes and three stack heights give 56 runs. The extra arguments
// after BM_Scene are forwarded to it on each call.
void Register() {
  for (int e = 0; e < kEngines; ++e) {
    for (Kind k : {Kind::kDrop, Kind::kStack}) {
      const std::string name = std::string("BM_") + scenes::KindName(k) + "/" + kEngineNames[e];
      auto* b = benchmark::RegisterBenchmark(name.c_str(), BM_Scene, static_cast<Engine>(e), k);
      if (k == Kind::kDrop) {
        for (int n : {1, 4, 9, 16, 24}) b->Arg(n);
      } else {
        for (int n : {2, 3, 5}) b->Arg(n);
      }
      b->Unit(benchmark::kMillisecond);
    }
  }
}

void PrintTable() {
  std::printf("\nstep time, us per step (peers on our ground's triangles; on their plane in brackets):\n");
  std::printf("scene    N |     ours   ode_step  ode_quick     bullet |   [ode_step ode_quick   bullet] |"
              " ode_step/ours ours/bullet\n");
  std::vector<std::pair<std::pair<std::string, int>, const Outcome*[kEngines]>> rows;
  // A row needs a result from every engine. With a benchmark filter, incomplete scenes are
  // dropped, and without our engine no rows are left.
  for (const auto& [key, ours] : g_results[kOurs]) {
    rows.emplace_back();
    rows.back().first = key;
    bool all = true;
    for (int e = 0; e < kEngines; ++e) {
      auto it = g_results[e].find(key);
      if (it == g_results[e].end()) {
        all = false;
        break;
      }
      rows.back().second[e] = &it->second;
    }
    if (!all) rows.pop_back();
  }
  for (const auto& [key, r] : rows) {
    auto us = [&](int e) { return 1000 * r[e]->step_ms_mean; };
    // The two ratios point in opposite directions: for 50 us in ours, 100 in ode_step and 25 in
    // bullet both read 2.00x, the first meaning ours is twice as fast, the second twice as slow.
    std::printf("%-5s %4d | %8.1f %10.1f %10.1f %10.1f | [%8.1f %9.1f %8.1f] | %12.2fx %10.2fx\n", key.first.c_str(),
                key.second, us(kOurs), us(kOdeStep), us(kOdeQuick), us(kBullet), us(kOdeStepPlane), us(kOdeQuickPlane),
                us(kBulletPlane), us(kOdeStep) / us(kOurs), us(kOurs) / us(kBullet));
  }
  std::printf("\nresting boxes, mm: gap/penetration/jitter over the last second; stacks: stands 1 or fell 0\n");
  std::printf("scene    N |");
  for (int e = 0; e < kEngines; ++e) std::printf(" %16s |", kEngineNames[e]);
  std::printf("\n");
  for (const auto& [key, r] : rows) {
    std::printf("%-5s %4d |", key.first.c_str(), key.second);
    for (int e = 0; e < kEngines; ++e) {
      char cell[64];
      // The trailing 1 or 0 appears for stacks only; the text compared here must stay the same as
      // what KindName returns for them.
      std::snprintf(cell, sizeof cell, "%.1f/%.1f/%.1f%s", 1000 * r[e]->max_gap, 1000 * r[e]->max_penetration,
                    1000 * r[e]->max_jitter, key.first == "stack" ? (r[e]->stands ? " 1" : " 0") : "");
      std::printf(" %16s |", cell);
    }
    std::printf("\n");
  }
}

}  // namespace

// ODE reports its solver's trouble on stderr; the outcome columns show it.
void QuietOde(int, const char*, va_list) {}

int main(int argc, char** argv) {
  // ODE must be initialised before any world is created and closed after the last one is gone;
  // each episode destroys its own.
  dInitODE2(0);
  dSetMessageHandler(QuietOde);
  Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintTable();
  dCloseODE();
  return 0;
}
