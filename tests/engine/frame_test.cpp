/*
 * Checks the calls a game makes for each frame, such as view, clear, lines and fog, by what they
 * send to a recording device. The fixture starts the engine, applies a 640x480 mode and then
 * empties the log, so a test finds only its own calls there. Log entries are text made of the call
 * and its arguments, with render states given by number. A test that needs other capabilities must
 * exit, replace the setup and start again. Fog, tint and view live in globals, which is why the
 * fixture resets them.
 */
#include "engine/frame.h"

#include <gtest/gtest.h>

#include "engine/e3d.h"
#include "engine/e3d_device.h"
#include "engine/state_cache.h"
#include "platform/d3d8/recording.h"

using namespace d3d8;

namespace {

class Frame : public ::testing::Test {
 protected:
  void Start() {
    UseRecordingBackend(setup);
    ASSERT_EQ(E3D_init(nullptr, nullptr), 0);
    E3D_device_properties p{};
    ASSERT_EQ(E3D_get_device_properties(&p), S_OK);
    E3D_device_settings s{};
    s.width = 640, s.height = 480, s.bits = 32;
    ASSERT_EQ(E3D_set_device_properties(&s), S_OK);
    setup.log->Clear();
  }
  void SetUp() override { Start(); }
  void TearDown() override {
    E3D_fog_off();
    E3D_clear_tint();
    E3D_exit();
    gI3DView = {};
    UseOpenGLBackend();
  }
  RecordingSetup setup;
};

TEST_F(Frame, ViewSetsViewportAndProjection) {
  E3D_set_view(0, 0, 640, 480, 0.7f, 1e5f);
  // The focal length is 640 * 0.7 = 448. The matrix follows from it: 2 * 448 / 640 = 1.4 across, 2
  // * 448 / 480 = 1.8667 down, and -448 as the depth offset.
  EXPECT_FLOAT_EQ(gI3DView.focal, 448.0f);
  D3DMATRIX p;
  gE3DDevice->GetTransform(D3DTS_PROJECTION, &p);
  EXPECT_FLOAT_EQ(p.m[0][0], 1.4f);
  EXPECT_NEAR(p.m[1][1], 1.8667f, 1e-4);
  EXPECT_FLOAT_EQ(p.m[2][2], 1.0f);
  EXPECT_FLOAT_EQ(p.m[2][3], 1.0f);
  EXPECT_FLOAT_EQ(p.m[3][2], -448.0f);
  EXPECT_TRUE(setup.log->Contains("SetViewport 0 0 640 480 0 1"));
  // A second view with the same matrix address still reaches the device.
  E3D_set_view(0, 0, 320, 240, 0.5f, 1e5f);
  gE3DDevice->GetTransform(D3DTS_PROJECTION, &p);
  EXPECT_FLOAT_EQ(p.m[3][2], -160.0f);
}

TEST_F(Frame, ProjectedPointsFollowTheView) {
  E3D_set_view(0, 0, 640, 480, 0.7f, 1e5f);
  const float r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float c[3] = {0, 0, -100};
  // Seen from the camera the point is (10, 20, 448). Its depth equals the focal length, so the
  // scale is 1: x is 320 + 10 and y is 240 - 20, because screen y runs downwards.
  const float pt[3] = {10, 20, 348};
  E3D_screen_point out;
  EXPECT_EQ(E3D_project_point(r, c, pt, &out), &out);
  EXPECT_FLOAT_EQ(out.rhw, 1.0f / 448);
  EXPECT_FLOAT_EQ(out.z, 0.0f);
  EXPECT_FLOAT_EQ(out.x, 330.0f);
  EXPECT_FLOAT_EQ(out.y, 220.0f);
}

TEST_F(Frame, TintClearsTheTargetToBlack) {
  E3D_clear(0xFF123456, 1.0f, 0, 1, 1);
  EXPECT_TRUE(setup.log->Contains("Clear 0 0x3 0xff123456 1 0"));
  E3D_set_tint(0x80FF0000);
  // With a tint set the colour passed in is replaced by 0, and the flags 0x3 still clear both
  // target and depth.
  E3D_clear(0xFF123456, 1.0f, 0, 0, 1);
  EXPECT_TRUE(setup.log->Contains("Clear 0 0x3 0x00000000 1 0"));
}

TEST_F(Frame, LineBatchDrawsEvery128Lines) {
  ASSERT_EQ(E3D_start_scene(), S_OK);
  E3D_begin_lines();
  E3D_screen_point a{1, 2, 0, 1}, b{3, 4, 0, 1};
  // The full batch of 128 goes out by itself while lines are being added; the other 2 wait for the
  // flush. A vertex is four floats and a colour, 20 bytes.
  for (int i = 0; i < 130; ++i) E3D_add_line(&a, 0xFFFFFFFF, &b, 0xFFFFFFFF);
  EXPECT_EQ(setup.log->Count("DrawPrimitiveUP 2 128 20"), 1);
  E3D_flush_lines();
  EXPECT_EQ(setup.log->Count("DrawPrimitiveUP 2 2 20"), 1);
  // Nothing is pending now, so a second flush must not draw.
  E3D_flush_lines();
  EXPECT_EQ(setup.log->Count("DrawPrimitiveUP"), 2);
  EXPECT_TRUE(setup.log->Contains("SetVertexShader 0x44"));
  E3D_end_scene();
}

TEST_F(Frame, FogIsTableOrVertexByCapability) {
  E3D_set_fog(100, 200, 0x00808080, 1);
  // State 35 is the table fog mode and 140 the vertex fog mode; 3 means linear. Exactly one of the
  // two may be on.
  EXPECT_TRUE(setup.log->Contains("SetRenderState 35 3"));
  EXPECT_TRUE(setup.log->Contains("SetRenderState 140 0"));
  // Render states carry floats as their bit pattern, not as a converted integer.
  EXPECT_TRUE(setup.log->Contains("SetRenderState 36 " + std::to_string(FloatBits(100))));
  I3D_fog_suspend();
  EXPECT_EQ(setup.log->lines.back(), "SetRenderState 28 0");
  I3D_fog_resume();
  EXPECT_EQ(setup.log->lines.back(), "SetRenderState 28 1");
  // Capabilities are read when the engine starts, so the change below needs a full restart.
  E3D_exit();

  setup = RecordingSetup();
  setup.caps.RasterCaps &= ~D3DPRASTERCAPS_FOGTABLE;
  Start();
  E3D_set_fog(100, 200, 0x00808080, 1);
  EXPECT_TRUE(setup.log->Contains("SetRenderState 35 0"));
  EXPECT_TRUE(setup.log->Contains("SetRenderState 140 3"));
  EXPECT_TRUE(setup.log->Contains("SetRenderState 48 0"));
}

TEST_F(Frame, Vendor121AKeepsFogOffThroughResets) {
  E3D_exit();
  setup = RecordingSetup();
  setup.vendor_id = 0x121A;
  Start();
  E3D_set_fog(100, 200, 0x00808080, 1);
  I3D_fog_resume();
  setup.loss->state = DeviceLoss::kNotReset;
  ASSERT_EQ(E3D_start_scene(), S_OK);
  E3D_end_scene();
  // Neither setting fog, resuming it nor the reset may switch it on, so the log is checked from
  // engine start onwards.
  EXPECT_EQ(setup.log->Count("SetRenderState 28 1"), 0);
  DWORD fog = 1;
  gE3DDevice->GetRenderState(D3DRS_FOGENABLE, &fog);
  EXPECT_EQ(fog, 0u);
}

TEST_F(Frame, ViewAndFogComeBackAfterAReset) {
  E3D_set_view(10, 20, 320, 240, 0.7f, 1e5f);
  E3D_set_fog(100, 200, 0x00808080, 1);
  // This state makes the next E3D_start_scene reset the device; the emptied log then shows only
  // what was restored.
  setup.loss->state = DeviceLoss::kNotReset;
  setup.log->Clear();
  ASSERT_EQ(E3D_start_scene(), S_OK);
  E3D_end_scene();
  EXPECT_TRUE(setup.log->Contains("SetViewport 10 20 320 240 0 1"));
  EXPECT_TRUE(setup.log->Contains("SetRenderState 28 1"));
  EXPECT_EQ(gI3DFog.keep, 0);
}

TEST_F(Frame, StatisticsResetKeepsTheByteTotals) {
  gE3DStats = {5, 6, 7, 8, 0, 9, 10, 11};
  E3D_reset_statistics();
  int v[8];
  E3D_get_statistics(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
  // Values 8, 9 and 10 survive at places 3, 5 and 6; the counters at 0, 1, 2 and 7 return to zero.
  const int want[8] = {0, 0, 0, 8, 0, 9, 10, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(v[i], want[i]) << i;
  gE3DStats = {};
}

TEST_F(Frame, ZSwitchesAreBaseStates) {
  // A pushed value is temporary and I3D_restore_states returns to the base. The switches must
  // therefore change the base, or depth testing would come back on here.
  I3D_push_render_state(D3DRS_ZENABLE, 0);
  E3D_set_zbuffer(0);
  E3D_set_zwrite(0);
  I3D_restore_states();
  EXPECT_EQ(I3D_get_render_state(D3DRS_ZENABLE), 0u);
  EXPECT_EQ(gI3DStates.render_base[D3DRS_ZWRITEENABLE], 0u);
}

}  // namespace
