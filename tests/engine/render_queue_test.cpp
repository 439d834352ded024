/*
 * Checks the object queue and the shared batch buffers through the calls they make on the
 * recording device. Queue tests write a small scene to disk, load it, create the static buffers,
 * then queue objects between E3D_start_objects and E3D_draw_objects and read back which batches
 * were drawn and in what order. The later tests lock and fill the vertex and index buffers
 * themselves and draw with E3D_draw_primitives. Buffer position, restart flag and memory kind are
 * shared in gI3DBatch, so the order of locks and draws matters.
 */
#include "engine/render_queue.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/materials.h"
#include "engine/static_buffers.h"
#include "render_fixture.h"

using namespace d3d8;

namespace {

// Leaves of n vertices (n - 2 triangles) around their node centre; the vertex
// count tells the draws apart.
int AddLeaf(writers::Scene3di& s, int n, int material, float z = 1000) {
  std::vector<writers::Scene3diVertex> v(n);
  // The y values alternate between 0 and 1 so that no triangle collapses into a line.
  for (int i = 0; i < n; ++i) v[i].x = float(i), v[i].y = float(i % 2);
  std::vector<std::uint16_t> idx;
  // Unrolls a strip into a list: n = 4 gives (0, 1, 2) and (1, 2, 3). The winding alternates,
  // which is harmless here because the tests count vertices and read no pixels.
  for (int i = 0; i + 2 < n; ++i)
    idx.insert(idx.end(), {std::uint16_t(i), std::uint16_t(i + 1), std::uint16_t(i + 2)});
  int leaf = writers::add_mesh_leaf(s, v, idx, material);
  // The default z of 1000 lies in front of the fixture's camera and between its planes at 1 and
  // 10000, so the leaf is not culled.
  s.nodes[leaf].centre[0] = 0, s.nodes[leaf].centre[1] = 0, s.nodes[leaf].centre[2] = z;
  s.nodes[leaf].radius = 10;
  return leaf;
}

writers::Scene3diMaterial Material(const char* name, std::uint32_t flags) {
  writers::Scene3diMaterial m;
  m.name = name;
  m.flags = flags;
  return m;
}

class RenderQueue : public RenderDevice {
 protected:
  std::vector<int> DrawnVertexCounts() const {
    std::vector<int> out;
    for (const std::string& l : setup.log->lines) {
      unsigned type, min, count, start, tris;
      // Only a draw line yields all five numbers; other log lines fail the match and are skipped.
      if (std::sscanf(l.c_str(), "DrawIndexedPrimitive %u %u %u %u %u", &type, &min, &count, &start, &tris) ==
          5)
        out.push_back(int(count));
    }
    return out;
  }
  // Opaque A (4 vertices) and B (5) with one material, blended C (3).
  E3D_3di_handle* ThreeObjects() {
    writers::Scene3di s;
    s.materials = {Material("SOLID", 0), Material("GLASS", 0x1 | 0x4)};
    int a = AddLeaf(s, 4, 0), b = AddLeaf(s, 5, 0), c = AddLeaf(s, 3, 1);
    s.objects = {{"A", a}, {"B", b}, {"C", c}};
    E3D_3di_handle* h = scenes.Load(s);
    // Must follow the load, since the buffers are made from the loaded scenes.
    I3D_create_all_static_buffers();
    return h;
  }
  // Destroyed with the fixture, so the scenes are unloaded after TearDown has called E3D_exit.
  LoadedScenes scenes;
};

TEST_F(RenderQueue, MaterialOrderThenQueueOrder) {
  Start();
  E3D_3di_handle* h = ThreeObjects();
  E3D_start_objects();
  E3D_draw_object(E3D_get_object(h, 2), 0x7);  // the blended one first
  E3D_draw_object(E3D_get_object(h, 0), 0x7);
  E3D_draw_object(E3D_get_object(h, 1), 0x7);
  setup.log->Clear();
  E3D_reset_statistics();
  E3D_draw_objects();
  // Queued as C, A, B but drawn as A, B, C: the material decides first, and A and B keep their
  // queue order.
  EXPECT_EQ(DrawnVertexCounts(), (std::vector<int>{4, 5, 3}));
  int objects = 0, polygons = 0, changes = 0;
  E3D_get_statistics(&objects, &polygons, nullptr, nullptr, nullptr, nullptr, nullptr, &changes);
  EXPECT_EQ(objects, 3);
  EXPECT_EQ(polygons, 2 + 3 + 1);
  // A and B share SOLID, so three draws need only two material changes.
  EXPECT_EQ(changes, 2);
  // The chains are emptied by the draw; the next pass starts from an empty queue.
  E3D_start_objects();
  setup.log->Clear();
  E3D_draw_objects();
  EXPECT_TRUE(DrawnVertexCounts().empty());
}

TEST_F(RenderQueue, AnEmptyPassTouchesNothing) {
  Start();
  ThreeObjects();
  E3D_set_fog(100, 1000, 0x808080, 0);
  E3D_start_objects();
  // Cleared after E3D_start_objects, so the check covers E3D_draw_objects alone.
  setup.log->Clear();
  E3D_draw_objects();
  EXPECT_TRUE(setup.log->lines.empty());
}

TEST_F(RenderQueue, BlendedBatchesDrawWithoutFogUnlessKept) {
  for (int keep : {0, 1}) {
    Start();
    E3D_3di_handle* h = ThreeObjects();
    E3D_set_fog(100, 1000, 0x808080, keep);
    E3D_start_objects();
    E3D_draw_object(E3D_get_object(h, 0), 0x7);
    E3D_draw_object(E3D_get_object(h, 2), 0x7);
    setup.log->Clear();
    E3D_draw_objects();
    const std::vector<std::string>& l = setup.log->lines;
    // State 28 is fog enable. Without keep, it must go off before the glass batch and come on
    // again after it; with keep, it must never go off.
    auto off = std::find(l.begin(), l.end(), "SetRenderState 28 0");
    // The glass object is the one with 3 vertices, so the prefix cannot match the opaque one with
    // 4.
    auto glass = std::find_if(l.begin(), l.end(), [](const std::string& s) {
      return s.rfind("DrawIndexedPrimitive 4 0 3 ", 0) == 0;
    });
    ASSERT_NE(glass, l.end());
    if (keep) {
      EXPECT_EQ(off, l.end());
    } else {
      EXPECT_LT(off, glass);
      EXPECT_NE(std::find(glass, l.end(), "SetRenderState 28 1"), l.end());
    }
    DWORD fog = 0;
    gE3DDevice->GetRenderState(D3DRS_FOGENABLE, &fog);
    EXPECT_EQ(fog, 1u);
    E3D_exit();
  }
}

TEST_F(RenderQueue, NoRenderMaterialsAndUnmatchedBatchesAreSkipped) {
  Start();
  writers::Scene3di s;
  s.materials = {Material("HIDDEN", kMaterialNoRender), Material("SHOWN", 0)};
  int a = AddLeaf(s, 4, 0), b = AddLeaf(s, 5, 1);
  s.objects = {{"A", a}, {"B", b}};
  E3D_3di_handle* h = scenes.Load(s);
  I3D_create_all_static_buffers();
  E3D_start_objects();
  E3D_draw_object(E3D_get_object(h, 0), 0x7);
  E3D_draw_object(E3D_get_object(h, 1), 0x7);
  // Cleared after the object was queued, so the drawing pass itself meets the null entry. The
  // other object is held back by its material flag, which leaves no draws.
  h->objects[1].root->batches->batches[0].entry = nullptr;
  setup.log->Clear();
  E3D_draw_objects();
  EXPECT_TRUE(DrawnVertexCounts().empty());
}

TEST_F(RenderQueue, AnExhaustedChainPoolLeavesTheLaterBatchesUndrawn) {
  Start();
  writers::Scene3di s;
  s.materials = {Material("SOLID", 0)};
  int leaf = AddLeaf(s, 3, 0);
  // Seven batches on the same runs: 1500 entries would need 10500 links.
  for (int i = 1; i < 7; ++i) s.nodes[leaf].batches.push_back(s.nodes[leaf].batches[0]);
  s.objects = {{"A", leaf}};
  E3D_3di_handle* h = scenes.Load(s);
  I3D_create_all_static_buffers();
  E3D_start_objects();
  // Queuing the same object again takes a new entry each time, so one small scene can fill the
  // queue.
  for (int i = 0; i < kE3DQueueEntries; ++i) E3D_draw_object(E3D_get_object(h, 0), 0);
  setup.log->Clear();
  E3D_draw_objects();
  // Each link gives one draw, so the count stops exactly at the pool size and the remaining
  // batches are dropped without an overrun.
  EXPECT_EQ(Count("DrawIndexedPrimitive"), kI3DChainElements);
  EXPECT_EQ(gI3DQueue.pool_used, kI3DChainElements);
}

// ---- pre-transformed batches -----------------------------------------------

void WriteTriangles(int vertices, int indices) {
  E3D_tl_vertex* v = E3D_lock_vertices(vertices, 0);
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_NE(v, nullptr);
  // The remainders keep each vertex on the 640 x 480 screen, so clipping has nothing to cut.
  for (int i = 0; i < vertices; ++i) v[i] = {float(i % 640), float(i % 480), 0.5f, 1, 0xFFFFFFFF, 0, 0, 0};
  E3D_unlock_vertices(0);
  std::uint16_t* x = E3D_lock_indices(indices);
  ASSERT_NE(x, nullptr);
  // The remainder keeps each index below the number of vertices written.
  for (int i = 0; i < indices; ++i) x[i] = std::uint16_t(i % vertices);
  E3D_unlock_indices();
}

RecordingSetup VideoMemoryDevice() {
  // Together, this adapter description and the huge guard band make the engine keep its batch
  // buffers out of system memory, which the append and discard checks rely on.
  RecordingSetup s;
  s.adapter_description = "NVIDIA GeForce3";
  s.caps.GuardBandLeft = s.caps.GuardBandTop = -1e9f;
  s.caps.GuardBandRight = s.caps.GuardBandBottom = 1e9f;
  return s;
}

TEST_F(RenderQueue, BatchBuffersFollowTheGuardBandMode) {
  Start();
  EXPECT_TRUE(gI3DBatch.system_memory);
  E3D_exit();
  Start(true, VideoMemoryDevice());
  EXPECT_FALSE(gI3DBatch.system_memory);
}

TEST_F(RenderQueue, LocksAppendUntilTheBufferIsFullThenDiscard) {
  Start(true, VideoMemoryDevice());
  E3D_material m;
  m.stage_count = 1;
  WriteTriangles(3, 3);
  E3D_draw_primitives(3, 3, &m, 0);
  EXPECT_TRUE(Has("DrawIndexedPrimitive 4 0 3 0 1"));
  // After a draw the next lock restarts; then locks append.
  setup.log->Clear();
  ASSERT_NE(E3D_lock_vertices(10, 0), nullptr);
  E3D_unlock_vertices(0);
  // The numbers are offset, size and flags: 10 vertices of 32 bytes make 320. Flags 0x2800 hold
  // discard, and 0x1800 below holds no-overwrite.
  EXPECT_TRUE(Has("VB::Lock 0 320 0x2800"));
  // Set by hand to imitate a partly filled buffer: position 100 gives byte offset 100 * 32 = 3200.
  gI3DBatch.restart = 0;
  gI3DBatch.position = 100;
  ASSERT_NE(E3D_lock_vertices(10, 0), nullptr);
  E3D_unlock_vertices(0);
  EXPECT_TRUE(Has("VB::Lock 3200 320 0x1800"));
  gI3DBatch.restart = 0;
  gI3DBatch.position = 4000;
  setup.log->Clear();
  ASSERT_NE(E3D_lock_vertices(100, 0), nullptr);
  E3D_unlock_vertices(0);
  // 4000 + 100 passes the limit of 4096 vertices, so the lock wraps to offset 0 and discards.
  EXPECT_TRUE(Has("VB::Lock 0 3200 0x2800"));
}

TEST_F(RenderQueue, OversizedOrForeignLocksAreRefused) {
  Start(true, VideoMemoryDevice());
  EXPECT_EQ(E3D_lock_indices(4097), nullptr);
  EXPECT_EQ(E3D_lock_vertices(4097, 0), nullptr);
  EXPECT_EQ(E3D_lock_vertices(10, 1), nullptr);
  EXPECT_EQ(E3D_lock_vertices(0, 0), nullptr);
  ASSERT_NE(E3D_lock_indices(4096), nullptr);
  E3D_unlock_indices();
  // Drawing more vertices than were locked draws nothing.
  E3D_material m;
  m.stage_count = 1;
  WriteTriangles(3, 3);
  setup.log->Clear();
  E3D_draw_primitives(4, 3, &m, 0);
  E3D_draw_primitives(3, 3, &m, 1);
  EXPECT_EQ(Count("DrawIndexedPrimitive"), 0);
  // State 22 is the cull mode. Both calls are refused, one for its vertex count and one for its
  // last argument, but only after the switch.
  EXPECT_EQ(Count("SetRenderState 22 3"), 2);  // only the cull mode is switched
}

TEST_F(RenderQueue, ABatchThatWasNeverDrawnDoesNotBlockTheNext) {
  for (bool video : {false, true}) {
    Start(true, video ? VideoMemoryDevice() : RecordingSetup());
    // These locks stay open on purpose; the second pair must still return memory, whichever kind
    // of buffer is in use.
    ASSERT_NE(E3D_lock_vertices(10, 0), nullptr);
    ASSERT_NE(E3D_lock_indices(30), nullptr);
    // The caller gives up without unlocking or drawing.
    EXPECT_NE(E3D_lock_vertices(10, 0), nullptr) << video;
    EXPECT_NE(E3D_lock_indices(30), nullptr) << video;
    E3D_unlock_vertices(0);
    E3D_unlock_indices();
    E3D_exit();
  }
}

TEST_F(RenderQueue, SystemMemoryBatchesAreClippedInPiecesThatFit) {
  Start();
  ASSERT_TRUE(gI3DBatch.system_memory);
  E3D_material m;
  m.stage_count = 1;
  // The largest batch: 4095 indices. Six outputs per triangle do not fit
  // the 8192-index buffer at once, so it is drawn in three pieces.
  WriteTriangles(4096, 4095);
  setup.log->Clear();
  E3D_draw_primitives(4096, 4095, &m, 0);
  EXPECT_EQ(Count("DrawIndexedPrimitive"), 3);
  // Each triangle reserves 6 * 3 = 18 indices, and 8192 / 18 gives 455 triangles a piece; 4095
  // indices are 1365 triangles, exactly 3 * 455. Nothing is clipped, so a piece draws just its
  // 455.
  EXPECT_TRUE(Has("DrawIndexedPrimitive 4 0 4096 0 455"));
  // The cull mode is switched once around all the pieces, and the last call puts it back to
  // clockwise.
  EXPECT_EQ(Count("SetRenderState 22 3"), 1);
  EXPECT_TRUE(setup.log->lines.back() == "SetRenderState 22 2");
}

}  // namespace
