// physcene: runs physics scenes headless and prints what happened.
//   physcene freefall [--bodies N] [--steps N] [--dt S]
//   physcene hull FILE.ch
//   physcene drop [--boxes N] | stack [--height K] | slide [--angle DEG]  [--steps N]
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/scratch_folder.h"
#include "physics/body.h"
#include "physics/physics_io.h"
#include "physics/tamotion.h"
#include "physcene/scenes.h"
#include "writers/write_hull.h"

namespace {

namespace fs = std::filesystem;

// Runs one physics scene without a display, prints its measurements and returns an exit status: 0
// for a pass, 1 for a failed run or check, 2 for bad arguments. main picks the scene from the
// first argument, and options are checked before the engine starts. Free fall and hull inspection
// set the engine up themselves; drop, stack and slide go through scenes::OurScene, which owns the
// setup, the bodies and the stepping. Scene files have to be in place before TAMotion_Init, and
// bodies are created after it. The engine works in millimetres, so lengths are divided by 1000
// wherever metres are reported.
int Usage() {
  std::fprintf(stderr,
               "usage: physcene freefall [--bodies N] [--steps N] [--dt SECONDS]\n"
               "       physcene hull FILE.ch\n"
               "       physcene drop [--boxes N] | stack [--height K] | slide [--angle DEG]  [--steps N]\n");
  return 2;
}

struct FreeFall {
  int bodies = 10;
  // With the default dt, 90 steps drop a body by 9.5945 m, so the lowest one ends near -7.49 m.
  // From step 94 on it would pass -8.192 m, where floats in mm get coarser.
  int steps = 90;
  // A binary step and gravity keep every sum of the scheme exact in 32-bit
  // floats, so the comparison shows the integration, not float rounding.
  double dt = 1.0 / 64;
};

// This and kLift repeat gravity and initial_hull_lift from the Physics.ini text below. The
// expected heights are computed from them, so a change on one side alone makes the run fail.
constexpr double kGravity = -9.8125;
constexpr double kLift = 0.1;

// Steps all bodies together and compares each height with the closed form of explicit Euler after
// every step, so a deviation shows at the step where it begins.
int RunFreeFall(const FreeFall& s) {
  // The engine reads "Physics.ini" from the current directory.
  std::unique_ptr<fixtures::WorkingFolder> folder;
  try {
    folder = std::make_unique<fixtures::WorkingFolder>("physcene");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "physcene: no scratch folder: %s\n", e.what());
    return 1;
  }
  const fixtures::WorkingFolder& scene = *folder;
  // No damping, no speed limit in reach and no rest: the bodies follow
  // explicit Euler exactly, x(n+1) = x(n) + dt v(n), v(n+1) = v(n) + dt g.
  scene.Write("Physics.ini",
              "[integration]\r\nmethod = euler\r\n[global]\r\ngravity = 0, -9.8125, 0\r\n"
              "[deactivation]\r\nenabled = 0\r\n[collision]\r\ninitial_hull_lift = 0.1\r\n"
              "[default]\r\nactive = 1\r\ngravity = 1\r\ncd_lin = 0\r\ncd_ang = 0\r\nvmax = 100000\r\n"
              "[crate]\r\nM = 256\r\n");
  // The file name ties three things together: crate.ch, the [crate] section with its mass, and the
  // name given to TAMotion_CreateBody.
  if (!writers::write_hull_file(scene.Folder() + "crate.ch", writers::box_hull(1000, 1000, 1000, 256))) {
    std::fprintf(stderr, "physcene: cannot write the hull\n");
    return 1;
  }
  TAMotion_Init(".", scene.Folder().c_str(), 200000, 1000000, 1000000);
  std::vector<TAMotion_body> h;
  std::vector<double> y0;
  for (int i = 0; i < s.bodies; ++i) {
    cMatrix m = tamotion::Identity();
    // Heights stay below 8.192 m either way, where a float in mm still resolves 0.5e-6 m.
    const int start_mm = 2000 + 250 * (i % 10);
    // Starts are 3 m apart in x and the crates 1 m wide, so neighbours have 2 m of air between
    // them and fall undisturbed.
    m.t = tamotion::V(static_cast<float>(i * 3000), static_cast<float>(start_mm), 0);
    h.push_back(TAMotion_CreateBody(nullptr, m, "crate", -1));
    // The expected start includes the lift: body 0 is placed at 2000 mm and counts from 2.1 m.
    y0.push_back(start_mm / 1000.0 + kLift);
  }
  TAMotion_ResetPhysics();
  // Zero bodies is a valid request, so there may be no handle to focus on.
  if (!h.empty()) TAMotion_SetFocusBody(h[0]);

  std::printf("freefall: %d bodies, %d steps of %.6f s, gravity %.4f m/s^2\n", s.bodies, s.steps, s.dt, kGravity);
  std::printf("%5s %9s %14s %14s %12s\n", "step", "t (s)", "body 0 y (m)", "euler (m)", "max err (m)");
  double worst = 0;
  for (int n = 1; n <= s.steps; ++n) {
    // A dt that is no binary fraction, such as 0.01, is rounded here while the expected drop keeps
    // the double, which adds to the deviation.
    TAMotion_Simulate(static_cast<float>(s.dt), 1);
    // Euler's position lags its velocity by one step: y(n) = y0 + g dt^2 n (n - 1) / 2.
    const double drop = kGravity * s.dt * s.dt * n * (n - 1) / 2;
    double err = 0, first = 0;
    for (std::size_t i = 0; i < h.size(); ++i) {
      cVector p;
      TAMotion_GetPosition(h[i], p);
      const double y = static_cast<double>(p.y) / 1000.0;
      if (i == 0) first = y;
      err = std::max(err, std::fabs(y - (y0[i] + drop)));
    }
    // err covers the bodies of one step; worst carries the maximum over the run and decides the
    // exit status.
    worst = std::max(worst, err);
    std::printf("%5d %9.5f %14.7f %14.7f %12.3e\n", n, n * s.dt, first, h.empty() ? 0.0 : y0[0] + drop, err);
  }
  std::printf("final positions (mm) and velocities (mm/s):\n");
  for (std::size_t i = 0; i < h.size(); ++i) {
    cVector p, v;
    TAMotion_GetPosition(h[i], p);
    TAMotion_GetVelocity(h[i], v);
    std::printf("  body %2zu  pos %10.3f %12.4f %8.3f  vel %10.4f\n", i, p.x, p.y, p.z, v.y);
  }
  std::printf("largest deviation from explicit Euler: %.3e m (%s 1e-6 m)\n", worst, worst <= 1e-6 ? "within" : "beyond");
  return worst <= 1e-6 ? 0 : 1;
}

// Reads the file twice: first with the parser alone, which can say why it refuses, then through
// the engine, whose topology supplies the counts printed.
int RunHull(const char* file) {
  std::vector<unsigned char> bytes;
  if (!tamotion::ReadWholeFile(file, bytes)) {
    std::fprintf(stderr, "physcene: cannot read %s\n", file);
    return 1;
  }
  tamotion::HullFileData data;
  const char* why = "";
  if (!tamotion::ParseHullFile(bytes.data(), bytes.size(), data, &why)) {
    std::printf("%s: refused: %s\n", file, why);
    return 1;
  }
  // Loaded the engine's way: from its folder, with the Physics.ini of the current directory.
  fs::path p = fs::absolute(file);
  // The absolute path gives even a bare file name a parent folder: crate.ch in /work becomes
  // folder /work/ and body name crate.
  std::string folder = p.parent_path().string() + "/";
  TAMotion_Init(".", folder.c_str(), 200000, 1000000, 1000000);
  TAMotion_body b = TAMotion_CreateBody(nullptr, tamotion::Identity(), p.stem().string().c_str(), -1);
  const TAMotion_BodyRecord* r = tamotion::BodyOf(b);
  if (!r || !r->topology) {
    std::printf("%s: not loaded\n", file);
    return 1;
  }
  const TAMotion_HullTopology& t = *r->topology;
  std::size_t open = 0;
  // The comparison adds 1 for each edge with no right side, so 0 means that every edge has one.
  for (const auto& e : t.edges) open += e->right == nullptr;
  std::printf("%s: hull %s\n", file, t.hull->name);
  std::printf("  vertices %zu, edges %zu, faces %zu, open edges %zu\n", t.vertices.size(), t.edges.size(),
              t.faces.size(), open);
  std::printf("  radius %.6f m, class %d, M %.3f, flags 0x%X\n", r->radius, r->cls, r->M, r->flags);
  std::printf("  inverse inertia");
  for (float f : t.hull->inverse_inertia) std::printf(" %g", f);
  std::printf("\n");
  for (std::size_t i = 0; i < t.faces.size(); ++i) {
    const TAMotion_Face& f = *t.faces[i];
    std::printf("  face %zu: %d vertices, normal (%.4f %.4f %.4f)\n", i, f.vertex_count, f.normal.x, f.normal.y,
                f.normal.z);
  }
  return 0;
}

// A contact scene; its last line sums it up. Fails (1) when a box of drop or
// stack is not at rest within collision_eps + 1 cm, a contact was refused or
// the solver reported trouble.
int RunContactScene(const scenes::Setup& s) {
  // The constructor does the whole setup and returns early without a scratch folder, so ok() has
  // to be tested before the scene is run.
  scenes::OurScene scene(s);
  if (!scene.ok()) {
    std::fprintf(stderr, "physcene: no scratch folder\n");
    return 1;
  }
  std::printf("%s: %zu boxes of %.2f m, %.1f kg, %d steps of %.6f s, gravity %.2f m/s^2, collision_eps %.3f m\n",
              scenes::KindName(s.kind), scene.bodies().size(), scenes::kBoxSize, scenes::kBoxMass, s.steps,
              scenes::kDt, scenes::kGravity, scenes::kCollisionEps);
  if (s.kind == scenes::Kind::kSlide) std::printf("slope %.2f degrees, viscous friction cf %.2f /s\n", s.angle_deg, scenes::kFriction);
  // Run takes all the steps and needs no callback here; the states read below are therefore the
  // final ones.
  const scenes::Outcome o = scene.Run([](int) {});
  std::printf("final state (position m, velocity m/s, angular velocity rad/s):\n");
  for (std::size_t i = 0; i < scene.bodies().size(); ++i) {
    const TAMotion_body h = scene.bodies()[i];
    cVector p, v, w;
    TAMotion_GetPosition(h, p);
    TAMotion_GetVelocity(h, v);
    TAMotion_GetAngularVelocity(h, w);
    std::printf("  box %2zu  pos %9.4f %9.4f %9.4f  vel %8.4f %8.4f %8.4f  ang %7.4f %7.4f %7.4f  %s\n", i,
                p.x / 1000, p.y / 1000, p.z / 1000, v.x / 1000, v.y / 1000, v.z / 1000, w.x, w.y, w.z,
                TAMotion_TestFlags(h, TAMOTION_ACTIVE) ? "active" : "resting");
  }
  TAMotion_StepReport r;
  TAMotion_GetStepReport(r);
  std::printf("contacts refused %d\n", r.contacts_refused);
  // Regularised sets are printed only. Outcome::diagnostics sums the other three counts, so these
  // sets do not fail a run.
  std::printf("solver diagnostics: negative diagonal %d, pivot limit %d, no limiting contact %d, "
              "dependent sets regularised %d%s%s%s%s\n",
              r.negative_diagonal, r.pivot_limit, r.no_limiting_contact, r.singular_sets,
              *r.matrix_text ? "; " : "", r.matrix_text, *r.pivot_text ? "; " : "", r.pivot_text);
  std::printf("largest height range over the last second %.6f m\n", o.max_jitter);
  if (s.kind == scenes::Kind::kSlide) {
    const double a = s.angle_deg * 3.14159265358979 / 180;
    // Terminal speed is where viscous friction cf * v balances the downhill pull; mass cancels
    // because cf is per second. At 20 degrees that is 9.81 * 0.342 / 1 = 3.355 m/s.
    std::printf("final speed %.4f m/s, terminal speed g sin(angle) / cf %.4f m/s\n", o.speed,
                -scenes::kGravity * std::sin(a) / scenes::kFriction);
  }
  if (s.kind == scenes::Kind::kStack) {
    std::printf("largest move of a box over the second half of the run %.6f m\n", o.drift);
    std::printf("stack %s\n", o.stands ? "stands" : "fell");
  }
  std::printf("step time mean %.4f ms, max %.4f ms\n", o.step_ms_mean, o.step_ms_max);
  std::printf("bodies %d resting %d refused %d max_gap_m %.6f max_penetration_m %.6f step_ms_mean %.4f\n", o.bodies,
              o.resting, o.refused, o.max_gap, o.max_penetration, o.step_ms_mean);
  // A sliding box is not expected to rest, so neither its motion nor its final speed is judged.
  if (s.kind == scenes::Kind::kSlide) return o.refused == 0 && o.diagnostics == 0 ? 0 : 1;
  // The gap limit is 0.02 + 0.01 = 0.03 m. stands can turn false only for a stack, so it does not
  // affect drop.
  const bool good = o.resting == o.bodies && o.refused == 0 && o.diagnostics == 0 &&
                    o.max_gap <= scenes::kCollisionEps + 0.01 && o.max_penetration <= 0.01 && o.stands;
  return good ? 0 : 1;
}

int RunScene(int argc, char** argv) {
  scenes::Setup s;
  const std::string name = argv[1];
  // main passes on only these three names, so whatever is neither drop nor stack is slide.
  s.kind = name == "drop" ? scenes::Kind::kDrop : name == "stack" ? scenes::Kind::kStack : scenes::Kind::kSlide;
  for (int i = 2; i < argc; i += 2) {
    if (i + 1 >= argc) return Usage();
    const std::string a = argv[i];
    const char* v = argv[i + 1];
    // A size option counts only with its own scene: stack --boxes 4 ends in the usage text.
    if (a == "--boxes" && s.kind == scenes::Kind::kDrop) {
      s.boxes = std::atoi(v);
    } else if (a == "--height" && s.kind == scenes::Kind::kStack) {
      s.height = std::atoi(v);
    } else if (a == "--angle" && s.kind == scenes::Kind::kSlide) {
      s.angle_deg = std::atof(v);
    } else if (a == "--steps") {
      s.steps = std::atoi(v);
    } else {
      return Usage();
    }
  }
  // atoi yields 0 for text without a number, which the lower bounds reject. At most 400 boxes form
  // a 20 x 20 grid reaching 19 m from the centre, inside the ground's 40 m. The negated angle test
  // also turns away NaN.
  if (s.boxes < 1 || s.boxes > 400 || s.height < 1 || s.height > 50 || s.steps < 1 || s.steps > 100000 ||
      !(s.angle_deg >= 0 && s.angle_deg < 80)) {
    return Usage();
  }
  return RunContactScene(s);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string scene = argv[1];
  if (scene == "hull") return argc == 3 ? RunHull(argv[2]) : Usage();
  if (scene == "drop" || scene == "stack" || scene == "slide") return RunScene(argc, argv);
  if (scene != "freefall") return Usage();
  FreeFall s;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc) return Usage();
    const char* v = argv[++i];
    if (a == "--bodies") {
      s.bodies = std::atoi(v);
    } else if (a == "--steps") {
      s.steps = std::atoi(v);
    } else if (a == "--dt") {
      s.dt = std::atof(v);
    } else {
      return Usage();
    }
  }
  // Zero bodies or steps pass and give an empty comparison. Writing !(dt > 0) rejects NaN along
  // with zero and negative steps.
  if (s.bodies < 0 || s.bodies > 100000 || s.steps < 0 || !(s.dt > 0)) return Usage();
  return RunFreeFall(s);
}
