// The contact scenes (drop, stack) in our engine and in two peer engines, with
// the same boxes, masses, time step, gravity and restitution. Each benchmark
// iteration runs a whole episode; the counters give the mean step time and
// what the boxes did. A table comparing the engines follows the benchmarks.
//
// Every engine keeps its bodies awake (no sleeping), so each step does the
// full work. The peers get the ground as an infinite plane and Coulomb
// friction 0.5; our engine gets the ground's triangles through its world
// query and its own viscous friction.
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

constexpr int kSteps = 150;  // 5 s: the fall, the landing and 3 s of rest
constexpr double kPeerFriction = 0.5;

// Measures an engine over one episode: mean step time, then the gaps and the
// height range of every box over the last second.
template <class Step, class Poses>
Outcome Episode(const Setup& s, Step step, Poses poses) {
  Outcome o;
  const int last_second = s.steps - static_cast<int>(std::lround(1 / scenes::kDt));
  std::vector<double> lo, hi;
  double total = 0;
  for (int n = 0; n < s.steps; ++n) {
    const double t0 = scenes::ThreadMs();
    step();
    total += scenes::ThreadMs() - t0;
    if (n >= last_second) {
      const std::vector<Pose> p = poses();
      lo.resize(p.size(), 1e30);
      hi.resize(p.size(), -1e30);
      for (std::size_t i = 0; i < p.size(); ++i) {
        lo[i] = std::min(lo[i], p[i].y);
        hi[i] = std::max(hi[i], p[i].y);
      }
    }
  }
  o.step_ms_mean = total / s.steps;
  for (std::size_t i = 0; i < lo.size(); ++i) o.max_jitter = std::max(o.max_jitter, hi[i] - lo[i]);
  const std::vector<Pose> p = poses();
  o.bodies = static_cast<int>(p.size());
  scenes::Ground flat(s);
  scenes::Gaps(s, flat, p, o);
  return o;
}

Outcome RunOurs(const Setup& s) {
  scenes::OurScene scene(s, false);
  return Episode(s, [&] { scene.Step(); }, [&] { return scene.Poses(); });
}

Outcome RunBullet(const Setup& s) {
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
  below.setOrigin(btVector3(0, -1, 0));
  btDefaultMotionState ground_state(below);
  btRigidBody ground(btRigidBody::btRigidBodyConstructionInfo(0, &ground_state, &slab));
  ground.setRestitution(static_cast<btScalar>(scenes::kRestitution));
  ground.setFriction(static_cast<btScalar>(kPeerFriction));
  world.addRigidBody(&ground);
  const btScalar h = static_cast<btScalar>(scenes::kBoxSize / 2);
  btBoxShape box(btVector3(h, h, h));
  btVector3 inertia;
  box.calculateLocalInertia(static_cast<btScalar>(scenes::kBoxMass), inertia);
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
  const Outcome o = Episode(s, [&] { world.stepSimulation(static_cast<btScalar>(scenes::kDt), 0); }, poses);
  for (const auto& b : bodies) world.removeRigidBody(b.get());
  world.removeRigidBody(&ground);
  return o;
}

struct OdeWorld {
  dWorldID world;
  dSpaceID space;
  dJointGroupID contacts;
};

void OdeNear(void* data, dGeomID a, dGeomID b) {
  auto* w = static_cast<OdeWorld*>(data);
  dContact c[4];
  const int n = dCollide(a, b, 4, &c[0].geom, sizeof(dContact));
  for (int i = 0; i < n; ++i) {
    c[i].surface.mode = dContactBounce;
    c[i].surface.mu = kPeerFriction;
    c[i].surface.bounce = scenes::kRestitution;
    c[i].surface.bounce_vel = 0;
    dJointID j = dJointCreateContact(w->world, w->contacts, &c[i]);
    dJointAttach(j, dGeomGetBody(a), dGeomGetBody(b));
  }
}

Outcome RunOde(const Setup& s, bool quick) {
  OdeWorld w{dWorldCreate(), dHashSpaceCreate(nullptr), dJointGroupCreate(0)};
  dWorldSetGravity(w.world, 0, scenes::kGravity, 0);
  dWorldSetAutoDisableFlag(w.world, 0);
  dWorldSetQuickStepNumIterations(w.world, 20);
  dCreatePlane(w.space, 0, 1, 0, 0);
  std::vector<dBodyID> bodies;
  for (const Pose& p : scenes::StartPoses(s)) {
    dBodyID b = dBodyCreate(w.world);
    dMass m;
    dMassSetBoxTotal(&m, scenes::kBoxMass, scenes::kBoxSize, scenes::kBoxSize, scenes::kBoxSize);
    dBodySetMass(b, &m);
    dMatrix3 r;
    for (int i = 0; i < 3; ++i) {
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
  dSpaceDestroy(w.space);
  dWorldDestroy(w.world);
  return o;
}

enum Engine { kOurs, kOdeStep, kOdeQuick, kBullet, kEngines };
const char* const kEngineNames[kEngines] = {"ours", "ode_step", "ode_quick", "bullet"};

Outcome Run(Engine e, const Setup& s) {
  switch (e) {
    case kOurs: return RunOurs(s);
    case kOdeStep: return RunOde(s, false);
    case kOdeQuick: return RunOde(s, true);
    default: return RunBullet(s);
  }
}

// The last episode of each benchmark, for the table.
std::map<std::pair<std::string, int>, Outcome> g_results[kEngines];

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
    steps_ms += o.step_ms_mean;
  }
  g_results[e][{scenes::KindName(k), n}] = o;
  state.counters["step_us"] = 1000 * steps_ms / static_cast<double>(state.iterations());
  state.counters["gap_mm"] = 1000 * o.max_gap;
  state.counters["pen_mm"] = 1000 * o.max_penetration;
  state.counters["jitter_mm"] = 1000 * o.max_jitter;
  if (k == Kind::kStack) state.counters["stands"] = o.stands ? 1 : 0;
}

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
  std::printf("\nscene    N | step us: ours  ode_step ode_quick   bullet | ode_step/ours ours/bullet |"
              " gap/pen/jitter mm: ours | ode_step | ode_quick | bullet | stands o/os/oq/b\n");
  for (const auto& [key, ours] : g_results[kOurs]) {
    const Outcome* r[kEngines] = {};
    bool all = true;
    for (int e = 0; e < kEngines; ++e) {
      auto it = g_results[e].find(key);
      if (it == g_results[e].end()) {
        all = false;
        break;
      }
      r[e] = &it->second;
    }
    if (!all) continue;
    std::printf("%-5s %4d | %10.1f %9.1f %9.1f %8.1f | %12.2fx %10.2fx |", key.first.c_str(), key.second,
                1000 * r[0]->step_ms_mean, 1000 * r[1]->step_ms_mean, 1000 * r[2]->step_ms_mean,
                1000 * r[3]->step_ms_mean, r[1]->step_ms_mean / r[0]->step_ms_mean,
                r[0]->step_ms_mean / r[3]->step_ms_mean);
    for (int e = 0; e < kEngines; ++e) {
      std::printf(" %.1f/%.1f/%.1f%s", 1000 * r[e]->max_gap, 1000 * r[e]->max_penetration, 1000 * r[e]->max_jitter,
                  e + 1 < kEngines ? " |" : " |");
    }
    if (key.first == "stack") {
      std::printf(" %d/%d/%d/%d", r[0]->stands, r[1]->stands, r[2]->stands, r[3]->stands);
    }
    std::printf("\n");
  }
}

}  // namespace

// ODE reports its solver's trouble on stderr; the outcome columns show it.
void QuietOde(int, const char*, va_list) {}

int main(int argc, char** argv) {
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
