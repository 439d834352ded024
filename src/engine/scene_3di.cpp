/*
 * Parses a 3DI model file into linked engine records and keeps the list of loaded scenes that fill
 * the shared texture and material tables. I3D_parse_3di checks the header, copies the image and
 * runs Builder, which turns image offsets into pointers and refuses addresses the relocation table
 * does not list. Runs are read first, because they decide how much vertex and index data is copied
 * at the end. I3D_fill_3di_handle then passes ownership of the scene to a handle. Loading and
 * unloading rebuild the tables for the whole list, and lists and slots are cleared before a scene
 * is freed.
 */
#include "engine/scene_3di.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <new>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/little_endian.h"
#include "engine/animation_layout.h"
#include "engine/engine_file.h"

// Everything one loaded scene owns. Records never move once built: the game
// and the engine keep their addresses.
struct I3D_scene {
  // Must keep its size and place after parsing: the handle and the animation pointers of nodes
  // point straight into these bytes.
  std::vector<uint8_t> image;
  // A deque leaves its elements in place as it grows. That matters even for the text, since a
  // short string may keep its characters inside the string object that c_str() points into.
  std::deque<std::string> strings;
  // The objects, textures and materials are vectors because their counts stand in the header; they
  // are sized once, before an address into them is taken.
  std::vector<E3D_object> objects;
  std::vector<E3D_texture_ref> textures;
  std::vector<E3D_material> materials;
  std::deque<std::array<float, 8>> scrolls;
  std::deque<E3D_node> nodes;
  std::deque<E3D_batch_list> batch_lists;
  // The outer deque can grow while the inner vectors are sized once on creation, so pointers to
  // single batches stay valid.
  std::deque<std::vector<E3D_mesh_batch>> batch_storage;
  std::deque<E3D_mesh_batch> lone_batches;
  std::deque<E3D_vertex_run> vertex_runs;
  std::deque<E3D_index_run> index_runs;
  std::deque<E3D_vertex_data> vertex_data;
  std::deque<std::vector<E3D_vertex_block>> block_storage;
  std::deque<std::vector<E3D_normal_block>> normal_storage;
  std::deque<std::vector<E3D_uv>> uv_storage;
  std::deque<std::vector<E3D_bone_group>> bone_storage;
  std::deque<E3D_index_data> index_data;
  std::deque<std::vector<uint16_t>> index_storage;
  std::vector<E3D_mesh_batch*> batch_refs;
  std::vector<uint32_t> relocated;                           // sorted image offsets of the address words
  std::unordered_map<uint32_t, E3D_node*> animation_meshes;  // by image offset
  std::vector<E3D_node*> animation_mesh_list;                // in the order found
};

namespace {

constexpr char kMagic[] = "3DI.V016";
// Eight bytes of magic and version, followed by ten 32-bit words: offset and count of the
// relocations, objects, textures, materials and batch references.
constexpr size_t kHeaderSize = 48;
// The last field is the rotation, nine floats from byte 52, which ends at 88.
constexpr size_t kNodeSize = 88;
constexpr size_t kBatchSize = 16;
constexpr size_t kMaterialSize = 52;
constexpr size_t kTextureRefSize = 8;
constexpr size_t kObjectSize = 8;
constexpr size_t kVertexDataSize = 40;
constexpr size_t kBoneMatrixSize = 48;
constexpr uint32_t kMaxBones = 128;

// Carries a string literal, so the text outlives the builder and the scene that are destroyed
// while the exception travels.
struct Failure {
  const char* why;
};

// Copies the bit pattern, so NaN and infinity pass through here; vertex positions are tested for
// them in FinishVertexData.
float GetFloat(const uint8_t* p) {
  uint32_t v = LoadLe32(p);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// Reads the image with every access checked; a failed check throws Failure,
// which the parser turns into k3diCorrupt.
class Builder {
 public:
  Builder(I3D_scene& scene, std::span<const uint8_t> relocations) : s_(scene), img_(scene.image) {
    relocated_.reserve(relocations.size() / 4);
    for (size_t i = 0; i + 4 <= relocations.size(); i += 4) {
      uint32_t e = LoadLe32(relocations.data() + i);
      // The first test keeps the subtraction in the second from wrapping. In a 100-byte image the
      // last accepted entry is 96.
      if (e > img_.size() || img_.size() - e < 4) throw Failure{"relocation entry outside the image"};
      // A target must lie strictly inside the image. String depends on this, as it searches from
      // the target without a range check of its own.
      if (LoadLe32(img_.data() + e) >= img_.size()) throw Failure{"relocated pointer outside the image"};
      relocated_.push_back(e);
    }
    // IsRelocated and I3D_3di_is_address use binary search on this list.
    std::sort(relocated_.begin(), relocated_.end());
  }

  // The order of the steps matters: materials point at texture records, batches at materials, and
  // the vertex and index data can be sized only after the last batch has been read.
  void Build(const uint8_t* header) {
    uint32_t objects_at = LoadLe32(header + 16), object_count = LoadLe32(header + 20);
    uint32_t textures_at = LoadLe32(header + 24), texture_count = LoadLe32(header + 28);
    uint32_t materials_at = LoadLe32(header + 32), material_count = LoadLe32(header + 36);
    uint32_t refs_at = LoadLe32(header + 40), ref_count = LoadLe32(header + 44);
    Need(objects_at, object_count, kObjectSize, "object table");
    Need(textures_at, texture_count, kTextureRefSize, "texture table");
    Need(materials_at, material_count, kMaterialSize, "material definitions");
    Need(refs_at, ref_count, 4, "batch reference array");
    textures_at_ = textures_at;
    materials_at_ = materials_at;

    s_.textures.resize(texture_count);
    for (uint32_t i = 0; i < texture_count; ++i) {
      size_t at = size_t(textures_at) + i * kTextureRefSize;
      s_.textures[i].name = OptionalString(at);
      s_.textures[i].slot = -1;
    }
    s_.materials.resize(material_count);
    for (uint32_t i = 0; i < material_count; ++i)
      ReadMaterial(size_t(materials_at) + i * kMaterialSize, s_.materials[i]);

    // Roots are first collected as offsets and become pointers after ReadNodes, which has to know
    // all of them before it starts.
    s_.objects.resize(object_count);
    std::vector<uint32_t> roots(object_count);
    for (uint32_t i = 0; i < object_count; ++i) {
      size_t at = size_t(objects_at) + i * kObjectSize;
      s_.objects[i].name = OptionalString(at);
      if (!Pointer(at + 4, &roots[i])) throw Failure{"object without root node"};
    }
    ReadNodes(roots);
    for (uint32_t i = 0; i < object_count; ++i) s_.objects[i].root = nodes_.at(roots[i]);
    // Several variants may name the same mesh. The emplace succeeds for the first one alone, so
    // the ordered list holds each node once.
    for (uint32_t at : mesh_roots_)
      if (s_.animation_meshes.emplace(at, nodes_.at(at)).second)
        s_.animation_mesh_list.push_back(nodes_.at(at));
    CheckAcyclic();

    // References are resolved after the nodes, so a batch that belongs to a list is found in
    // batches_. Reading it on its own first would make BatchListAt take it for an overlap.
    s_.batch_refs.resize(ref_count);
    for (uint32_t i = 0; i < ref_count; ++i)
      s_.batch_refs[i] = BatchAt(LoadLe32(img_.data() + refs_at + 4 * i));

    FinishVertexData();
    FinishIndexData();
    CheckIndices();
  }

 private:
  void Need(size_t at, size_t count, size_t size, const char* what) {
    if (count == 0) return;
    // Dividing the remaining space avoids the overflow that multiplying count by size could cause.
    // With 100 bytes, at 40 and size 16, 60 / 16 leaves room for 3 records and a count of 4
    // throws. A count of 0 passes with any offset.
    if (at > img_.size() || count > (img_.size() - at) / size) throw Failure{what};
  }

  bool IsRelocated(size_t at) const {
    return std::binary_search(relocated_.begin(), relocated_.end(), uint32_t(at));
  }

  // An address field: relocated and inside the image, or 0 for none.
  bool Pointer(size_t at, uint32_t* target) {
    Need(at, 1, 4, "field outside the image");
    uint32_t v = LoadLe32(img_.data() + at);
    // The relocation list is asked before the value is looked at, because a relocated 0 is a real
    // address, the start of the image.
    if (IsRelocated(at)) {
      *target = v;
      return true;
    }
    if (v != 0) throw Failure{"address not in the relocation table"};
    return false;
  }

  const char* OptionalString(size_t at) {
    uint32_t target;
    return Pointer(at, &target) ? String(target) : nullptr;
  }

  const char* String(uint32_t at) {
    // Fields that share an offset share one copy of the text.
    auto it = strings_.find(at);
    if (it != strings_.end()) return it->second;
    // The search is bounded by the end of the image, so a string that runs to the end without a
    // terminator is refused before it is copied.
    const void* end = std::memchr(img_.data() + at, 0, img_.size() - at);
    if (end == nullptr) throw Failure{"unterminated string"};
    s_.strings.emplace_back(reinterpret_cast<const char*>(img_.data() + at));
    const char* text = s_.strings.back().c_str();
    strings_.emplace(at, text);
    return text;
  }

  // The record of a table of fixed-size entries that starts at table_at; at
  // must point at the start of one of them.
  template <class Entry>
  static Entry* TableEntry(std::vector<Entry>& table, uint32_t table_at, size_t entry_size, uint32_t at,
                           const char* why) {
    // The lower bound comes first because the subtraction is unsigned. For materials at 200,
    // address 304 is 104 bytes in and gives entry 2, while 310 is no multiple of 52 and throws.
    if (at < table_at || (at - table_at) % entry_size != 0 || (at - table_at) / entry_size >= table.size())
      throw Failure{why};
    return &table[(at - table_at) / entry_size];
  }

  E3D_texture_ref* TextureAt(uint32_t at) {
    return TableEntry(s_.textures, textures_at_, kTextureRefSize, at,
                      "stage texture is not a texture table entry");
  }

  E3D_material* MaterialAt(uint32_t at) {
    return TableEntry(s_.materials, materials_at_, kMaterialSize, at,
                      "batch material is not a material definition");
  }

  void ReadMaterial(size_t at, E3D_material& m) {
    const uint8_t* p = img_.data() + at;
    m.flags = LoadLe32(p);
    m.stage_count = int32_t(LoadLe32(p + 4));
    for (int i = 0; i < 4; ++i) {
      uint32_t t;
      m.stage_textures[i] = Pointer(at + 8 + 4 * i, &t) ? TextureAt(t) : nullptr;
      m.stage_flags[i] = LoadLe32(p + 24 + 4 * i);
    }
    m.name = OptionalString(at + 40);
    m.reserved = LoadLe32(p + 44);
    uint32_t scroll;
    // The eight floats are copied out of the image for each material, so two materials naming the
    // same offsets get separate copies.
    if (Pointer(at + 48, &scroll)) {
      Need(scroll, 8, 4, "scroll offsets");
      std::array<float, 8> offsets;
      for (int i = 0; i < 8; ++i) offsets[i] = GetFloat(img_.data() + scroll + 4 * i);
      s_.scrolls.push_back(offsets);
      m.scroll = s_.scrolls.back().data();
    }
  }

  // Children are kept as offsets until every node has been read, as a child may not exist yet when
  // its parent does. The flags are needed because offset 0 can be a valid target.
  struct PendingNode {
    E3D_node* node;
    uint32_t first = 0, second = 0;
    bool has_first = false, has_second = false;
  };

  E3D_node* ReadNode(uint32_t at, std::vector<PendingNode>& pending) {
    Need(at, 1, kNodeSize, "node");
    const uint8_t* p = img_.data() + at;
    s_.nodes.emplace_back();
    E3D_node& n = s_.nodes.back();
    n.flags = LoadLe32(p);
    n.properties = OptionalString(at + 4);
    for (int i = 0; i < 3; ++i) {
      n.centre[i] = GetFloat(p + 8 + 4 * i);
      n.half_extents[i] = GetFloat(p + 24 + 4 * i);
    }
    n.radius = GetFloat(p + 20);
    std::memcpy(n.unread, p + 36, sizeof n.unread);
    // The split fields and the rotation are two readings of the same bytes, and both are filled.
    // The child addresses at 60 and 64 coincide with rotation[2] and rotation[3].
    n.split_axis = int32_t(LoadLe32(p + 52));
    n.split_value = GetFloat(p + 56);
    for (int i = 0; i < 9; ++i) n.rotation[i] = GetFloat(p + 52 + 4 * i);
    PendingNode pend{&n};
    if (n.flags & kNodeGroup) {
      if (n.split_axis < 0 || n.split_axis > 2) throw Failure{"split axis out of range"};
      // In a group these words must be addresses or 0; any other value throws in Pointer.
      pend.has_first = Pointer(at + 60, &pend.first);
      pend.has_second = Pointer(at + 64, &pend.second);
    } else {
      // Leaves carry their own rotation in these bytes; only relocated words are children.
      pend.has_first = IsRelocated(at + 60) && Pointer(at + 60, &pend.first);
      pend.has_second = IsRelocated(at + 64) && Pointer(at + 64, &pend.second);
    }
    uint32_t data;
    // The animated flag is tested before the mesh flags, so a node with both keeps a raw pointer
    // into the image and gets no batch list.
    if (Pointer(at + 48, &data)) {
      if (n.flags & kNodeAnimated)
        n.animation = s_.image.data() + data;
      else if (n.flags & kNodeMeshMask)
        n.batches = BatchListAt(data);
    }
    pending.push_back(pend);
    return &n;
  }

  // Nodes reachable from the roots; a node may be shared, but no path may
  // come back to a node on it, and no leaf may lie too deep.
  void ReadNodes(const std::vector<uint32_t>& roots) {
    std::vector<PendingNode> pending;
    std::vector<uint32_t> work(roots.begin(), roots.end());
    size_t meshes_walked = 0;  // the animated models' meshes are walked after the trees
    // The list of mesh roots can grow inside this loop, since a mesh subtree may hold further
    // animated nodes. It is therefore walked by index, and the loop ends when both sources are
    // used up.
    while (!work.empty() || meshes_walked < mesh_roots_.size()) {
      if (work.empty()) work.push_back(mesh_roots_[meshes_walked++]);
      uint32_t at = work.back();
      work.pop_back();
      // Reading a node once handles shared nodes and also lets the walk finish on a cycle, which
      // CheckAcyclic reports later.
      if (nodes_.count(at)) continue;
      // Offsets may overlap, so without a limit a small image could name a node at nearly every
      // byte. An image of 8800 bytes allows 101 nodes.
      if (nodes_.size() >= img_.size() / kNodeSize + 1) throw Failure{"too many nodes"};
      // ReadNode appends exactly one pending record, which is the one at this index.
      size_t before = pending.size();
      nodes_[at] = ReadNode(at, pending);
      const PendingNode& p = pending[before];
      if (p.has_first) work.push_back(p.first);
      if (p.has_second) work.push_back(p.second);
      if (p.node->animation) AnimationMeshes(uint32_t(p.node->animation - s_.image.data()));
    }
    for (PendingNode& p : pending) {
      // The lookup succeeds for every stored offset, because the loop above ends only after each
      // pushed child has been read.
      if (p.has_first) p.node->first_child = nodes_.at(p.first);
      if (p.has_second) p.node->second_child = nodes_.at(p.second);
    }
  }

  // Depth-first from every root: a child still on the path is a cycle; the
  // height of a finished node is one more than its children's, so shared
  // subtrees count at their deepest place too.
  void CheckAcyclic() {
    enum : uint8_t { kUnseen, kOnPath, kDone };
    struct Mark {
      uint8_t state = kUnseen;
      int height = 0;
    };
    std::unordered_map<const E3D_node*, Mark> marks;
    struct Frame {
      const E3D_node* node;
      int next;
    };
    // The path is kept on an explicit stack, so the depth of a tree in the file does not become
    // call depth.
    std::vector<Frame> stack;
    std::vector<const E3D_node*> roots;
    for (const E3D_object& o : s_.objects) roots.push_back(o.root);
    for (uint32_t at : mesh_roots_) roots.push_back(nodes_.at(at));
    for (const E3D_node* root : roots) {
      if (marks[root].state == kDone) continue;
      stack.push_back({root, 0});
      marks[root].state = kOnPath;
      while (!stack.empty()) {
        const E3D_node* node = stack.back().node;
        // The counter visits the first child at 0 and the second at 1; at 2 both are finished and
        // the node's height can be taken.
        int next = stack.back().next++;
        if (next >= 2) {
          // A leaf has height 1, and a node whose children have heights 1 and 3 gets 4.
          int h = 1;
          for (const E3D_node* c : {node->first_child, node->second_child})
            if (c) h = std::max(h, marks[c].height + 1);
          if (h > kMaxNodeDepth) throw Failure{"node tree too deep"};
          marks[node] = {kDone, h};
          stack.pop_back();
          continue;
        }
        const E3D_node* child = next == 0 ? node->first_child : node->second_child;
        if (child == nullptr) continue;
        Mark& m = marks[child];
        // A cycle would keep walks such as the one in E3D_set_object_flags running without end.
        if (m.state == kOnPath) throw Failure{"node tree contains a cycle"};
        if (m.state == kDone) continue;
        m.state = kOnPath;
        stack.push_back({child, 0});
      }
    }
  }

  // The mesh nodes an animated model's slots name. The model itself is the
  // animation's to check at every use; only the nodes are read here, so a
  // model whose tables do not hold simply names none.
  void AnimationMeshes(uint32_t instance) {
    // Offsets are added in 64 bits, so a model address plus a large table offset fails the range
    // check instead of wrapping back into the image.
    auto word = [&](uint64_t at) { return LoadLe32(img_.data() + at); };
    auto fits = [&](uint64_t at, uint64_t count, uint64_t size) {
      return at <= img_.size() && count <= (img_.size() - at) / size;
    };
    if (!fits(instance, 1, kInstanceModel + 4) || !IsRelocated(instance + kInstanceModel)) return;
    const uint64_t model = word(instance + kInstanceModel);
    // Instances may share a model; its slots are walked for the first of them.
    if (!fits(model, 1, kModelHeader) || !models_.insert(uint32_t(model)).second) return;
    // Table positions inside a model count from the start of the model, not of the image.
    const uint64_t slots = model + word(model + kModelSlots), slot_count = word(model + kModelSlotCount);
    if (!fits(slots, slot_count, kSlotSize)) return;
    for (uint64_t s = 0; s < slot_count; ++s) {
      const uint64_t slot = slots + s * kSlotSize;
      const uint64_t variants = model + word(slot + kSlotVariants), count = word(slot + kSlotVariantCount);
      // A slot with a bad variant table is passed over and the remaining slots are still read.
      if (count > 0x7FFFFFFF || !fits(variants, count, kVariantSize)) continue;
      for (uint64_t v = 0; v < count; ++v) {
        const uint64_t field = variants + v * kVariantSize + kVariantMesh;
        uint32_t mesh;
        // Asking IsRelocated first skips a plain number here, where Pointer alone would throw.
        if (IsRelocated(field) && Pointer(field, &mesh)) mesh_roots_.push_back(mesh);
      }
    }
  }

  E3D_batch_list* BatchListAt(uint32_t at) {
    auto it = lists_.find(at);
    if (it != lists_.end()) return it->second;
    Need(at, 1, 4, "batch list");
    uint32_t count = LoadLe32(img_.data() + at);
    Need(size_t(at) + 4, count, kBatchSize, "batch list");
    // The storage gets its full size now, so the batch addresses recorded in batches_ hold.
    s_.batch_storage.emplace_back(count);
    std::vector<E3D_mesh_batch>& storage = s_.batch_storage.back();
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t b = at + 4 + uint32_t(i * kBatchSize);
      // One offset stands for one record. A list at 1000 has its batches at 1004, 1020 and so on;
      // a second list that reaches one of them from another start is refused, while the same list
      // start returns from the cache above.
      if (batches_.count(b)) throw Failure{"batch lists overlap"};
      ReadBatch(b, storage[i]);
      batches_[b] = &storage[i];
    }
    s_.batch_lists.push_back({count, storage.data()});
    lists_[at] = &s_.batch_lists.back();
    return &s_.batch_lists.back();
  }

  // A batch reference names a batch of a list, or one that only animation
  // data reaches; the latter is read on its own.
  E3D_mesh_batch* BatchAt(uint32_t at) {
    auto it = batches_.find(at);
    if (it != batches_.end()) return it->second;
    s_.lone_batches.emplace_back();
    ReadBatch(at, s_.lone_batches.back());
    batches_[at] = &s_.lone_batches.back();
    return &s_.lone_batches.back();
  }

  void ReadBatch(uint32_t at, E3D_mesh_batch& b) {
    Need(at, 1, kBatchSize, "mesh batch");
    uint32_t vr, ir, mat;
    if (!Pointer(at + 4, &vr)) throw Failure{"batch without vertex run"};
    if (!Pointer(at + 8, &ir)) throw Failure{"batch without index run"};
    if (!Pointer(at + 12, &mat)) throw Failure{"batch without material"};
    // The entry stays null until I3D_rebuild_tables assigns it, and E3D_draw_objects skips batches
    // without one. That assignment goes through batch_refs.
    b.entry = nullptr;
    b.vertex_run = VertexRunAt(vr);
    b.index_run = IndexRunAt(ir);
    b.material = MaterialAt(mat);
    // The indices have not been copied yet at this point, so the batch is noted for CheckIndices.
    checks_.push_back(&b);
  }

  E3D_vertex_run* VertexRunAt(uint32_t at) {
    auto it = vertex_runs_.find(at);
    if (it != vertex_runs_.end()) return it->second;
    Need(at, 1, 12, "vertex run");
    uint32_t data;
    if (!Pointer(at, &data)) throw Failure{"vertex run without vertex data"};
    s_.vertex_runs.emplace_back();
    E3D_vertex_run& r = s_.vertex_runs.back();
    r.vertex_count = LoadLe32(img_.data() + at + 4);
    r.first_vertex = LoadLe32(img_.data() + at + 8);
    // Summed in 64 bits so that it cannot wrap. An end of 0x10000 is still allowed, as the highest
    // vertex is then 65535 and fits a 16-bit index.
    uint64_t end = uint64_t(r.first_vertex) + r.vertex_count;
    if (end > 0x10000) throw Failure{"vertex run beyond 16-bit indices"};
    r.data = VertexDataAt(data);
    // Vertex data has no count of its own that is read here; it grows to the furthest end of its
    // runs. Runs of 100 vertices from 0 and 50 from 100 make it 150.
    r.data->vertex_count = std::max<uint32_t>(r.data->vertex_count, uint32_t(end));
    vertex_runs_[at] = &r;
    return &r;
  }

  E3D_vertex_data* VertexDataAt(uint32_t at) {
    auto it = vertex_data_.find(at);
    if (it != vertex_data_.end()) return it->second;
    Need(at, 1, kVertexDataSize, "vertex data");
    s_.vertex_data.emplace_back();
    vertex_data_[at] = &s_.vertex_data.back();
    // The contents are left to FinishVertexData, since a later run may still raise the vertex
    // count.
    vertex_data_at_.push_back(at);
    return &s_.vertex_data.back();
  }

  E3D_index_run* IndexRunAt(uint32_t at) {
    auto it = index_runs_.find(at);
    if (it != index_runs_.end()) return it->second;
    Need(at, 1, 12, "index run");
    uint32_t data;
    if (!Pointer(at + 8, &data)) throw Failure{"index run without index data"};
    s_.index_runs.emplace_back();
    E3D_index_run& r = s_.index_runs.back();
    r.triangle_count = LoadLe32(img_.data() + at);
    r.first_triangle = LoadLe32(img_.data() + at + 4);
    uint64_t end = 3 * (uint64_t(r.first_triangle) + r.triangle_count);
    // A coarse limit that keeps later index arithmetic small; the exact range is tested when the
    // indices are copied.
    if (end > img_.size()) throw Failure{"index run beyond the image"};
    auto d = index_data_.find(data);
    E3D_index_data* id;
    if (d == index_data_.end()) {
      Need(data, 1, 8, "index data");
      s_.index_data.emplace_back();
      id = &s_.index_data.back();
      id->kind = LoadLe32(img_.data() + data + 4);
      index_data_[data] = id;
      index_data_at_.push_back(data);
    } else {
      id = d->second;
    }
    r.data = id;
    // Keeps the furthest end among the runs that share the data. FinishIndexData uses it as the
    // count for the layout that stores none.
    index_needed_[id] = std::max<uint64_t>(index_needed_[id], end);
    index_runs_[at] = &r;
    return &r;
  }

  void FinishVertexData() {
    for (size_t k = 0; k < vertex_data_at_.size(); ++k) {
      uint32_t at = vertex_data_at_[k];
      E3D_vertex_data& d = *vertex_data_[at];
      const uint8_t* p = img_.data() + at;
      d.format_flags = LoadLe32(p + 4);
      d.word12 = LoadLe32(p + 12);
      d.word20 = LoadLe32(p + 20);
      d.word28 = LoadLe32(p + 28);
      d.word32 = LoadLe32(p + 32);
      // Vertices come in blocks of four, rounded up: 5 vertices need 2 blocks, and the last three
      // lanes are padding.
      size_t blocks = (size_t(d.vertex_count) + 3) / 4;
      uint32_t src;
      bool has_blocks = Pointer(at + 8, &src);
      if (blocks > 0) {
        if (!has_blocks) throw Failure{"vertex data without vertex blocks"};
        Need(src, blocks, sizeof(E3D_vertex_block), "vertex blocks");
        s_.block_storage.emplace_back(blocks);
        std::vector<E3D_vertex_block>& out = s_.block_storage.back();
        for (size_t b = 0; b < blocks; ++b) {
          const uint8_t* q = img_.data() + src + b * 96;
          // Positions are stored by component, four x, four y, four z, followed by four 12-byte
          // records. That makes 48 + 48 = 96 bytes, with the record of vertex 1 at byte 60.
          for (int l = 0; l < 4; ++l) {
            out[b].x[l] = GetFloat(q + 4 * l);
            out[b].y[l] = GetFloat(q + 16 + 4 * l);
            out[b].z[l] = GetFloat(q + 32 + 4 * l);
            out[b].lane[l] = {LoadLe32(q + 48 + 12 * l), GetFloat(q + 52 + 12 * l),
                              GetFloat(q + 56 + 12 * l)};
            // A position that is not finite cannot be transformed, clipped or
            // queried; the lanes past the last vertex are not vertices.
            const bool finite =
                std::isfinite(out[b].x[l]) && std::isfinite(out[b].y[l]) && std::isfinite(out[b].z[l]);
            if (!finite) {
              if (4 * b + l < d.vertex_count) throw Failure{"vertex position not finite"};
              // Padding lanes are set to zero, so code working on whole blocks does not meet NaN
              // or infinity in the positions.
              out[b].x[l] = out[b].y[l] = out[b].z[l] = 0;
            }
          }
        }
        d.blocks = out.data();
      }
      bool wants_normals = d.format_flags & (kVertexReflectionUv | kVertexNormalUv | kVertexNormals);
      // Normals are copied whenever the address is there, even if no flag asks for them; their
      // absence is an error only when a flag does.
      if (Pointer(at + 16, &src)) {
        Need(src, blocks, sizeof(E3D_normal_block), "normals");
        s_.normal_storage.emplace_back(blocks);
        if (blocks)
          std::memcpy(s_.normal_storage.back().data(), img_.data() + src, blocks * sizeof(E3D_normal_block));
        d.normals = s_.normal_storage.back().data();
      } else if (wants_normals && blocks > 0) {
        throw Failure{"vertex data without the normals its flags need"};
      }
      if (Pointer(at + 24, &src)) {
        // These coordinates are counted by vertex, not by block, so there is no padding to copy.
        Need(src, d.vertex_count, 8, "second texture coordinates");
        s_.uv_storage.emplace_back(d.vertex_count);
        for (uint32_t v = 0; v < d.vertex_count; ++v)
          s_.uv_storage.back()[v] = {GetFloat(img_.data() + src + 8 * v),
                                     GetFloat(img_.data() + src + 8 * v + 4)};
        d.second_uv = s_.uv_storage.back().data();
      } else if ((d.format_flags & kVertexSecondUv) && d.vertex_count > 0) {
        throw Failure{"vertex data without its second texture coordinates"};
      }
      if (Pointer(at + 36, &src)) {
        Need(src, 1, 4, "bone groups");
        uint32_t count = LoadLe32(img_.data() + src);
        Need(size_t(src) + 4, count, 8, "bone groups");
        s_.bone_storage.emplace_back(count);
        uint64_t covered = 0;
        for (uint32_t g = 0; g < count; ++g) {
          E3D_bone_group& bg = s_.bone_storage.back()[g];
          bg.matrix_offset = LoadLe32(img_.data() + src + 4 + 8 * g);
          bg.vertex_count = LoadLe32(img_.data() + src + 8 + 8 * g);
          // The offset is in bytes and must name the start of one of 128 matrices: 96 is matrix 2,
          // and 6144 is already too far.
          if (bg.matrix_offset % kBoneMatrixSize != 0 || bg.matrix_offset / kBoneMatrixSize >= kMaxBones)
            throw Failure{"bone group names no bone matrix"};
          covered += bg.vertex_count;
        }
        if (covered > d.vertex_count) throw Failure{"bone groups cover more vertices than the data holds"};
        // The groups must also fit each run that uses this data. The total is kept for
        // CheckIndices, as this function does not see the runs.
        if (d.format_flags & kVertexBoneGroups) bone_covered_[&d] = covered;
        d.bone_groups = s_.bone_storage.back().data();
        d.bone_group_count = count;
      } else if (d.format_flags & kVertexBoneGroups) {
        throw Failure{"vertex data without its bone groups"};
      }
    }
  }

  void FinishIndexData() {
    for (uint32_t at : index_data_at_) {
      E3D_index_data& d = *index_data_[at];
      size_t first, count;
      // A nonzero kind has its indices from byte 8 and no count, so the runs supply it. Kind 0 has
      // a 16-bit count at byte 10 and its indices from byte 12.
      if (d.kind != 0) {
        first = size_t(at) + 8;
        count = size_t(index_needed_[&d]);
      } else {
        // IndexRunAt checked just the first 8 bytes, and the count of this layout lies beyond
        // them.
        Need(at, 1, 12, "index data");
        first = size_t(at) + 12;
        count = img_[at + 10] | img_[at + 11] << 8;
      }
      Need(first, count, 2, "indices");
      s_.index_storage.emplace_back(count);
      for (size_t i = 0; i < count; ++i)
        s_.index_storage.back()[i] = uint16_t(img_[first + 2 * i] | img_[first + 2 * i + 1] << 8);
      d.indices = s_.index_storage.back().data();
      d.index_count = uint32_t(count);
    }
  }

  // Every triangle of a batch lies in its index data and addresses only the
  // vertices of its run, in either index layout; bone groups, which start at
  // the run's first vertex, stay inside the run.
  void CheckIndices() {
    // Batches often share both runs; remembering the pair avoids scanning the same indices again.
    std::set<std::pair<const E3D_vertex_run*, const E3D_index_run*>> checked;
    for (const E3D_mesh_batch* b : checks_) {
      const E3D_index_run& ir = *b->index_run;
      const E3D_vertex_run& vr = *b->vertex_run;
      if (auto bones = bone_covered_.find(vr.data); bones != bone_covered_.end() && bones->second > vr.vertex_count)
        throw Failure{"bone groups cover more vertices than their run"};
      if (!checked.insert({&vr, &ir}).second) continue;
      size_t first = size_t(ir.first_triangle) * 3, end = first + size_t(ir.triangle_count) * 3;
      // This can fail for kind 0, whose stored count may be smaller than what the runs ask for.
      if (end > ir.data->index_count) throw Failure{"index run past its index data"};
      for (size_t i = first; i < end; ++i) {
        uint32_t v = ir.data->indices[i];
        // Indices count from the start of the vertex data, not of the run. A run of 50 vertices
        // from 100 accepts 100 to 149; the first comparison keeps the subtraction from wrapping.
        if (v < vr.first_vertex || v - vr.first_vertex >= vr.vertex_count)
          throw Failure{"index outside its vertex run"};
      }
    }
  }

  I3D_scene& s_;
  const std::vector<uint8_t>& img_;
  // Refers to the scene's own list, which outlives the builder and serves I3D_3di_is_address. The
  // initializer uses s_, so s_ has to be declared before it.
  std::vector<uint32_t>& relocated_ = s_.relocated;
  uint32_t textures_at_ = 0, materials_at_ = 0;
  std::unordered_map<uint32_t, const char*> strings_;
  std::unordered_map<uint32_t, E3D_node*> nodes_;
  std::vector<uint32_t> mesh_roots_;
  std::set<uint32_t> models_;
  std::unordered_map<uint32_t, E3D_batch_list*> lists_;
  std::unordered_map<uint32_t, E3D_mesh_batch*> batches_;
  std::unordered_map<uint32_t, E3D_vertex_run*> vertex_runs_;
  std::unordered_map<uint32_t, E3D_index_run*> index_runs_;
  std::unordered_map<uint32_t, E3D_vertex_data*> vertex_data_;
  std::vector<uint32_t> vertex_data_at_;
  std::unordered_map<uint32_t, E3D_index_data*> index_data_;
  std::vector<uint32_t> index_data_at_;
  std::unordered_map<const E3D_index_data*, uint64_t> index_needed_;
  std::unordered_map<const E3D_vertex_data*, uint64_t> bone_covered_;
  std::vector<const E3D_mesh_batch*> checks_;
};

// Holds addresses of the callers' handles, packed from 0 and in load order. A handle must stay
// where it is until its scene is unloaded.
E3D_3di_handle* gLoaded[kMaxLoadedScenes];
int gLoadedCount = 0;
const I3D_static_buffer_hooks* gStaticBufferHooks = nullptr;

void Unregister(E3D_3di_handle* handle) {
  for (int i = 0; i < gLoadedCount; ++i)
    if (gLoaded[i] == handle) {
      // Closing the gap keeps the load order, in which I3D_rebuild_tables fills the tables. An
      // unknown handle changes nothing.
      std::copy(gLoaded + i + 1, gLoaded + gLoadedCount, gLoaded + i);
      gLoaded[--gLoadedCount] = nullptr;
      return;
    }
}

}  // namespace

int I3D_parse_3di(std::span<const uint8_t> file, I3D_scene_ptr* out, std::string* why) {
  // Reset first, so the caller holds no scene after a failure.
  out->reset();
  auto fail = [&](int code, const char* text) {
    if (why) *why = text;
    return code;
  };
  if (file.size() < kHeaderSize) return fail(k3diReadError, "header short");
  // Magic and version are compared separately to give them different error codes.
  if (std::memcmp(file.data(), kMagic, 4) != 0) return fail(k3diBadMagic, "not a 3DI file");
  if (std::memcmp(file.data() + 4, kMagic + 4, 4) != 0) return fail(k3diWrongVersion, "wrong 3DI version");
  if (file.size() > 0x7FFFFFFF) return fail(k3diCorrupt, "file too large for a 32-bit image");
  uint32_t reloc_at = LoadLe32(file.data() + 8), reloc_count = LoadLe32(file.data() + 12);
  // The image is everything before the relocation table, which lies at the end.
  uint64_t reloc_bytes = uint64_t(reloc_count) * 4;
  // The first test makes the subtraction in the second one valid, so a huge count cannot wrap
  // around.
  if (reloc_bytes > file.size() || reloc_at > file.size() - reloc_bytes)
    return fail(k3diReadError, "relocation table short");
  size_t image_size = file.size() - size_t(reloc_bytes);
  if (image_size < kHeaderSize) return fail(k3diReadError, "image short");
  try {
    // The smart pointer owns the scene while it is built, so a throw from Builder frees the
    // partial records.
    I3D_scene_ptr scene(new I3D_scene);
    scene->image.assign(file.begin(), file.begin() + image_size);
    Builder builder(*scene, file.subspan(reloc_at, size_t(reloc_bytes)));
    builder.Build(file.data());
    *out = std::move(scene);
  } catch (const Failure& f) {
    return fail(k3diCorrupt, f.why);
  } catch (const std::bad_alloc&) {
    return fail(k3diOutOfMemory, "out of memory");
  }
  return k3diOk;
}

void I3D_scene_deleter::operator()(I3D_scene* scene) const { delete scene; }

// Takes the scene over and overwrites the handle without freeing anything, so the handle must not
// own a scene at this point.
void I3D_fill_3di_handle(I3D_scene_ptr scene, E3D_3di_handle* h) {
  I3D_scene* s = scene.release();
  h->image = s->image.data();
  h->objects = s->objects.data();
  h->object_count = int32_t(s->objects.size());
  h->allocation = s;
  h->texture_count = int32_t(s->textures.size());
  h->textures = s->textures.data();
  h->material_count = int32_t(s->materials.size());
  h->materials = s->materials.data();
  h->batch_ref_count = int32_t(s->batch_refs.size());
  h->batch_refs = s->batch_refs.data();
}

void I3D_free_3di_handle(E3D_3di_handle* h) {
  // Deleting a null allocation does nothing, and the handle is emptied afterwards, so freeing it
  // twice is harmless.
  delete h->allocation;
  *h = {};
}

int E3D_load_3di(const char* path, E3D_3di_handle* handle) {
  std::vector<uint8_t> bytes;
  switch (I3D_read_whole_file(path, &bytes)) {
    case I3D_read_result::ok:
      break;
    case I3D_read_result::cannot_open:
      I3D_mark_textures_dirty();
      return k3diCannotOpen;
    case I3D_read_result::out_of_memory:
      return k3diOutOfMemory;
    default:
      return k3diReadError;
  }
  I3D_scene_ptr scene;
  int result = I3D_parse_3di(bytes, &scene);
  if (result != k3diOk) return result;
  // A scene that cannot be registered or merged is given back at once, so the
  // handle never holds an allocation the list does not know.
  if (gLoadedCount >= kMaxLoadedScenes) return k3diOutOfMemory;
  I3D_fill_3di_handle(std::move(scene), handle);
  gLoaded[gLoadedCount++] = handle;
  if (I3D_rebuild_tables() != 0) {
    // The failed rebuild may have left entries that point into the new scene. They are cleared
    // before it is freed, and the tables are then built again from the scenes that remain.
    Unregister(handle);
    I3D_clear_material_lists();
    I3D_set_slot_count(0);
    I3D_free_3di_handle(handle);
    I3D_rebuild_tables();
    result = k3diOutOfMemory;
  }
  I3D_mark_textures_dirty();
  return result;
}

int E3D_unload_3di(E3D_3di_handle* handle) {
  if (handle == nullptr || handle->allocation == nullptr) return 0;
  // Buffers and textures are released while the records they were made from still exist.
  I3D_release_all_static_buffers_hook();
  I3D_release_slot_textures();
  Unregister(handle);
  // The lists and slots point into the scene; forget them before it goes.
  I3D_clear_material_lists();
  I3D_set_slot_count(0);
  I3D_free_3di_handle(handle);
  int result = I3D_rebuild_tables();
  I3D_mark_textures_dirty();
  return result;
}

E3D_node* E3D_get_object(const E3D_3di_handle* h, int index) {
  if (h == nullptr || index < 0 || index >= h->object_count) return nullptr;
  return h->objects[index].root;
}

const char* E3D_get_object_name(const E3D_3di_handle* h, int index) {
  if (h == nullptr || index < 0 || index >= h->object_count) return nullptr;
  return h->objects[index].name;
}

int E3D_get_object_count(const E3D_3di_handle* h) { return h ? h->object_count : 0; }

// Adds flags and clears none. A shared node is visited once for each path, which changes nothing
// further. Nodes that only animation slots name are not reached.
void E3D_set_object_flags(E3D_3di_handle* h, uint32_t flags) {
  if (h == nullptr) return;
  std::vector<E3D_node*> stack;
  for (int i = 0; i < h->object_count; ++i) {
    stack.push_back(h->objects[i].root);
    while (!stack.empty()) {
      E3D_node* n = stack.back();
      stack.pop_back();
      if (n == nullptr) continue;
      n->flags |= flags;
      stack.push_back(n->second_child);
      stack.push_back(n->first_child);
    }
  }
}

int I3D_rebuild_tables() {
  I3D_release_slot_textures();
  I3D_release_all_static_buffers_hook();
  I3D_set_slot_count(0);
  I3D_clear_material_lists();
  // Textures and materials of a scene go in before its batches look up their entries. A failure
  // returns at once and leaves the tables partly filled, which E3D_load_3di cleans up.
  for (int s = 0; s < gLoadedCount; ++s) {
    E3D_3di_handle* h = gLoaded[s];
    for (int i = 0; i < h->texture_count; ++i)
      if (I3D_add_texture(&h->textures[i]) != 0) return -1;
    for (int i = 0; i < h->material_count; ++i)
      if (I3D_add_material(&h->materials[i]) != 0) return -1;
    for (int i = 0; i < h->batch_ref_count; ++i)
      h->batch_refs[i]->entry = compare_material_defs(h->batch_refs[i]->material);
  }
  return 0;
}

std::span<uint8_t> I3D_3di_image(const E3D_3di_handle* h) {
  if (h == nullptr || h->allocation == nullptr) return {};
  return h->allocation->image;
}

E3D_node* I3D_3di_node_at(const E3D_3di_handle* h, uint32_t offset) {
  if (h == nullptr || h->allocation == nullptr) return nullptr;
  // Knows just the mesh nodes named by animation slots; the offset of any other node gives null.
  auto it = h->allocation->animation_meshes.find(offset);
  return it == h->allocation->animation_meshes.end() ? nullptr : it->second;
}

std::span<E3D_node* const> I3D_3di_animation_meshes(const E3D_3di_handle* h) {
  if (h == nullptr || h->allocation == nullptr) return {};
  return h->allocation->animation_mesh_list;
}

bool I3D_3di_is_address(const E3D_3di_handle* h, uint32_t offset) {
  if (h == nullptr || h->allocation == nullptr) return false;
  const std::vector<uint32_t>& r = h->allocation->relocated;
  return std::binary_search(r.begin(), r.end(), offset);
}

int I3D_loaded_3di_count() { return gLoadedCount; }

E3D_3di_handle* I3D_loaded_3di(int index) {
  return index >= 0 && index < gLoadedCount ? gLoaded[index] : nullptr;
}

// Keeps the pointer and not a copy, so the hooks must stay alive while they are set. Null turns
// them off.
void I3D_set_static_buffer_hooks(const I3D_static_buffer_hooks* hooks) { gStaticBufferHooks = hooks; }

void I3D_release_all_static_buffers_hook() {
  if (gStaticBufferHooks && gStaticBufferHooks->release_all) gStaticBufferHooks->release_all();
}

void I3D_create_all_static_buffers_hook() {
  if (gStaticBufferHooks && gStaticBufferHooks->create_all) gStaticBufferHooks->create_all();
}

void I3D_free_scene_list() {
  I3D_release_all_static_buffers_hook();
  I3D_release_slot_textures();
  I3D_clear_material_lists();
  I3D_set_slot_count(0);
  // Scenes go from the last to the first with no rebuild in between. The handles themselves are
  // emptied too, so they must still exist.
  while (gLoadedCount > 0) {
    E3D_3di_handle* h = gLoaded[--gLoadedCount];
    gLoaded[gLoadedCount] = nullptr;
    I3D_free_3di_handle(h);
  }
}
