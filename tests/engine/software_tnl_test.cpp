/*
 * Runs the software vertex loops (transform, lighting, fog and generated texture pairs) in three
 * instruction families and checks them against double arithmetic, hand-worked values and each
 * other. A test lays its vertices out with Data, which points job_ at the input and at an output
 * area full of 0x5A bytes, then sets the state for one family, runs a loop and reads out_. Matrix,
 * ambient, scroll and lights are set per family, while frustum, depth scale and fog are set once
 * for all three. Data starts the job afresh, so light count and stride are changed after it.
 */
#include "engine/software_tnl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/camera.h"
#include "engine/e3d_device.h"
#include "engine/scene_3di.h"

namespace {

// Mirrors the 48-byte output vertex: 16 bytes of position, two colours, then three pairs. The
// second pair therefore starts at byte 32, the offset that decides whether a pass fits a given
// stride.
struct Out {
  float x, y, z, rhw;
  std::uint32_t diffuse, specular;
  float u, v, u2, v2, u3, v3;
};
static_assert(sizeof(Out) == 48);

// One vertex in plain form, before Data spreads it over a lane. A normal byte b stands for (b -
// 128) / 128, so 128 is 0 and the default normal is (0, 0, -1).
struct In {
  float x, y, z;
  std::uint32_t colour = 0xFF808080;
  float u = 0, v = 0;
  std::uint8_t n[3] = {128, 128, 0};  // towards the eye
};

// The FPU family has to stay first: FamiliesAgreeOnAttenuatedLights collects its results in the
// first pass and compares the other two with them.
constexpr I3D_tnl_family kFamilies[3] = {I3D_tnl_family::kFpu, I3D_tnl_family::kSse, I3D_tnl_family::k3dnow};
const char* Name(I3D_tnl_family f) {
  return f == I3D_tnl_family::kFpu ? "fpu" : f == I3D_tnl_family::kSse ? "sse" : "3dnow";
}

const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const float kZero[3] = {0, 0, 0};

class SoftwareTnl : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = gI3DFrustum;
    saved_scale_ = gE3DDepthScale;
    // With these values x = 100 at z = 1000 lands on 320 + 100 * 640 / 1000 = 384.
    gI3DFrustum.focal = 640, gI3DFrustum.centre_x = 320, gI3DFrustum.centre_y = 240;
    gE3DDepthScale = 1;
    // The call takes no argument, so the globals are assigned before it; TearDown keeps the same
    // order with the saved values.
    I3D_set_tnl_depth_scale();
    I3D_set_tnl_fog(1000, 5000);
    const float none[4] = {0, 0, 0, 0};
    // These settings are held per family, so all three are reset; a matrix or scroll left by one
    // test would otherwise shift the next one's results.
    for (I3D_tnl_family f : kFamilies) {
      I3D_set_tnl_matrix(f, kIdentity, kZero);
      I3D_set_tnl_ambient(f, 0x1F1F1F);
      I3D_set_tnl_scroll(f, none, none);
    }
  }
  void TearDown() override {
    gI3DFrustum = saved_;
    gE3DDepthScale = saved_scale_;
    I3D_set_tnl_depth_scale();
  }
  // Vertex data starting at vertex `first` (earlier lanes unused).
  void Data(const std::vector<In>& in, int first = 0) {
    // Rounds up to whole blocks of four: 23 vertices from vertex 2 on need (2 + 23 + 3) / 4 = 7
    // blocks.
    const size_t blocks = (size_t(first) + in.size() + 3) / 4;
    blocks_.assign(blocks, E3D_vertex_block{});
    normals_.assign(blocks, E3D_normal_block{});
    uv_.assign(size_t(first) + in.size(), E3D_uv{});
    for (size_t k = 0; k < in.size(); ++k) {
      // Splits the running index into block and lane: with first = 2, the input vertex k = 3
      // becomes i = 5, which is block 1, lane 1.
      const size_t i = size_t(first) + k, b = i / 4, l = i % 4;
      blocks_[b].x[l] = in[k].x, blocks_[b].y[l] = in[k].y, blocks_[b].z[l] = in[k].z;
      blocks_[b].lane[l] = {in[k].colour, in[k].u, in[k].v};
      normals_[b].x[l] = in[k].n[0], normals_[b].y[l] = in[k].n[1], normals_[b].z[l] = in[k].n[2];
      // The second pairs lie in a flat array, not in blocks, and differ from vertex to vertex, so
      // reading a wrong index shows.
      uv_[i] = {float(k) + 0.25f, float(k) + 0.5f};
    }
    // Four spare vertices follow the job's own, so a loop that finishes a whole block writes into
    // them instead of past the vector, and Untouched can see it.
    out_.assign(in.size() + 4, Out{});
    std::memset(out_.data(), 0x5A, out_.size() * sizeof(Out));
    // The pointers below are taken only after the vectors have their final size, since assign may
    // move their storage.
    job_ = I3D_tnl_job{};
    job_.first_vertex = first;
    job_.vertex_count = int(in.size());
    job_.blocks = blocks_.data();
    job_.normals = normals_.data();
    job_.second_uv = uv_.data();
    job_.destination = out_.data();
    job_.stride = 48;
  }
  // Compares all 48 bytes with the fill pattern, so even a single component written to the vertex
  // is noticed.
  bool Untouched(size_t i) const {
    const auto* b = reinterpret_cast<const std::uint8_t*>(&out_[i]);
    for (size_t k = 0; k < sizeof(Out); ++k)
      if (b[k] != 0x5A) return false;
    return true;
  }
  std::vector<E3D_vertex_block> blocks_;
  std::vector<E3D_normal_block> normals_;
  std::vector<E3D_uv> uv_;
  std::vector<Out> out_;
  I3D_tnl_job job_;

 private:
  I3D_frustum saved_;
  float saved_scale_ = 1;
};

TEST_F(SoftwareTnl, TransformMatchesTheReference) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> d(-300, 300);
  std::vector<In> in;
  for (int i = 0; i < 23; ++i) in.push_back({d(rng), d(rng), d(rng)});
  const float c = std::cos(0.3f), s = std::sin(0.3f);
  // The rotation moves z by less than 400 for these inputs, so with 2000 added every vertex stays
  // well in front of the eye and the division by depth is harmless.
  const float m[9] = {c, 0, -s, 0, 1, 0, s, 0, c}, p[3] = {10, -20, 2000};
  for (I3D_tnl_family f : kFamilies) {
    // Starting at vertex 2 makes the job begin in the middle of a block and end after the first
    // lane of the seventh, which covers partial blocks at both ends.
    Data(in, 2);
    I3D_set_tnl_matrix(f, m, p);
    I3D_transform_unlit(f, &job_);
    // Reciprocal estimates: 12 bits (SSE), 14 bits (3DNow!).
    const double tol = f == I3D_tnl_family::kFpu ? 1e-6 : f == I3D_tnl_family::kSse ? 5e-4 : 1.5e-4;
    for (size_t i = 0; i < in.size(); ++i) {
      const In& v = in[i];
      // Vertices are row vectors: x takes the matrix elements 0, 3 and 6, and the translation is
      // added afterwards.
      const double xv = v.x * m[0] + v.y * m[3] + v.z * m[6] + p[0];
      const double yv = v.x * m[1] + v.y * m[4] + v.z * m[7] + p[1];
      const double zv = v.x * m[2] + v.y * m[5] + v.z * m[8] + p[2];
      // Focal length over depth serves both the projection and the depth value: with a depth scale
      // of 1, a vertex at 1280 gives r = 0.5 and z = 1 - 0.5.
      const double r = 640 / zv;
      const Out& o = out_[i];
      // The error allowed grows with the coordinate, because a reciprocal estimate is off by a
      // fraction of the result; the added 1 keeps a margin near zero.
      EXPECT_NEAR(o.x, 320 + xv * r, (1 + std::abs(320 + xv * r)) * tol) << Name(f) << " " << i;
      EXPECT_NEAR(o.y, 240 - yv * r, (1 + std::abs(240 - yv * r)) * tol) << Name(f) << " " << i;
      EXPECT_NEAR(o.z, 1 - r, tol) << Name(f) << " " << i;
      EXPECT_NEAR(o.rhw, 1 / zv, tol / zv) << Name(f) << " " << i;
      EXPECT_EQ(o.diffuse, 0xFF808080u);
    }
    // Exactly the job's vertices: none behind the last, whole block or not.
    for (size_t i = in.size(); i < out_.size(); ++i) EXPECT_TRUE(Untouched(i)) << Name(f);
  }
}

TEST_F(SoftwareTnl, FewerThanFourVerticesAreTransformed) {
  for (I3D_tnl_family f : kFamilies) {
    // Two vertices from lane 1 on fill no block, so a loop that handles whole blocks only would
    // leave them out.
    Data({{0, 0, 1000}, {100, 0, 1000}}, 1);
    I3D_transform_lit(f, &job_, 0);
    EXPECT_NEAR(out_[0].x, 320, 0.5f) << Name(f);
    EXPECT_NEAR(out_[1].x, 384, 0.5f) << Name(f);
    EXPECT_TRUE(Untouched(2)) << Name(f);
  }
}

TEST_F(SoftwareTnl, FogRunsFromStartToEnd) {
  for (I3D_tnl_family f : kFamilies) {
    // The fog factor sits in the top byte of specular, 255 for none and 0 for full. Between 1000
    // and 5000 it falls in a straight line: depth 3000 gives (5000 - 3000) / 4000 = 0.5, or about
    // 127. The first and last vertices check that it is clamped outside the range.
    Data({{0, 0, 500}, {0, 0, 1000}, {0, 0, 3000}, {0, 0, 5000}, {0, 0, 9000}});
    I3D_transform_unlit(f, &job_);
    EXPECT_EQ(out_[0].specular, 255u << 24) << Name(f);
    EXPECT_EQ(out_[1].specular, 255u << 24) << Name(f);
    EXPECT_NEAR(int(out_[2].specular >> 24), 127, 1) << Name(f);
    EXPECT_EQ(out_[3].specular, 0u) << Name(f);
    EXPECT_EQ(out_[4].specular, 0u) << Name(f);
    EXPECT_EQ(out_[0].specular & 0xFFFFFF, 0u);
  }
  // The SSE2 loop leaves fog to the device.
  Data({{0, 0, 500}});
  // The unlit loop above writes 255 in the top byte at this depth, so a zero here means that no
  // factor was computed, and that the field was still written over the fill pattern.
  I3D_transform_lit(I3D_tnl_family::kSse, &job_, 1);
  EXPECT_EQ(out_[0].specular, 0u);
  // Fog that starts where it ends is a step, not a division by zero.
  I3D_set_tnl_fog(2000, 2000);
  for (I3D_tnl_family f : kFamilies) {
    Data({{0, 0, 1000}, {0, 0, 2000}, {0, 0, 3000}});
    I3D_transform_unlit(f, &job_);
    EXPECT_EQ(out_[0].specular, 255u << 24) << Name(f);
    EXPECT_EQ(out_[1].specular, 0u) << Name(f);
    EXPECT_EQ(out_[2].specular, 0u) << Name(f);
  }
}

TEST_F(SoftwareTnl, Lighting) {
  // A vertex at (0, 0, 1000) facing the eye (normal -z); lights in object space.
  struct Case {
    const char* what;
    int lights;
    // A top byte of 0x80 makes the light subtract: 31 - 127.5 falls below zero and is stopped at
    // 0. A channel above the top is stopped too: 255 * 255 / 256 + 31 becomes 255.
    std::uint32_t colour;
    float lz;  // light position z
    std::uint32_t vertex, want;
    int tolerance;
  } cases[] = {
      {"no light: ambient and the vertex alpha", 0, 0, 0, 0x7F808080, 0x7F1F1F1F, 0},
      // I = 1, att = 1: 128 * 255 / 256 + 31 = 158.5
      {"facing a white light", 1, 0xFFFFFF, 900, 0xFF808080, 0xFF9E9E9E, 1},
      {"a light behind the vertex gives nothing", 1, 0xFFFFFF, 1100, 0xFF808080, 0xFF1F1F1F, 0},
      {"a darkening light goes below zero and stops there", 1, 0x80FFFFFF, 900, 0xFF808080, 0xFF000000, 0},
      {"colour by channel", 1, 0x00FF0000, 900, 0xFFFFFFFF, 0xFFFF1F1F, 1},
  };
  for (I3D_tnl_family f : kFamilies) {
    for (const Case& c : cases) {
      In v{0, 0, 1000, c.vertex};
      Data({v});
      const float pos[3] = {0, 0, c.lz};
      // The light is set even in the case without lights, so there the job's count alone keeps it
      // out.
      I3D_set_tnl_light(f, 0, c.colour, 1, 0, 0);
      I3D_set_tnl_light_position(f, 0, pos);
      job_.light_count = c.lights;
      I3D_transform_lit(f, &job_, 0);
      const std::uint32_t got = out_[0].diffuse;
      // Alpha comes from the vertex and must match exactly; only the colour channels get a
      // tolerance for rounding.
      EXPECT_EQ(got >> 24, c.want >> 24) << Name(f) << ": " << c.what;
      for (int s = 0; s < 24; s += 8)
        EXPECT_NEAR(int((got >> s) & 0xFF), int((c.want >> s) & 0xFF), c.tolerance)
            << Name(f) << ": " << c.what;
    }
  }
}

TEST_F(SoftwareTnl, FamiliesAgreeOnAttenuatedLights) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> d(-200, 200);
  std::uniform_int_distribution<int> b(0, 255);
  std::vector<In> in;
  for (int i = 0; i < 40; ++i) {
    In v{d(rng), d(rng), 1000 + d(rng),
         0xFF000000u | std::uint32_t(b(rng)) << 16 | std::uint32_t(b(rng)) << 8 | std::uint32_t(b(rng))};
    // Random bytes give normals of any length and direction, so the loops are compared on
    // unnormalised input and on vertices facing away as well.
    v.n[0] = std::uint8_t(b(rng)), v.n[1] = std::uint8_t(b(rng)), v.n[2] = std::uint8_t(b(rng));
    in.push_back(v);
  }
  float pos[3][3];
  for (auto& p : pos) p[0] = d(rng), p[1] = d(rng), p[2] = 1000 + d(rng);
  std::vector<std::uint32_t> fpu;
  for (I3D_tnl_family f : kFamilies) {
    Data(in);
    // The third colour has the top byte 0x80, so lights that add and one that subtracts are mixed
    // on the same vertex.
    const std::uint32_t colours[3] = {0xFFC080, 0x4080FF, 0x80303030};
    for (int l = 0; l < 3; ++l) {
      // The last term makes the strength fall with distance, which the Lighting test with 1, 0, 0
      // leaves out.
      I3D_set_tnl_light(f, l, colours[l], 1, 0, 0.00002f);
      I3D_set_tnl_light_position(f, l, pos[l]);
    }
    job_.light_count = 3;
    I3D_transform_lit(f, &job_, 0);
    for (size_t i = 0; i < in.size(); ++i) {
      if (f == I3D_tnl_family::kFpu) {
        fpu.push_back(out_[i].diffuse);
        continue;
      }
      for (int s = 0; s < 32; s += 8)
        EXPECT_NEAR(int((out_[i].diffuse >> s) & 0xFF), int((fpu[i] >> s) & 0xFF), 3) << Name(f) << " " << i;
    }
  }
}

TEST_F(SoftwareTnl, UnlitVerticesKeepTheirColourAndScroll) {
  // Element 0 belongs to the first pair and element 1 to the second: (1, 2) becomes (1.25, 1.5),
  // and the second array's (0.25, 0.5) becomes (0.75, 2.5).
  const float u[4] = {0.25f, 0.5f, 0, 0}, v[4] = {-0.5f, 2, 0, 0};
  for (I3D_tnl_family f : kFamilies) {
    In a{0, 0, 1000, 0x12345678, 1, 2};
    Data({a});
    I3D_set_tnl_scroll(f, u, v);
    I3D_transform_unlit(f, &job_);
    EXPECT_EQ(out_[0].diffuse, 0x12345678u) << Name(f);
    EXPECT_FLOAT_EQ(out_[0].u, 1.25f);
    EXPECT_FLOAT_EQ(out_[0].v, 1.5f);
    // The lit loop copies the pair unchanged.
    I3D_transform_lit(f, &job_, 0);
    EXPECT_FLOAT_EQ(out_[0].u, 1);
    EXPECT_FLOAT_EQ(out_[0].v, 2);
    // The second pair: the second array plus the stage-1 offsets, at byte 32.
    I3D_copy_second_uv(f, &job_);
    EXPECT_FLOAT_EQ(out_[0].u2, 0.75f);
    EXPECT_FLOAT_EQ(out_[0].v2, 2.5f);
  }
}

TEST_F(SoftwareTnl, GeneratedPairs) {
  // Normal bytes (192, 64, 128): n = (0.5, -0.5, 0).
  In a{0, 0, 1000};
  a.n[0] = 192, a.n[1] = 64, a.n[2] = 128;
  In b{0, 0, 1000};                                 // facing the eye: reflects straight back
  const float m[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // a quarter turn
  for (I3D_tnl_family f : kFamilies) {
    Data({a, b});
    I3D_set_tnl_matrix(f, m, kZero);
    I3D_normal_uv(f, &job_);
    // m = n * M = (0.5, 0.5, 0).
    EXPECT_FLOAT_EQ(out_[0].u2, 0.75f) << Name(f);
    EXPECT_FLOAT_EQ(out_[0].v2, 0.25f) << Name(f);
    // The reflection reads the FPU copy, which the share brings up to date.
    if (f != I3D_tnl_family::kFpu) {
      // The FPU copy gets the identity first, so the share that follows has a different matrix to
      // replace.
      I3D_set_tnl_matrix(I3D_tnl_family::kFpu, kIdentity, kZero);
      I3D_share_tnl_matrix(f);
    }
    I3D_reflection_uv(f, &job_);
    // A reflection with neither x nor y lands in the middle of the map, at (0.5, 0.5).
    EXPECT_NEAR(out_[1].u2, 0.5f, 1e-6f);
    EXPECT_NEAR(out_[1].v2, 0.5f, 1e-6f);
    // e = (0, 0, 1), m = (0.5, 0.5, 0): r = -e, straight on.
    EXPECT_NEAR(out_[0].u2, 0.5f, 1e-6f) << Name(f);
  }
  // A pass whose pair would lie beyond the output vertex writes nothing.
  Data({a});
  // A 32-byte vertex ends exactly where the second pair would start; writing it would run into the
  // next vertex.
  job_.stride = 32;
  I3D_normal_uv(I3D_tnl_family::kFpu, &job_);
  I3D_copy_second_uv(I3D_tnl_family::kFpu, &job_);
  I3D_reflection_uv(I3D_tnl_family::kFpu, &job_);
  EXPECT_TRUE(Untouched(0));
}

}  // namespace
