// Frames drawn through the software transform loops and the clipper on the
// OpenGL backend look like the same frame through hardware transform.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/e3d.h"
#include "engine/e3d_device.h"
#include "engine/render_queue.h"
#include "engine/scene_3di.h"
#include "engine/texture_slots.h"
#include "fixtures/scratch_folder.h"
#include "platform/d3d8/recording.h"
#include "writers/write_3di.h"
#include "writers/write_dds.h"

using namespace d3d8;

namespace {

constexpr int kWidth = 640, kHeight = 480;
// Opaque black; the coverage count below treats any other colour as drawn.
constexpr std::uint32_t kClear = 0xFF000000;

// The texture loader is a plain function and can't reach the fixture, so SetUp leaves the folder
// here for it.
std::filesystem::path gDir;

int LoadFromFolder(E3D_texture_slot* slot) {
  // Slot names carry no extension: "white" is read from white.dds.
  return E3D_load_texture((gDir / (std::string(slot->name) + ".dds")).string().c_str(), slot);
}

// A grid of (n + 1)^2 vertices spanned by a (right on screen) and b (up on
// screen) around c, its colours running across it.
int Grid(writers::Scene3di& s, const float c[3], const float a[3], const float b[3], int n) {
  std::vector<writers::Scene3diVertex> v;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      // Maps the grid steps to -1 to 1; with n = 8, column 0 gives -1, column 4 gives 0 and column
      // 8 gives 1. Positions are relative to c, which is stored in the node further down.
      const float fa = 2.0f * float(i) / float(n) - 1, fb = 2.0f * float(j) / float(n) - 1;
      writers::Scene3diVertex x;
      x.x = fa * a[0] + fb * b[0], x.y = fa * a[1] + fb * b[1], x.z = fa * a[2] + fb * b[2];
      // Red grows with i and green with j, so a misplaced vertex changes the colours around it.
      // The constant blue keeps every vertex colour different from the black background.
      x.diffuse = 0xFF000000u | std::uint32_t(255 * i / n) << 16 | std::uint32_t(255 * j / n) << 8 | 0x60;
      v.push_back(x);
    }
  std::vector<std::uint16_t> idx;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      // p is a cell's lower left corner, r the one to its right and u the one above. With n = 8, i
      // = 1 and j = 2 they are 19, 20 and 28, giving the triangles 19, 20, 29 and 19, 29, 28. The
      // indices have 16 bits, so (n + 1)^2 must not exceed 65536.
      const std::uint16_t p = std::uint16_t(j * (n + 1) + i), r = std::uint16_t(p + 1),
                          u = std::uint16_t(p + n + 1);
      idx.insert(idx.end(), {p, r, std::uint16_t(u + 1), p, std::uint16_t(u + 1), u});
    }
  const int leaf = writers::add_mesh_leaf(s, v, idx, 0, 0x1);  // 0x1: transformed by the loops
  for (int k = 0; k < 3; ++k) s.nodes[leaf].centre[k] = c[k];
  s.nodes[leaf].flags = kNodeMeshMask;
  return leaf;
}

class SoftwareFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    gDir = folder_.path();
    ASSERT_TRUE(writers::write_file_atomic(
        (gDir / "white.dds").string(),
        writers::write_dds(writers::solid_image(16, 16, 0xFFFFFFFF), writers::Dxt::dxt5, 1)));
    E3D_set_texture_loader(LoadFromFolder);
    UseOpenGLBackend();
  }
  // Removes the loader so that it is not called for a folder that no longer exists.
  void TearDown() override { E3D_set_texture_loader(nullptr); }
  // path: 0 hardware, 1 FPU, 2 SSE, 3 3DNow!
  std::vector<std::uint32_t> Frame(int path) {
    // Starts and shuts down the whole engine on each call, so that no path inherits state from the
    // one before. The checks are EXPECT because ASSERT can't be used in a function that returns a
    // value.
    std::vector<std::uint32_t> pixels;
    EXPECT_EQ(E3D_init(nullptr, nullptr), 0);
    E3D_device_properties p{};
    EXPECT_EQ(E3D_get_device_properties(&p), S_OK);
    if (path == 3) gE3D.cpu_3dnow = 1;  // the family is portable code
    E3D_device_settings set{};
    set.width = kWidth, set.height = kHeight, set.bits = 32;
    // Path 1 leaves all three switches off, which selects the FPU loops.
    set.use_hw_tnl = path == 0, set.use_sse = path == 2, set.use_3dnow = path == 3;
    EXPECT_EQ(E3D_set_device_properties(&set), S_OK);
    E3D_set_view(0, 0, kWidth, kHeight, 1.0f, 10000.0f);

    writers::Scene3di s;
    s.textures = {"white"};
    writers::Scene3diMaterial m;
    m.name = "WHITE";
    m.flags = 0x20;
    m.stage_textures[0] = 0;
    m.stage_flags[0] = 1;
    s.materials.push_back(m);
    // Ground from in front of the near plane to far away and past both sides.
    const float gc[3] = {0, -150, 2500}, ga[3] = {3000, 0, 0}, gb[3] = {0, 0, 2400};
    s.objects.push_back({"ground", Grid(s, gc, ga, gb, 8)});
    // A wall leaving the screen on the right.
    const float wc[3] = {700, 100, 1500}, wa[3] = {400, 0, 0}, wb[3] = {0, 250, 0};
    // The wall spans x from 300 to 1100 and y from -150 to 350, so its lower edge lies at the
    // height of the ground.
    s.objects.push_back({"wall", Grid(s, wc, wa, wb, 3)});
    const std::string path_3di = (gDir / "scene.3di").string();
    EXPECT_TRUE(writers::write_file_atomic(path_3di, writers::write_3di(s)));
    E3D_3di_handle h;
    EXPECT_EQ(E3D_load_3di(path_3di.c_str(), &h), 0);

    EXPECT_EQ(E3D_start_scene(), S_OK);
    E3D_clear(kClear, 1.0f, 0, 1, 1);
    const float eye[3] = {0, 0, 0}, axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // With the eye at the origin and unit axes, world coordinates are also view coordinates.
    E3D_set_camera(eye, axes);
    E3D_start_objects();
    for (int i = 0; i < h.object_count; ++i) E3D_draw_object(h.objects[i].root, gE3DRenderFlags);
    E3D_draw_objects();
    E3D_end_scene();
    IDirect3DSurface8* bb = nullptr;
    EXPECT_EQ(gE3DDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), S_OK);
    D3DLOCKED_RECT lr;
    // If the surface can't be locked, pixels stays empty and the caller's size check fails.
    if (bb && bb->LockRect(&lr, nullptr, D3DLOCK_READONLY) == S_OK) {
      pixels.assign(size_t(kWidth) * kHeight, 0);
      // Rows are copied one by one because the surface's pitch may be larger than the 2560 bytes
      // of a row.
      for (int y = 0; y < kHeight; ++y)
        std::memcpy(&pixels[size_t(y) * kWidth],
                    static_cast<const BYTE*>(lr.pBits) + size_t(y) * size_t(lr.Pitch), size_t(kWidth) * 4);
      bb->UnlockRect();
    }
    // GetBackBuffer added a reference, which is given back before the engine shuts down.
    if (bb) bb->Release();
    // The handle is local, so the scene has to leave the engine's list before this function
    // returns.
    E3D_unload_3di(&h);
    E3D_exit();
    return pixels;
  }
  fixtures::ScratchFolder folder_{"software_frame"};
};

TEST_F(SoftwareFrame, EveryFamilyDrawsTheHardwareFrame) {
  const std::vector<std::uint32_t> hw = Frame(0);
  ASSERT_EQ(hw.size(), size_t(kWidth) * kHeight);
  int covered = 0;
  // Alpha is forced to 0xFF so that only the colour decides whether a pixel was drawn.
  for (std::uint32_t c : hw) covered += (c | 0xFF000000u) != kClear;
  // More than 102400 pixels must be covered; otherwise two nearly empty frames would count as
  // equal.
  ASSERT_GT(covered, kWidth * kHeight / 3);
  for (int path = 1; path <= 3; ++path) {
    const std::vector<std::uint32_t> sw = Frame(path);
    ASSERT_EQ(sw.size(), hw.size()) << path;
    int differ = 0;
    // Compares blue, green and red and leaves alpha out. A channel may be off by up to 24, and a
    // pixel is counted once however many of its channels differ.
    for (size_t i = 0; i < hw.size(); ++i)
      for (int s = 0; s < 24; s += 8)
        if (std::abs(int((hw[i] >> s) & 0xFF) - int((sw[i] >> s) & 0xFF)) > 24) {
          ++differ;
          break;
        }
    // Fewer than 3072 of the 307200 pixels may differ, which leaves room for edges that fall on a
    // neighbouring pixel.
    EXPECT_LT(differ, kWidth * kHeight / 100) << "path " << path;
  }
}

}  // namespace
