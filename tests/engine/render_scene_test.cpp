// A scene of every kind of object drawn headless through the queue and the
// hardware transform path on the OpenGL backend, and properties of the frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/animation_layout.h"
#include "engine/camera.h"
#include "engine/e3d.h"
#include "engine/e3d_device.h"
#include "engine/render_queue.h"
#include "engine/scene_3di.h"
#include "engine/static_lights.h"
#include "engine/texture_slots.h"
#include "fixtures/scratch_folder.h"
#include "platform/d3d8/recording.h"
#include "writers/write_3di.h"
#include "writers/write_dds.h"

using namespace d3d8;

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr std::uint32_t kClear = 0xFF000000;

std::filesystem::path gTextureDir;

int LoadFromFolder(E3D_texture_slot* slot) {
  std::string path = (gTextureDir / (std::string(slot->name) + ".dds")).string();
  return E3D_load_texture(path.c_str(), slot);
}

// A grid of (na + 1) x (nb + 1) vertices around the node centre, spanned by
// a (to the right on screen) and b (up on screen), so that its triangles run
// counter-clockwise on screen and survive the clockwise culling.
int Grid(writers::Scene3di& s, const float centre[3], const float a[3], const float b[3], int na, int nb,
         std::uint32_t colour, int material, std::uint32_t vertex_flags = 0,
         std::uint32_t node_flags = kNodeMeshMask) {
  std::vector<writers::Scene3diVertex> v;
  for (int j = 0; j <= nb; ++j)
    for (int i = 0; i <= na; ++i) {
      float fa = 2.0f * float(i) / float(na) - 1, fb = 2.0f * float(j) / float(nb) - 1;
      writers::Scene3diVertex x;
      x.x = fa * a[0] + fb * b[0], x.y = fa * a[1] + fb * b[1], x.z = fa * a[2] + fb * b[2];
      x.diffuse = colour;
      x.u = float(i) / float(na), x.v = 1 - float(j) / float(nb);
      x.normal[0] = 128, x.normal[1] = 128, x.normal[2] = 0;  // towards the eye
      v.push_back(x);
    }
  std::vector<std::uint16_t> idx;
  for (int j = 0; j < nb; ++j)
    for (int i = 0; i < na; ++i) {
      std::uint16_t p = std::uint16_t(j * (na + 1) + i), r = std::uint16_t(p + 1),
                    u = std::uint16_t(p + na + 1);
      idx.insert(idx.end(), {p, r, std::uint16_t(u + 1), p, std::uint16_t(u + 1), u});
    }
  int leaf = writers::add_mesh_leaf(s, v, idx, material, vertex_flags);
  for (int k = 0; k < 3; ++k) s.nodes[leaf].centre[k] = centre[k];
  s.nodes[leaf].flags = node_flags;
  return leaf;
}

int Rect(writers::Scene3di& s, float x0, float x1, float y0, float y1, float z, std::uint32_t colour,
         int material, int na = 1, int nb = 1, std::uint32_t vertex_flags = 0,
         std::uint32_t node_flags = kNodeMeshMask) {
  const float c[3] = {(x0 + x1) / 2, (y0 + y1) / 2, z}, a[3] = {(x1 - x0) / 2, 0, 0},
              b[3] = {0, (y1 - y0) / 2, 0};
  return Grid(s, c, a, b, na, nb, colour, material, vertex_flags, node_flags);
}

class RenderScene : public ::testing::Test {
 protected:
  void SetUp() override {
    gTextureDir = folder_.path();
    E3D_set_texture_loader(LoadFromFolder);
    UseOpenGLBackend();
    ASSERT_EQ(E3D_init(nullptr, nullptr), 0);
    E3D_device_properties p{};
    ASSERT_EQ(E3D_get_device_properties(&p), S_OK);
    E3D_device_settings set{};
    set.width = kWidth, set.height = kHeight, set.bits = 32, set.use_hw_tnl = 1, set.dynamic_lighting = 1;
    ASSERT_EQ(E3D_set_device_properties(&set), S_OK);
    E3D_set_view(0, 0, kWidth, kHeight, 1.0f, 10000.0f);
  }
  void TearDown() override {
    E3D_unload_3di(&handle_);
    E3D_clear_static_lights();
    E3D_fog_off();
    E3D_exit();
    E3D_set_texture_loader(nullptr);
  }
  void WriteTexture(const char* name, const writers::Image& image) {
    ASSERT_TRUE(writers::write_file_atomic((gTextureDir / (std::string(name) + ".dds")).string(),
                                           writers::write_dds(image, writers::Dxt::dxt5, 1)));
  }
  // Ground, textured box, alpha-tested fence, blended pane, wireframe quad,
  // a quad lit by two lights; one object behind the eye, one beyond the far plane.
  void BuildScene() {
    WriteTexture("white", writers::solid_image(16, 16, 0xFFFFFFFF));
    WriteTexture("red", writers::solid_image(16, 16, 0xFFFF0000));
    writers::Image fence = writers::solid_image(16, 16, 0xFFFFFF00);
    for (int y = 0; y < 16; ++y)
      for (int x = 4; x < 16; x += 8)
        for (int k = 0; k < 4; ++k) fence.pixels[y * 16 + x + k] = 0x00FFFF00;  // holes
    WriteTexture("fence", fence);

    writers::Scene3di s;
    s.textures = {"white", "red", "fence"};
    auto material = [&](const char* name, std::uint32_t flags, int texture, std::uint32_t stage0 = 1) {
      writers::Scene3diMaterial m;
      m.name = name;
      m.flags = flags | 0x20;
      m.stage_textures[0] = texture;
      m.stage_flags[0] = stage0;
      s.materials.push_back(m);
      return int(s.materials.size()) - 1;
    };
    const int white = material("WHITE", 0, 0), red = material("RED", 0, 1);
    const int fence_m = material("FENCE", 0, 2, 1 | 0x2), glass = material("GLASS", 0x1 | 0x4, 0);
    const int lit_m = material("LIT", 0, 0);  // separate, so the lit batch is not the last one drawn

    const float gc[3] = {0, -300, 3250}, ga[3] = {3000, 0, 0}, gb[3] = {0, 0, 2750};
    s.objects.push_back({"ground", Grid(s, gc, ga, gb, 4, 8, 0xFF808080, white)});
    s.objects.push_back({"box", Rect(s, -300, 300, -300, 300, 2700, 0xFFFFFFFF, red)});
    s.objects.push_back({"pane", Rect(s, -150, 150, -150, 150, 2000, 0x80FFFFFF, glass)});
    s.objects.push_back({"fence", Rect(s, 300, 800, -200, 200, 2000, 0xFFFFFFFF, fence_m)});
    s.objects.push_back({"wire", Rect(s, -900, -500, -50, 120, 2000, 0xFF00FFFF, white, 1, 1, 0,
                                      kNodeMeshMask | kNodeWireframe)});
    s.objects.push_back({"lit", Rect(s, -600, 600, 200, 400, 1200, 0xFFFFFFFF, lit_m, 24, 4, kVertexNormals,
                                     kNodeMeshMask | kNodePointLights)});
    s.objects.push_back({"behind", Rect(s, -100, 100, -100, 100, -2000, 0xFFFFFFFF, white)});
    s.objects.push_back({"beyond", Rect(s, -100, 100, -100, 100, 20000, 0xFFFFFFFF, white)});
    std::string path = (gTextureDir / "scene.3di").string();
    ASSERT_TRUE(writers::write_file_atomic(path, writers::write_3di(s)));
    ASSERT_EQ(E3D_load_3di(path.c_str(), &handle_), 0);

    E3D_clear_static_lights();
    for (float x : {-500.0f, 500.0f}) {
      E3D_light* l = E3D_add_static_light();
      ASSERT_NE(l, nullptr);
      l->position[0] = x, l->position[1] = 300, l->position[2] = 1000;
      l->colour = 0xFFFFFF;
      E3D_init_light(l, 600, 0.05f);
    }
    E3D_build_static_lights();
    E3D_set_ambient(0xFF000000);
  }
  void Render() {
    ASSERT_EQ(E3D_start_scene(), S_OK);
    E3D_clear(kClear, 1.0f, 0, 1, 1);
    const float eye[3] = {0, 0, 0}, axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    E3D_set_camera(eye, axes);
    E3D_set_fog(1000, 6000, 0xFF0000FF, 0);
    E3D_reset_statistics();
    E3D_start_objects();
    for (int i = 0; i < handle_.object_count; ++i) E3D_draw_object(handle_.objects[i].root, gE3DRenderFlags);
    E3D_draw_objects();
    E3D_end_scene();
    IDirect3DSurface8* bb = nullptr;
    ASSERT_EQ(gE3DDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), S_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY), S_OK);
    pixels_.assign(size_t(kWidth) * kHeight, 0);
    for (int y = 0; y < kHeight; ++y)
      std::memcpy(&pixels_[size_t(y) * kWidth],
                  static_cast<const BYTE*>(lr.pBits) + size_t(y) * size_t(lr.Pitch), size_t(kWidth) * 4);
    bb->UnlockRect();
    bb->Release();
  }
  std::uint32_t At(int x, int y) const { return pixels_[size_t(y) * kWidth + size_t(x)] | 0xFF000000u; }
  static int R(std::uint32_t c) { return int((c >> 16) & 0xFF); }
  static int G(std::uint32_t c) { return int((c >> 8) & 0xFF); }
  static int B(std::uint32_t c) { return int(c & 0xFF); }
  // Screen position of a camera-space point for the view above.
  static int Sx(float x, float z) { return int(320 + 640 * x / z); }
  static int Sy(float y, float z) { return int(240 - 640 * y / z); }

  fixtures::ScratchFolder folder_{"render_scene"};
  E3D_3di_handle handle_;
  std::vector<std::uint32_t> pixels_;
};

TEST_F(RenderScene, EveryKindOfObjectShowsItsProperty) {
  BuildScene();
  Render();

  // Culled objects are not in the statistics: six of eight objects are drawn.
  int objects = 0, polygons = 0;
  E3D_get_statistics(&objects, &polygons, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(objects, 6);
  EXPECT_EQ(gI3DQueue.count, 6);

  // The blended pane over the opaque red box: both colours in the middle,
  // pure (fogged) red beside the pane.
  const std::uint32_t mixed = At(320, 240), box = At(Sx(250, 2700), 240);
  EXPECT_GT(R(box), 100) << std::hex << box;
  EXPECT_LT(G(box), 40) << std::hex << box;
  EXPECT_GT(G(mixed), 80) << std::hex << mixed;
  EXPECT_GT(R(mixed), 80) << std::hex << mixed;

  // The fence: yellow where its texture is opaque, holes onto the clear colour.
  const int fy = Sy(0, 2000);
  const std::uint32_t solid = At(Sx(300 + 500 * 2.0f / 16, 2000), fy),
                      hole = At(Sx(300 + 500 * 6.0f / 16, 2000), fy);
  EXPECT_GT(R(solid), 100) << std::hex << solid;
  EXPECT_GT(G(solid), 100) << std::hex << solid;
  EXPECT_EQ(hole, kClear) << std::hex << hole;

  // The wireframe quad: its edges are drawn, its inside is not.
  const int wx0 = Sx(-900, 2000), wx1 = Sx(-500, 2000), wy0 = Sy(120, 2000), wy1 = Sy(-50, 2000);
  EXPECT_EQ(At((wx0 + wx1) / 2 - 20, (wy0 + wy1) / 2 - 5), kClear);
  int edge = 0, inside = 0;
  for (int y = wy0; y <= wy1; ++y)
    for (int x = wx0; x <= wx1; ++x) {
      std::uint32_t c = At(x, y);
      if (c == kClear) continue;
      ++inside;
      if (x <= wx0 + 1 || x >= wx1 - 1 || y <= wy0 + 1 || y >= wy1 - 1) ++edge;
    }
  EXPECT_GT(edge, 20);
  EXPECT_LT(inside, (wx1 - wx0) * (wy1 - wy0) / 4);

  // The lit quad: bright in front of each light, darker between them and at its ends.
  const int ly = Sy(300, 1200);
  const std::uint32_t left = At(Sx(-500, 1200), ly), right = At(Sx(500, 1200), ly), middle = At(320, ly);
  EXPECT_GT(R(left), R(middle) + 30) << std::hex << left << " " << middle;
  EXPECT_GT(R(right), R(middle) + 30) << std::hex << right << " " << middle;
  EXPECT_GT(R(left), 60) << std::hex << left;

  // Fog: the ground turns towards the fog colour with distance.
  const std::uint32_t near_ground = At(320, kHeight - 2),
                      far_ground = At(Sx(-2000, 5500), Sy(-300, 5500) + 1);
  EXPECT_GT(R(near_ground), 90) << std::hex << near_ground;
  EXPECT_GT(B(far_ground) - R(far_ground), B(near_ground) - R(near_ground) + 60)
      << std::hex << near_ground << " " << far_ground;
}

}  // namespace

namespace {

// An animated object whose one bone carries a red square from the left of
// the view at frame 0 to its right at frame 1.
TEST_F(RenderScene, AnimatedSquareFollowsItsBone) {
  WriteTexture("red", writers::solid_image(16, 16, 0xFFFF0000));
  writers::Scene3di s;
  s.textures = {"red"};
  writers::Scene3diMaterial m;
  m.name = "RED";
  m.flags = 0x20;
  m.stage_textures[0] = 0;
  m.stage_flags[0] = 1;
  s.materials.push_back(m);
  // Model space has z up: the square spans x and z.
  const float c[3] = {0, 0, 0}, a[3] = {150, 0, 0}, b[3] = {0, 0, 150};
  const int square = Grid(s, c, a, b, 1, 1, 0xFFFFFFFF, 0, 0x400 | 0x800);
  s.vertex_data.back().bone_groups = {{0, 4}};
  writers::Scene3diAnimation anim;
  anim.bones.resize(1);
  anim.sequences.resize(1);
  anim.sequences[0].channels.resize(1);
  anim.sequences[0].channels[0][0] = {{{-400, 400}, 2}};
  anim.sequences[0].box_min[0] = -600, anim.sequences[0].box_max[0] = 600;
  anim.slots.push_back({1, {square}});
  s.animations.push_back(anim);
  writers::Scene3diNode rig;
  rig.flags = 0x20;
  rig.centre[2] = 2000;
  rig.animation = 0;
  s.nodes.push_back(rig);
  s.objects.push_back({"rig", int(s.nodes.size()) - 1});
  std::string path = (gTextureDir / "rig.3di").string();
  ASSERT_TRUE(writers::write_file_atomic(path, writers::write_3di(s)));
  ASSERT_EQ(E3D_load_3di(path.c_str(), &handle_), 0);
  E3D_set_ambient(0xFFFFFFFF);

  std::uint8_t* instance = handle_.objects[0].root->animation;
  ASSERT_NE(instance, nullptr);
  for (float time : {0.0f, 1.0f}) {
    SCOPED_TRACE(time);
    std::memcpy(instance + kInstanceTimeA, &time, 4);
    std::memset(instance + kInstanceBonesComputed, 0, 4);  // the bones are computed again
    Render();
    const int left = Sx(-400, 2000), right = Sx(400, 2000);
    const std::uint32_t shown = At(time == 0 ? left : right, 240), empty = At(time == 0 ? right : left, 240);
    EXPECT_GT(R(shown), 100) << std::hex << shown;
    EXPECT_LT(G(shown), 40) << std::hex << shown;
    EXPECT_EQ(empty, kClear) << std::hex << empty;
  }
}

}  // namespace
