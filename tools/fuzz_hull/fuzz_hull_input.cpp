/*
 * Parses the input as a hull and, when that succeeds, runs it through the physics engine as two
 * bodies that fall with a box onto a flat ground. The parsed data is checked first; then the raw
 * bytes go to disk, because the engine creates bodies by name. Query and Moved are its callbacks
 * and check the numbers it reports. A broken rule traps, while a refused hull only returns false.
 */
#include "fuzz_hull_input.h"

#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "fixtures/scratch_folder.h"
#include "physics/body.h"
#include "physics/hull.h"
#include "physics/tamotion.h"
#include "physics/topology.h"
#include "writers/write_hull.h"

namespace {

bool Finite(const cVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const TAMotion_Plane& p) { return Finite(p.normal) && std::isfinite(p.offset); }

// Two triangles at y = 0, 20 m across, in mm.
const float kGround[18] = {-10000, 0, -10000, 0, 0, 10000, 10000,  0, -10000,
                           -10000, 0, 10000,  0, 0, 10000, -10000, 0, -10000};

void Query(void* record) {
  auto* q = static_cast<TAMotion_WorldQuery*>(record);
  if (!Finite(*q->centre) || !std::isfinite(q->radius)) __builtin_trap();
  // The answer is the same for any centre and radius: 18 floats are 2 triangles of 3 corners with
  // 3 coordinates. This count must change together with kGround.
  q->triangle_count = 2;
  q->triangles = reinterpret_cast<const E3D_triangle*>(kGround);
}

void Moved(void* record) {
  const float* m = static_cast<TAMotion_MoveEvent*>(record)->matrix;
  for (int i = 0; i < 12; ++i)
    if (!std::isfinite(m[i])) __builtin_trap();
}

void CheckTopology(const TAMotion_HullTopology& t) {
  for (const auto& e : t.edges) {
    // An edge needs a left face but may lack a right one, as at the border of the one-face sheet.
    if (e->tail == e->head || e->left == e->right || e->left == nullptr) __builtin_trap();
    if (!Finite(e->tail_plane) || !Finite(e->head_plane) || !Finite(e->left_plane)) __builtin_trap();
    if (e->right && !Finite(e->right_plane)) __builtin_trap();
  }
  for (const auto& f : t.faces) {
    if (f->cone.size() != static_cast<std::size_t>(f->vertex_count) || f->vertex_count < 3) __builtin_trap();
    const float n = std::sqrt(tamotion::Dot(f->normal, f->normal));
    // Written as a negated less-than so that a NaN length traps too.
    if (!(std::fabs(n - 1) < 1e-3f) || !std::isfinite(f->offset)) __builtin_trap();
  }
}

// The folder stays the current directory for the whole run: Physics.ini is read by its plain name.
fixtures::WorkingFolder& Folder() {
  // Built on the first call and never freed, so Physics.ini and box.ch are written once; only
  // fuzz.ch changes between inputs.
  static fixtures::WorkingFolder* folder = [] {
    auto* f = new fixtures::WorkingFolder("fuzz_hull");
    f->Write("Physics.ini",
             "[integration]\r\nmethod = euler\r\n[global]\r\ngravity = 0, -9.81, 0\r\nradius_factor = 1\r\n"
             "[deactivation]\r\nenabled = 0\r\n[collision]\r\ncollision_eps = 0.02\r\ninitial_hull_lift = 0\r\n"
             "A = 1\r\n[default]\r\nactive = 1\r\nM = 10\r\ncd_lin = 1\r\ncd_ang = 1\r\nvmax = 50\r\n"
             "col_object = 1\r\ncol_world = 1, 1, 1\r\n[fuzz]\r\n[box]\r\n");
    writers::write_hull_file(*f / "box.ch", writers::box_hull(1000, 1000, 1000, 10));
    return f;
  }();
  return *folder;
}

cMatrix At(float x, float y, float z) {
  cMatrix m = tamotion::Identity();
  m.t = tamotion::V(x, y, z);
  return m;
}

}  // namespace

bool fuzz_hull_one(const uint8_t* data, size_t size) {
  tamotion::HullFileData file;
  const char* why = nullptr;
  if (!tamotion::ParseHullFile(data, size, file, &why)) {
    if (!why) __builtin_trap();
    return false;
  }
  if (file.vertices.empty() || file.vertices.size() % 3 != 0) __builtin_trap();
  for (float c : file.vertices)
    if (!std::isfinite(c)) __builtin_trap();

  fixtures::WorkingFolder& folder = Folder();
  folder.Write("fuzz.ch", std::string_view(reinterpret_cast<const char*>(data), size));
  TAMotion_Init(".", folder.Folder().c_str(), 200000, 900000, 900000);
  TAMotion_SetWorldQueryCallback(Query);
  TAMotion_SetMoveCallback(Moved);
  const TAMotion_body a = TAMotion_CreateBody(nullptr, At(0, 2500, 0), "fuzz", -1);
  const TAMotion_body b = TAMotion_CreateBody(nullptr, At(400, 1200, 300), "fuzz", -1);
  TAMotion_CreateBody(nullptr, At(-300, 800, 0), "box", -1);
  TAMotion_ResetPhysics();
  TAMotion_SetFocusPoint(tamotion::V(0, 0, 0));
  TAMotion_SetAngularVelocity(a, tamotion::V(1.5f, 0.5f, -2));
  TAMotion_SetVelocity(b, tamotion::V(-800, 0, 0));

  // A body without a topology counts as not taken, so a replay seed has to get this far to load.
  const TAMotion_HullTopology* t = tamotion::BodyOf(a)->topology;
  if (t) CheckTopology(*t);
  // Twelve steps of 1/30 s make 0.4 s, in which gravity alone gives a fall of about 0.8 m.
  for (int i = 0; i < 12; ++i) TAMotion_Simulate(1 / 30.0f, 1);
  TAMotion_SetWorldQueryCallback(nullptr);
  TAMotion_SetMoveCallback(nullptr);
  return t != nullptr;
}

std::vector<std::vector<uint8_t>> fuzz_hull_seeds() {
  // FuzzSeededInput picks a seed by its position, so inserting one before others changes what
  // existing short inputs mean.
  std::vector<std::vector<uint8_t>> seeds;
  seeds.push_back(writers::hull_bytes(writers::box_hull(1000, 1000, 1000, 10)));
  seeds.push_back(writers::hull_bytes(writers::box_hull(3000, 200, 800, 50)));
  writers::HullData tetra;
  tetra.vertices = {{0, 0, 0}, {800, 0, 0}, {0, 800, 0}, {0, 0, 800}};
  // Corners run counter-clockwise seen from outside: {0, 2, 1} has its normal along -z, away from
  // vertex 3.
  tetra.faces = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
  tetra.inverse_inertia = writers::box_inverse_inertia(800, 800, 800, 5);
  seeds.push_back(writers::hull_bytes(tetra));
  writers::HullData sheet;
  sheet.vertices = {{-1000, 0, 1000}, {1000, 0, 1000}, {1000, 0, -1000}, {-1000, 0, -1000}};
  sheet.faces = {{0, 1, 2, 3}};
  sheet.inverse_inertia = writers::box_inverse_inertia(2000, 10, 2000, 5);
  seeds.push_back(writers::hull_bytes(sheet));
  // The fixed seed repeats the same points on each run, 6 for the first hull up to 21 for the
  // last. One generator serves them all, so drawing more for one hull shifts the later ones.
  std::mt19937 rng(20261219);
  std::uniform_real_distribution<float> u(-600, 600);
  for (int k = 0; k < 6; ++k) {
    std::vector<writers::HullPoint> pts;
    for (int i = 0; i < 6 + 3 * k; ++i) pts.push_back({u(rng), u(rng), u(rng)});
    seeds.push_back(writers::hull_bytes(writers::convex_hull(pts, 8)));
  }
  return seeds;
}
