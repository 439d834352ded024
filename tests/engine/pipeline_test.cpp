/*
 * Drives the material and draw code with one triangle at a time and checks what reaches the
 * device. A typical test calls Start, fills the global gI3DCurrent through CurrentTriangle and
 * passes a material to I3D_setup_material, which sets the states and also draws. Results are read
 * from the recorded call log, from the engine's cached states or from the device itself. The log
 * is cleared between steps where a test wants the calls of the second step alone.
 */
#include "engine/pipeline.h"

#include <gtest/gtest.h>

#include "engine/materials.h"
#include "engine/scene_3di.h"
#include "engine/texture_slots.h"
#include "platform/d3d8/d3d8.h"
#include "render_fixture.h"

using namespace d3d8;

namespace {

class Pipeline : public RenderDevice {
 protected:
  // The slots only borrow the shared white texture, so their pointers are dropped first, while the
  // slot table still stands, and before the base class calls E3D_exit.
  void TearDown() override {
    for (E3D_texture_slot* s : slots_) s->texture = nullptr;
    I3D_set_slot_count(0);
    RenderDevice::TearDown();
  }
  // A stage texture whose slot holds the white texture.
  E3D_texture_ref* Texture(const char* name) {
    // Held by unique_ptr because the slot table and the materials keep raw pointers, which must
    // survive the vector growing.
    refs_.push_back(std::make_unique<E3D_texture_ref>());
    E3D_texture_ref* r = refs_.back().get();
    r->name = name;
    EXPECT_EQ(I3D_add_texture(r), 0);
    E3D_texture_slot* s = I3D_slot(r->slot);
    s->texture = gI3DShared.white_texture;
    slots_.push_back(s);
    return r;
  }
  // One triangle from buffer A, as a software batch.
  void CurrentTriangle(E3D_node* node = nullptr) {
    // gI3DCurrent is global and keeps its values between draws, so a test can change one field
    // afterwards and draw again.
    gI3DCurrent.vertex_buffer = gI3DShared.vertex_buffer_a;
    gI3DCurrent.stride = 32;
    gI3DCurrent.fvf = kE3DFvfTL1;
    gI3DCurrent.index_buffer = gI3DShared.index_buffer;
    gI3DCurrent.base_vertex = 0;
    gI3DCurrent.first_vertex = 0;
    gI3DCurrent.vertex_count = 3;
    gI3DCurrent.first_triangle = 0;
    gI3DCurrent.triangle_count = 1;
    // A draw moves gI3DBatch.position on by this count; zero leaves the position alone.
    gI3DCurrent.last_lock_count = 0;
    gI3DCurrent.node = node;
    gI3DCurrent.format_flags = 0x80000000u;
  }
  int Draws() const { return Count("DrawIndexedPrimitive"); }
  std::vector<std::unique_ptr<E3D_texture_ref>> refs_;
  std::vector<E3D_texture_slot*> slots_;
};

TEST_F(Pipeline, TheSameMaterialAgainOnlyDraws) {
  Start();
  E3D_material m;
  m.flags = 0x20;
  m.stage_count = 1;
  m.stage_textures[0] = Texture("wall");
  CurrentTriangle();
  I3D_setup_material(&m);
  EXPECT_EQ(Count("SetTexture 0 texture"), 1);
  EXPECT_EQ(gE3DStats.material_changes, 1);
  setup.log->Clear();
  I3D_setup_material(&m);
  // Arguments are primitive type (4 is a triangle list), lowest index, vertex count, first index
  // and triangle count. No state or texture call may come before the draw.
  EXPECT_EQ(setup.log->lines, std::vector<std::string>{"DrawIndexedPrimitive 4 0 3 0 1"});
  EXPECT_EQ(gE3DStats.material_changes, 1);
}

TEST_F(Pipeline, BumpKindFollowsTheMaterialsStageCountNotTheDevices) {
  RecordingSetup s;
  // The material below asks for three stages on this two-stage device, so it takes two draws, yet
  // the bump operation must still be chosen from the material's count.
  s.caps.MaxSimultaneousTextures = 2;
  Start(true, s);
  gE3D.use_bump_env_map = 1;
  E3D_material m;
  m.flags = 0x03000000 | 0x20;
  m.stage_count = 3;
  for (int i = 0; i < 4; ++i) m.stage_textures[i] = Texture(("t" + std::to_string(i)).c_str());
  CurrentTriangle();
  I3D_setup_material(&m);
  EXPECT_TRUE(Has("SetTextureStageState 1 1 22"));  // bump environment map on stage 1
  EXPECT_EQ(Draws(), 2);
  // With two device stages the state is never taken as still valid.
  setup.log->Clear();
  I3D_setup_material(&m);
  EXPECT_EQ(Draws(), 2);
  // The flag is global, so it is put back for the tests that follow.
  gE3D.use_bump_env_map = 0;
}

TEST_F(Pipeline, BlendedWithoutABlendPairDrawsUnblended) {
  Start();
  E3D_material m;
  m.flags = 0x1 | 0x20;
  m.stage_count = 1;
  CurrentTriangle();
  I3D_setup_material(&m);
  // State 27 is alpha blending. Flag 0x1 asks for blending, but without a flag that picks a pair,
  // such as 0x8 below, the triangle must still be drawn, opaque.
  EXPECT_FALSE(Has("SetRenderState 27 1"));
  EXPECT_EQ(Draws(), 1);
  E3D_material add = m;
  add.flags = 0x1 | 0x8 | 0x20;
  I3D_setup_material(&add);
  EXPECT_TRUE(Has("SetRenderState 27 1"));
  EXPECT_TRUE(Has("SetRenderState 19 5"));  // source alpha / one
  EXPECT_TRUE(Has("SetRenderState 20 2"));
  EXPECT_TRUE(Has("SetRenderState 14 0"));  // depth writes off while blending
}

TEST_F(Pipeline, AlphaTestedStageUsesReferenceEight) {
  Start();
  E3D_material m;
  m.flags = 0x20;
  m.stage_count = 1;
  m.stage_flags[0] = kStageAlphaTest;
  CurrentTriangle();
  I3D_setup_material(&m);
  EXPECT_EQ(I3D_get_render_state(D3DRS_ALPHATESTENABLE), 1u);
  // With greater-or-equal, a pixel of alpha 8 passes and one of alpha 7 is dropped.
  EXPECT_EQ(I3D_get_render_state(D3DRS_ALPHAREF), 8u);
  EXPECT_EQ(I3D_get_render_state(D3DRS_ALPHAFUNC), std::uint32_t(D3DCMP_GREATEREQUAL));
  // The next material starts from the base state again.
  E3D_material plain = m;
  plain.stage_flags[0] = 0;
  I3D_setup_material(&plain);
  EXPECT_EQ(I3D_get_render_state(D3DRS_ALPHATESTENABLE), 0u);
  EXPECT_EQ(I3D_get_render_state(D3DRS_ALPHABLENDENABLE), 0u);
}

TEST_F(Pipeline, WireframeNodesReturnToSolid) {
  Start();
  E3D_node wire;
  wire.flags = 0x6 | kNodeWireframe;
  E3D_material m;
  m.flags = 0x20;
  m.stage_count = 1;
  CurrentTriangle(&wire);
  // I3D_draw_batch takes its material from gI3DCurrent instead of an argument, and it reads the
  // node's flags there too.
  gI3DCurrent.material = &m;
  I3D_draw_batch();
  const std::vector<std::string>& l = setup.log->lines;
  // State 8 is the fill mode: 2 is wireframe, 3 is solid. A missing wireframe line gives end(),
  // which fails the first order check.
  auto wire_at = std::find(l.begin(), l.end(), "SetRenderState 8 2");
  auto draw_at = std::find(l.begin(), l.end(), "DrawIndexedPrimitive 4 0 3 0 1");
  auto solid_at = std::find(l.begin(), l.end(), "SetRenderState 8 3");
  ASSERT_NE(draw_at, l.end());
  EXPECT_LT(wire_at, draw_at);
  EXPECT_LT(draw_at, solid_at);
  // Needed besides the order check: a missing solid line would be end(), which also compares
  // greater than the draw.
  EXPECT_NE(solid_at, l.end());
  EXPECT_EQ(I3D_get_render_state(D3DRS_FILLMODE), std::uint32_t(D3DFILL_SOLID));
  // No triangles: nothing at all.
  setup.log->Clear();
  gI3DCurrent.triangle_count = 0;
  I3D_draw_batch();
  EXPECT_TRUE(setup.log->lines.empty());
}

TEST_F(Pipeline, MultipassMaterialsDrawOncePerPass) {
  // On one stage, 0x100 and 0x40 each cost an extra draw, so both together give 1 + 1 + 1 = 3. Two
  // stages absorb the 0x100 pass, leaving 2 draws with both flags and 1 with 0x100 alone.
  struct Case {
    std::uint32_t flags;
    int device_stages;
    int draws;
  } cases[] = {
      {0x20 | 0x100 | 0x40, 1, 3}, {0x20 | 0x100 | 0x40, 2, 2}, {0x20 | 0x100, 1, 2},
      {0x20 | 0x100, 2, 1},        {0x20 | 0x40, 1, 2},         {0x20 | 0x40, 4, 1},
  };
  for (const Case& c : cases) {
    RecordingSetup s;
    s.caps.MaxSimultaneousTextures = DWORD(c.device_stages);
    Start(true, s);
    E3D_material m;
    m.flags = c.flags;
    m.stage_count = 1;
    CurrentTriangle();
    I3D_setup_material(&m);
    EXPECT_EQ(Draws(), c.draws) << std::hex << c.flags << " " << c.device_stages;
    // Each case needs new device caps, so the engine is shut down before the next Start.
    E3D_exit();
  }
}

TEST_F(Pipeline, BlendPairsAreTheFirstRowsTheDeviceOffers) {
  // Direct3D numbers blend modes from 1 but capability bits from 0: source alpha is mode 5 and bit
  // 0x10.
  auto bit = [](D3DBLEND b) { return 1u << (b - 1); };
  struct Case {
    DWORD src, dst;
    // Expected source and destination modes; {0, 0} means the device offers no usable pair. In the
    // second case, additive {5, 2} needs destination ONE, which is not offered, so the choice
    // falls to {2, 1}.
    I3D_blend_pair alpha, add, darken;
  } cases[] = {
      {0x1FFF, 0x1FFF, {5, 6}, {5, 2}, {6, 4}},
      {bit(D3DBLEND_ONE) | bit(D3DBLEND_SRCALPHA),
       bit(D3DBLEND_ZERO) | bit(D3DBLEND_INVSRCALPHA),
       {5, 6},
       {2, 1},
       {2, 1}},
      {bit(D3DBLEND_DESTALPHA), bit(D3DBLEND_DESTALPHA), {0, 0}, {0, 0}, {0, 0}},
      {bit(D3DBLEND_ZERO) | bit(D3DBLEND_INVDESTCOLOR), bit(D3DBLEND_INVSRCCOLOR), {0, 0}, {10, 4}, {1, 4}},
  };
  for (const Case& c : cases) {
    RecordingSetup s;
    s.caps.SrcBlendCaps = c.src, s.caps.DestBlendCaps = c.dst;
    Start(true, s);
    EXPECT_EQ(gI3DBlendPairs.alpha.source, c.alpha.source) << std::hex << c.src;
    EXPECT_EQ(gI3DBlendPairs.alpha.destination, c.alpha.destination) << std::hex << c.src;
    EXPECT_EQ(gI3DBlendPairs.add.source, c.add.source) << std::hex << c.src;
    EXPECT_EQ(gI3DBlendPairs.add.destination, c.add.destination) << std::hex << c.src;
    EXPECT_EQ(gI3DBlendPairs.darken.source, c.darken.source) << std::hex << c.src;
    EXPECT_EQ(gI3DBlendPairs.darken.destination, c.darken.destination) << std::hex << c.src;
    E3D_exit();
  }
}

TEST_F(Pipeline, RenderOptionsSetTheBaseState) {
  Start();
  EXPECT_EQ(I3D_get_render_state(D3DRS_CULLMODE), std::uint32_t(D3DCULL_CW));
  EXPECT_EQ(I3D_get_render_state(D3DRS_ZFUNC), std::uint32_t(D3DCMP_LESSEQUAL));
  EXPECT_EQ(I3D_get_stage_state(1, D3DTSS_ADDRESSU), std::uint32_t(D3DTADDRESS_WRAP));
  const int options[8] = {0, 0, 0, 0, 0, 0, 1, 1};
  EXPECT_EQ(E3D_set_render_options(options), S_OK);
  DWORD v = 0;
  // Read from the device, not the cache, to prove the options were really sent. Stages 1 and 3
  // stand for the stages beyond the first.
  gE3DDevice->GetRenderState(D3DRS_CULLMODE, &v);
  EXPECT_EQ(v, std::uint32_t(D3DCULL_NONE));
  gE3DDevice->GetRenderState(D3DRS_ZWRITEENABLE, &v);
  EXPECT_EQ(v, 0u);
  gE3DDevice->GetRenderState(D3DRS_LIGHTING, &v);
  EXPECT_EQ(v, 1u);
  gE3DDevice->GetTextureStageState(3, D3DTSS_MINFILTER, &v);
  EXPECT_EQ(v, std::uint32_t(D3DTEXF_POINT));
  gE3DDevice->GetTextureStageState(1, D3DTSS_ADDRESSV, &v);
  EXPECT_EQ(v, std::uint32_t(D3DTADDRESS_CLAMP));
  EXPECT_EQ(E3D_set_render_options(nullptr), S_OK);
  // The array above had 0 here, so passing null does not keep the previous options.
  EXPECT_EQ(gE3DRenderOptions[0], 1);
}

TEST_F(Pipeline, ScrollingStagesCountOnlyUsedStages) {
  Start();
  // The four u offsets come first, then the four v offsets: stage 0 scrolls by (0.1, 0.5) and
  // stage 2 by (0.3, 0.7).
  float scroll[8] = {0.1f, 0, 0.3f, 0, 0.5f, 0, 0.7f, 0};
  E3D_material m;
  m.flags = kMaterialScroll | 0x20;
  m.stage_count = 1;
  // Stage 1 stays unused, so stage 2 becomes the second used stage and its matrix goes to
  // TEXTURE1. Two-component texture transforms take their translation from row 2.
  m.stage_flags[0] = 1, m.stage_flags[2] = 1;
  m.scroll = scroll;
  CurrentTriangle();
  I3D_setup_material(&m);
  D3DMATRIX t;
  gE3DDevice->GetTransform(D3DTS_TEXTURE1, &t);
  EXPECT_FLOAT_EQ(t.m[2][0], 0.3f);  // stage 2's offsets on the second used stage
  EXPECT_FLOAT_EQ(t.m[2][1], 0.7f);
  gE3DDevice->GetTransform(D3DTS_TEXTURE0, &t);
  EXPECT_FLOAT_EQ(t.m[2][0], 0.1f);
  EXPECT_EQ(I3D_get_stage_state(1, D3DTSS_TEXTURETRANSFORMFLAGS), std::uint32_t(D3DTTFF_COUNT2));
}

TEST_F(Pipeline, TintReplacesEveryMaterial) {
  Start();
  E3D_material m;
  m.flags = 0x20;
  m.stage_count = 1;
  CurrentTriangle();
  E3D_set_tint(0x80FF0000);
  I3D_setup_material(&m);
  EXPECT_EQ(I3D_get_render_state(D3DRS_TEXTUREFACTOR), 0x80FF0000u);
  EXPECT_EQ(I3D_get_render_state(D3DRS_ZWRITEENABLE), 0u);
  EXPECT_EQ(I3D_get_stage_state(0, D3DTSS_COLORARG1), std::uint32_t(D3DTA_TFACTOR));
  setup.log->Clear();
  // While the tint is on, another material needs no new state, so the draw stands alone in the
  // log.
  E3D_material other = m;
  I3D_setup_material(&other);
  EXPECT_EQ(setup.log->lines, std::vector<std::string>{"DrawIndexedPrimitive 4 0 3 0 1"});
  E3D_clear_tint();
}

TEST_F(Pipeline, DrawCurrentBindsOnlyWhatChanged) {
  Start();
  CurrentTriangle();
  I3D_draw_current();
  EXPECT_EQ(Count("SetVertexShader"), 1);
  EXPECT_EQ(Count("SetStreamSource"), 1);
  EXPECT_EQ(Count("SetIndices"), 1);
  // In Direct3D 8 the base vertex is an argument of SetIndices, so changing it binds the indices
  // again but leaves the stream alone.
  gI3DCurrent.base_vertex = 7;
  gI3DCurrent.last_lock_count = 3;
  const int position = gI3DBatch.position;
  I3D_draw_current();
  EXPECT_EQ(Count("SetStreamSource"), 1);
  EXPECT_TRUE(Has("SetIndices buffer 7"));
  EXPECT_EQ(gI3DBatch.position, position + 3);
  // Forgetting the state also rewinds the batch position and asks for a restart. The log was not
  // cleared, so the second stream call counts as 2.
  I3D_forget_state();
  EXPECT_EQ(gI3DBatch.position, 0);
  EXPECT_EQ(gI3DBatch.restart, 1);
  I3D_draw_current();
  EXPECT_EQ(Count("SetStreamSource"), 2);
}

}  // namespace
