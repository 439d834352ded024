/*
 * Builds small scenes in memory, serialises them with the writers and checks what the engine makes
 * of the resulting bytes. Tests of the format pass the bytes straight to I3D_parse_3di, move an
 * accepted scene into a handle with I3D_fill_3di_handle and release it with I3D_free_3di_handle.
 * Tests of the list write the bytes to a scratch folder and go through E3D_load_3di and
 * E3D_unload_3di, which share one global scene list, material table and set of texture slots. The
 * refusal tests damage either the scene description before it is written or the bytes afterwards,
 * and compare the return code.
 */
#include "engine/scene_3di.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <cmath>
#include <string>

#include "writers/write_3di.h"
#include "writers/write_dds.h"
#include "fixtures/scratch_folder.h"

namespace {

using writers::Scene3di;
using writers::Scene3diLayout;

// Two objects: a group with two mesh leaves, and a single leaf.
Scene3di SampleScene() {
  Scene3di s;
  s.textures = {"ROAD", "BRICK", "UNUSED"};
  writers::Scene3diMaterial road;
  road.name = "ASPHALT";
  road.stage_textures[0] = 0;
  road.stage_flags[0] = 1;
  writers::Scene3diMaterial wall;
  wall.name = "WALL";
  wall.flags = 0x20000;
  wall.stage_textures[0] = 1;
  wall.stage_flags[0] = 1;
  wall.scroll = true;
  // Multiples of 0.125 are exact in a float; i = 7 gives the 0.875 that the read-back test looks
  // for in the last offset.
  for (int i = 0; i < 8; ++i) wall.scroll_offsets[i] = 0.125f * i;
  s.materials = {road, wall};

  std::vector<writers::Scene3diVertex> quad = writers::square_vertices(0, 0, 1);
  // Each vertex gets its own second coordinate and normal byte, so that a shifted or swapped lane
  // shows: vertex 3 has u2 = 3.5 and vertex 2 has a normal x of 20.
  for (int i = 0; i < 4; ++i) {
    quad[i].u2 = 0.5f + i;
    quad[i].normal[0] = uint8_t(10 * i);
  }
  // The order of these additions fixes the numbers used by the tests below: a is node 0, b is node
  // 1, the group is node 2 and the lone leaf is node 3. Vertex and index data are numbered 0, 1
  // and 2 in leaf order.
  int a = writers::add_mesh_leaf(s, quad, {0, 1, 2, 0, 2, 3}, 0, kVertexSecondUv | kVertexNormals);
  int b = writers::add_mesh_leaf(s, writers::square_vertices(10, 0, 2), {0, 1, 2, 0, 2, 3}, 1);
  s.nodes[a].properties = "#ROADPIECE";
  writers::Scene3diNode group;
  group.flags = kNodeGroup;
  group.properties = "#HOUSE ;x";
  group.split_axis = 0;
  group.split_value = 5;
  group.first_child = a;
  group.second_child = b;
  group.radius = 12;
  s.nodes.push_back(group);
  int c = writers::add_mesh_leaf(s, writers::square_vertices(0, 20, 1), {0, 1, 2}, 0);
  s.nodes[c].has_properties = false;
  // Four nodes exist at this point, so size - 2 is 2, the group that was pushed just before leaf
  // c.
  s.objects = {{"HOUSE", int(s.nodes.size()) - 2}, {"LAMP", c}};
  return s;
}

// Stores v with its lowest byte first. The vector is not grown, so at + 3 has to lie inside it.
void Put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
}

// The bytes are widened before shifting; a byte of 0x80 or more shifted by 24 as a plain int would
// run into the sign bit.
uint32_t Get(const std::vector<uint8_t>& f, size_t at) {
  return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 | uint32_t(f[at + 3]) << 24;
}

// Gives only the return code. The parsed scene is dropped with the local pointer, so tests that
// look at the content call I3D_parse_3di themselves.
int Parse(const std::vector<uint8_t>& file, std::string* why = nullptr) {
  I3D_scene_ptr scene;
  return I3D_parse_3di(file, &scene, why);
}

TEST(Scene3di, WrittenSceneReadsBackWithItsRecords) {
  Scene3di s = SampleScene();
  I3D_scene_ptr scene;
  std::string why;
  ASSERT_EQ(I3D_parse_3di(writers::write_3di(s), &scene, &why), 0) << why;
  E3D_3di_handle h;
  // The handle takes the scene over here, and everything below is read through the handle.
  I3D_fill_3di_handle(std::move(scene), &h);

  ASSERT_EQ(E3D_get_object_count(&h), 2);
  EXPECT_STREQ(E3D_get_object_name(&h, 0), "HOUSE");
  EXPECT_STREQ(E3D_get_object_name(&h, 1), "LAMP");
  // With two objects, 2 is the first index past the end; it and a negative index give null instead
  // of a neighbouring record.
  EXPECT_EQ(E3D_get_object(&h, 2), nullptr);
  EXPECT_EQ(E3D_get_object(&h, -1), nullptr);

  const E3D_node* house = E3D_get_object(&h, 0);
  ASSERT_NE(house, nullptr);
  EXPECT_EQ(house->flags, kNodeGroup);
  EXPECT_STREQ(house->properties, "#HOUSE ;x");
  EXPECT_EQ(house->split_axis, 0);
  EXPECT_FLOAT_EQ(house->split_value, 5);
  EXPECT_FLOAT_EQ(house->radius, 12);
  EXPECT_EQ(house->batches, nullptr);
  const E3D_node* leaf = house->first_child;
  ASSERT_NE(leaf, nullptr);
  ASSERT_NE(house->second_child, nullptr);
  EXPECT_FLOAT_EQ(house->second_child->centre[0], 10);
  EXPECT_STREQ(leaf->properties, "#ROADPIECE");
  EXPECT_EQ(leaf->first_child, nullptr);
  // LAMP was written without properties, which reads back as a null pointer and not as an empty
  // text.
  EXPECT_EQ(E3D_get_object(&h, 1)->properties, nullptr);

  ASSERT_NE(leaf->batches, nullptr);
  ASSERT_EQ(leaf->batches->count, 1u);
  const E3D_mesh_batch& batch = leaf->batches->batches[0];
  EXPECT_EQ(batch.material, &h.materials[0]);
  // Parsing alone does not connect a batch to the shared material table; the entry is filled when
  // a scene is loaded through the list.
  EXPECT_EQ(batch.entry, nullptr);
  const E3D_vertex_data& vd = *batch.vertex_run->data;
  EXPECT_EQ(vd.format_flags, kVertexSecondUv | kVertexNormals);
  EXPECT_EQ(vd.vertex_count, 4u);
  EXPECT_EQ(batch.vertex_run->vertex_count, 4u);
  // Positions are kept in blocks of four vertices with one array per axis, so vertex 1 of the run
  // is lane 1 of block 0.
  EXPECT_FLOAT_EQ(vd.blocks[0].x[1], 1);
  EXPECT_FLOAT_EQ(vd.blocks[0].y[2], 1);
  EXPECT_EQ(vd.blocks[0].lane[3].diffuse, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(vd.blocks[0].lane[1].u, 1);
  ASSERT_NE(vd.second_uv, nullptr);
  EXPECT_FLOAT_EQ(vd.second_uv[3].u, 3.5f);
  ASSERT_NE(vd.normals, nullptr);
  EXPECT_EQ(vd.normals[0].x[2], 20);
  EXPECT_EQ(vd.normals[0].z[0], 255);
  const E3D_index_run& ir = *batch.index_run;
  EXPECT_EQ(ir.triangle_count, 2u);
  ASSERT_EQ(ir.data->index_count, 6u);
  EXPECT_EQ(ir.data->indices[5], 3);
  // Leaf b was added without format flags, so its optional second coordinates have no storage at
  // all.
  EXPECT_EQ(house->second_child->batches->batches[0].vertex_run->data->second_uv, nullptr);

  ASSERT_EQ(h.texture_count, 3);
  EXPECT_STREQ(h.textures[1].name, "BRICK");
  ASSERT_EQ(h.material_count, 2);
  EXPECT_STREQ(h.materials[1].name, "WALL");
  EXPECT_EQ(h.materials[1].stage_textures[0], &h.textures[1]);
  EXPECT_EQ(h.materials[1].stage_textures[1], nullptr);
  ASSERT_NE(h.materials[1].scroll, nullptr);
  EXPECT_FLOAT_EQ(h.materials[1].scroll[7], 0.875f);
  EXPECT_EQ(h.materials[0].scroll, nullptr);
  // One reference for each leaf's single batch, the first being that of leaf a.
  ASSERT_EQ(h.batch_ref_count, 3);
  EXPECT_EQ(h.batch_refs[0], &batch);

  // The flag is added to the bits a node already has, and it reaches the roots of both objects as
  // well as the children under the group.
  E3D_set_object_flags(&h, 0x40);
  EXPECT_EQ(house->flags, kNodeGroup | 0x40);
  EXPECT_EQ(leaf->flags, 0x46u);
  EXPECT_EQ(house->second_child->flags, 0x46u);
  EXPECT_EQ(E3D_get_object(&h, 1)->flags, 0x46u);
  I3D_free_3di_handle(&h);
  EXPECT_EQ(h.allocation, nullptr);
}

// Which code comes back depends on what is damaged: the last magic character counts as a version,
// while the third makes the magic itself wrong. A file too short for its header or its relocation
// table is a read error, and a count or table address that leaves the image is corruption.
TEST(Scene3di, HeaderFaultsGiveTheirCodes) {
  const std::vector<uint8_t> good = writers::write_3di(SampleScene());
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    int code;
  } cases[] = {
      {"last magic character", [](auto& f) { f[7] = '7'; }, k3diWrongVersion},
      {"third magic character", [](auto& f) { f[2] = 'X'; }, k3diBadMagic},
      {"short header", [](auto& f) { f.resize(47); }, k3diReadError},
      {"relocation count beyond the file", [](auto& f) { Put32(f, 12, 0xFFFFFFF0u); }, k3diReadError},
      {"relocation count larger than the file length", [](auto& f) { Put32(f, 12, uint32_t(f.size())); },
       k3diReadError},
      {"relocation table cut short", [](auto& f) { f.resize(f.size() - 2); }, k3diReadError},
      {"object count past the image", [](auto& f) { Put32(f, 20, 0x10000000); }, k3diCorrupt},
      {"material table past the image", [](auto& f) { Put32(f, 32, 0xFFFFFFF0u); }, k3diCorrupt},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> f = good;
    c.change(f);
    EXPECT_EQ(Parse(f), c.code) << c.what;
  }
}

// Leaf 1 on eight bone-grouped vertices, its run the last four of them.
void BonesFromVertex4(Scene3di& s, uint32_t group) {
  writers::Scene3diVertexData& d = s.vertex_data[1];
  d.vertices.insert(d.vertices.end(), d.vertices.begin(), d.vertices.end());
  d.flags |= kVertexBoneGroups;
  // The run covers four of the eight vertices. A group value of 4 fits it and 8 does not, although
  // the vertex data would be large enough: the run is the limit.
  d.bone_groups = {{0, group}};
  // Indices count from the start of the vertex data and not from the start of the run, so they
  // move with it: 0, 1, 2, 0, 2, 3 become 4, 5, 6, 4, 6, 7.
  for (uint16_t& i : s.index_data[1].indices) i = uint16_t(i + 4);
  s.nodes[1].batches[0].first_vertex = 4;
  s.nodes[1].batches[0].vertex_count = 4;
}

TEST(Scene3di, RunsInTheOtherLayoutAndBoneGroupsInsideTheirRunLoad) {
  Scene3di s = SampleScene();
  // Index data 2 belongs to LAMP, so one file holds both index layouts.
  s.index_data[2].kind = 0;
  BonesFromVertex4(s, 4);
  std::string why;
  EXPECT_EQ(Parse(writers::write_3di(s), &why), 0) << why;
}

TEST(Scene3di, InconsistentReferencesAreRefused) {
  // The values sit just past what is allowed where that is possible: a four-vertex run ends at
  // index 3, so 4 is refused, and the axes are 0 to 2, so 3 is refused. LAMP has three indices,
  // which leaves nothing for a second triangle. The cycle makes leaf 0 point back to the group
  // that holds it. The three bad coordinates are spread over the axes and over the three leaves.
  struct Case {
    const char* what;
    std::function<void(Scene3di&)> change;
  } cases[] = {
      {"cycle through child links",
       [](Scene3di& s) { s.nodes[0].first_child = 2, s.nodes[0].flags |= kNodeGroup; }},
      {"node that is its own child", [](Scene3di& s) { s.nodes[2].second_child = 2; }},
      {"split axis out of range", [](Scene3di& s) { s.nodes[2].split_axis = 3; }},
      {"index outside its vertex run", [](Scene3di& s) { s.index_data[0].indices[4] = 4; }},
      {"triangles past the image", [](Scene3di& s) { s.nodes[0].batches[0].triangle_count = 0x40000000; }},
      {"normals missing",
       [](Scene3di& s) { s.vertex_data[1].flags = kVertexReflectionUv, s.vertex_data[1].normals = false; }},
      // The other index layout is checked like the triangle lists.
      {"other layout: run past its indices",
       [](Scene3di& s) { s.index_data[2].kind = 0, s.nodes[3].batches[0].triangle_count = 2; }},
      {"other layout: index outside its run", [](Scene3di& s) { s.index_data[2].kind = 0, s.index_data[2].indices[1] = 4; }},
      {"bone groups past their run", [](Scene3di& s) { BonesFromVertex4(s, 8); }},
      {"x not a number", [](Scene3di& s) { s.vertex_data[0].vertices[2].x = std::nanf(""); }},
      {"y infinite", [](Scene3di& s) { s.vertex_data[1].vertices[3].y = std::numeric_limits<float>::infinity(); }},
      {"z minus infinity", [](Scene3di& s) { s.vertex_data[2].vertices[0].z = -std::numeric_limits<float>::infinity(); }},
  };
  for (const Case& c : cases) {
    // A fresh scene for each case keeps one change from hiding the effect of the next.
    Scene3di s = SampleScene();
    c.change(s);
    std::string why;
    EXPECT_EQ(Parse(writers::write_3di(s), &why), k3diCorrupt) << c.what;
  }
  // Fields that must hold addresses or exact records.
  Scene3diLayout layout;
  const std::vector<uint8_t> good = writers::write_3di(SampleScene(), &layout);
  // Addresses in the image equal file offsets, so the value read from the node can be used as a
  // position at once. It leads to the batch list, whose first batch follows a four-byte count.
  uint32_t batch = Get(good, layout.node_offsets[0] + 48) + 4;
  // Most of these values stay inside the image, so a plain range check would let them through; an
  // address has to be relocated and to name the start of a record of the right kind. The last one
  // equals the size of the image and is thus the first offset outside it.
  struct Patch {
    const char* what;
    size_t at;
    uint32_t value;
  } patches[] = {
      {"batch material inside a definition", batch + 12, layout.material_offsets[0] + 4},
      {"stage texture between entries", layout.material_offsets[0] + 8, layout.textures_offset + 4},
      {"address not relocated", layout.node_offsets[3] + 4, 64},
      {"batch reference to the header", layout.batch_refs_offset, 8},
      {"relocation entry past the image", layout.relocation_offset, layout.relocation_offset},
  };
  for (const Patch& p : patches) {
    std::vector<uint8_t> f = good;
    Put32(f, p.at, p.value);
    EXPECT_EQ(Parse(f), k3diCorrupt) << p.what;
  }
}

TEST(Scene3di, LongRelocationTableResolvesEveryPointer) {
  Scene3di s;
  s.materials.resize(1);
  s.materials[0].name = "M";
  // Each square is centred on its own x, so a pointer resolved to the wrong leaf shows up in the
  // coordinates.
  for (int i = 0; i < 60; ++i) {
    int leaf = writers::add_mesh_leaf(s, writers::square_vertices(float(i), 0, 0.5f), {0, 1, 2}, 0);
    s.objects.push_back({"O" + std::to_string(i), leaf});
  }
  Scene3diLayout layout;
  std::vector<uint8_t> file = writers::write_3di(s, &layout);
  // Guards the setup: with a shorter table the checks below would pass without testing a long one.
  // 300 entries are five for each of the 60 objects.
  ASSERT_GE(layout.relocation_count, 300u);
  I3D_scene_ptr scene;
  ASSERT_EQ(I3D_parse_3di(file, &scene), 0);
  E3D_3di_handle h;
  I3D_fill_3di_handle(std::move(scene), &h);
  for (int i = 0; i < 60; ++i) {
    EXPECT_EQ(E3D_get_object_name(&h, i), "O" + std::to_string(i));
    const E3D_mesh_batch& b = E3D_get_object(&h, i)->batches->batches[0];
    // Vertex 1 is the right-hand corner, half a unit from the centre; for object 7 that is 7.5.
    EXPECT_FLOAT_EQ(b.vertex_run->data->blocks[0].x[1], float(i) + 0.5f);
    EXPECT_EQ(b.material, &h.materials[0]);
    EXPECT_EQ(h.batch_refs[i], &b);
  }
  // The image ends where the relocation table begins, so the table is not part of it.
  EXPECT_EQ(I3D_3di_image(&h).size(), layout.relocation_offset);
  // Only a field that was relocated counts as an address. Offset 48 of a node holds the address of
  // its batch list, while the node's first field is a plain value.
  EXPECT_TRUE(I3D_3di_is_address(&h, layout.node_offsets[7] + 48));
  EXPECT_FALSE(I3D_3di_is_address(&h, layout.node_offsets[7]));
  I3D_free_3di_handle(&h);
}

TEST(Scene3di, TreeDepthIsBounded) {
  // Tries the deepest tree that is accepted and one level more.
  for (int depth : {kMaxNodeDepth, kMaxNodeDepth + 1}) {
    Scene3di s;
    for (int i = 0; i < depth; ++i) {
      writers::Scene3diNode n;
      n.flags = kNodeGroup;
      n.has_properties = false;
      // Every node has the next one as its first child and the last has none. A depth of 3 gives 0
      // -> 1 -> 2, so the limit counts nodes and includes the root.
      n.first_child = i + 1 < depth ? i + 1 : -1;
      s.nodes.push_back(n);
    }
    s.objects = {{"CHAIN", 0}};
    EXPECT_EQ(Parse(writers::write_3di(s)), depth <= kMaxNodeDepth ? 0 : k3diCorrupt) << depth;
  }
}

// Reads everything a consumer may touch, so that the sanitizers see any
// record that points outside its storage.
void TouchEverything(const E3D_3di_handle& h) {
  // Volatile makes each addition observable, so the compiler can't drop the reads this function
  // exists for.
  volatile float sink = 0;
  std::vector<const E3D_node*> stack;
  for (int i = 0; i < h.object_count; ++i) stack.push_back(h.objects[i].root);
  // There is no record of visited nodes; the walk ends because the parser refuses scenes whose
  // child links form a cycle.
  while (!stack.empty()) {
    const E3D_node* n = stack.back();
    stack.pop_back();
    if (n == nullptr) continue;
    if (n->properties) sink = sink + float(std::strlen(n->properties));
    if (n->batches)
      for (uint32_t b = 0; b < n->batches->count; ++b) {
        const E3D_mesh_batch& batch = n->batches->batches[b];
        const E3D_vertex_run& vr = *batch.vertex_run;
        // Vertex v lies in block v / 4 at lane v % 4; vertex 6 is lane 2 of block 1.
        for (uint32_t v = vr.first_vertex; v < vr.first_vertex + vr.vertex_count; ++v)
          sink = sink + vr.data->blocks[v >> 2].x[v & 3];
        const E3D_index_run& ir = *batch.index_run;
        // Three indices per triangle holds only for a kind other than 0, so the other layout is
        // left out here.
        if (ir.data->kind != 0)
          for (uint32_t t = ir.first_triangle * 3; t < (ir.first_triangle + ir.triangle_count) * 3; ++t) {
            uint16_t v = ir.data->indices[t];
            sink = sink + vr.data->blocks[v >> 2].y[v & 3];
          }
        sink = sink + float(batch.material->flags);
      }
    stack.push_back(n->first_child);
    stack.push_back(n->second_child);
  }
  for (int i = 0; i < h.material_count; ++i)
    for (auto* t : h.materials[i].stage_textures)
      if (t && t->name) sink = sink + float(std::strlen(t->name));
}

TEST(Scene3di, TruncatedAndMutatedFilesAreRefusedCleanly) {
  const std::vector<uint8_t> good = writers::write_3di(SampleScene());
  // Every proper prefix is tried, from the empty file to the one lacking a single byte. The
  // relocation table comes last, so even that byte is missed.
  for (size_t len = 0; len < good.size(); ++len) {
    std::vector<uint8_t> f(good.begin(), good.begin() + len);
    EXPECT_LT(Parse(f), 0) << len;
  }
  // A fixed seed makes each run produce the same files, so a failing round can be repeated. The
  // multiplication wraps modulo 2^32, and the low eight bits are dropped because they repeat after
  // short periods in this kind of generator.
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> f = good;
    // Each file gets one to four changes; about a third replace a whole byte and the others flip
    // one bit.
    for (int k = 0, n = 1 + int(next() % 4); k < n; ++k) {
      size_t at = next() % f.size();
      f[at] = next() % 3 == 0 ? uint8_t(next()) : uint8_t(f[at] ^ (1u << (next() % 8)));
    }
    I3D_scene_ptr scene;
    int r = I3D_parse_3di(f, &scene);
    ASSERT_LE(r, 0);
    // A refused file is a good outcome; only accepted ones are walked, to show that their pointers
    // hold.
    if (r != 0) continue;
    ++accepted;
    E3D_3di_handle h;
    I3D_fill_3di_handle(std::move(scene), &h);
    TouchEverything(h);
    I3D_free_3di_handle(&h);
  }
  EXPECT_GT(accepted, 0);  // flips inside floats and texts still load
}

// Loading through the engine's list.
class Scene3diList : public testing::Test {
 protected:
  // Runs before the members are destroyed, so the handles that the list points to still exist when
  // it is emptied.
  void TearDown() override { I3D_free_scene_list(); }
  std::string Write(const std::string& name, const Scene3di& s) {
    std::string path = (dir_ / name).string();
    EXPECT_TRUE(writers::write_file_atomic(path, writers::write_3di(s)));
    return path;
  }
  // The list keeps the address of each handle. A deque leaves its elements in place when it grows
  // at the end, where a vector would move them.
  E3D_3di_handle& Handle() { return handles_.emplace_back(); }
  // Declared before dir_, which refers to the path inside it; members are initialised in this
  // order.
  fixtures::ScratchFolder folder_{"scene3di"};
  const std::filesystem::path& dir_ = folder_.path();
  std::deque<E3D_3di_handle> handles_;
};

TEST_F(Scene3diList, LoadRegistersMergesAndUnloadKeepsOrder) {
  std::string path = Write("a.3di", SampleScene());
  E3D_3di_handle& missing = Handle();
  EXPECT_EQ(E3D_load_3di((dir_ / "none.3di").c_str(), &missing), k3diCannotOpen);
  EXPECT_EQ(missing.allocation, nullptr);
  std::vector<uint8_t> bytes = writers::write_3di(SampleScene());
  struct Case {
    size_t at;
    uint8_t value;
    int code;
  } cases[] = {{2, 'X', k3diBadMagic}, {7, '5', k3diWrongVersion}, {12, 0xFF, k3diReadError}};
  // One handle serves all the failing loads, so each has to leave it empty and the list untouched.
  // The value at byte 12 raises the relocation count above what the file holds.
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = bytes;
    bad[c.at] = c.value;
    std::string bad_path = (dir_ / "bad.3di").string();
    ASSERT_TRUE(writers::write_file_atomic(bad_path, bad));
    EXPECT_EQ(E3D_load_3di(bad_path.c_str(), &missing), c.code);
    EXPECT_EQ(missing.allocation, nullptr);
    EXPECT_EQ(I3D_loaded_3di_count(), 0);
  }

  E3D_3di_handle* h[3] = {&Handle(), &Handle(), &Handle()};
  // Loading the same path again registers another scene and does not reuse the first.
  for (E3D_3di_handle* handle : h) ASSERT_EQ(E3D_load_3di(path.c_str(), handle), 0);
  ASSERT_EQ(I3D_loaded_3di_count(), 3);
  // Equal materials of the three scenes merge; every batch reaches its entry.
  EXPECT_EQ(I3D_opaque_materials.count, 2);
  for (E3D_3di_handle* handle : h)
    for (int i = 0; i < handle->batch_ref_count; ++i) {
      ASSERT_NE(handle->batch_refs[i]->entry, nullptr);
      EXPECT_TRUE(
          I3D_materials_equal(handle->batch_refs[i]->entry->material, *handle->batch_refs[i]->material));
    }
  // The lookup takes a material name and a texture name and ignores letter case in both.
  EXPECT_STREQ(E3D_find_material("wall", "brick")->name, "WALL");

  // Unloading the middle scene is what tests the order: h[2] has to move from position 2 to
  // position 1.
  EXPECT_EQ(E3D_unload_3di(h[1]), 0);
  EXPECT_EQ(h[1]->allocation, nullptr);
  EXPECT_EQ(h[1]->objects, nullptr);
  ASSERT_EQ(I3D_loaded_3di_count(), 2);
  EXPECT_EQ(I3D_loaded_3di(0), h[0]);
  EXPECT_EQ(I3D_loaded_3di(1), h[2]);
  EXPECT_EQ(E3D_unload_3di(h[1]), 0);  // not loaded: nothing changes
  EXPECT_EQ(I3D_loaded_3di_count(), 2);
  EXPECT_EQ(h[2]->batch_refs[0]->entry, &I3D_opaque_materials.entries[0]);
}

TEST_F(Scene3diList, TextureNamesDifferingInCaseShareOneSlot) {
  Scene3di a = SampleScene(), b = SampleScene();
  b.textures = {"road", "Brick", "unused"};
  E3D_3di_handle& ha = Handle();
  E3D_3di_handle& hb = Handle();
  ASSERT_EQ(E3D_load_3di(Write("a.3di", a).c_str(), &ha), 0);
  ASSERT_EQ(E3D_load_3di(Write("b.3di", b).c_str(), &hb), 0);
  // Three slots for six names. UNUSED takes one too, although no material refers to it.
  EXPECT_EQ(I3D_slot_count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(hb.textures[i].slot, ha.textures[i].slot);
  EXPECT_TRUE(I3D_textures_dirty());
}

TEST_F(Scene3diList, FiveHundredAndFirstSceneIsRefusedAndLeavesNothing) {
  Scene3di small;
  small.materials.resize(1);
  small.materials[0].name = "M";
  int leaf = writers::add_mesh_leaf(small, writers::square_vertices(0, 0, 1), {0, 1, 2}, 0);
  small.objects = {{"O", leaf}};
  std::string path = Write("s.3di", small);
  // All handles are made first, including the one for the load that is refused, so that they can
  // be reached by index. The scenes share one material, which leaves the scene limit as the only
  // one reached.
  for (int i = 0; i < kMaxLoadedScenes + 1; ++i) Handle();
  for (int i = 0; i < kMaxLoadedScenes; ++i) ASSERT_EQ(E3D_load_3di(path.c_str(), &handles_[i]), 0) << i;
  E3D_3di_handle& extra = handles_[kMaxLoadedScenes];
  EXPECT_EQ(E3D_load_3di(path.c_str(), &extra), k3diOutOfMemory);
  EXPECT_EQ(extra.allocation, nullptr);
  EXPECT_EQ(I3D_loaded_3di_count(), kMaxLoadedScenes);
  // The refused load must not undo the merge of the scenes that were already there.
  EXPECT_NE(handles_[kMaxLoadedScenes - 1].batch_refs[0]->entry, nullptr);
}

TEST_F(Scene3diList, MergeFailureGivesTheSceneBackAndKeepsTheOthersMerged) {
  Scene3di many;
  // Leaves exactly one free entry. Names and flags differ for each i, so no two of these materials
  // merge, and they are entered whether or not a batch uses them.
  for (int i = 0; i < kMaxOpaqueMaterials - 1; ++i) {
    writers::Scene3diMaterial m;
    m.name = "M" + std::to_string(i);
    m.flags = uint32_t(i) << 8;
    many.materials.push_back(m);
  }
  int leaf = writers::add_mesh_leaf(many, writers::square_vertices(0, 0, 1), {0, 1, 2}, 5);
  many.objects = {{"MANY", leaf}};
  Scene3di one = SampleScene();
  // This value would need i = 65536 in the flags above. The scene now brings two new materials for
  // one free entry, so the merge fails after it has begun and has to be taken back.
  one.materials[0].flags = 0x01000000;

  E3D_3di_handle& first = Handle();
  E3D_3di_handle& second = Handle();
  ASSERT_EQ(E3D_load_3di(Write("many.3di", many).c_str(), &first), 0);
  EXPECT_EQ(I3D_opaque_materials.count, kMaxOpaqueMaterials - 1);
  EXPECT_EQ(E3D_load_3di(Write("one.3di", one).c_str(), &second), k3diOutOfMemory);
  EXPECT_EQ(second.allocation, nullptr);
  EXPECT_EQ(I3D_loaded_3di_count(), 1);
  EXPECT_EQ(I3D_opaque_materials.count, kMaxOpaqueMaterials - 1);
  // Material 5 of the remaining scene is still entry 5, so its batch was reconnected after the
  // failed load.
  EXPECT_EQ(first.batch_refs[0]->entry, &I3D_opaque_materials.entries[5]);
}

}  // namespace
