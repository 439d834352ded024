/*
 * Checks the cache that stands between the engine and the device for render states, stage states,
 * transforms and the material. A push sends a value only if it differs from the cached one and
 * notes the state in a restore list; I3D_restore_states sends the base values back and empties the
 * lists, while a persistent set moves the base itself. The tests compare three views: the cache in
 * gI3DStates, the calls in the recording log, and the values the device reports.
 */
#include "engine/state_cache.h"

#include <gtest/gtest.h>

#include "engine/e3d.h"
#include "engine/e3d_device.h"
#include "platform/d3d8/recording.h"

using namespace d3d8;

namespace {

class StateCache : public ::testing::Test {
 protected:
  void SetUp() override {
    // The backend is chosen before E3D_init opens the device on it, and the log is cleared last so
    // that a test sees only its own calls.
    UseRecordingBackend(setup);
    ASSERT_EQ(E3D_init(nullptr, nullptr), 0);
    setup.log->Clear();
  }
  void TearDown() override {
    // The engine shuts down while the recording backend is still the chosen one; only then is the
    // usual backend put back.
    E3D_exit();
    UseOpenGLBackend();
  }
  // Compares whole lines, so the value sent has to match as well as the state number.
  int Sent(const std::string& line) {
    return int(std::count(setup.log->lines.begin(), setup.log->lines.end(), line));
  }
  DWORD Device(D3DRENDERSTATETYPE s) {
    DWORD v = 0;
    gE3DDevice->GetRenderState(s, &v);
    return v;
  }
  RecordingSetup setup;
};

TEST_F(StateCache, DefaultsReachTheDeviceAndBecomeBase) {
  EXPECT_EQ(Device(D3DRS_STENCILFUNC), 8u);  // the cull mode is the render options' after a restore
  EXPECT_EQ(Device(D3DRS_ZFUNC), 4u);
  EXPECT_EQ(Device(D3DRS_FOGCOLOR), 0x00FF0000u);
  EXPECT_EQ(gI3DStates.render_base[D3DRS_LIGHTING], 0u);
  // State 100 gets no default, so its base keeps the marker for unset;
  // RestoringAStateWithoutBaseSendsNoMarker builds on that.
  EXPECT_EQ(gI3DStates.render_base[100], kI3DUnsetState);
  DWORD op = 0;
  gE3DDevice->GetTextureStageState(1, D3DTSS_COLOROP, &op);
  EXPECT_EQ(op, DWORD(D3DTOP_DISABLE));
  gE3DDevice->GetTextureStageState(2, D3DTSS_TEXCOORDINDEX, &op);
  EXPECT_EQ(op, 2u);
  D3DMATERIAL8 m;
  gE3DDevice->GetMaterial(&m);
  EXPECT_EQ(m.Diffuse.r, 1.0f);
  EXPECT_EQ(m.Power, 0.0f);
}

TEST_F(StateCache, PushRecordsChangesAndRestoreReturnsToBase) {
  I3D_push_render_state(D3DRS_ALPHABLENDENABLE, 1);
  I3D_push_render_state(D3DRS_ALPHABLENDENABLE, 0);  // back to the base value, but still a change
  I3D_push_render_state(D3DRS_ALPHABLENDENABLE, 1);
  // A push is compared with the current value, not with the base, so 0 to 1 to 0 to 1 makes three
  // entries for the same state.
  EXPECT_EQ(gI3DStates.render_restore_count, 3);
  I3D_push_render_state(D3DRS_ALPHABLENDENABLE, 1);  // equal to the current value: nothing
  EXPECT_EQ(gI3DStates.render_restore_count, 3);
  setup.log->Clear();
  I3D_restore_states();
  // State 27 is D3DRS_ALPHABLENDENABLE. Each entry is sent without a look at the cache, hence the
  // base value three times.
  EXPECT_EQ(Sent("SetRenderState 27 0"), 3);
  EXPECT_EQ(gI3DStates.render_restore_count, 0);
  EXPECT_EQ(I3D_get_render_state(D3DRS_ALPHABLENDENABLE), 0u);
}

TEST_F(StateCache, PushEqualToCachedValueIsSkippedEvenWhenTheDeviceDiffers) {
  gE3DDevice->SetRenderState(D3DRS_ZENABLE, 0);  // behind the cache's back
  setup.log->Clear();
  // The cache still holds 1, so the push looks redundant although the device has 0. Code that
  // calls the device directly breaks the cache's picture of it.
  I3D_push_render_state(D3DRS_ZENABLE, 1);
  EXPECT_EQ(setup.log->lines.size(), 0u);
  EXPECT_EQ(gI3DStates.render_restore_count, 0);
}

TEST_F(StateCache, PersistentSetMovesTheBaseUnderAPush) {
  I3D_push_render_state(D3DRS_CULLMODE, 1);
  // The set leaves the pushed entry in the list. The restore reads the base when it runs, so it
  // sends 2 and not the value from before the push.
  I3D_set_render_state(D3DRS_CULLMODE, 2);
  EXPECT_EQ(gI3DStates.render_restore_count, 1);
  I3D_restore_states();
  EXPECT_EQ(Device(D3DRS_CULLMODE), 2u);
}

TEST_F(StateCache, StageStatesRestoreToo) {
  // The same state is pushed on two stages with different base values, which shows that the base
  // is kept per stage.
  I3D_push_stage_state(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  I3D_push_stage_state(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  I3D_restore_states();
  DWORD a = 0, b = 0;
  gE3DDevice->GetTextureStageState(0, D3DTSS_COLOROP, &a);
  gE3DDevice->GetTextureStageState(1, D3DTSS_COLOROP, &b);
  EXPECT_EQ(a, DWORD(D3DTOP_MODULATE));
  EXPECT_EQ(b, DWORD(D3DTOP_DISABLE));
  EXPECT_EQ(gI3DStates.stage_restore_count, 0);
}

TEST_F(StateCache, FullRestoreListsStillReturnEveryState) {
  // More distinct pushes than the list holds: none may be lost or overrun.
  for (int s = 128; s <= 135; ++s) I3D_push_render_state(s, 1);
  const int more[] = {7, 14, 15, 16, 22, 23, 24, 25, 26, 27, 28, 29, 34, 35, 36, 37, 38};
  for (int s : more) I3D_push_render_state(s, 77);
  // The 8 and 17 render states and the 36 stage states exceed their lists, so the counts stop at
  // the maximum. The checks below show that states which found no room still go back to base.
  EXPECT_EQ(gI3DStates.render_restore_count, kI3DRenderRestoreMax);
  for (int stage = 0; stage < 4; ++stage)
    for (int s : {1, 2, 3, 4, 5, 6, 13, 14, 16}) I3D_push_stage_state(stage, s, 9);
  EXPECT_EQ(gI3DStates.stage_restore_count, kI3DStageRestoreMax);
  I3D_restore_states();
  for (int s = 128; s <= 135; ++s) EXPECT_EQ(Device(D3DRENDERSTATETYPE(s)), 0u) << s;
  for (int s : more) EXPECT_EQ(Device(D3DRENDERSTATETYPE(s)), gI3DStates.render_base[s]) << s;
  DWORD v = 0;
  // Magnification filter on stage 3 was the very last push, well past the point where the list was
  // full.
  gE3DDevice->GetTextureStageState(3, D3DTSS_MAGFILTER, &v);
  EXPECT_EQ(v, 2u);
}

TEST_F(StateCache, RestoringAStateWithoutBaseSendsNoMarker) {
  I3D_push_render_state(100, 5);
  setup.log->Clear();
  I3D_restore_states();
  EXPECT_EQ(setup.log->Count("SetRenderState 100"), 0);
  // With nothing to go back to, the cache keeps 5, which is still what the device holds.
  EXPECT_EQ(I3D_get_render_state(100), 5u);
}

TEST_F(StateCache, TransformsAreCachedByAddress) {
  D3DMATRIX m{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  I3D_set_transform(D3DTS_TEXTURE1, &m, 0);
  m.m[3][0] = 5;  // changed in place
  // Address and slot are the same as before, so nothing is sent although the contents changed.
  // Whoever edits a matrix in place has to pass 1 as the last argument to have it sent.
  I3D_set_transform(D3DTS_TEXTURE1, &m, 0);
  EXPECT_EQ(setup.log->Count("SetTransform 17"), 1);
  D3DMATRIX got;
  gE3DDevice->GetTransform(D3DTS_TEXTURE1, &got);
  EXPECT_EQ(got.m[3][0], 0.0f);
  I3D_set_transform(D3DTS_TEXTURE1, &m, 1);
  gE3DDevice->GetTransform(D3DTS_TEXTURE1, &got);
  EXPECT_EQ(got.m[3][0], 5.0f);
}

TEST_F(StateCache, SpecularSwitchesTheGlobalMaterial) {
  E3D_set_specular(40.0f);
  D3DMATERIAL8 m;
  gE3DDevice->GetMaterial(&m);
  EXPECT_EQ(m.Specular.g, 1.0f);
  EXPECT_EQ(m.Power, 40.0f);
  EXPECT_EQ(Device(D3DRS_SPECULARENABLE), 1u);
  EXPECT_EQ(Device(D3DRS_LOCALVIEWER), 1u);
  // gI3DStates is a global, so the two specular fields are put back by hand for the tests that
  // follow.
  gI3DStates.specular_on = 0;
  gI3DStates.specular_power = 25.0f;
}

}  // namespace
