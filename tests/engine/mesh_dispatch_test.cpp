/*
 * Checks how the current batch gets its vertices, indices, lights and scroll offsets before it is
 * drawn. Batch tests load a small scene, queue its object, point gI3DCurrent at one batch of the
 * queued entry and call I3D_prepare_mesh_batch; others fill gI3DCurrent by hand and call a single
 * step. Results are read from the gI3D globals, from the buffers and from the device's call log,
 * whose lock entries give byte offset, byte size and flags. Start comes before anything that
 * touches the device, and lights are built before the object is queued.
 */
#include "engine/mesh_dispatch.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/clipper.h"
#include "engine/materials.h"
#include "engine/static_buffers.h"
#include "engine/static_lights.h"
#include "render_fixture.h"

using namespace d3d8;

namespace {

// Fixture that turns a scene description into a queued, current batch. Queue does the whole
// sequence for a generated strip, while QueueScene leaves MakeCurrent to the test, so that it can
// pick the batch and the clip flags.
class MeshDispatch : public RenderDevice {
 protected:
  void TearDown() override {
    // Static lights are kept by the engine, not by this fixture, so they are cleared here lest the
    // next test's objects pick them up.
    E3D_clear_static_lights();
    RenderDevice::TearDown();
  }
  // One leaf of n vertices at (0, 0, 1000) queued with these clip flags.
  void Queue(int n, std::uint32_t clip, std::uint32_t vertex_flags = 0, std::uint32_t node_flags = 0x6) {
    writers::Scene3di s;
    s.materials.resize(1);
    s.materials[0].name = "M";
    std::vector<writers::Scene3diVertex> v(n);
    std::vector<std::uint16_t> idx;
    // Each triangle starts one vertex after the last, so n vertices give n - 2 triangles: 4 give 0
    // 1 2 and 1 2 3.
    for (int i = 0; i + 2 < n; ++i)
      idx.insert(idx.end(), {std::uint16_t(i), std::uint16_t(i + 1), std::uint16_t(i + 2)});
    int leaf = writers::add_mesh_leaf(s, v, idx, 0, vertex_flags);
    s.nodes[leaf].centre[2] = 1000, s.nodes[leaf].radius = 10, s.nodes[leaf].flags = node_flags;
    s.objects = {{"O", leaf}};
    h = scenes.Load(s);
    I3D_create_all_static_buffers();
    E3D_start_objects();
    ASSERT_EQ(E3D_draw_object(E3D_get_object(h, 0), 0), 1);
    MakeCurrent(clip);
  }
  // One leaf with the scene's batches as they stand, queued at (0, 0, 1000).
  void QueueScene(writers::Scene3di& s) {
    s.materials.resize(1);
    s.materials[0].name = "M";
    // The last node becomes the object's root, so the caller must have pushed its leaf already.
    writers::Scene3diNode& n = s.nodes.back();
    n.flags = 0x6, n.centre[2] = 1000, n.radius = 10;
    s.objects = {{"O", int(s.nodes.size()) - 1}};
    h = scenes.Load(s);
    ASSERT_NE(h, nullptr);
    E3D_start_objects();
    ASSERT_EQ(E3D_draw_object(E3D_get_object(h, 0), 0), 1);
  }
  // The system-memory vertices of a clipped batch, read back.
  std::vector<float> ClipVertices(int first, int count) {
    BYTE* p = nullptr;
    // Locks take bytes: a vertex here is 32 bytes, or 8 floats. If the lock yields no pointer, the
    // result stays all zeros.
    EXPECT_EQ(gI3DShared.vertex_buffer_c->Lock(UINT(first * 32), UINT(count * 32), &p, D3DLOCK_READONLY), S_OK);
    std::vector<float> v(size_t(count) * 8);
    if (p) std::memcpy(v.data(), p, v.size() * 4);
    gI3DShared.vertex_buffer_c->Unlock();
    return v;
  }
  // Works on the newest queue entry, so something must be queued first. The flags overwrite those
  // the culler stored, which lets a test try any combination without moving the object. It can be
  // called again for the same entry.
  void MakeCurrent(std::uint32_t clip, int batch = 0) {
    I3D_queue_entry& e = gI3DQueue.entries[gI3DQueue.count - 1];
    e.clip_flags = clip;
    E3D_mesh_batch& b = e.node->batches->batches[batch];
    gI3DCurrent.entry = &e;
    gI3DCurrent.node = e.node;
    gI3DCurrent.mesh_batch = &b;
    gI3DCurrent.vertex_run = b.vertex_run;
    gI3DCurrent.index_run = b.index_run;
    gI3DCurrent.material = &b.entry->material;
  }
  E3D_light* Light(float x, std::uint32_t colour) {
    E3D_light* l = E3D_add_static_light();
    l->position[0] = x, l->position[2] = 1000, l->colour = colour;
    E3D_init_light(l, 500, 0.1f);
    return l;
  }
  LoadedScenes scenes;
  E3D_3di_handle* h = nullptr;
};

// Two limits show in the cases: the count must stay below 15000, and first + count may not pass
// 15000. So {0, 15000} fails on its count alone, {1, 14999} ends exactly at 15000 and passes, and
// {10000, 5001} ends at 15001 and fails.
TEST_F(MeshDispatch, CellLocksHoldUpTo14999VerticesFromTheirFirst) {
  Start(false);
  struct Case {
    int first, count;
    HRESULT result;
  } cases[] = {{0, 14999, S_OK},   {0, 15000, E_FAIL},  {1, 14999, S_OK},
               {1, 15000, E_FAIL}, {10000, 5000, S_OK}, {10000, 5001, E_FAIL}};
  for (const Case& c : cases) {
    gI3DCurrent.vertex_buffer = gI3DShared.vertex_buffer_a;
    gI3DCurrent.stride = 32;
    gI3DCurrent.first_vertex = c.first, gI3DCurrent.vertex_count = c.count;
    // Reset for each case, so that no result depends on where the previous lock left the position.
    gI3DBatch.position = 0, gI3DBatch.restart = 1;
    const HRESULT hr = I3D_lock_cell_vertices();
    EXPECT_EQ(hr, c.result) << c.first << " " << c.count;
    if (hr == S_OK) {
      // The run's indices reach the written vertices, all inside the buffer.
      EXPECT_EQ(gI3DCurrent.base_vertex + c.first, gI3DBatch.position);
      EXPECT_LE(gI3DBatch.position + c.count, kE3DVertexBufferABCount);
      gI3DShared.vertex_buffer_a->Unlock();
    }
  }
}

// Position 100 lies below the run's first vertex, 9000, and would give a base vertex of -8900. It
// is raised to 9000, where 6000 more vertices reach 15000, so the lock must discard the buffer
// (0x2000 in the flags) yet still write at 9000 * 32 = 288000 to keep the base at 0.
TEST_F(MeshDispatch, ARaisedPositionThatWouldOverflowRestarts) {
  Start(false);
  gI3DCurrent.vertex_buffer = gI3DShared.vertex_buffer_a;
  gI3DCurrent.stride = 32;
  gI3DBindings.stream = gI3DShared.vertex_buffer_a;
  gI3DBatch.restart = 0;
  gI3DBatch.position = 100;
  gI3DCurrent.first_vertex = 9000, gI3DCurrent.vertex_count = 6000;
  ASSERT_EQ(I3D_lock_cell_vertices(), S_OK);
  gI3DShared.vertex_buffer_a->Unlock();
  EXPECT_EQ(gI3DBatch.position, 9000);
  EXPECT_EQ(gI3DCurrent.base_vertex, 0);
  EXPECT_TRUE(Has("VB::Lock 288000 192000 0x2800"));
}

TEST_F(MeshDispatch, EveryLockRestartsOnVendor121A) {
  RecordingSetup s;
  s.vendor_id = 0x121A;
  Start(false, s);
  gI3DCurrent.vertex_buffer = gI3DShared.vertex_buffer_a;
  gI3DCurrent.stride = 32;
  gI3DCurrent.first_vertex = 0, gI3DCurrent.vertex_count = 10;
  gI3DBindings.stream = gI3DShared.vertex_buffer_a;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(I3D_lock_cell_vertices(), S_OK);
    gI3DShared.vertex_buffer_a->Unlock();
    // Stands in for the advance after a draw. Without the vendor rule a later lock could append at
    // byte 320 or 640; here all three start at 0.
    gI3DBatch.position += 10;
  }
  EXPECT_EQ(Count("VB::Lock 0 320 0x2800"), 3);
}

// Bits 0x1 and 0x2 each ask for clipping, and other bits can cancel them. 0x40 cancels 0x2 (0x42),
// and 0x10 cancels 0x1 (0x11) unless 0x8 is set too (0x19), while adding 0x20 to that cancels it
// again (0x39).
TEST_F(MeshDispatch, ClipFlagsChooseTheClippedBuffer) {
  Start(false);
  struct Case {
    std::uint32_t clip;
    bool clipped;
  } cases[] = {
      {0x0, false},  {0x4, false}, {0x2, true},   {0x42, false}, {0x1, true},
      {0x11, false}, {0x19, true}, {0x31, false}, {0x39, false},
  };
  Queue(4, 0);
  for (const Case& c : cases) {
    MakeCurrent(c.clip);
    ASSERT_EQ(I3D_prepare_mesh_batch(), S_OK) << std::hex << c.clip;
    EXPECT_EQ(gI3DCurrent.vertex_buffer == gI3DShared.vertex_buffer_c, c.clipped) << std::hex << c.clip;
    EXPECT_EQ(gI3DCurrent.vertex_buffer == gI3DShared.vertex_buffer_a, !c.clipped) << std::hex << c.clip;
    EXPECT_TRUE(gI3DCurrent.format_flags & 0x80000000u);
  }
}

TEST_F(MeshDispatch, ClippedReservesCoverLargeRuns) {
  Start(false);
  Queue(1200, 0x2);
  setup.log->Clear();
  ASSERT_EQ(I3D_prepare_mesh_batch(), S_OK);
  // Twice the run's vertices, not capped below the run itself; six outputs per triangle.
  EXPECT_TRUE(Has("VB::Lock 0 76800 0x2800"));
  // The 1200 vertices form 1198 triangles; 1198 * 6 triangles * 3 indices * 2 bytes = 43128.
  EXPECT_TRUE(Has("IB::Lock 0 43128 0x0"));
}

// Two runs on one vertex array; the second, from vertex 4, crosses x max.
TEST_F(MeshDispatch, AClippedRunPastVertexZeroIsClippedOnItsOwnVertices) {
  Start(false);
  writers::Scene3di s;
  writers::Scene3diVertexData vd;
  vd.flags = 0x1;  // transformed unlit
  vd.vertices = {{-20, 0, 0}, {20, 0, 0}, {0, 20, 0}, {0, 0, 0}, {-20, 0, 0}, {4000, 0, 0}, {0, 20, 0}, {0, 0, 0}};
  s.vertex_data.push_back(vd);
  s.index_data.push_back({1, {0, 1, 2, 4, 5, 6}});
  writers::Scene3diNode leaf;
  leaf.batches.push_back({0, 0, 4, 0, 0, 1, 0});
  // Vertices 4 to 7 of the shared array and one triangle starting at triangle 1, which is 4 5 6.
  leaf.batches.push_back({0, 4, 4, 0, 1, 1, 0});
  s.nodes.push_back(leaf);
  QueueScene(s);
  MakeCurrent(0x1, 1);
  ASSERT_EQ(I3D_prepare_mesh_batch(), S_OK);
  ASSERT_EQ(gI3DCurrent.vertex_buffer, gI3DShared.vertex_buffer_c);
  // A quadrilateral: two triangles over two vertices appended after the run.
  EXPECT_EQ(gI3DCurrent.triangle_count, 2);
  // The run's own 4 vertices plus the 2 cut points, where edges 4-5 and 5-6 cross x max. Vertex 5
  // stays in the buffer, but the quadrilateral does not use it.
  EXPECT_EQ(gI3DCurrent.vertex_count, 6);
  // Reading starts at buffer vertex 4, so v's vertex 1 is vertex 5, and its vertices 4 and 5 are
  // the appended 8 and 9.
  const std::vector<float> v = ClipVertices(4, 6);
  const float x_max = I3D_get_clip_volume().x_max;
  EXPECT_GT(v[8 * 1], x_max);  // vertex 5 itself, transformed in place
  for (int i : {4, 5}) {
    EXPECT_FLOAT_EQ(v[8 * size_t(i)], x_max) << i;
    EXPECT_GT(v[8 * size_t(i) + 3], 0) << i;  // a real reciprocal w, not an empty slot
  }
}

// Runs that name more than their data holds are cut to it; the other index
// layout is never drawn.
TEST_F(MeshDispatch, DrawnTrianglesStayInsideTheIndexData) {
  Start(false);
  writers::Scene3di s;
  writers::Scene3diVertexData vd;
  vd.vertices = {{-20, 0, 0}, {20, 0, 0}, {0, 20, 0}, {-20, 0, 0}, {4000, 0, 0}, {0, 20, 0}};
  s.vertex_data.push_back(vd);
  s.index_data.push_back({1, {0, 1, 2, 0, 1, 2}});
  // Its leading 0 marks the other index layout; the run above has 1.
  s.index_data.push_back({0, {3, 4, 5}});
  writers::Scene3diNode leaf;
  leaf.batches.push_back({0, 0, 3, 0, 0, 2, 0});
  leaf.batches.push_back({0, 3, 3, 1, 0, 1, 0});
  s.nodes.push_back(leaf);
  QueueScene(s);
  // A record changed after loading, as a file the loader missed would be.
  E3D_index_run* ir = gI3DQueue.entries[0].node->batches->batches[0].index_run;
  for (std::uint32_t first : {0u, 1u, 2u, 100u}) {
    ir->first_triangle = first, ir->triangle_count = 5000;
    for (std::uint32_t clip : {0x0u, 0x1u}) {
      MakeCurrent(clip, 0);
      ASSERT_EQ(I3D_prepare_mesh_batch(), S_OK);
      // The data holds two triangles, so starting at 0 leaves 2 and starting at 1 leaves 1. Starts
      // of 2 and 100 leave 0, never a negative count.
      EXPECT_EQ(gI3DCurrent.triangle_count, first < 2 ? 2 - int(first) : 0) << first << " " << clip;
    }
  }
  for (std::uint32_t clip : {0x0u, 0x1u, 0x2u}) {
    MakeCurrent(clip, 1);
    setup.log->Clear();
    ASSERT_EQ(I3D_prepare_mesh_batch(), S_OK);
    EXPECT_EQ(gI3DCurrent.triangle_count, 0) << clip;
    // An empty batch still prepares successfully, but must not lock the index buffer at all.
    EXPECT_EQ(Count("IB::Lock"), 0) << clip;
  }
}

// Bone groups run from the run's first vertex; a group list longer than the
// run (as the loader refuses it) transforms the run and nothing after it.
TEST_F(MeshDispatch, BoneGroupsNeverGoPastTheRun) {
  Start(false);
  writers::Scene3di s;
  writers::Scene3diVertexData vd;
  vd.flags = 0x400;
  for (int i = 0; i < 8; ++i) vd.vertices.push_back({float(i), 0, 0});
  vd.bone_groups = {{0, 4}};
  s.vertex_data.push_back(vd);
  s.index_data.push_back({1, {4, 5, 6, 5, 6, 7}});
  writers::Scene3diNode leaf;
  leaf.batches.push_back({0, 4, 4, 0, 0, 2, 0});
  s.nodes.push_back(leaf);
  QueueScene(s);
  // Nine floats of identity rotation, then a zero translation, so the bones leave the vertices
  // where they are. The entry only points at this array, which must outlive the prepare call.
  float bones[2][12] = {{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  I3D_queue_entry& e = gI3DQueue.entries[0];
  e.bones = &bones[0][0];
  E3D_vertex_data* data = e.node->batches->batches[0].vertex_run->data;
  // Widened after loading: eight vertices counted from the run's first, 4, would reach vertex 11,
  // although the run ends at 7.
  data->bone_groups[0].vertex_count = 8;
  MakeCurrent(0);
  BYTE* p = nullptr;
  ASSERT_EQ(gI3DShared.vertex_buffer_a->Lock(0, 0, &p, D3DLOCK_DISCARD), S_OK);
  // A known fill makes a stray write visible in vertices 8 to 11, the ones an unbounded group
  // would reach.
  std::memset(p, 0x5A, size_t(kE3DVertexBufferABCount) * 32);
  gI3DShared.vertex_buffer_a->Unlock();
  ASSERT_EQ(I3D_prepare_mesh_batch(), S_OK);
  ASSERT_EQ(gI3DCurrent.vertex_buffer, gI3DShared.vertex_buffer_a);
  // With a base of 0, vertex numbers in the buffer equal those in the vertex data, which the
  // offsets below rely on.
  ASSERT_EQ(gI3DCurrent.base_vertex, 0);
  ASSERT_EQ(gI3DShared.vertex_buffer_a->Lock(0, 0, &p, D3DLOCK_READONLY), S_OK);
  float rhw;
  std::memcpy(&rhw, p + 4 * 32 + 12, 4);
  EXPECT_GT(rhw, 0);  // the run's first vertex was written
  for (int i = 8; i < 12; ++i)
    for (int k = 0; k < 32; ++k) ASSERT_EQ(p[32 * i + k], 0x5A) << "vertex " << i;
  gI3DShared.vertex_buffer_a->Unlock();
}

TEST_F(MeshDispatch, HardwareBatchesUseTheirStaticBuffer) {
  Start(true);
  Queue(4, 0x7);
  setup.log->Clear();
  ASSERT_EQ(I3D_prepare_mesh_batch(), S_OK);
  EXPECT_EQ(gI3DCurrent.vertex_buffer, gI3DCurrent.vertex_run->data->static_buffer);
  EXPECT_EQ(gI3DCurrent.stride, 24);
  // Position, diffuse colour and one texture coordinate pair: 12 + 4 + 8 = the 24 bytes of stride.
  EXPECT_EQ(gI3DCurrent.fvf, 0x142u);
  EXPECT_FALSE(gI3DCurrent.format_flags & 0x80000000u);
  D3DMATRIX w;
  gE3DDevice->GetTransform(D3DTS_WORLD, &w);
  // The node's centre ends up in the matrix's translation row, since the static vertices stay in
  // object space.
  EXPECT_FLOAT_EQ(w.m[3][2], 1000);
  EXPECT_FLOAT_EQ(w.m[0][0], 1);
  // Without its static buffer the same batch takes the software branch.
  I3D_release_all_static_buffers();
  // Flags 0 instead of 0x7, because 0x1 or 0x2 would choose the clipped buffer on the software
  // branch.
  MakeCurrent(0);
  ASSERT_EQ(I3D_prepare_mesh_batch(), S_OK);
  EXPECT_EQ(gI3DCurrent.vertex_buffer, gI3DShared.vertex_buffer_a);
}

TEST_F(MeshDispatch, LightsFollowTheEntryAndTheStateCacheKeepsUp) {
  Start(true);
  Light(-100, 0xFFFFFF);
  Light(100, 0x80FF0000);  // bit 31: a light that darkens
  E3D_build_static_lights();
  Queue(4, 0, 0x800, 0x6 | kNodePointLights);
  ASSERT_EQ(gI3DQueue.entries[0].light_count, 2);
  ASSERT_EQ(I3D_prepare_mesh_batch(), S_OK);
  EXPECT_TRUE(Has("LightEnable 0 1"));
  EXPECT_TRUE(Has("LightEnable 1 1"));
  DWORD on = 0;
  gE3DDevice->GetRenderState(D3DRS_LIGHTING, &on);
  EXPECT_EQ(on, 1u);
  // The cached value must match what the device reports; a stale cache could make a later state
  // change look redundant.
  EXPECT_EQ(I3D_get_render_state(D3DRS_LIGHTING), 1u);
  EXPECT_EQ(I3D_get_render_state(D3DRS_LOCALVIEWER), 0u);
  D3DLIGHT8 l{};
  for (int i = 0; i < 2; ++i) {
    gE3DDevice->GetLight(DWORD(i), &l);
    // Lights are told apart by position, so the test does not depend on which slot each one takes.
    if (l.Position.x > 0) {
      EXPECT_FLOAT_EQ(l.Diffuse.r, -1.0f);
      EXPECT_FLOAT_EQ(l.Diffuse.g, 0.0f);
    } else {
      EXPECT_FLOAT_EQ(l.Diffuse.b, 1.0f);
    }
    EXPECT_EQ(l.Type, D3DLIGHT_POINT);
    EXPECT_FLOAT_EQ(l.Position.z, 1000);
  }

  // A material setup in between returns states to their base: lighting stays on.
  E3D_material m;
  m.stage_count = 1;
  m.flags = 0x20;
  I3D_setup_material(&m);
  gE3DDevice->GetRenderState(D3DRS_LIGHTING, &on);
  EXPECT_EQ(on, 1u);

  // An unlit object turns lighting off and disables both lights.
  Queue(4, 0);
  setup.log->Clear();
  ASSERT_EQ(I3D_prepare_mesh_batch(), S_OK);
  EXPECT_TRUE(Has("LightEnable 0 0"));
  EXPECT_TRUE(Has("LightEnable 1 0"));
  gE3DDevice->GetRenderState(D3DRS_LIGHTING, &on);
  EXPECT_EQ(on, 0u);
  EXPECT_EQ(I3D_get_render_state(D3DRS_LIGHTING), 0u);
  EXPECT_EQ(gI3DEnabledLights, 0);
}

TEST_F(MeshDispatch, APathChangeTurnsTheLightsOff) {
  Start(true);
  Light(0, 0xFFFFFF);
  E3D_build_static_lights();
  Queue(4, 0, 0x800, 0x6 | kNodePointLights);
  ASSERT_EQ(I3D_prepare_mesh_batch(), S_OK);
  ASSERT_EQ(I3D_get_render_state(D3DRS_LIGHTING), 1u);
  setup.log->Clear();
  E3D_set_transform_device(4);
  EXPECT_TRUE(Has("LightEnable 0 0"));
  // Starts at 1, so the 0 expected below has to come from the device.
  DWORD on = 1;
  gE3DDevice->GetRenderState(D3DRS_LIGHTING, &on);
  EXPECT_EQ(on, 0u);
  EXPECT_EQ(gI3DDeviceLighting, 0);
}

// The scroll array holds four U values, then four V values. Stages 0 and 2 are used and fill slots
// 0 and 1 without a gap, so slot 1 takes scroll[2] = 0.3 and scroll[6] = 0.7, and slot 2 stays 0.
// No device is needed.
TEST_F(MeshDispatch, ScrollOffsetsTakeTheUsedStagesInOrder) {
  E3D_material m;
  float scroll[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
  m.flags = kMaterialScroll;
  m.stage_flags[0] = 1, m.stage_flags[2] = 1;
  m.scroll = scroll;
  gI3DCurrent.material = &m;
  I3D_set_scroll_offsets();
  EXPECT_FLOAT_EQ(gI3DScrollU[0], 0.1f);
  EXPECT_FLOAT_EQ(gI3DScrollV[0], 0.5f);
  EXPECT_FLOAT_EQ(gI3DScrollU[1], 0.3f);
  EXPECT_FLOAT_EQ(gI3DScrollV[1], 0.7f);
  EXPECT_EQ(gI3DScrollU[2], 0.0f);
  // Without the scroll flag the earlier offsets must be zeroed, or they would carry over to the
  // next material.
  m.flags = 0;
  I3D_set_scroll_offsets();
  EXPECT_EQ(gI3DScrollU[0], 0.0f);
}

}  // namespace
