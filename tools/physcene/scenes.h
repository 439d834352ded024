#pragma once
// The contact scenes (drop, stack, slide) built on the physics interface, with
// the ground handed over through the world-query callback. Shared by physcene
// and the physics benchmark, which runs the same scenes in peer engines.
#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/scratch_folder.h"
#include "physics/tamotion.h"
#include "writers/write_hull.h"

namespace scenes {

// What every engine is given.
inline constexpr double kDt = 1.0 / 30;
inline constexpr double kGravity = -9.81;
inline constexpr double kBoxSize = 1.0;  // m, a cube
inline constexpr double kBoxMass = 10.0;  // kg
inline constexpr double kRestitution = 0.0;
inline constexpr double kFriction = 1.0;  // viscous: 1/s
inline constexpr double kCollisionEps = 0.02;  // m
inline constexpr double kDropHeight = 1.0;     // m of free fall below the boxes
inline constexpr double kSpacing = 2.0;        // m between drop columns
inline constexpr double kStackGap = 0.01;      // m between stacked boxes at the start

enum class Kind { kDrop, kStack, kSlide };

// Processor time of this thread (ms): step times stay meaningful on a busy machine.
inline double ThreadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Setup {
  Kind kind = Kind::kDrop;
  int boxes = 16;          // drop
  int height = 3;          // stack
  double angle_deg = 20;   // slide
  int steps = 150;
};

struct Pose {
  double x, y, z;     // centre, m
  double r[9];        // rotation, row by row
};

// Rotation by an angle (rad) about a unit axis, row by row.
inline void AxisAngle(double ax, double ay, double az, double a, double* r) {
  const double c = std::cos(a), s = std::sin(a), k = 1 - c;
  const double m[9] = {c + ax * ax * k,      ax * ay * k - az * s, ax * az * k + ay * s,
                       ay * ax * k + az * s, c + ay * ay * k,      ay * az * k - ax * s,
                       az * ax * k - ay * s, az * ay * k + ax * s, c + az * az * k};
  std::copy(m, m + 9, r);
}

// Start poses of the boxes. Dropped boxes are tilted a little, each its own
// way, as boxes thrown on a floor are: none lands exactly flat.
inline std::vector<Pose> StartPoses(const Setup& s) {
  std::vector<Pose> out;
  const double half = kBoxSize / 2;
  if (s.kind == Kind::kDrop) {
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(std::max(s.boxes, 1)))));
    for (int i = 0; i < s.boxes; ++i) {
      const double x = (i % side - (side - 1) / 2.0) * kSpacing;
      const double z = (i / side - (side - 1) / 2.0) * kSpacing;
      Pose p{x, kDropHeight + half, z, {}};
      const double turn = 0.7 * i;
      AxisAngle(std::cos(turn), 0, std::sin(turn), (3 + i % 5) * 3.14159265358979 / 180, p.r);
      out.push_back(p);
    }
  } else if (s.kind == Kind::kStack) {
    for (int k = 0; k < s.height; ++k) {
      out.push_back({0, half + kStackGap + k * (kBoxSize + kStackGap), 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}});
    }
  } else {
    // On the slope, turned with it, a little above its surface near the top.
    const double a = s.angle_deg * 3.14159265358979 / 180;
    const double c = std::cos(a), sn = std::sin(a);
    const double u = -20;  // along the downhill direction (cos a, -sin a, 0)
    const double lift = half + kStackGap;
    // Slope normal (sin a, cos a, 0); the box's y axis along it, x downhill.
    out.push_back({u * c + lift * sn, -u * sn + lift * c, 0, {c, sn, 0, -sn, c, 0, 0, 0, 1}});
  }
  return out;
}

// The ground: a grid of 2 m squares, two triangles each, counter-clockwise
// seen from above; for the slide turned by the slope angle about z.
class Ground {
 public:
  explicit Ground(const Setup& s) {
    const double a = s.kind == Kind::kSlide ? s.angle_deg * 3.14159265358979 / 180 : 0;
    c_ = std::cos(a);
    s_ = std::sin(a);
    n_ = s.kind == Kind::kSlide ? 60 : 20;
    for (int i = -n_; i < n_; ++i) {
      for (int k = -n_; k < n_; ++k) {
        const double u0 = i * kCell, u1 = u0 + kCell, w0 = k * kCell, w1 = w0 + kCell;
        Add(u0, w0, u0, w1, u1, w0);
        Add(u1, w0, u0, w1, u1, w1);
      }
    }
  }
  // Height of the surface below (x, z): the plane through the origin.
  double HeightAt(double x) const { return -x * s_ / c_; }
  double NormalX() const { return s_; }
  double NormalY() const { return c_; }
  const std::vector<float>& triangles_mm() const { return tri_; }

  // The triangles whose bounding boxes reach into a sphere (centre in mm,
  // radius in m), nine floats each in mm: what the game's box query returns.
  const float* Near(const cVector& centre_mm, float radius_m, int32_t& count) {
    near_.clear();
    count = 0;
    const double x = centre_mm.x / 1000.0, y = centre_mm.y / 1000.0, z = centre_mm.z / 1000.0;
    const double u = x * c_ - y * s_;
    const double r = radius_m;
    // A sphere without a place reaches nothing; one of any size reaches what it covers.
    if (!std::isfinite(u) || !std::isfinite(z) || std::isnan(r)) return near_.data();
    // Cells from a coordinate, limited to one beyond the grid before the
    // conversion, so that no distance overflows an int.
    auto cell = [this](double v) {
      return static_cast<int>(std::clamp(std::floor(v / kCell), -n_ - 1.0, static_cast<double>(n_)));
    };
    const int i0 = std::max(-n_, cell(u - r));
    const int i1 = std::min(n_ - 1, cell(u + r));
    const int k0 = std::max(-n_, cell(z - r));
    const int k1 = std::min(n_ - 1, cell(z + r));
    const float cx = centre_mm.x, cy = centre_mm.y, cz = centre_mm.z, rr = radius_m * 1000;
    for (int i = i0; i <= i1; ++i) {
      for (int k = k0; k <= k1; ++k) {
        const std::size_t cell = (static_cast<std::size_t>((i + n_) * 2 * n_ + (k + n_))) * 18;
        for (std::size_t t = cell; t < cell + 18; t += 9) {
          const float* p = &tri_[t];
          float d2 = 0;
          for (int a = 0; a < 3; ++a) {
            const float lo = std::min({p[a], p[a + 3], p[a + 6]}), hi = std::max({p[a], p[a + 3], p[a + 6]});
            const float c = a == 0 ? cx : a == 1 ? cy : cz;
            const float e = c < lo ? lo - c : (c > hi ? c - hi : 0);
            d2 += e * e;
          }
          if (d2 <= rr * rr) near_.insert(near_.end(), p, p + 9);
        }
      }
    }
    count = static_cast<int32_t>(near_.size() / 9);
    return near_.data();
  }

  // Points in slope coordinates (u downhill, w across); the record order is A, B, C.
  void Add(double u0, double w0, double u1, double w1, double u2, double w2) {
    for (auto [u, w] : {std::pair{u0, w0}, std::pair{u1, w1}, std::pair{u2, w2}}) {
      tri_.push_back(static_cast<float>(u * c_ * 1000));
      tri_.push_back(static_cast<float>(-u * s_ * 1000));
      tri_.push_back(static_cast<float>(w * 1000));
    }
  }
  static constexpr double kCell = 2;
  int n_ = 20;
  double c_ = 1, s_ = 0;
  std::vector<float> tri_;
  std::vector<float> near_;
};

// Per-box results at the end of a run.
struct Outcome {
  int bodies = 0;
  int resting = 0;
  int refused = 0;
  int diagnostics = 0;
  double max_gap = 0;          // m above what it rests on
  double max_penetration = 0;  // m into it
  double max_jitter = 0;       // m, largest height range of a box over the last second
  double step_ms_mean = 0;
  double step_ms_max = 0;
  double drift = 0;            // m, largest move of a box over the second half of the run
  bool stands = true;          // stack: every box above the one below, within a quarter box
  double speed = 0;            // slide: the box's final speed (m/s)
};

// The gap between a box (lowest corner) and what lies below it: the ground or
// the top of the box below (stack order).
inline void Gaps(const Setup& s, const Ground& g, const std::vector<Pose>& p, Outcome& o) {
  o.max_gap = 0;
  o.max_penetration = 0;
  const double h = kBoxSize / 2;
  auto extreme = [&](const Pose& q, double sign, double nx, double ny) {
    // Lowest (sign -1) or highest (+1) corner along the ground normal.
    double best = sign > 0 ? -1e30 : 1e30;
    for (int i = 0; i < 8; ++i) {
      const double lx = (i & 1 ? h : -h), ly = (i & 2 ? h : -h), lz = (i & 4 ? h : -h);
      const double x = q.x + q.r[0] * lx + q.r[1] * ly + q.r[2] * lz;
      const double y = q.y + q.r[3] * lx + q.r[4] * ly + q.r[5] * lz;
      const double d = x * nx + y * ny;
      best = sign > 0 ? std::max(best, d) : std::min(best, d);
    }
    return best;
  };
  for (std::size_t i = 0; i < p.size(); ++i) {
    const double low = extreme(p[i], -1, g.NormalX(), g.NormalY());
    double below = 0;  // the ground plane passes through the origin
    if (s.kind == Kind::kStack && i > 0) {
      const bool on_it = std::fabs(p[i].x - p[i - 1].x) <= kBoxSize / 4 && std::fabs(p[i].z - p[i - 1].z) <= kBoxSize / 4;
      // A box that fell off rests on the ground, or on whatever lies there.
      if (on_it) {
        below = extreme(p[i - 1], 1, 0, 1);
      } else {
        o.stands = false;
        if (low > kBoxSize / 2) continue;
      }
    }
    const double gap = low - below;
    o.max_gap = std::max(o.max_gap, gap);
    o.max_penetration = std::max(o.max_penetration, -gap);
  }
}

inline const char* KindName(Kind k) { return k == Kind::kDrop ? "drop" : k == Kind::kStack ? "stack" : "slide"; }

// The scene in our engine. A scratch folder holds Physics.ini and the hull.
class OurScene {
 public:
  explicit OurScene(const Setup& s, bool deactivation = true) : setup_(s), ground_(s) {
    try {
      folder_ = std::make_unique<fixtures::WorkingFolder>("physcene");
    } catch (const std::exception&) {
      return;
    }
    char ini[1024];
    std::snprintf(ini, sizeof ini,
                  "[integration]\r\nmethod = euler\r\n[global]\r\ngravity = 0, %g, 0\r\n"
                  "[deactivation]\r\nenabled = %d\r\ntime_intervall = 1\r\ndist_threshold = 0.05\r\n"
                  "rotation_threshold = 0.1\r\n"
                  "[collision]\r\ncollision_eps = %g\r\ninitial_hull_lift = 0\r\nmax_fragments = 10\r\n"
                  "A = 1\r\n"
                  "[default]\r\nactive = 1\r\ngravity = 1\r\ncol_object = 1\r\ncol_world = 1, 1, 1\r\n"
                  "cd_lin = 0\r\ncd_ang = 0\r\nvmax = 100\r\ndeactivate = 1\r\ncoeffR = %g\r\ncf = %g\r\n"
                  "[box]\r\nM = %g\r\n",
                  kGravity, deactivation ? 1 : 0, kCollisionEps, kRestitution, kFriction, kBoxMass);
    folder_->Write("Physics.ini", ini);
    const float mm = static_cast<float>(kBoxSize * 1000);
    writers::write_hull_file(*folder_ / "box.ch",
                             writers::box_hull(mm, mm, mm, static_cast<float>(kBoxMass)));
    // An odd number of cells puts the origin in the middle of the centre cell.
    TAMotion_Init(".", folder_->Folder().c_str(), 200000, 900000, 900000);
    current_ = this;
    TAMotion_SetWorldQueryCallback(&OurScene::Query);
    TAMotion_SetMoveCallback(nullptr);
    for (const Pose& p : StartPoses(s)) {
      cMatrix m{};
      for (int i = 0; i < 9; ++i) m.m[i] = static_cast<float>(p.r[i]);
      m.t = cVector{static_cast<float>(p.x * 1000), static_cast<float>(p.y * 1000), static_cast<float>(p.z * 1000)};
      bodies_.push_back(TAMotion_CreateBody(nullptr, m, "box", -1));
    }
    TAMotion_ResetPhysics();
    TAMotion_SetFocusPoint(cVector{0, 0, 0});
  }
  ~OurScene() {
    TAMotion_SetWorldQueryCallback(nullptr);
    if (current_ == this) current_ = nullptr;
  }
  bool ok() const { return folder_ != nullptr; }

  void Step() { TAMotion_Simulate(static_cast<float>(kDt), 1); }

  std::vector<Pose> Poses() const {
    std::vector<Pose> out;
    for (TAMotion_body h : bodies_) {
      cMatrix m;
      TAMotion_GetMatrix(h, m);
      Pose p{m.t.x / 1000.0, m.t.y / 1000.0, m.t.z / 1000.0, {}};
      for (int i = 0; i < 9; ++i) p.r[i] = m.m[i];
      out.push_back(p);
    }
    return out;
  }
  const std::vector<TAMotion_body>& bodies() const { return bodies_; }
  const Ground& ground() const { return ground_; }

  // Runs the steps and measures; per step after it calls each(step).
  template <class F>
  Outcome Run(F each) {
    Outcome o;
    const int last_second = std::max(0, setup_.steps - static_cast<int>(std::lround(1 / kDt)));
    std::vector<double> lo(bodies_.size(), 1e30), hi(bodies_.size(), -1e30);
    std::vector<Pose> half = Poses();
    double total = 0;
    for (int n = 0; n < setup_.steps; ++n) {
      const double t0 = ThreadMs();
      Step();
      const double ms = ThreadMs() - t0;
      total += ms;
      o.step_ms_max = std::max(o.step_ms_max, ms);
      if (n >= last_second) {
        const auto p = Poses();
        for (std::size_t i = 0; i < p.size(); ++i) {
          lo[i] = std::min(lo[i], p[i].y);
          hi[i] = std::max(hi[i], p[i].y);
        }
      }
      if (n + 1 == setup_.steps / 2) half = Poses();
      each(n);
    }
    const std::vector<Pose> end = Poses();
    for (std::size_t i = 0; i < end.size(); ++i) {
      const double dx = end[i].x - half[i].x, dy = end[i].y - half[i].y, dz = end[i].z - half[i].z;
      o.drift = std::max(o.drift, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    o.step_ms_mean = setup_.steps > 0 ? total / setup_.steps : 0;
    for (std::size_t i = 0; i < bodies_.size(); ++i) o.max_jitter = std::max(o.max_jitter, hi[i] - lo[i]);
    o.bodies = static_cast<int>(bodies_.size());
    for (TAMotion_body h : bodies_) {
      cVector v, w;
      TAMotion_GetVelocity(h, v);
      TAMotion_GetAngularVelocity(h, w);
      const double speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) / 1000.0;
      const double spin = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
      o.speed = speed;
      if (!TAMotion_TestFlags(h, TAMOTION_ACTIVE) || (speed < 1e-3 && spin < 1e-3)) ++o.resting;
    }
    TAMotion_StepReport r;
    TAMotion_GetStepReport(r);
    o.refused = r.contacts_refused;
    o.diagnostics = r.negative_diagonal + r.pivot_limit + r.no_limiting_contact;
    Gaps(setup_, ground_, Poses(), o);
    return o;
  }

 private:
  static void Query(void* record) {
    auto* q = static_cast<TAMotion_WorldQuery*>(record);
    q->triangle_count = 0;
    q->triangles = nullptr;
    if (!current_) return;
    int32_t n = 0;
    const float* t = current_->ground_.Near(*q->centre, q->radius, n);
    q->triangle_count = n;
    q->triangles = reinterpret_cast<const E3D_triangle*>(t);
  }

  static inline OurScene* current_ = nullptr;
  Setup setup_;
  Ground ground_;
  std::unique_ptr<fixtures::WorkingFolder> folder_;
  std::vector<TAMotion_body> bodies_;
};

}  // namespace scenes
