/*
 * Checks how the mesh data of loaded scenes becomes static vertex and index buffers: the format
 * chosen from the vertex flags, the unpacking of four-lane blocks into interleaved vertices, the
 * leaves that get buffers, and their release. OneLeaf writes a small scene, LoadedScenes loads it,
 * and I3D_create_all_static_buffers fills the static_buffer pointers in the data records that
 * batches share. The tests then read the buffer bytes back or look for the creation calls in the
 * device log. Start opens the device before any scene is loaded.
 */
#include "engine/static_buffers.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/d3d8/device_core.h"
#include "render_fixture.h"

using namespace d3d8;

namespace {

writers::Scene3di OneLeaf(int vertices, std::uint32_t vertex_flags,
                          std::uint32_t node_flags = kNodeMeshMask) {
  writers::Scene3di s;
  s.materials.resize(1);
  s.materials[0].name = "M";
  std::vector<writers::Scene3diVertex> v(vertices);
  // Positions, colour and other fields depend on the vertex index, so a vertex copied to the wrong
  // place shows in its values.
  for (int i = 0; i < vertices; ++i) {
    v[i].x = float(i), v[i].y = float(10 + i), v[i].z = float(20 + i);
    v[i].diffuse = 0xFF000000u | std::uint32_t(i);
    v[i].u = 0.5f * float(i), v[i].v = 0.25f;
    v[i].normal[0] = std::uint8_t(i), v[i].normal[1] = 128, v[i].normal[2] = 255;
    v[i].u2 = 7, v[i].v2 = float(i);
  }
  std::vector<std::uint16_t> idx;
  // Makes overlapping triangles (0, 1, 2), (1, 2, 3) and so on: n vertices give n - 2 of them, and
  // fewer than three give none.
  for (int i = 0; i + 2 < vertices; ++i)
    idx.insert(idx.end(), {std::uint16_t(i), std::uint16_t(i + 1), std::uint16_t(i + 2)});
  int leaf = writers::add_mesh_leaf(s, v, idx, 0, vertex_flags);
  s.nodes[leaf].flags = node_flags;
  s.objects = {{"O", leaf}};
  return s;
}

// Works only for a scene whose first object has a leaf as its root, as OneLeaf makes it; a group
// at the root would need a step down to its children.
E3D_mesh_batch& FirstBatch(E3D_3di_handle* h) { return h->objects[0].root->batches->batches[0]; }

// Reads the buffer's memory without a lock. The cast relies on the device handing out the
// VertexBuffer class of device_core.
const std::vector<BYTE>& Bytes(IDirect3DVertexBuffer8* vb) {
  return static_cast<VertexBuffer*>(vb)->store.data;
}

class StaticBuffers : public RenderDevice {};

TEST_F(StaticBuffers, FormatSizesAndFormatsByVertexFlags) {
  // The sizes follow from the Direct3D format bits: 0x142 is position, colour and one pair, 12 + 4
  // + 8 = 24 bytes. A normal adds 12 and a further pair 8; the transformed position of 0x1C4 takes
  // 16, and specular another 4.
  EXPECT_EQ(I3D_vertex_format_size(0x142), 24);
  EXPECT_EQ(I3D_vertex_format_size(0x242), 32);
  EXPECT_EQ(I3D_vertex_format_size(0x152), 36);
  EXPECT_EQ(I3D_vertex_format_size(0x1C4), 32);
  EXPECT_EQ(I3D_vertex_format_size(0x3C4), 48);
  struct Case {
    std::uint32_t flags, format;
  } cases[] = {{0, 0x142}, {0x10, 0x242}, {0x20, 0x142}, {0x90, 0x152}, {0x100, 0x152}, {0x800, 0x152}};
  for (const Case& c : cases) EXPECT_EQ(I3D_static_vertex_format(c.flags), c.format) << std::hex << c.flags;
  EXPECT_FLOAT_EQ(kI3DNormalTable[0], -1.0f);
  EXPECT_FLOAT_EQ(kI3DNormalTable[128], 0.0f);
  // An entry is (b - 128) / 128, so the top byte gives 127 / 128 and never reaches 1.
  EXPECT_FLOAT_EQ(kI3DNormalTable[255], 0.9921875f);
}

TEST_F(StaticBuffers, FiveVerticesBecomeEightConvertedFromTwoBlocks) {
  Start();
  LoadedScenes scenes;
  E3D_3di_handle* h = scenes.Load(OneLeaf(5, 0));
  setup.log->Clear();
  I3D_create_all_static_buffers();
  // Whole blocks are converted: five vertices occupy two blocks, so 8 * 24 = 192 bytes. The three
  // triangles need 9 indices of 2 bytes, 18 in all.
  EXPECT_TRUE(Has("CreateVertexBuffer 192 usage 0x8 fvf 0x142 pool 0"));
  EXPECT_TRUE(Has("CreateIndexBuffer 18 usage 0x8 fmt 101 pool 0"));
  E3D_vertex_data* vd = FirstBatch(h).vertex_run->data;
  ASSERT_NE(vd->static_buffer, nullptr);
  const std::vector<BYTE>& b = Bytes(vd->static_buffer);
  ASSERT_EQ(b.size(), 192u);
  float f[6];
  std::memcpy(f, &b[4 * 24], 24);  // vertex 4: the first lane of the second block
  EXPECT_EQ(f[0], 4.0f);
  EXPECT_EQ(f[1], 14.0f);
  EXPECT_EQ(f[2], 24.0f);
  std::uint32_t diffuse;
  // The fourth float slot holds the colour's bits, so they are copied out instead of being read as
  // a number.
  std::memcpy(&diffuse, &f[3], 4);
  EXPECT_EQ(diffuse, 0xFF000004u);
  EXPECT_EQ(f[4], 2.0f);
  EXPECT_EQ(f[5], 0.25f);
  EXPECT_EQ(gE3DStats.vertex_buffer_bytes, 192);
  EXPECT_EQ(gE3DStats.index_buffer_bytes, 18);
}

TEST_F(StaticBuffers, NormalsAndSecondPairsAreInterleaved) {
  Start();
  LoadedScenes scenes;
  // Flags 0x90 select the normal with one pair, 0x10 alone the two pairs, so both interleaved
  // layouts are made in one creation pass.
  E3D_3di_handle* normals = scenes.Load(OneLeaf(4, 0x10 | 0x80));
  E3D_3di_handle* second = scenes.Load(OneLeaf(4, 0x10));
  I3D_create_all_static_buffers();
  const std::vector<BYTE>& n = Bytes(FirstBatch(normals).vertex_run->data->static_buffer);
  ASSERT_EQ(n.size(), 4u * 36);
  float v[9];
  // In the 36-byte layout the floats are position 0 to 2, normal 3 to 5, colour 6 and the pair 7
  // to 8.
  std::memcpy(v, &n[2 * 36], 36);
  EXPECT_EQ(v[3], kI3DNormalTable[2]);
  EXPECT_EQ(v[4], 0.0f);
  EXPECT_EQ(v[5], kI3DNormalTable[255]);
  EXPECT_EQ(v[7], 1.0f);  // u of vertex 2
  const std::vector<BYTE>& s = Bytes(FirstBatch(second).vertex_run->data->static_buffer);
  ASSERT_EQ(s.size(), 4u * 32);
  // Without a normal the colour is slot 3, the first pair 4 to 5 and the second 6 to 7; vertex 3
  // carries (7, 3) there.
  std::memcpy(v, &s[3 * 32], 32);
  EXPECT_EQ(v[6], 7.0f);
  EXPECT_EQ(v[7], 3.0f);
}

TEST_F(StaticBuffers, LeafFlagsAndPathDecideWhichBuffersExist) {
  // Each row names the leaf's flags, the path given to Start and the buffers expected. Without the
  // hardware path only indices get a buffer.
  struct Case {
    std::uint32_t node_flags;
    bool hw;
    bool vertex_buffer, index_buffer;
  } cases[] = {
      {kNodeMeshMask, true, true, true},
      {kNodeMeshMask | kNodeInOrigin, true, false, false},
      {kNodeMeshMask | kNodeNoStaticVertices, true, false, true},
      {0x2, true, false, false},  // both mesh bits are needed
      {kNodeMeshMask, false, false, true},
  };
  for (const Case& c : cases) {
    Start(c.hw);
    {
      // The inner block ends the scenes' life before E3D_exit closes the device they were loaded
      // on; the next case opens it again.
      LoadedScenes scenes;
      E3D_3di_handle* h = scenes.Load(OneLeaf(4, 0, c.node_flags));
      I3D_create_all_static_buffers();
      EXPECT_EQ(FirstBatch(h).vertex_run->data->static_buffer != nullptr, c.vertex_buffer)
          << std::hex << c.node_flags;
      EXPECT_EQ(FirstBatch(h).index_run->data->static_buffer != nullptr, c.index_buffer)
          << std::hex << c.node_flags;
    }
    E3D_exit();
  }
}

TEST_F(StaticBuffers, SharedDataGetsOneBufferAndCreatingTwiceMakesNothing) {
  Start();
  writers::Scene3di s = OneLeaf(8, 0);
  // A second leaf on the same vertex and index data, further into both.
  writers::Scene3diNode second = s.nodes[0];
  // The run covers vertices 4 to 7 and triangles 4 and 5 of the 8 vertices and 6 triangles that
  // the first leaf brought in.
  second.batches[0].first_vertex = 4, second.batches[0].vertex_count = 4;
  second.batches[0].first_triangle = 4, second.batches[0].triangle_count = 2;
  s.nodes.push_back(second);
  writers::Scene3diNode group;
  group.flags = kNodeGroup;
  group.first_child = 0, group.second_child = 1;
  // The group is pushed as node 2, after its two leaves 0 and 1, and the object points at it, so
  // both leaves are reached.
  s.nodes.push_back(group);
  s.objects = {{"O", 2}};
  LoadedScenes scenes;
  scenes.Load(s);
  setup.log->Clear();
  I3D_create_all_static_buffers();
  EXPECT_EQ(Count("CreateVertexBuffer"), 1);
  EXPECT_EQ(Count("CreateIndexBuffer"), 1);
  // The buffers cover the whole shared record, so the second leaf's run is inside them.
  EXPECT_TRUE(Has("CreateVertexBuffer 192 usage 0x8 fvf 0x142 pool 0"));
  EXPECT_TRUE(Has("CreateIndexBuffer 36 usage 0x8 fmt 101 pool 0"));
  // A record that already has its buffer is passed over; a second buffer would overwrite the
  // pointer and leave the first without an owner.
  I3D_create_all_static_buffers();
  EXPECT_EQ(Count("CreateVertexBuffer"), 1);
}

TEST_F(StaticBuffers, ReleaseAllClearsEveryFieldAndTheStatistics) {
  Start();
  LoadedScenes scenes;
  E3D_3di_handle* a = scenes.Load(OneLeaf(4, 0));
  E3D_3di_handle* b = scenes.Load(OneLeaf(6, 0x800));
  // Other buffers may already be live after Start, so the test counts from here instead of from
  // zero.
  const int live_vb = gE3D.live_vertex_buffers, live_ib = gE3D.live_index_buffers;
  I3D_create_all_static_buffers();
  EXPECT_EQ(gE3D.live_vertex_buffers, live_vb + 2);
  EXPECT_EQ(gE3D.live_index_buffers, live_ib + 2);
  I3D_release_all_static_buffers();
  for (E3D_3di_handle* h : {a, b}) {
    EXPECT_EQ(FirstBatch(h).vertex_run->data->static_buffer, nullptr);
    EXPECT_EQ(FirstBatch(h).index_run->data->static_buffer, nullptr);
  }
  // The byte statistics return to zero exactly, unlike the live counts, which fall back to their
  // earlier values.
  EXPECT_EQ(gE3DStats.vertex_buffer_bytes, 0);
  EXPECT_EQ(gE3DStats.index_buffer_bytes, 0);
  EXPECT_EQ(gE3D.live_vertex_buffers, live_vb);
  EXPECT_EQ(gE3D.live_index_buffers, live_ib);
}

TEST_F(StaticBuffers, DeviceInvalidationReleasesThem) {
  Start();
  LoadedScenes scenes;
  E3D_3di_handle* h = scenes.Load(OneLeaf(4, 0));
  I3D_create_all_static_buffers();
  ASSERT_NE(FirstBatch(h).vertex_run->data->static_buffer, nullptr);
  I3D_invalidate_device_objects();
  EXPECT_EQ(FirstBatch(h).vertex_run->data->static_buffer, nullptr);
  EXPECT_EQ(FirstBatch(h).index_run->data->static_buffer, nullptr);
  // Invalidation drops the device's other buffers too, so here the counts reach zero and not just
  // the level before creation.
  EXPECT_EQ(gE3D.live_vertex_buffers, 0);
  EXPECT_EQ(gE3D.live_index_buffers, 0);
}

}  // namespace
