// The occlusion buffer of each kernel set against a ray-cast reference, the
// node tests' answers, and the culler and a headless frame with occluders.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/e3d.h"
#include "engine/e3d_device.h"
#include "engine/frame.h"
#include "engine/math_kernel_sets.h"
#include "engine/occlusion_buffer.h"
#include "engine/render_queue.h"
#include "engine/scene_3di.h"
#include "fixtures/scratch_folder.h"
#include "platform/d3d8/recording.h"
#include "writers/write_3di.h"
#include "writers/write_dds.h"

namespace {

constexpr int kW = 120, kH = 90;
constexpr float kFactor = 0.8f, kWf = kW * kFactor;  // q = 96 / z
constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

struct SetUnderTest {
  const char* name;
  const I3D_occlusion_kernels* k;
  I3D_occlusion_view (*view)();
};
void PrintTo(const SetUnderTest& s, std::ostream* os) { *os << s.name; }
const SetUnderTest kSets[] = {{"Fpu", &I3D_occlusion_fpu, I3D_occlusion_fpu_view},
                              {"Sse", &I3D_occlusion_sse, I3D_occlusion_sse_view},
                              {"Amd3dnow", &I3D_occlusion_3dnow, I3D_occlusion_3dnow_view}};

// Rows of a proper rotation: about y by a, then about x by b.
std::vector<float> Rotation(float a, float b) {
  const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
  const float ry[9] = {ca, 0, -sa, 0, 1, 0, sa, 0, ca}, rx[9] = {1, 0, 0, 0, cb, sb, 0, -sb, cb};
  std::vector<float> out(9);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      out[3 * r + c] = ry[3 * r] * rx[c] + ry[3 * r + 1] * rx[3 + c] + ry[3 * r + 2] * rx[6 + c];
  return out;
}

struct Box {
  float c[3], e[3];
  std::vector<float> rot;
};

// Depth at which the eye ray through screen point (sx, sy) enters the box, 0 when it misses.
float RayDepth(const Box& b, float sx, float sy) {
  const float d[3] = {(sx - kW / 2.0f) / kWf, -(sy - kH / 2.0f) / kWf, 1};
  float enter = -1e30f, leave = 1e30f;
  for (int i = 0; i < 3; ++i) {
    const float* a = &b.rot[3 * i];
    const float dd = d[0] * a[0] + d[1] * a[1] + d[2] * a[2];
    const float cc = b.c[0] * a[0] + b.c[1] * a[1] + b.c[2] * a[2];
    if (std::fabs(dd) < 1e-12f) {
      if (std::fabs(cc) > b.e[i]) return 0;
      continue;
    }
    float t0 = (cc - b.e[i]) / dd, t1 = (cc + b.e[i]) / dd;
    if (t0 > t1) std::swap(t0, t1);
    enter = std::max(enter, t0), leave = std::min(leave, t1);
  }
  return enter <= leave && enter > 0 ? enter : 0;
}

class OcclusionSet : public ::testing::TestWithParam<SetUnderTest> {
 protected:
  void SetUp() override {
    k().free();
    k().resize(kW, kH, kFactor);
    k().clear();
  }
  void TearDown() override { k().free(); }
  const I3D_occlusion_kernels& k() const { return *GetParam().k; }
  I3D_occlusion_view View() const { return GetParam().view(); }
  float Cell(int x, int y) const { return View().cells[y * kW + x]; }
  void Draw(const Box& b) { k().draw_occluder(b.c, b.e, b.rot.data()); }
  int Filled() const {
    int n = 0;
    for (int i = 0; i < kW * kH; ++i) n += View().cells[i] != 0;
    return n;
  }
};

TEST_P(OcclusionSet, OccludersMatchARayCastReference) {
  const Box boxes[] = {
      {{0, 0, 1000}, {200, 150, 10}, Rotation(0, 0)},
      {{100, -50, 800}, {150, 100, 120}, Rotation(0.5f, 0.35f)},    // three faces show
      {{600, -400, 1000}, {300, 300, 50}, Rotation(0.2f, 0)},       // past the right and bottom edges
      {{-700, 300, 900}, {400, 300, 200}, Rotation(-0.3f, -0.6f)},  // past the left and top edges
      {{0, 0, 500}, {5000, 5000, 10}, Rotation(0, 0)},              // the whole buffer
  };
  for (const Box& b : boxes) {
    SetUp();
    Draw(b);
    EXPECT_EQ(View().occluders_drawn, 1);
    int checked_in = 0, checked_out = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // Samples at the cell centre and one cell around it.
        float lo = 1e30f, hi = 0;
        int hits = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const float z = RayDepth(b, x + 0.5f + dx, y + 0.5f + dy);
            if (z == 0) continue;
            ++hits;
            lo = std::min(lo, kWf / z), hi = std::max(hi, kWf / z);
          }
        const float q = Cell(x, y);
        if (hits == 9) {
          // Spans step q per cell from the edge's value, so steep faces run up
          // to a cell's gradient off the centre samples.
          ++checked_in;
          EXPECT_GE(q, lo * 0.97f) << x << "," << y << " box z " << b.c[2];
          EXPECT_LE(q, hi * 1.03f) << x << "," << y << " box z " << b.c[2];
        } else if (hits == 0) {
          ++checked_out;
          EXPECT_EQ(q, 0.0f) << x << "," << y << " box z " << b.c[2];
        }
      }
    EXPECT_GT(checked_in, 20);
  }
}

TEST_P(OcclusionSet, EachCellKeepsTheNearestOccluder) {
  const Box far_box{{0, 0, 3000}, {2000, 2000, 10}, Rotation(0, 0)};
  const Box near_box{{0, 0, 1000}, {100, 100, 10}, Rotation(0, 0)};
  Draw(near_box);
  Draw(far_box);
  EXPECT_NEAR(Cell(60, 45), kWf / 990, 1e-4);
  EXPECT_NEAR(Cell(10, 10), kWf / 2990, 1e-4);
}

TEST_P(OcclusionSet, FacesThatCannotShowDrawNothing) {
  const Box cases[] = {
      {{0, 0, 1000}, {200, 0, 200}, Rotation(0, 0)},        // flat at eye height: every face edge-on
      {{0, 0, 50}, {300, 300, 300}, Rotation(0.3f, 0.2f)},  // the eye is inside
      {{0, 0, -2000}, {300, 300, 300}, Rotation(0, 0)},     // behind the eye
      {{5000, 0, 1000}, {100, 100, 100}, Rotation(0, 0)},   // beside the buffer
  };
  for (const Box& b : cases) {
    SetUp();
    Draw(b);
    EXPECT_EQ(Filled(), 0) << b.c[0] << " " << b.c[2];
  }
  // The side faces of the inside case would be cut at the near plane, never drawn behind it.
  SetUp();
  Draw({{0, 0, 50}, {300, 300, 300}, Rotation(0, 0)});
  EXPECT_EQ(View().occluders_drawn, 0);
}

TEST_P(OcclusionSet, AFaceCrossingTheNearPlaneIsCutAtQOne) {
  // Seen from the side, the box reaches from z = 20 to z = 400.
  Draw({{-300, 0, 210}, {100, 100, 190}, Rotation(0, 0)});
  ASSERT_GT(Filled(), 0);
  for (int i = 0; i < kW * kH; ++i) ASSERT_LE(View().cells[i], 1.0f);
}

TEST_P(OcclusionSet, ResizeKeepsOrRenewsTheBuffer) {
  Draw({{0, 0, 1000}, {200, 150, 10}, Rotation(0, 0)});
  const int filled = Filled();
  ASSERT_GT(filled, 0);
  k().resize(kW, kH, kFactor);
  EXPECT_EQ(Filled(), filled);
  k().resize(kW, kH, 1.0f);  // a new factor only
  EXPECT_EQ(Filled(), filled);
  EXPECT_EQ(View().factor, 1.0f);
  k().resize(160, 120, 1.0f);
  EXPECT_EQ(View().width, 160);
  EXPECT_EQ(Filled(), 0);
  // Rows beyond the edge tables are refused; the buffer stays as it was.
  k().resize(320, 241, 1.0f);
  EXPECT_EQ(View().height, 120);
  k().clear();
  EXPECT_EQ(View().occluders_drawn, 0);
  k().free();
  EXPECT_EQ(View().cells, nullptr);
  // Without a buffer nothing is drawn and nothing is hidden.
  Draw({{0, 0, 1000}, {200, 150, 10}, Rotation(0, 0)});
  const float c[3] = {0, 0, 5000}, e[3] = {10, 10, 10};
  EXPECT_EQ(k().test_sphere(c, 10), 0);
  EXPECT_EQ(k().test_box(c, e, 0, kIdentity), 0);
}

TEST_P(OcclusionSet, DebugCopyShowsOccludersInGreen) {
  Draw({{0, 0, 1000}, {200, 150, 10}, Rotation(0, 0)});
  std::vector<std::uint32_t> px(160 * 100, 0xDEADBEEF);
  k().copy_out(px.data(), 160 * 4 + 3, 32, 160, 100);  // the pitch is taken down to a multiple of four
  EXPECT_EQ(px[45 * 160 + 60], 0xFF00u);
  EXPECT_EQ(px[0], 0u);
  EXPECT_EQ(px[100 * 160 - 1], 0xDEADBEEFu);  // outside the 120 x 90 corner

  std::vector<std::uint16_t> px16(130 * 95, 0xBEEF);
  k().copy_out(px16.data(), 130 * 2 + 1, 16, 130, 95);
  EXPECT_EQ(px16[45 * 130 + 60], 0x07E0);
  EXPECT_EQ(px16[0], 0);

  // Another depth receives nothing; a smaller destination only its own size.
  std::vector<std::uint32_t> other(160 * 100, 7);
  k().copy_out(other.data(), 160 * 3, 24, 160, 100);
  k().copy_out(other.data(), 160 * 4, 8, 160, 100);
  EXPECT_EQ(std::count(other.begin(), other.end(), 7u), 160 * 100);
  std::vector<std::uint32_t> small(64 * 48 + 1, 7);
  k().copy_out(small.data(), 64 * 4, 32, 64, 48);
  EXPECT_EQ(small.back(), 7u);
}

TEST_P(OcclusionSet, DebugGreenScalesWithDepth) {
  // q = 96 / 5e8 gives 12750000 q = 2.4: a faint green of 2.
  Draw({{0, 0, 5e8f}, {5e9f, 5e9f, 10}, Rotation(0, 0)});
  std::vector<std::uint32_t> px(kW * kH, 0);
  k().copy_out(px.data(), kW * 4, 32, kW, kH);
  EXPECT_EQ(px[45 * kW + 60], 2u << 8);
}

// A wall at z = 1990 covering screen x 35.9 .. 84.1 and y 25.7 .. 64.3.
class OcclusionTests : public OcclusionSet {
 protected:
  void SetUp() override {
    OcclusionSet::SetUp();
    Draw({{0, 0, 2000}, {500, 400, 10}, Rotation(0, 0)});
  }
};

TEST_P(OcclusionTests, SpheresAreHiddenOnlyWhenWhollyBehind) {
  struct Case {
    float x, y, z, r;
    int hidden;
  } cases[] = {
      {0, 0, 4000, 100, 1},      // well behind the wall
      {0, 300, 6000, 150, 1},    // behind, off centre
      {1005, 0, 4000, 200, 0},   // straddles the wall's right edge
      {0, 750, 4000, 100, 0},    // peeks over the top
      {0, 0, 3000, 900, 0},      // larger than the wall
      {0, 0, 1500, 100, 0},      // in front of the wall
      {0, 0, 2000, 100, 0},      // reaches through it
      {0, 0, 150, 100, 0},       // nearer than W f
      {-2000, 0, 4000, 100, 0},  // beside the wall: its centre cell is empty
  };
  for (const Case& c : cases) {
    const float centre[3] = {c.x, c.y, c.z};
    EXPECT_EQ(k().test_sphere(centre, c.r) != 0, c.hidden != 0)
        << c.x << " " << c.y << " " << c.z << " " << c.r;
  }
}

TEST_P(OcclusionTests, BoxesAnswerHiddenInFrontOrUndecided) {
  struct Case {
    float c[3], e[3];
    int answer;
  } cases[] = {
      {{0, 0, 4000}, {100, 100, 100}, 1},
      {{0, 0, 2000}, {100, 100, 200}, -1},     // the wall lies between its near and far depth
      {{400, 0, 4000}, {800, 100, 100}, -1},   // centre covered, rectangle not
      {{-1500, 0, 4000}, {100, 100, 100}, 0},  // centre cell empty
      {{-1100, 0, 4000}, {400, 100, 100}, 0},  // centre cell empty, the rest partly behind
      {{0, 0, 1500}, {100, 100, 100}, 0},      // in front of the wall
      {{0, 0, 150}, {100, 100, 100}, -1},      // nearer than W f
  };
  for (const Case& c : cases)
    EXPECT_EQ(k().test_box(c.c, c.e, 0, kIdentity), c.answer) << c.c[0] << " " << c.c[2] << " " << c.e[0];
  // The depth extent follows the camera rotation: turned a quarter about y,
  // the box's x extent lies along the view's z and reaches through the wall.
  const float turn[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  const float c[3] = {0, 0, 2300}, e[3] = {400, 50, 50};
  EXPECT_EQ(k().test_box(c, e, 0, kIdentity), 1);
  EXPECT_EQ(k().test_box(c, e, 0, turn), -1);
}

TEST_P(OcclusionSet, WithoutOccludersNothingIsHidden) {
  const float c[3] = {0, 0, 4000}, e[3] = {100, 100, 100};
  EXPECT_EQ(k().test_sphere(c, 100), 0);
  EXPECT_EQ(k().test_box(c, e, 0, kIdentity), 0);
  // A face that never reached the rasteriser leaves the frame without occluders.
  Draw({{0, 0, -2000}, {300, 300, 300}, Rotation(0, 0)});
  EXPECT_EQ(k().test_sphere(c, 100), 0);
}

TEST_P(OcclusionSet, RectanglesBeyondTheBufferCountAsHidden) {
  Draw({{0, 0, 1000}, {50000, 50000, 10}, Rotation(0, 0)});  // every cell covered
  struct Case {
    float x, y;
  } cases[] = {{1e6f, 0}, {-1e6f, 0}, {0, 1e6f}, {0, -1e6f}};
  for (const Case& c : cases) {
    const float centre[3] = {c.x, c.y, 5000};
    EXPECT_NE(k().test_sphere(centre, 10), 0) << c.x << " " << c.y;
  }
  const float centre[3] = {0, 0, 5000};
  EXPECT_NE(k().test_sphere(centre, 10), 0);
}

INSTANTIATE_TEST_SUITE_P(Sets, OcclusionSet, ::testing::ValuesIn(kSets),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Sets, OcclusionTests, ::testing::ValuesIn(kSets),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OcclusionChoice, EachSetNumberInstallsItsOwnTable) {
  struct Case {
    int set, installed;
    const I3D_occlusion_kernels* table;
  } cases[] = {{2, 2, &I3D_occlusion_3dnow},
               {0, 0, &I3D_occlusion_fpu},
               {1, 1, &I3D_occlusion_sse},
               {7, 1, &I3D_occlusion_sse}};  // an unknown number changes nothing
  for (const Case& c : cases) {
    I3D_select_occlusion_kernels(c.set);
    EXPECT_EQ(I3D_selected_occlusion_kernels(), c.installed);
    EXPECT_EQ(gI3DOcclusion.test_sphere, c.table->test_sphere);
  }
  // Switching does not carry the buffer over.
  I3D_occlusion_resize(kW, kH, kFactor);
  ASSERT_NE(I3D_occlusion_sse_view().cells, nullptr);
  I3D_select_occlusion_kernels(0);
  EXPECT_EQ(I3D_occlusion_sse_view().cells, nullptr);
}

// ---- the culler and a frame ---------------------------------------------------

// An occluder wall at z = 3000 (x and y within 1000) and nodes behind it, culled
// with the occlusion bit in a 640 x 480 view of zoom 1 (q = 120 / z).
class OccludedCulling : public ::testing::Test {
 protected:
  void SetUp() override {
    gE3D.occlusion = 1;
    I3D_select_occlusion_kernels(0);
    E3D_set_view(0, 0, 640, 480, 1.0f, 100000);
    E3D_set_occlusion_factor(1.0f);
    E3D_set_camera(eye_, kIdentity);
    E3D_clear(0, 1, 0, 0, 0);
    E3D_start_objects();
  }
  void TearDown() override {
    E3D_start_objects();
    I3D_occlusion_free();
    gE3D.occlusion = 0;
  }
  E3D_node& Node(float x, float y, float z, float r, std::uint32_t flags) {
    nodes_.emplace_back();
    E3D_node& n = nodes_.back();
    n.flags = flags;
    n.centre[0] = x, n.centre[1] = y, n.centre[2] = z;
    n.radius = r;
    std::memcpy(n.rotation, kIdentity, sizeof kIdentity);
    return n;
  }
  E3D_node& Wall() {
    E3D_node& w = Node(0, 0, 3000, 1500, kNodeSpecialCull);
    w.half_extents[0] = 1000, w.half_extents[1] = 1000, w.half_extents[2] = 50;
    return w;
  }
  const float eye_[3] = {0, 0, 0};
  std::deque<E3D_node> nodes_;
};

TEST_F(OccludedCulling, AnOccluderHidesWhatIsWhollyBehindIt) {
  E3D_node& hidden = Node(0, 200, 8000, 300, kNodeMeshMask | kNodeOwnRotation);
  // The wall's right edge lies at x = 2700 at this depth.
  E3D_node& partly = Node(2700, 0, 8000, 300, kNodeMeshMask | kNodeOwnRotation);
  E3D_node& before = Node(0, 0, 2000, 300, kNodeMeshMask | kNodeOwnRotation);
  const std::uint32_t flags = kClipSides | kClipNear | kClipFar | kClipOcclusion;
  EXPECT_EQ(E3D_draw_object(&Wall(), flags), 0);
  EXPECT_EQ(E3D_draw_object(&hidden, flags), 0);
  EXPECT_EQ(E3D_draw_object(&partly, flags), 1);
  EXPECT_EQ(E3D_draw_object(&before, flags), 1);
  ASSERT_EQ(gI3DQueue.count, 2);
  EXPECT_EQ(gI3DQueue.entries[0].node, &partly);
  EXPECT_EQ(gI3DQueue.entries[1].node, &before);
  // Without the occlusion bit the same node is queued.
  EXPECT_EQ(E3D_draw_object(&hidden, kClipSides | kClipNear | kClipFar), 1);
  // The next frame's clear forgets the wall.
  E3D_clear(0, 1, 0, 0, 0);
  EXPECT_EQ(E3D_draw_object(&hidden, flags), 1);
}

TEST_F(OccludedCulling, AGroupInFrontOfTheOccludersStopsTestingBelow) {
  E3D_draw_object(&Wall(), kClipSides | kClipNear | kClipFar | kClipOcclusion);
  // Left of the wall: the group's centre cell is empty, so its children are not tested.
  E3D_node& child = Node(-4000, 0, 8000, 100, kNodeMeshMask | kNodeOwnRotation);
  E3D_node& group = Node(-4000, 0, 8000, 500, kNodeGroup | kNodeOwnRotation);
  group.half_extents[0] = group.half_extents[1] = group.half_extents[2] = 300;
  group.first_child = &child;
  E3D_draw_object(&group, kClipSides | kClipNear | kClipFar | kClipOcclusion);
  ASSERT_EQ(gI3DQueue.count, 1);
  EXPECT_EQ(gI3DQueue.entries[0].clip_flags & kClipOcclusion, 0u);
  // Behind the wall the whole group is skipped.
  E3D_start_objects();
  group.centre[0] = child.centre[0] = 0;
  EXPECT_EQ(E3D_draw_object(&group, kClipSides | kClipNear | kClipFar | kClipOcclusion), 0);
  EXPECT_EQ(gI3DQueue.count, 0);
}

// A headless frame on the recording device: a loaded scene with an occluder,
// an object behind it and one that shows past its edge.
class OccludedFrame : public ::testing::Test {
 protected:
  void TearDown() override {
    E3D_unload_3di(&handle_);
    E3D_exit();
    d3d8::UseOpenGLBackend();
  }
  void Start(int occlusion) {
    d3d8::UseRecordingBackend(setup_);
    ASSERT_EQ(E3D_init(nullptr, nullptr), 0);
    E3D_device_properties p{};
    ASSERT_EQ(E3D_get_device_properties(&p), 0);
    E3D_device_settings set{};
    set.width = 640, set.height = 480, set.bits = 32, set.use_hw_tnl = 1, set.occlusion = occlusion;
    ASSERT_EQ(E3D_set_device_properties(&set), 0);
    E3D_set_view(0, 0, 640, 480, 1.0f, 100000.0f);
    E3D_set_occlusion_factor(1.0f);

    writers::Scene3di s;
    writers::Scene3diMaterial m;
    m.name = "PLAIN";
    s.materials.push_back(m);
    auto quad = [&](float x, float y, float z, float half) {
      int leaf = writers::add_mesh_leaf(s, writers::square_vertices(0, 0, half), {0, 1, 2, 0, 2, 3}, 0);
      s.nodes[leaf].flags = kNodeMeshMask | kNodeOwnRotation;
      s.nodes[leaf].centre[0] = x, s.nodes[leaf].centre[1] = y, s.nodes[leaf].centre[2] = z;
      s.nodes[leaf].radius = half * 1.5f;
      return leaf;
    };
    writers::Scene3diNode wall;
    wall.flags = kNodeSpecialCull;
    wall.centre[2] = 3000, wall.radius = 1500;
    wall.half_extents[0] = wall.half_extents[1] = 1000, wall.half_extents[2] = 50;
    s.nodes.push_back(wall);
    s.objects.push_back({"wall", int(s.nodes.size()) - 1});
    s.objects.push_back({"hidden", quad(0, 0, 8000, 200)});
    s.objects.push_back({"partly", quad(2700, 0, 8000, 200)});
    const std::string path = dir_ / "scene.3di";
    ASSERT_TRUE(writers::write_file_atomic(path, writers::write_3di(s)));
    ASSERT_EQ(E3D_load_3di(path.c_str(), &handle_), 0);
    for (int i = 0; i < handle_.object_count; ++i)
      std::memcpy(handle_.objects[i].root->rotation, kIdentity, sizeof kIdentity);
  }
  int DrawFrame() {
    EXPECT_EQ(E3D_start_scene(), 0);
    E3D_clear(0xFF000000, 1.0f, 0, 1, 1);
    const float eye[3] = {0, 0, 0};
    E3D_set_camera(eye, kIdentity);
    E3D_reset_statistics();
    E3D_start_objects();
    for (int i = 0; i < handle_.object_count; ++i) E3D_draw_object(handle_.objects[i].root, gE3DRenderFlags);
    E3D_draw_objects();
    E3D_end_scene();
    int objects = 0;
    E3D_get_statistics(&objects, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return objects;
  }
  d3d8::RecordingSetup setup_;
  E3D_3di_handle handle_{};
  fixtures::ScratchFolder dir_{"occlusion_test"};
};

TEST_F(OccludedFrame, TheObjectBehindTheOccluderIsNotDrawn) {
  Start(1);
  EXPECT_EQ(I3D_occlusion_state().width, kW);
  EXPECT_EQ(DrawFrame(), 1);
  ASSERT_EQ(gI3DQueue.count, 1);
  EXPECT_EQ(gI3DQueue.entries[0].node, handle_.objects[2].root);

  // The debug view paints the wall's cells green in the back buffer's corner.
  E3D_show_occlusion_buffer();
  d3d8::IDirect3DSurface8* bb = nullptr;
  ASSERT_EQ(gE3DDevice->GetBackBuffer(0, d3d8::D3DBACKBUFFER_TYPE_MONO, &bb), 0);
  d3d8::D3DLOCKED_RECT lr;
  ASSERT_EQ(bb->LockRect(&lr, nullptr, d3d8::D3DLOCK_READONLY), 0);
  auto pixel = [&](int x, int y) {
    std::uint32_t v;
    std::memcpy(&v, static_cast<const std::uint8_t*>(lr.pBits) + y * lr.Pitch + 4 * x, 4);
    return v & 0xFFFFFF;
  };
  EXPECT_EQ(pixel(60, 45), 0xFF00u);
  EXPECT_EQ(pixel(5, 5), 0u);
  bb->UnlockRect();
  bb->Release();
}

TEST_F(OccludedFrame, WithoutOcclusionBothObjectsAreDrawn) {
  Start(0);
  EXPECT_EQ(DrawFrame(), 2);
}

}  // namespace
