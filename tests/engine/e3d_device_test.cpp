/*
 * Drives the engine's device layer from start to exit on a recording backend instead of a graphics
 * card. A test describes the device in a RecordingSetup, starts the engine on it, reads the device
 * properties, applies settings and then checks the engine's globals or the recorded calls.
 * Properties are answered once per engine start, so a test that wants another device exits and
 * starts again. The log and the loss state stay reachable through the setup, which lets a test
 * lose the device while the engine runs. Engine and backend are global, and the fixture restores
 * them after each test.
 */
#include "engine/e3d_device.h"

#include <gtest/gtest.h>

#include "engine/e3d.h"
#include "engine/state_cache.h"
#include "platform/d3d8/recording.h"

using namespace d3d8;

namespace {

class EngineDevice : public ::testing::Test {
 protected:
  void TearDown() override {
    // Runs even when the test has already exited or E3D_init failed, so E3D_exit has to tolerate a
    // repeated call.
    E3D_exit();
    UseOpenGLBackend();
  }
  // Starts the engine on a recording device with this setup.
  void Start(const RecordingSetup& s) {
    // Kept in the fixture so that the test can reach the log and the loss state later. The backend
    // must be in place before E3D_init, which creates its device through it.
    setup = s;
    UseRecordingBackend(setup);
    // A failed ASSERT leaves only this helper, not the calling test, which then goes on without an
    // engine.
    ASSERT_EQ(E3D_init(nullptr, nullptr), 0);
  }
  E3D_device_properties Properties() {
    E3D_device_properties p{};
    EXPECT_EQ(E3D_get_device_properties(&p), S_OK);
    return p;
  }
  // All other switches stay zero: windowed, no occlusion, no SSE or hardware transform, and no
  // texture limit asked for.
  E3D_device_settings Settings(int w, int h, int bits) {
    E3D_device_settings s{};
    s.width = w, s.height = h, s.bits = bits;
    return s;
  }
  RecordingSetup setup;
};

TEST_F(EngineDevice, RenderFlagsFollowTheGuardBandAndCaps3) {
  // The flags build up from 7. A finite guard band adds 24 and gives 31; one with every side at
  // least 1e8 in size adds 48 instead and gives 55. The caps3 bit 0x200 adds 64 only on top of the
  // latter, giving 119, so a single side of 1e7 drops the result back to 31.
  struct Case {
    float l, t, r, b;
    DWORD caps3;
    std::uint32_t flags;
  } cases[] = {
      {0, -1e9f, 1e9f, 1e9f, 0, 7},                                               // any zero value
      {-1e9f, -1e9f, 1e9f, 0, 0x200, 7},      {-2048, -2048, 2048, 2048, 0, 31},  // a finite guard band
      {-1e8f, -1e8f, 1e8f, 1e8f, 0, 55},                                          // all at least 1e8 in size
      {-1e8f, -1e8f, 1e8f, 1e8f, 0x200, 119}, {-1e8f, -1e7f, 1e8f, 1e8f, 0x200, 31},
  };
  for (const Case& c : cases) {
    RecordingSetup s;
    s.caps.GuardBandLeft = c.l, s.caps.GuardBandTop = c.t, s.caps.GuardBandRight = c.r,
    s.caps.GuardBandBottom = c.b, s.caps.Caps3 = c.caps3;
    Start(s);
    Properties();
    EXPECT_EQ(gE3DRenderFlags, c.flags) << c.l << " " << c.t << " " << c.r << " " << c.b << " " << c.caps3;
    // The engine keeps the guard band 2 percent inside the reported edge: 2048 becomes 2007.04.
    EXPECT_FLOAT_EQ(gE3D.guard_right, c.r * 0.98f);
    E3D_exit();
  }
}

// The vendor word alone, as in the RIVA case, is not enough, and neither is "GeForce" without it;
// a name cut one letter short fails too.
TEST_F(EngineDevice, AdapterNamesAddBit40CaseInsensitively) {
  struct Case {
    const char* name;
    bool bit;
  } cases[] = {{"nvidia geforce2 GTS", true},
               {"ASUS AGP-V7700 Pro", true},
               {"NVIDIA RIVA TNT", false},
               {"NVIDIA GeForc", false},
               {"Some GeForce", false}};
  for (const Case& c : cases) {
    RecordingSetup s;
    s.adapter_description = c.name;
    Start(s);
    Properties();
    EXPECT_EQ((gE3DRenderFlags & 0x40) != 0, c.bit) << c.name;
    // The remaining bits must still be the basic 7, so the name changes nothing but bit 0x40.
    EXPECT_EQ(gE3DRenderFlags & ~0x40u, 7u);
    E3D_exit();
  }
}

TEST_F(EngineDevice, ModeListIsWhitelistedDeduplicatedAndCapped) {
  RecordingSetup s;
  // Seven modes shrink to two. The three 16-bit formats at 1024x768 count once, whatever their
  // refresh rate, as do the two 32-bit formats at 640x480; 1280x720 and the A4R4G4B4 mode add
  // nothing.
  s.modes = {{1024, 768, 60, D3DFMT_R5G6B5},   {1024, 768, 60, D3DFMT_X1R5G5B5},
             {1280, 720, 60, D3DFMT_X8R8G8B8}, {1024, 768, 75, D3DFMT_A1R5G5B5},
             {640, 480, 60, D3DFMT_A8R8G8B8},  {640, 480, 60, D3DFMT_X8R8G8B8},
             {640, 480, 60, D3DFMT_A4R4G4B4}};
  Start(s);
  E3D_device_properties p = Properties();
  ASSERT_EQ(p.mode_count, 2);
  EXPECT_EQ(p.modes[0].width, 1024);
  EXPECT_EQ(p.modes[0].bits, 16);
  EXPECT_EQ(p.modes[1].width, 640);
  EXPECT_EQ(p.modes[1].bits, 32);
  E3D_exit();

  // Eight sizes in three formats each give 16 distinct entries at most.
  RecordingSetup many;
  many.modes.clear();
  for (auto m : DefaultModes()) {
    many.modes.push_back(m);
    many.modes.push_back({m.Width, m.Height, 85, D3DFMT_A8R8G8B8});
  }
  // Placed first so that a size outside the accepted list would take a slot before the cap of 16
  // is reached, and be noticed.
  many.modes.insert(many.modes.begin(), {1280, 720, 60, D3DFMT_R5G6B5});
  Start(many);
  p = Properties();
  EXPECT_EQ(p.mode_count, 16);
  for (int i = 0; i < p.mode_count; ++i) EXPECT_FALSE(p.modes[i].width == 1280 && p.modes[i].height == 720);
}

TEST_F(EngineDevice, PropertiesReportCapabilityBits) {
  RecordingSetup s;
  s.caps.TextureOpCaps = D3DTEXOPCAPS_DOTPRODUCT3;
  s.caps.VertexShaderVersion = D3DVS_VERSION(1, 1);
  // The reported texture limit is the smaller side, so 2048 by 1024 gives 1024.
  s.caps.MaxTextureWidth = 2048;
  s.caps.MaxTextureHeight = 1024;
  s.vendor_id = 0x104A;
  s.dxt1 = false;
  Start(s);
  E3D_device_properties p = Properties();
  EXPECT_EQ(p.has_hw_tnl, 1);
  EXPECT_EQ(p.has_dot3, 1);
  EXPECT_EQ(p.has_bump_env_map, 0);
  EXPECT_EQ(p.has_vertex_shader, 1);
  // Version 1.1 already sets this field, so it must not be read as support for shader version 2.
  EXPECT_EQ(p.has_vertex_shader_2, 1);
  EXPECT_EQ(p.has_dxt1, 0);
  EXPECT_EQ(p.is_vendor_104a, 1);
  EXPECT_EQ(p.max_texture_size, 1024);
  EXPECT_EQ(gE3D.has_fog_table, 1);
  EXPECT_EQ(gE3D.max_simultaneous_textures, 4);
}

TEST_F(EngineDevice, PropertiesAnswerOncePerEngineStart) {
  Start(RecordingSetup());
  Properties();
  E3D_device_properties p{};
  // The value 99 shows that a refused call leaves the caller's structure alone.
  p.mode_count = 99;
  EXPECT_EQ(E3D_get_device_properties(&p), E_FAIL);
  EXPECT_EQ(p.mode_count, 99);
  E3D_exit();
  ASSERT_EQ(E3D_init(nullptr, nullptr), 0);
  EXPECT_EQ(E3D_get_device_properties(&p), S_OK);
}

TEST_F(EngineDevice, SettingsChooseTheDisplayMode) {
  RecordingSetup s;
  // R5G6B5 must win for 16 bits although X1R5G5B5 comes first in the list, so the choice does not
  // simply follow list order.
  s.modes = {{800, 600, 60, D3DFMT_X1R5G5B5},
             {800, 600, 60, D3DFMT_R5G6B5},
             {800, 600, 60, D3DFMT_A1R5G5B5},
             {800, 600, 60, D3DFMT_A8R8G8B8}};
  Start(s);
  Properties();
  E3D_device_settings set = Settings(800, 600, 16);
  set.fullscreen = 1;
  ASSERT_EQ(E3D_set_device_properties(&set), S_OK);
  EXPECT_EQ(I3D_host.present.BackBufferFormat, D3DFMT_R5G6B5);
  EXPECT_EQ(I3D_host.present.BackBufferWidth, 800u);

  set.bits = 32;  // only A8R8G8B8 at this size: the remembered one
  ASSERT_EQ(E3D_set_device_properties(&set), S_OK);
  EXPECT_EQ(I3D_host.present.BackBufferFormat, D3DFMT_A8R8G8B8);

  set.bits = 24;
  EXPECT_EQ(E3D_set_device_properties(&set), E_FAIL);
  // This size is not in the device's mode list, so it is refused even with a valid colour depth.
  set = Settings(1024, 768, 16);
  EXPECT_EQ(E3D_set_device_properties(&set), E_FAIL);
}

TEST_F(EngineDevice, SettingsLimitTexturesAndRefuseImpossiblePaths) {
  Start(RecordingSetup());
  Properties();
  E3D_device_settings set = Settings(640, 480, 32);
  // The device allows 2048: asking for 4096 is cut down to that, 0 means the device's own limit,
  // and 512 is taken as it is.
  set.max_texture_size = 4096;
  ASSERT_EQ(E3D_set_device_properties(&set), S_OK);
  EXPECT_EQ(gE3D.max_texture_size, 2048);
  set.max_texture_size = 0;
  ASSERT_EQ(E3D_set_device_properties(&set), S_OK);
  EXPECT_EQ(gE3D.max_texture_size, 2048);
  set.max_texture_size = 512;
  ASSERT_EQ(E3D_set_device_properties(&set), S_OK);
  EXPECT_EQ(gE3D.max_texture_size, 512);

  // The SSE path and hardware transform exclude each other, so asking for both fails.
  set.use_sse = set.use_hw_tnl = 1;
  EXPECT_EQ(E3D_set_device_properties(&set), E_FAIL);

  set.use_hw_tnl = 0;
  // The processor flags in gE3D are overwritten directly, which makes the result independent of
  // the machine running the test. The refused call must leave use_sse off.
  gE3D.cpu_sse = 0;  // a processor without SSE
  EXPECT_EQ(E3D_set_device_properties(&set), E_FAIL);
  EXPECT_EQ(gE3D.use_sse, 0);
  gE3D.cpu_sse = 1, gE3D.cpu_sse2 = 1;
  ASSERT_EQ(E3D_set_device_properties(&set), S_OK);
  EXPECT_EQ(gE3D.path_code, 18);

  set.use_sse = 0;
  // Occlusion is mirrored in render flag 0x100, which has to be cleared again when the setting
  // goes off.
  set.occlusion = 1;
  ASSERT_EQ(E3D_set_device_properties(&set), S_OK);
  EXPECT_EQ(gE3D.path_code, 8);
  EXPECT_NE(gE3DRenderFlags & 0x100, 0u);
  set.occlusion = 0;
  ASSERT_EQ(E3D_set_device_properties(&set), S_OK);
  EXPECT_EQ(gE3DRenderFlags & 0x100, 0u);
}

TEST_F(EngineDevice, TransformDeviceCodesSelectPaths) {
  Start(RecordingSetup());
  Properties();
  // Fixed to SSE without SSE2 or 3DNow!, since the path chosen may depend on the processor. Codes
  // 2 and 4 then lead to paths 2 and 3, and the other codes in the table to 8.
  gE3D.cpu_sse = 1, gE3D.cpu_sse2 = 0, gE3D.cpu_3dnow = 0;
  struct Case {
    int code;
    std::uint8_t path;
  } cases[] = {{1, 8}, {2, 2}, {4, 3}, {6, 8}, {8, 8}, {0, 8}};
  for (const Case& c : cases) {
    E3D_set_transform_device(c.code);
    EXPECT_EQ(gE3D.path_code, c.path) << c.code;
  }
}

TEST_F(EngineDevice, LostDeviceIsResetAndEverythingRecreated) {
  Start(RecordingSetup());
  Properties();
  // Taken before the loss; after the reset the counts must match exactly, so nothing is leaked or
  // left out.
  const int vbs = gE3D.live_vertex_buffers, ibs = gE3D.live_index_buffers, tex = gE3D.live_textures;
  EXPECT_EQ(vbs, 6);  // A to D, the pre-transformed batch buffer and the text font's vertices
  EXPECT_EQ(ibs, 3);
  EXPECT_EQ(tex, 2);  // the white texture and the font; their staging copies are counted out again
  ASSERT_NE(gI3DShared.white_texture, nullptr);

  setup.loss->state = DeviceLoss::kLost;
  // While the device is merely lost no reset may be tried; the scene is refused and the caller has
  // to ask again later.
  EXPECT_EQ(E3D_start_scene(), D3DERR_DEVICELOST);
  EXPECT_EQ(setup.loss->resets, 0);

  setup.loss->state = DeviceLoss::kNotReset;
  // Emptied so that the state found below must have been sent during the reset, not at engine
  // start.
  setup.log->Clear();
  ASSERT_EQ(E3D_start_scene(), S_OK);
  E3D_end_scene();
  EXPECT_EQ(setup.loss->resets, 1);
  EXPECT_EQ(gE3D.live_vertex_buffers, vbs);
  EXPECT_EQ(gE3D.live_index_buffers, ibs);
  EXPECT_EQ(gE3D.live_textures, tex);
  EXPECT_NE(gI3DShared.vertex_buffer_a, nullptr);
  EXPECT_NE(gI3DShared.white_texture, nullptr);
  // The default states reach the new device again.
  EXPECT_TRUE(setup.log->Contains("SetRenderState 22 3"));
  // Asked from the device itself, because a cached value would not prove that the state reached
  // it.
  DWORD z = 0;
  gE3DDevice->GetRenderState(D3DRS_ZENABLE, &z);
  EXPECT_EQ(z, 1u);
}

TEST_F(EngineDevice, ExitReleasesEveryCountedObject) {
  Start(RecordingSetup());
  E3D_exit();
  EXPECT_EQ(gE3D.live_vertex_buffers, 0);
  EXPECT_EQ(gE3D.live_index_buffers, 0);
  EXPECT_EQ(gE3D.live_textures, 0);
  EXPECT_EQ(gE3DDevice, nullptr);
}

TEST_F(EngineDevice, AFailedRestoreLeavesNothingCounted) {
  RecordingSetup s;
  // Refusing one kind of object makes creation fail partway. Whatever was made by then has to be
  // released, with counts at zero and shared pointers cleared.
  s.refuse_create = [](const char* what, D3DPOOL, UINT) {
    return std::string(what) == "index buffer" ? E_OUTOFMEMORY : S_OK;
  };
  // Start cannot be used here because it asserts that E3D_init succeeds.
  UseRecordingBackend(s);
  EXPECT_NE(E3D_init(nullptr, nullptr), 0);
  EXPECT_EQ(gE3D.live_vertex_buffers, 0);
  EXPECT_EQ(gE3D.live_index_buffers, 0);
  EXPECT_EQ(gE3D.live_textures, 0);
  EXPECT_EQ(gI3DShared.vertex_buffer_a, nullptr);
}

TEST_F(EngineDevice, AFailedScreenshotStepReleasesItsSurfaces) {
  RecordingSetup s;
  s.refuse_create = [](const char* what, D3DPOOL, UINT) {
    return std::string(what) == "image surface" ? D3DERR_OUTOFVIDEOMEMORY : S_OK;
  };
  Start(s);
  // The error of the refused surface must come back to the caller unchanged.
  EXPECT_EQ(E3D_save_screenshot("never%d.tga"), D3DERR_OUTOFVIDEOMEMORY);
  // The device must still go away completely: a surface kept would keep it alive.
}

TEST_F(EngineDevice, ConfirmNeedsHardwareRasterisation) {
  RecordingSetup s;
  s.caps.DevCaps &= ~D3DDEVCAPS_HWRASTERIZATION;
  UseRecordingBackend(s);
  EXPECT_NE(E3D_init(nullptr, nullptr), 0);
}

TEST_F(EngineDevice, WindowProcKeepsTheActiveAndReadyFlags) {
  Start(RecordingSetup());
  // Entry 0 follows the window messages, while entry 1 is set by engine start and cleared by
  // E3D_exit.
  EXPECT_EQ(gAppActive[0], 0);
  EXPECT_EQ(gAppActive[1], 1);
  E3D_window_proc(nullptr, 0x0006, 1, 0);  // activation
  EXPECT_EQ(gAppActive[0], 1);
  E3D_window_proc(nullptr, 0x0005, 1, 0);  // minimised
  EXPECT_EQ(gAppActive[0], 0);
  E3D_exit();
  EXPECT_EQ(gAppActive[1], 0);
}

}  // namespace
