// Effects drawn through the 2D layer on the OpenGL backend, read back from
// the frame: what each kind shows on the screen, on a fixed clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/game_state.h"
#include "base/two_d_stuff.h"
#include "base/user_textures.h"
#include "engine/camera.h"
#include "engine/e3d.h"
#include "engine/e3d_device.h"
#include "engine/scene_3di.h"
#include "engine/texture_slots.h"
#include "fixtures/scratch_folder.h"
#include "platform/d3d8/recording.h"
#include "world/effect_lists.h"
#include "world/effects.h"
#include "world/effects_fixture.h"
#include "world/flares.h"
#include "world/level_ini.h"
#include "writers/write_3di.h"
#include "writers/write_dds.h"

using namespace d3d8;

namespace {

constexpr int kWidth = 640, kHeight = 480;

// The texture loader is a plain function with no access to the fixture, so the folder reaches it
// through this global.
std::filesystem::path gDir;

int LoadFromFolder(E3D_texture_slot* slot) {
  return E3D_load_texture((gDir / (std::string(slot->name) + ".dds")).string().c_str(), slot);
}

// White, its alpha falling from the centre to the rim: a soft spot.
writers::Image Spot(int size) {
  writers::Image im{size, size, std::vector<std::uint32_t>(std::size_t(size) * std::size_t(size))};
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Maps texel centres to -1..1. At size 32 the middle texels lie 0.044 from the centre and
      // get alpha 244; the corners lie beyond 1 and are cut to 0.
      const float dx = (float(x) + 0.5f) / float(size) * 2 - 1, dy = (float(y) + 0.5f) / float(size) * 2 - 1;
      const float a = std::fmax(0.0f, 1 - std::sqrt(dx * dx + dy * dy));
      im.pixels[std::size_t(y * size + x)] = std::uint32_t(std::lround(255 * a)) << 24 | 0xFFFFFFu;
    }
  return im;
}

// Writes its own textures to a scratch folder, opens a 640 x 480 device and reads the back buffer
// after drawing. Tests queue effects first and then call Frame, comparing brightness by place
// rather than exact pixels.
class EffectsFrame : public EffectsTest {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    gDir = folder.path();
    const char* spots[] = {"smoke001", "smoke002", "smoke003",  "smoke004",  "expl001",  "expl002",
                           "flare001", "flare002", "flare003",  "flare004",  "flare005", "flare006",
                           "flare007", "flare008", "fxglow001", "fxglow002", "fxglow003"};
    for (const char* name : spots) Texture(name, Spot(32));
    for (const char* name : {"blitz3t", "kondens", "tsegment", "boxeffect", "Regen"})
      Texture(name, writers::solid_image(16, 16, 0xFFFFFFFF));
    // The loader and the textures are in place before the device starts and the sprites are set
    // up, since those steps may ask for textures by name.
    E3D_set_texture_loader(LoadFromFolder);
    UseOpenGLBackend();
    ASSERT_EQ(E3D_init(nullptr, nullptr), 0);
    E3D_device_properties p{};
    ASSERT_EQ(E3D_get_device_properties(&p), S_OK);
    E3D_device_settings set{};
    set.width = kWidth, set.height = kHeight, set.bits = 32;
    ASSERT_EQ(E3D_set_device_properties(&set), S_OK);
    E3D_set_view(0, 0, kWidth, kHeight, 1.0f, 1e6f);
    gScreenWidth = kWidth, gScreenHeight = kHeight;
    g2DAspectWidth = float(kWidth);
    // Points into this fixture, which is why TearDown clears it first.
    g2DStuff.framesSinceLevelLoad = &frames;
    FlushZoomSprites();
    InitTriSprites();
    // A dialog raised during the setup stops the test here and shows its text.
    ASSERT_TRUE(boxes.empty()) << boxes[0];
  }
  void TearDown() override {
    g2DStuff.framesSinceLevelLoad = nullptr;
    // Materials and textures are released while the device still exists; E3D_exit comes after
    // them.
    ClearMaterials();
    ClearUserTextures();
    E3D_delete_all_user_textures();
    E3D_exit();
    E3D_set_texture_loader(nullptr);
    EffectsTest::TearDown();
  }
  void Texture(const char* name, const writers::Image& image) {
    // DXT5 keeps a graded alpha channel, which the soft spots depend on.
    ASSERT_TRUE(writers::write_file_atomic((gDir / (std::string(name) + ".dds")).string(),
                                           writers::write_dds(image, writers::Dxt::dxt5, 1)));
  }

  // Draws what is queued and returns the frame, 0x00RRGGBB per pixel.
  std::vector<std::uint32_t> Frame() {
    // Starts black, so a failed lock gives an empty picture instead of random pixels.
    std::vector<std::uint32_t> pixels(std::size_t(kWidth) * kHeight, 0);
    EXPECT_EQ(E3D_start_scene(), S_OK);
    E3D_clear(0xFF000000, 1.0f, 0, 1, 1);
    const float eye[3] = {gCameraMatrix.t.x, gCameraMatrix.t.y, gCameraMatrix.t.z};
    E3D_set_camera(eye, gCameraMatrix.m);
    g2DStuff.RenderTriSprites(gCameraMatrix);
    g2DStuff.RenderZoomSprites(gCameraMatrix);
    E3D_end_scene();
    IDirect3DSurface8* bb = nullptr;
    EXPECT_EQ(gE3DDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), S_OK);
    D3DLOCKED_RECT lr;
    if (bb && bb->LockRect(&lr, nullptr, D3DLOCK_READONLY) == S_OK) {
      // Copied row by row because the surface's pitch may be larger than the 2560 bytes of a row
      // of pixels.
      for (int y = 0; y < kHeight; ++y)
        std::memcpy(&pixels[std::size_t(y) * kWidth],
                    static_cast<const BYTE*>(lr.pBits) + std::size_t(y) * std::size_t(lr.Pitch),
                    std::size_t(kWidth) * 4);
      bb->UnlockRect();
    }
    // GetBackBuffer hands out a reference, which has to be given back.
    if (bb) bb->Release();
    for (auto& p : pixels) p &= 0xFFFFFF;
    return pixels;
  }
  static int Brightness(std::uint32_t p) {
    // The sum of the three channels, from 0 for black to 765 for white.
    return int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF);
  }
  static int At(const std::vector<std::uint32_t>& f, int x, int y) {
    return Brightness(f[std::size_t(y * kWidth + x)]);
  }
  static long Total(const std::vector<std::uint32_t>& f) {
    long t = 0;
    for (auto p : f) t += Brightness(p);
    return t;
  }
  // Brightness-weighted mean row of the frame.
  static float MeanRow(const std::vector<std::uint32_t>& f) {
    double sum = 0, weight = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const int b = At(f, x, y);
        sum += double(b) * y, weight += b;
      }
    // A black frame has no mean row and gives -1.
    return weight > 0 ? float(sum / weight) : -1;
  }
  int Load(const std::string& text) {
    folder.Write("City/Effect.ini", text);
    return gEffects.LoadIniFile((folder.Folder() + "City/").c_str());
  }

  fixtures::ScratchFolder folder{"effects_frame"};
  std::int32_t frames = 5;
};

TEST_F(EffectsFrame, AGlowIsBrightestAtItsCentre) {
  ASSERT_EQ(Load("[GLOW]\r\nName=Lamp\r\nMap=GLOW1\r\nminSize=300\r\nmaxSize=300\r\nmaxDistance=1000\r\n"
                 "Color=255,220,160,255\r\n"),
            1);
  ASSERT_EQ(gEffects.GlowInit("Lamp", {0, 0, 5000}, {0, 1, 0}), 0);
  gEffects.Update(0.02f);
  const auto f = Frame();
  const int cx = kWidth / 2, cy = kHeight / 2;
  EXPECT_GT(At(f, cx, cy), 300);
  EXPECT_GT(At(f, cx, cy), At(f, cx + 6, cy) + 20);
  EXPECT_GT(At(f, cx + 6, cy), At(f, cx + 12, cy));
  EXPECT_EQ(At(f, 5, 5), 0);
}

TEST_F(EffectsFrame, SmokeRisesAndFadesOnTheClock) {
  ASSERT_EQ(
      Load("[PARTICLE]\r\nName=Smoke\r\nStartSpeed=1\r\nGravitation=0,0.5,0\r\nCreationRepeat=20\r\n"
           "LifeTime=2\r\nStartSize=0.1\r\nEndSize=0.3\r\nStartRGB=255,255,255\r\nEndRGB=255,255,255\r\n"
           "StartAlpha=255\r\nEndAlpha=0\r\nspeed=0\r\ntheta=0\r\nfadeIn=0\r\nMaps=SMOKE\r\n"),
      1);
  ASSERT_EQ(gEffects.EffectInit("Smoke", {0, -1000, 5000}, {0, 1, 0}, 0.3f, nullptr), 0);
  std::vector<float> rows;
  std::vector<long> totals;
  for (int second = 0; second < 3; ++second) {
    for (int frame = 0; frame < 40; ++frame) {  // one second
      // Without this, the sprites of all 40 steps would pile up and the frame would show the whole
      // second at once.
      EmptyQueues();
      gEffects.Update(0.025f);
    }
    const auto f = Frame();
    rows.push_back(MeanRow(f));
    totals.push_back(Total(f));
  }
  ASSERT_GT(totals[0], 0);
  // Rows count downwards, so rising smoke has a smaller mean row.
  EXPECT_LT(rows[1], rows[0] - 5);  // up the screen
  EXPECT_LT(totals[1], totals[0]);  // fading
  EXPECT_EQ(totals[2], 0);          // all expired: no emitter, no particle
  EXPECT_EQ(gEffects.particleCount, 0);
}

TEST_F(EffectsFrame, RainStreaksShowOnlyWhenLevelIniAsksForRain) {
  const struct {
    const char* ini;
    bool rain;
  } cases[] = {{"[Rain]\r\nTime=0\r\nDensity=60\r\n", true}, {"[Fog]\r\nFogColor=10,10,10\r\n", false}};
  for (const auto& c : cases) {
    folder.Write("City/Level.ini", c.ini);
    // Fresh for each case, so the rain of the first ini cannot carry over into the second.
    cLevelIniLists lists;
    cLevelWeather weather;
    ASSERT_EQ(LoadLevelIni(lists, weather, (folder.Folder() + "City/").c_str(), 0, {}), 1);
    EmptyQueues();
    UpdateRain(0.02f, weather.rain.density, 1);
    const long total = Total(Frame());
    if (c.rain)
      EXPECT_GT(total, 0);
    else
      EXPECT_EQ(total, 0);
  }
}

TEST_F(EffectsFrame, TheSunFlareHidesBehindAWallAndShowsInTheOpen) {
  gSunMode = kSunDay;
  // From the camera at the origin, the line to the sun crosses z = 20000 at (6000, 4000), which is
  // inside the wall.
  gSunPosition = {150000, 100000, 500000};
  // A wall across the line of sight at z = 20000 that the flare code queries but nobody draws.
  writers::Scene3di s;
  s.materials.resize(1);
  std::vector<writers::Scene3diVertex> v = writers::square_vertices(0, 0, 60000);
  for (auto& x : v) x.z = 20000;
  const int leaf = writers::add_mesh_leaf(s, v, {0, 1, 2, 0, 2, 3}, 0);
  // The square has no depth of its own, so its box is given some along z.
  s.nodes[std::size_t(leaf)].half_extents[2] = 10;
  s.objects.push_back({"wall", leaf});
  const std::string path = folder / "wall.3di";
  ASSERT_TRUE(writers::write_file_atomic(path, writers::write_3di(s)));
  E3D_3di_handle wall;
  ASSERT_EQ(E3D_load_3di(path.c_str(), &wall), 0);

  // The chain's links near k = 1 end at the screen's centre.
  DrawSunFlare(nullptr);
  const auto open = Frame();
  DrawSunFlare(wall.objects[0].root);
  const auto hidden = Frame();
  const int cx = kWidth / 2, cy = kHeight / 2;
  // Sums a square of 41 x 41 pixels around the screen's centre, where the flare's links show but
  // the disc does not reach.
  long openCentre = 0, hiddenCentre = 0;
  for (int y = cy - 20; y <= cy + 20; ++y)
    for (int x = cx - 20; x <= cx + 20; ++x) openCentre += At(open, x, y), hiddenCentre += At(hidden, x, y);
  EXPECT_GT(openCentre, 1000);
  EXPECT_EQ(hiddenCentre, 0);
  EXPECT_GT(Total(hidden), 0);  // the disc is queued either way (no depth written here)
  E3D_unload_3di(&wall);
}

TEST_F(EffectsFrame, TrailsBoxMarkersAndLightningLightTheirPlaces) {
  // Left: a bolt going away; right: a box marker; bottom: a car's trail.
  DrawLightningBolt({-3000, 0, 4000}, {-3000, 0, 20000});
  AddBoxMarker(3000, 0, 8000, 600, 600, 600, 1);
  UpdateBoxMarkers(0.5f);
  InitTrails(cColor{0xFFFFFFFF});
  cMatrix car = gIdentityMatrix;
  // Steps of 2500 are longer than the two metres between trail points, so the trail stretches from
  // z = 6000 to 23500.
  for (int i = 0; i < 8; ++i) {
    // Keeps only the newest trail in the queue. It also drops the bolt and the marker queued
    // above, so both are queued again after the loop.
    EmptyQueues();
    car.t = {0, -2500, 6000.0f + 2500.0f * float(i)};
    gTrails.trails[0].Update(0.02f, car);
  }
  DrawLightningBolt({-3000, 0, 4000}, {-3000, 0, 20000});
  // The marker is now 0.51 old out of a duration of 1, so it is still drawn.
  UpdateBoxMarkers(0.01f);
  const auto f = Frame();
  auto region = [&](int x0, int y0, int x1, int y1) {
    long t = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) t += At(f, x, y);
    return t;
  };
  EXPECT_GT(region(0, 140, 240, 340), 1000);    // the bolt
  EXPECT_GT(region(400, 160, 640, 320), 1000);  // the marker
  EXPECT_GT(region(200, 300, 440, 480), 1000);  // the trail
  // A dark area shows that the light in the other regions comes from the effects there and not
  // from the whole screen.
  EXPECT_EQ(region(260, 0, 380, 120), 0);       // nothing above the centre
}

}  // namespace
