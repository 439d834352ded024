/*
 * Runs batches of screen triangles through I3D_clip and checks the triangles, new vertices and
 * clip codes that come back. Tests build vertices with Screen, choose a kernel set with Family and
 * call Clip, which fills the job, runs it and verifies the marked margins behind the buffers.
 * Results stay readable in the fixture until the next Clip refills them. The view, path code and
 * depth scale are globals, so the fixture saves them and sets known values for each test. Random
 * triangles are compared with a separate cut in double precision.
 */
#include "engine/clipper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/camera.h"
#include "engine/e3d_device.h"

namespace {

// With the depth scale at 1 this is also the depth of the near plane: Screen gives z = 0 there,
// less in front of it and more beyond.
constexpr float kFocal = 640;

struct V32 {
  float x, y, z, rhw;
  std::uint32_t diffuse, specular;
  float u, v;
};
// The clipper gets these vertices through a plain pointer in the job, so padding or an added field
// would shift what it reads.
static_assert(sizeof(V32) == 32);

// A vertex on screen at (x, y) seen at camera depth zv.
V32 Screen(float x, float y, float zv = 1000, std::uint32_t colour = 0xFF808080, float u = 0, float v = 0) {
  // The default depth of 1000 gives z = 0.36 and rhw = 0.001; a depth of 320 gives z = -1, in
  // front of the near plane.
  return {x, y, 1 - kFocal / zv, 1 / zv, colour, 0, u, v};
}

class Clipper : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_path_ = gE3D.path_code;
    saved_focal_ = gI3DFrustum.focal;
    saved_scale_ = gE3DDepthScale;
    gI3DFrustum.focal = kFocal;
    gE3DDepthScale = 1;
    const float rect[4] = {0, 0, 640, 480};
    I3D_set_clip_rect(rect);
    // Path 8 selects the FPU codes, so a test that does not call Family expects their edge rules.
    Family(8);
  }
  void TearDown() override {
    gE3D.path_code = saved_path_;
    gI3DFrustum.focal = saved_focal_;
    gE3DDepthScale = saved_scale_;
  }
  void Family(std::uint8_t path) {
    // The selection takes no argument and follows the stored path code, so the code has to be set
    // first.
    gE3D.path_code = path;
    I3D_select_clip_kernels();
  }
  // Clips the triangles with room for `room` new vertices and `out_room`
  // output triangles; the buffers carry a marked margin behind that room.
  void Clip(const std::vector<V32>& v, const std::vector<std::uint16_t>& idx, int room = 64,
            int out_room = -1) {
    n_ = int(v.size());
    vertices_.assign(size_t(n_ + room + kMargin), V32{});
    std::memset(vertices_.data() + n_ + room, 0xAB, sizeof(V32) * kMargin);
    std::memcpy(vertices_.data(), v.data(), v.size() * sizeof(V32));
    codes_.assign(size_t(n_ + room + kMargin), 0xCD);
    const int tris = int(idx.size() / 3);
    // Cut by the near plane and four sides, a triangle has at most 3 + 5 = 8 corners, a fan of six
    // triangles, so the default leaves room for every result.
    if (out_room < 0) out_room = 6 * tris;
    out_.assign(size_t(3 * (out_room + kMargin)), 0xEEEE);
    job_ = I3D_clip_job{};
    job_.triangle_count = tris;
    job_.vertex_count = n_;
    // The job points into the fixture's vectors, so they must not be resized between here and the
    // end of the clip.
    job_.vertices = vertices_.data();
    job_.clip_codes = codes_.data();
    job_.indices = idx.data();
    job_.out_indices = out_.data();
    job_.out_triangle_capacity = out_room;
    job_.new_vertex_capacity = room;
    I3D_clip(&job_);
    // Nothing behind the room was touched.
    for (int i = 0; i < kMargin; ++i) {
      const auto* b = reinterpret_cast<const std::uint8_t*>(&vertices_[size_t(n_ + room + i)]);
      // A failed ASSERT leaves Clip but not the calling test, which goes on to its own checks.
      for (size_t k = 0; k < sizeof(V32); ++k) ASSERT_EQ(b[k], 0xAB);
      ASSERT_EQ(codes_[size_t(n_ + room + i)], 0xCD);
    }
    for (size_t i = size_t(3 * out_room); i < out_.size(); ++i) ASSERT_EQ(out_[i], 0xEEEE);
  }
  std::vector<std::uint16_t> Triangle(int t) const {
    return {out_[size_t(3 * t)], out_[size_t(3 * t + 1)], out_[size_t(3 * t + 2)]};
  }
  static constexpr int kMargin = 4;
  std::vector<V32> vertices_;
  std::vector<std::uint8_t> codes_;
  std::vector<std::uint16_t> out_;
  I3D_clip_job job_;
  int n_ = 0;

 private:
  std::uint8_t saved_path_ = 0;
  float saved_focal_ = 0, saved_scale_ = 1;
};

TEST_F(Clipper, SingleTriangles) {
  struct Case {
    const char* what;
    V32 a, b, c;
    // The twice cut corner shows how these relate. The cut at x = 640 adds (640, 400) and (640,
    // 460), the cut at y = 480 adds (620, 480) and (600, 480). Five corners remain, which make
    // three triangles.
    int triangles, new_vertices;
  } cases[] = {
      {"inside", Screen(10, 10), Screen(100, 10), Screen(10, 100), 1, 0},
      {"left of x min", Screen(-50, 10), Screen(-10, 10), Screen(-30, 100), 0, 0},
      {"below y max", Screen(10, 500), Screen(100, 600), Screen(10, 700), 0, 0},
      {"one vertex beyond x max", Screen(600, 10), Screen(700, 50), Screen(600, 100), 2, 2},
      {"corner cut twice", Screen(600, 400), Screen(700, 400), Screen(600, 500), 3, 4},
      // Crossing the near plane: not dropped by the shared left bit, clipped,
      // then removed by the left plane.
      {"left and across the near plane", Screen(-50, 10, 100), Screen(-10, 10, 1000), Screen(-30, 100, 1000),
       0, 2},
      {"behind the near plane", Screen(10, 10, 100), Screen(100, 10, 200), Screen(10, 100, 300), 0, 0},
  };
  for (const Case& c : cases) {
    Clip({c.a, c.b, c.c}, {0, 1, 2});
    EXPECT_EQ(job_.out_triangles, c.triangles) << c.what;
    // New vertices count even when a later plane removes the triangle: the case across the near
    // plane ends with five vertices and no triangle.
    EXPECT_EQ(job_.out_vertex_count, 3 + c.new_vertices) << c.what;
  }
}

TEST_F(Clipper, InsideTrianglesAreCopiedInOrder) {
  Clip({Screen(10, 10), Screen(100, 10), Screen(10, 100), Screen(100, 100)}, {0, 1, 2, 2, 1, 3, 3, 2, 0});
  ASSERT_EQ(job_.out_triangles, 3);
  EXPECT_EQ(Triangle(0), (std::vector<std::uint16_t>{0, 1, 2}));
  EXPECT_EQ(Triangle(1), (std::vector<std::uint16_t>{2, 1, 3}));
  EXPECT_EQ(Triangle(2), (std::vector<std::uint16_t>{3, 2, 0}));
}

TEST_F(Clipper, AQuadrilateralIsAFanOverItsFirstVertex) {
  Clip({Screen(600, 10), Screen(700, 50), Screen(600, 100)}, {0, 1, 2});
  ASSERT_EQ(job_.out_triangles, 2);
  // The walk starts with the last vertex: (2, 0, new on edge 0-1, new on edge 1-2).
  EXPECT_EQ(Triangle(0), (std::vector<std::uint16_t>{2, 0, 3}));
  EXPECT_EQ(Triangle(1), (std::vector<std::uint16_t>{2, 3, 4}));
  EXPECT_FLOAT_EQ(vertices_[3].x, 640);
  // The edge from (600, 10) to (700, 50) meets x = 640 after 0.4 of its length, so y = 10 + 0.4 *
  // 40. The edge back to (600, 100) meets it after 0.6, at y = 80.
  EXPECT_FLOAT_EQ(vertices_[3].y, 26);
  EXPECT_FLOAT_EQ(vertices_[4].x, 640);
  EXPECT_FLOAT_EQ(vertices_[4].y, 80);
  // The new vertices' codes are written with the FPU rule: on x max is beyond.
  EXPECT_EQ(codes_[3], kClipCodeRight);
}

TEST_F(Clipper, NewVerticesFollowThePerspectiveParameter) {
  // rhw 1 and 0.5, crossing x max halfway on screen: s = 1/2, t = 1/3.
  V32 a{600, 10, 0.5f, 1.0f, 0xFF000000, 0x00000000, 0, 0};
  V32 b{680, 10, 0.5f, 0.5f, 0xFFFFFFFF, 0x80604020, 3, 6};
  V32 c{600, 100, 0.5f, 1.0f, 0xFF000000, 0, 0, 0};
  Clip({a, b, c}, {0, 1, 2});
  ASSERT_GE(job_.out_vertex_count, 4);
  const V32& n = vertices_[3];  // on edge a -> b
  EXPECT_FLOAT_EQ(n.x, 640);
  EXPECT_FLOAT_EQ(n.rhw, 0.75f);
  // t is s * rhw_b / rhw_n = 0.5 * 0.5 / 0.75 = 1/3, so u = 3 / 3 and v = 6 / 3. Plain screen
  // interpolation would give 1.5 and 3.
  EXPECT_NEAR(n.u, 1.0f, 1e-5f);
  EXPECT_NEAR(n.v, 2.0f, 1e-5f);
  // k = int(128 / 3) = 42: each byte c_a + (c_b - c_a) * 42 >> 7.
  EXPECT_EQ(n.diffuse, 0xFF535353u);
  // The shift drops fractions: 0x60 gives 96 * 42 / 128 = 31.5, stored as 0x1F.
  EXPECT_EQ(n.specular, 0x2A1F150Au);
}

TEST_F(Clipper, CodesOfEachFamily) {
  struct Case {
    V32 v;
    // The sets differ only at the limits. A vertex exactly on a maximum side is beyond it for fpu
    // and amd but inside for sse. At z = 1 fpu reports near, sse nothing and amd far, and fpu
    // alone counts negative zero as near.
    std::uint8_t fpu, sse, amd;
  } cases[] = {
      {Screen(640, 10), kClipCodeRight, 0, kClipCodeRight},    // exactly on x max
      {Screen(10, 480), kClipCodeBottom, 0, kClipCodeBottom},  // exactly on y max
      {Screen(-1, -1), kClipCodeLeft | kClipCodeTop, kClipCodeLeft | kClipCodeTop,
       kClipCodeLeft | kClipCodeTop},
      {V32{10, 10, -0.25f, 1, 0, 0, 0, 0}, kClipCodeNear, kClipCodeNear, kClipCodeNear},
      {V32{10, 10, 1.0f, 1, 0, 0, 0, 0}, kClipCodeNear, 0, kClipCodeFar},
      {V32{10, 10, 1.5f, 1, 0, 0, 0, 0}, kClipCodeNear, kClipCodeFar, kClipCodeFar},
      {V32{10, 10, -0.0f, 1, 0, 0, 0, 0}, kClipCodeNear, 0, 0},
  };
  // The set follows the transform path: the hardware paths clip with the FPU codes.
  enum { kFpu, kSse, kAmd };
  const struct {
    std::uint8_t path;
    int set;
  } paths[] = {{8, kFpu}, {2, kSse}, {18, kSse}, {4, kAmd}, {3, kFpu}, {19, kFpu}, {5, kFpu}, {9, kFpu}};
  for (const auto& p : paths) {
    Family(p.path);
    for (const Case& c : cases) {
      // The vertex under test comes first, so its code is codes_[0]; the other two lie inside.
      Clip({c.v, Screen(10, 10), Screen(20, 20)}, {0, 1, 2});
      const std::uint8_t want = p.set == kFpu ? c.fpu : p.set == kSse ? c.sse : c.amd;
      EXPECT_EQ(codes_[0], want) << "path " << int(p.path) << " x " << c.v.x << " z " << c.v.z;
    }
  }
}

TEST_F(Clipper, NeverWritesPastItsRoom) {
  // Twenty triangles each crossing x max (two new vertices, two outputs).
  std::vector<V32> v;
  std::vector<std::uint16_t> idx;
  for (int t = 0; t < 20; ++t) {
    const std::uint16_t b = std::uint16_t(v.size());
    v.push_back(Screen(600, float(10 + t)));
    v.push_back(Screen(700, float(12 + t)));
    v.push_back(Screen(600, float(14 + t)));
    idx.insert(idx.end(), {b, std::uint16_t(b + 1), std::uint16_t(b + 2)});
  }
  struct Case {
    // Each triangle needs two vertices and two outputs. Room for 5 vertices fits two triangles and
    // leaves one slot unused; room for 7 outputs fits three.
    int vertex_room, out_room, fitted;  // fitted: input triangles that fit
  } cases[] = {{5, 120, 2}, {0, 120, 0}, {40, 7, 3}, {40, 0, 0}, {1, 1, 0}};
  for (const Case& c : cases) {
    Clip(v, idx, c.vertex_room, c.out_room);
    EXPECT_EQ(job_.out_triangles, 2 * c.fitted) << c.vertex_room << " " << c.out_room;
    // A triangle left out whole leaves no vertices behind.
    EXPECT_EQ(job_.out_vertex_count, 60 + 2 * c.fitted);
  }
}

TEST_F(Clipper, IndicesOutsideTheBatchAreLeftOut) {
  // Index 3 is the first one outside: it falls in the room for new vertices, which the buffer has
  // but the batch of three does not.
  Clip({Screen(10, 10), Screen(100, 10), Screen(10, 100)}, {0, 1, 2, 0, 1, 40000, 2, 1, 3});
  ASSERT_EQ(job_.out_triangles, 1);
  EXPECT_EQ(Triangle(0), (std::vector<std::uint16_t>{0, 1, 2}));
}

// The shoelace area of a polygon given as points.
double Area(const std::vector<std::pair<double, double>>& p) {
  double a = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const auto& [x0, y0] = p[i];
    const auto& [x1, y1] = p[(i + 1) % p.size()];
    a += x0 * y1 - x1 * y0;
  }
  // The sum is negative for one winding, so the absolute value makes the result independent of
  // vertex order.
  return std::abs(a) / 2;
}

// The triangle cut to the rectangle in double precision.
double ReferenceArea(std::vector<std::pair<double, double>> p, double x0, double y0, double x1, double y1) {
  // Each call cuts the polygon by one side and stores the result in p, so the next cut works on
  // what is left. Every edge adds its start if that is inside, then the crossing if its ends
  // differ.
  auto cut = [&](auto inside, auto meet) {
    std::vector<std::pair<double, double>> out;
    for (size_t i = 0; i < p.size(); ++i) {
      auto a = p[(i + p.size() - 1) % p.size()], b = p[i];
      if (inside(a)) out.push_back(a);
      // The crossing is computed only when the ends lie on different sides, so the division in
      // meet never has a zero divisor.
      if (inside(a) != inside(b)) out.push_back(meet(a, b));
    }
    p = out;
  };
  auto at_x = [](double x) {
    // The side is captured by value because the returned function outlives the parameter x.
    return [x](std::pair<double, double> a, std::pair<double, double> b) {
      return std::pair{x, a.second + (x - a.first) / (b.first - a.first) * (b.second - a.second)};
    };
  };
  auto at_y = [](double y) {
    return [y](std::pair<double, double> a, std::pair<double, double> b) {
      return std::pair{a.first + (y - a.second) / (b.second - a.second) * (b.first - a.first), y};
    };
  };
  cut([&](auto q) { return q.first >= x0; }, at_x(x0));
  cut([&](auto q) { return q.first < x1; }, at_x(x1));
  cut([&](auto q) { return q.second >= y0; }, at_y(y0));
  cut([&](auto q) { return q.second < y1; }, at_y(y1));
  // Fewer than three points means that nothing was left inside.
  return p.size() >= 3 ? Area(p) : 0;
}

TEST_F(Clipper, RandomTrianglesKeepTheirAreaInsideTheRectangle) {
  // The fixed seed repeats the same sequence in each run. It is not restarted per path, so the
  // three paths clip different triangles.
  std::mt19937 rng(7);
  // The ranges reach 400 beyond the rectangle in x and 300 in y, which mixes inside, crossing and
  // outside triangles. All use the default depth, so the near plane takes no part.
  std::uniform_real_distribution<float> x(-400, 1040), y(-300, 780);
  const std::uint8_t paths[3] = {8, 2, 4};
  for (std::uint8_t path : paths) {
    Family(path);
    for (int k = 0; k < 300; ++k) {
      const V32 a = Screen(x(rng), y(rng)), b = Screen(x(rng), y(rng)), c = Screen(x(rng), y(rng));
      Clip({a, b, c}, {0, 1, 2});
      double area = 0;
      for (int t = 0; t < job_.out_triangles; ++t) {
        std::vector<std::pair<double, double>> q;
        for (std::uint16_t i : Triangle(t)) {
          // The index is checked with ASSERT because the next line reads through it.
          ASSERT_LT(i, job_.out_vertex_count);
          const V32& p = vertices_[i];
          EXPECT_GE(p.x, -0.01f);
          EXPECT_LE(p.x, 640.01f);
          EXPECT_GE(p.y, -0.01f);
          EXPECT_LE(p.y, 480.01f);
          q.emplace_back(p.x, p.y);
        }
        area += Area(q);
      }
      const double want = ReferenceArea({{a.x, a.y}, {b.x, b.y}, {c.x, c.y}}, 0, 0, 640, 480);
      // The tolerance grows with the area because float rounding does: an area of 100000 may
      // differ by 10.05, a tiny one by about 0.05.
      EXPECT_NEAR(area, want, 0.05 + want * 1e-4) << "path " << int(path) << " case " << k;
    }
  }
}

TEST_F(Clipper, TrianglesOnNonFiniteVerticesAreDropped) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // Each bad vertex joins one triangle across the near plane and one inside;
  // the last triangle, also across the near plane, is cut as usual.
  const V32 bad[] = {{nan, 10, 0.5f, 0.001f, 0xFF000000, 0, nan, 0},
                     {10, 10, 0.5f, nan, 0xFFFFFFFF, 0, 0, 0},
                     {-nan, -nan, -nan, -nan, 0, 0, 0, 0},
                     {inf, 10, 0.5f, 0.001f, 0, 0, 0, 0},
                     {10, -inf, 0.5f, 0.001f, 0, 0, 0, 0}};
  const std::uint8_t paths[] = {8, 2, 4};
  for (std::uint8_t path : paths)
    for (const V32& b : bad) {
      Family(path);
      Clip({Screen(320, 100, 320), b, Screen(340, 300, 1280), Screen(20, 20), Screen(30, 20),
            Screen(300, 300, 1280), Screen(320, 100, 320)},
           {0, 1, 2, 3, 4, 1, 5, 2, 6});
      // Triangles 0-1-2 and 3-4-1 use the bad vertex and vanish. Triangle 5-2-6 loses one corner
      // at the near plane, and the remaining quadrilateral gives the two outputs.
      ASSERT_EQ(job_.out_triangles, 2) << int(path) << " " << b.x;
      for (int t = 0; t < job_.out_triangles; ++t)
        for (std::uint16_t i : Triangle(t)) {
          EXPECT_NE(i, 1);
          EXPECT_TRUE(std::isfinite(vertices_[i].x) && std::isfinite(vertices_[i].rhw));
        }
    }
}

TEST_F(Clipper, TheNearPlaneCutsAtTheFocalDepth) {
  // One vertex at half the focal depth, two beyond it.
  Clip({Screen(320, 100, 320), Screen(300, 300, 1280), Screen(340, 300, 1280)}, {0, 1, 2});
  ASSERT_EQ(job_.out_triangles, 2);
  for (int i = 3; i < job_.out_vertex_count; ++i) {
    // rhw falls from 1/320 to 1/1280 along each cut edge and reaches 1/640 after two thirds of it,
    // where z has risen from -1 to 0.
    EXPECT_NEAR(vertices_[size_t(i)].rhw, 1 / kFocal, 1e-7f);
    EXPECT_NEAR(vertices_[size_t(i)].z, 0, 1e-4f);
  }
}

TEST_F(Clipper, TheViewSetsTheRectangleAndTheNearPlane) {
  // I3D_set_frustum changes this global, and the fixture restores only its focal length, so the
  // test keeps a full copy.
  const I3D_frustum saved = gI3DFrustum;
  const float g[4] = {gE3D.guard_left, gE3D.guard_top, gE3D.guard_right, gE3D.guard_bottom};
  gE3DDepthScale = 1000;
  gE3D.guard_left = gE3D.guard_top = gE3D.guard_right = gE3D.guard_bottom = 0;
  I3D_set_frustum(10, 20, 400, 300, 800, 5000);
  // This is a reference to the current volume, so the checks after the second I3D_set_frustum see
  // the new limits.
  const I3D_clip_volume& v = I3D_get_clip_volume();
  // With all guard limits at zero the view rectangle itself is used, and its maximum sides are
  // origin plus size: 10 + 400 and 20 + 300.
  EXPECT_EQ(v.x_min, 10);
  EXPECT_EQ(v.y_min, 20);
  EXPECT_EQ(v.x_max, 410);
  EXPECT_EQ(v.y_max, 320);
  // The near limit is the depth scale divided by the focal length, here 1.25.
  EXPECT_FLOAT_EQ(v.near_rhw, 1000.0f / 800);
  // A device with a guard band clips against it (already scaled by 0.98).
  gE3D.guard_left = -980, gE3D.guard_top = -490, gE3D.guard_right = 1960, gE3D.guard_bottom = 1470;
  I3D_set_frustum(0, 0, 640, 480, 640, 5000);
  EXPECT_EQ(v.x_min, -980);
  EXPECT_EQ(v.y_max, 1470);
  gE3D.guard_left = g[0], gE3D.guard_top = g[1], gE3D.guard_right = g[2], gE3D.guard_bottom = g[3];
  gI3DFrustum = saved;
}

}  // namespace
