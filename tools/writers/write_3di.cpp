/*
 * Serialises a scene description into one binary block whose records refer to each other by byte
 * offset. write_3di works in two passes: the first reserves a place for each record and string and
 * so fixes the image size, the second fills a zeroed buffer of that size through Image. Image
 * notes the address fields written with ptr, and those notes become the relocation table at the
 * end. Both passes must walk the same data with the same record sizes, so a change to one needs
 * the matching change in the other. add_mesh_leaf and square_vertices build simple content to feed
 * it.
 */
#include "writers/write_3di.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "core/little_endian.h"

namespace writers {
namespace {

// Rounds up to a multiple of 4: 61 becomes 64, and 64 stays 64.
uint32_t Align4(uint32_t v) { return (v + 3) & ~3u; }

// A buffer of fixed size, filled by offset. The setters do not grow it or check the offset, so a
// target must lie in a place reserved beforehand. Bytes not written stay zero, which is how absent
// addresses and unused fields end up as 0.
class Image {
 public:
  explicit Image(uint32_t size) : bytes_(size, 0) {}
  void u32(uint32_t at, uint32_t v) { StoreLe32(&bytes_[at], v); }
  void u16(uint32_t at, uint16_t v) {
    bytes_[at] = uint8_t(v);
    bytes_[at + 1] = uint8_t(v >> 8);
  }
  void f32(uint32_t at, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    u32(at, v);
  }
  void u8(uint32_t at, uint8_t v) { bytes_[at] = v; }
  // An address field: the target's offset, listed for relocation.
  void ptr(uint32_t at, uint32_t target) {
    u32(at, target);
    relocations_.push_back(at);
  }
  // Copies the closing zero too, so the reserved place must be one byte longer than the text.
  void text(uint32_t at, const std::string& s) { std::memcpy(bytes_.data() + at, s.c_str(), s.size() + 1); }
  std::vector<uint8_t>& bytes() { return bytes_; }
  const std::vector<uint32_t>& relocations() const { return relocations_; }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<uint32_t> relocations_;
};

bool WantsNormals(const Scene3diVertexData& d) { return d.normals; }
bool WantsSecondUv(const Scene3diVertexData& d) { return d.flags & 0x10; }
bool WantsBones(const Scene3diVertexData& d) { return !d.bone_groups.empty() || (d.flags & 0x400); }

// A sequence's key data: one record of six chain offsets per bone (counted
// from that record), then the chains.
std::vector<uint8_t> KeyData(const Scene3diSequence& q, size_t bones) {
  // Six 16-bit offsets make 12 bytes per bone. An offset left at 0 marks a channel without keys,
  // and bones beyond the sequence's channel list keep a record of zeros.
  std::vector<uint8_t> out(12 * bones, 0);
  auto put16 = [&](size_t at, uint16_t v) { out[at] = uint8_t(v), out[at + 1] = uint8_t(v >> 8); };
  for (size_t b = 0; b < bones && b < q.channels.size(); ++b)
    for (int c = 0; c < 6; ++c) {
      const Scene3diChannel& ch = q.channels[b][c];
      if (ch.empty()) continue;
      // With two bones the records take 24 bytes. If bone 0 has one chain of 6 bytes at 24, the
      // next chain starts at 30, and bone 1, whose record is at 12, stores 30 - 12 = 18.
      put16(12 * b + 2 * c, uint16_t(out.size() - 12 * b));
      for (const Scene3diKeyRun& r : ch) {
        out.push_back(uint8_t(r.keys.size()));
        out.push_back(r.frames);
        for (int16_t k : r.keys) out.push_back(uint8_t(k)), out.push_back(uint8_t(uint16_t(k) >> 8));
      }
    }
  while (out.size() % 4) out.push_back(0);
  // The zero padding lets ModelPlan put the next keys or the slots directly behind and keep them
  // on a 4-byte boundary.
  return out;
}

// Where the records of an animated model lie, counted from the model's start.
struct ModelPlan {
  uint32_t bones = 212, controllers, boxes, sequences, key_record, key_area, slots, variants, size;
  std::vector<std::vector<uint8_t>> keys;  // by sequence
  std::vector<uint32_t> key_offset;        // in the key area or the extra block
  uint32_t extra_blocks = 0;               // highest extra block number used

  // Stacks the record tables one after another in a fixed order. With 2 bones and one controller,
  // box and sequence, the controllers start at 436, the boxes at 460, the sequences at 492, the
  // key record at 668 and the key area at 772.
  explicit ModelPlan(const Scene3diAnimation& a) {
    controllers = bones + 112 * uint32_t(a.bones.size());
    boxes = controllers + 24 * uint32_t(a.controllers.size());
    sequences = boxes + 32 * uint32_t(a.boxes.size());
    key_record = sequences + 176 * uint32_t(a.sequences.size());
    key_area = key_record + 104;
    uint32_t at = key_area;
    for (const Scene3diSequence& q : a.sequences) {
      keys.push_back(KeyData(q, a.bones.size()));
      // Sequences with extra block 0 take room inside the model; the keys of the others lie
      // outside it, from offset 0 of their block. Both vectors get an entry either way, so they
      // stay indexed by sequence.
      if (q.extra_block == 0) {
        key_offset.push_back(at - key_area);
        at += uint32_t(keys.back().size());
      } else {
        key_offset.push_back(0);
        extra_blocks = std::max(extra_blocks, q.extra_block);
      }
    }
    slots = at;
    variants = slots + 76 * uint32_t(a.slots.size());
    uint32_t n = 0;
    for (const Scene3diMeshSlot& sl : a.slots) n += uint32_t(sl.variants.size());
    size = variants + 112 * n;
  }
};

}  // namespace

std::vector<uint8_t> write_3di(const Scene3di& s, Scene3diLayout* layout) {
  // The header takes 48 bytes: 8 of signature and ten 32-bit words.
  uint32_t off = 48;
  // Hands out the next free offset and moves on to a multiple of 4: with off at 48, take(13)
  // returns 48 and leaves off at 64. A size of 0 returns an offset that the next record shares, so
  // an empty table shows by its count and not by its offset.
  auto take = [&](uint32_t size) {
    uint32_t at = off;
    off = Align4(off + size);
    return at;
  };
  uint32_t objects_at = take(8 * uint32_t(s.objects.size()));
  uint32_t textures_at = take(8 * uint32_t(s.textures.size()));
  uint32_t materials_at = take(52 * uint32_t(s.materials.size()));
  std::vector<uint32_t> scroll_at(s.materials.size());
  for (size_t m = 0; m < s.materials.size(); ++m)
    if (s.materials[m].scroll) scroll_at[m] = take(32);
  std::vector<uint32_t> node_at(s.nodes.size()), list_at(s.nodes.size());
  for (size_t n = 0; n < s.nodes.size(); ++n) node_at[n] = take(88);
  std::vector<ModelPlan> plans;
  std::vector<uint32_t> instance_at, model_at;
  std::vector<std::vector<uint32_t>> extra_at(s.animations.size());
  for (size_t a = 0; a < s.animations.size(); ++a) {
    const Scene3diAnimation& anim = s.animations[a];
    plans.emplace_back(anim);
    instance_at.push_back(take(384 + 48 * uint32_t(anim.bones.size())));
    model_at.push_back(take(plans.back().size));
    // Indexed by block number, so entry 0 stays unused; a 0 in the others marks a number that no
    // sequence names.
    extra_at[a].assign(plans.back().extra_blocks + 1, 0);
    for (size_t q = 0; q < anim.sequences.size(); ++q) {
      const uint32_t e = anim.sequences[q].extra_block;
      if (e && !extra_at[a][e]) extra_at[a][e] = take(uint32_t(plans.back().keys[q].size()));
    }
  }
  std::vector<std::vector<uint32_t>> vrun_at(s.nodes.size()), irun_at(s.nodes.size());
  uint32_t batch_count = 0;
  for (size_t n = 0; n < s.nodes.size(); ++n) {
    const auto& batches = s.nodes[n].batches;
    if (batches.empty()) continue;
    list_at[n] = take(4 + 16 * uint32_t(batches.size()));
    for (size_t b = 0; b < batches.size(); ++b) {
      vrun_at[n].push_back(take(12));
      irun_at[n].push_back(take(12));
    }
    batch_count += uint32_t(batches.size());
  }
  struct VertexPlace {
    uint32_t data, blocks, normals, uv, bones;
  };
  std::vector<VertexPlace> vplace(s.vertex_data.size());
  for (size_t v = 0; v < s.vertex_data.size(); ++v) {
    const auto& d = s.vertex_data[v];
    // Vertices are stored in blocks of four, so 5 vertices need 2 blocks, 192 bytes. A place of 0
    // means the array is absent; it cannot be mistaken for a real offset because the header lies
    // there.
    uint32_t blocks = (uint32_t(d.vertices.size()) + 3) / 4;
    vplace[v].data = take(40);
    vplace[v].blocks = blocks ? take(96 * blocks) : 0;
    vplace[v].normals = WantsNormals(d) && blocks ? take(12 * blocks) : 0;
    vplace[v].uv = WantsSecondUv(d) && blocks ? take(8 * uint32_t(d.vertices.size())) : 0;
    vplace[v].bones = WantsBones(d) ? take(4 + 8 * uint32_t(d.bone_groups.size())) : 0;
  }
  std::vector<uint32_t> idata_at(s.index_data.size());
  // Kind 0 has a 12-byte head with an index count in it; other kinds have 8 bytes and no count.
  for (size_t i = 0; i < s.index_data.size(); ++i)
    idata_at[i] = take((s.index_data[i].kind ? 8 : 12) + 2 * uint32_t(s.index_data[i].indices.size()));
  std::map<std::string, uint32_t> string_at;
  auto place_string = [&](const std::string& text) {
    // Equal texts are stored once, and the fields that name the text point to the same copy.
    if (!string_at.count(text)) string_at[text] = take(uint32_t(text.size()) + 1);
  };
  for (const auto& o : s.objects) place_string(o.name);
  for (const auto& t : s.textures) place_string(t);
  for (const auto& m : s.materials) place_string(m.name);
  for (const auto& n : s.nodes)
    if (n.has_properties) place_string(n.properties);
  uint32_t refs_at = take(4 * batch_count);
  // No take may follow: the buffer is sized from this value, and the relocation table starts at
  // it.
  uint32_t image_size = off;

  Image img(image_size);
  for (const auto& [text, at] : string_at) img.text(at, text);
  for (size_t i = 0; i < s.objects.size(); ++i) {
    img.ptr(objects_at + 8 * uint32_t(i), string_at[s.objects[i].name]);
    img.ptr(objects_at + 8 * uint32_t(i) + 4, node_at.at(s.objects[i].root));
  }
  for (size_t i = 0; i < s.textures.size(); ++i) {
    img.ptr(textures_at + 8 * uint32_t(i), string_at[s.textures[i]]);
    img.u32(textures_at + 8 * uint32_t(i) + 4, 0xFFFFFFFF);
  }
  for (size_t i = 0; i < s.materials.size(); ++i) {
    const auto& m = s.materials[i];
    uint32_t at = materials_at + 52 * uint32_t(i);
    img.u32(at, m.flags);
    img.u32(at + 4, uint32_t(m.stage_count));
    for (int k = 0; k < 4; ++k) {
      // A stage without a texture (-1) leaves the field 0 and unlisted, so relocation does not
      // touch it.
      if (m.stage_textures[k] >= 0) img.ptr(at + 8 + 4 * k, textures_at + 8 * uint32_t(m.stage_textures[k]));
      img.u32(at + 24 + 4 * k, m.stage_flags[k]);
    }
    img.ptr(at + 40, string_at[m.name]);
    img.u32(at + 44, m.reserved);
    if (m.scroll) {
      img.ptr(at + 48, scroll_at[i]);
      for (int k = 0; k < 8; ++k) img.f32(scroll_at[i] + 4 * k, m.scroll_offsets[k]);
    }
  }
  // Counts across nodes, in the same node and batch order that produced batch_count.
  uint32_t ref_index = 0;
  for (size_t n = 0; n < s.nodes.size(); ++n) {
    const auto& node = s.nodes[n];
    uint32_t at = node_at[n];
    img.u32(at, node.flags);
    if (node.has_properties) img.ptr(at + 4, string_at[node.properties]);
    for (int k = 0; k < 3; ++k) {
      img.f32(at + 8 + 4 * k, node.centre[k]);
      img.f32(at + 24 + 4 * k, node.half_extents[k]);
    }
    img.f32(at + 20, node.radius);
    img.u32(at + 52, uint32_t(node.split_axis));
    img.f32(at + 56, node.split_value);
    if (node.first_child >= 0) img.ptr(at + 60, node_at.at(node.first_child));
    if (node.second_child >= 0) img.ptr(at + 64, node_at.at(node.second_child));
    // Offset 48 serves two purposes: the animation instance here, the batch list further down.
    if (node.animation >= 0) img.ptr(at + 48, instance_at.at(node.animation));
    if (node.batches.empty()) continue;
    img.ptr(at + 48, list_at[n]);
    img.u32(list_at[n], uint32_t(node.batches.size()));
    for (size_t b = 0; b < node.batches.size(); ++b) {
      const auto& batch = node.batches[b];
      // The 4-byte batch count comes first, then records of 16 bytes, whose first word stays 0.
      uint32_t bat = list_at[n] + 4 + 16 * uint32_t(b);
      img.ptr(bat + 4, vrun_at[n][b]);
      img.ptr(bat + 8, irun_at[n][b]);
      img.ptr(bat + 12, materials_at + 52 * uint32_t(batch.material));
      img.ptr(vrun_at[n][b], vplace.at(batch.vertex_data).data);
      img.u32(vrun_at[n][b] + 4, batch.vertex_count);
      img.u32(vrun_at[n][b] + 8, batch.first_vertex);
      img.u32(irun_at[n][b], batch.triangle_count);
      img.u32(irun_at[n][b] + 4, batch.first_triangle);
      img.ptr(irun_at[n][b] + 8, idata_at.at(batch.index_data));
      // Written with u32, so these entries stay plain image offsets and get no relocation.
      img.u32(refs_at + 4 * ref_index++, bat);
    }
  }
  for (size_t v = 0; v < s.vertex_data.size(); ++v) {
    const auto& d = s.vertex_data[v];
    const VertexPlace& p = vplace[v];
    img.u32(p.data + 4, d.flags);
    if (p.blocks) img.ptr(p.data + 8, p.blocks);
    if (p.normals) img.ptr(p.data + 16, p.normals);
    if (p.uv) img.ptr(p.data + 24, p.uv);
    if (p.bones) img.ptr(p.data + 36, p.bones);
    for (size_t i = 0; i < d.vertices.size(); ++i) {
      const Scene3diVertex& vx = d.vertices[i];
      // Each block keeps four x, then four y, then four z, then four groups of colour, u and v.
      // Vertex 5 is lane 1 of block 1: counted from p.blocks, its x is at 96 + 4 = 100, y at 116,
      // z at 132 and colour at 156. Lanes past the last vertex stay 0.
      uint32_t block = p.blocks + 96 * uint32_t(i / 4), lane = uint32_t(i % 4);
      img.f32(block + 4 * lane, vx.x);
      img.f32(block + 16 + 4 * lane, vx.y);
      img.f32(block + 32 + 4 * lane, vx.z);
      img.u32(block + 48 + 12 * lane, vx.diffuse);
      img.f32(block + 52 + 12 * lane, vx.u);
      img.f32(block + 56 + 12 * lane, vx.v);
      // Normals use the same grouping with single bytes: vertex 5 has its third component at 12 +
      // 8 + 1 = 21.
      if (p.normals)
        for (int k = 0; k < 3; ++k) img.u8(p.normals + 12 * uint32_t(i / 4) + 4 * k + lane, vx.normal[k]);
      if (p.uv) {
        img.f32(p.uv + 8 * uint32_t(i), vx.u2);
        img.f32(p.uv + 8 * uint32_t(i) + 4, vx.v2);
      }
    }
    if (p.bones) {
      img.u32(p.bones, uint32_t(d.bone_groups.size()));
      for (size_t g = 0; g < d.bone_groups.size(); ++g) {
        img.u32(p.bones + 4 + 8 * uint32_t(g), d.bone_groups[g].first);
        img.u32(p.bones + 8 + 8 * uint32_t(g), d.bone_groups[g].second);
      }
    }
  }
  for (size_t a = 0; a < s.animations.size(); ++a) {
    const Scene3diAnimation& anim = s.animations[a];
    const ModelPlan& p = plans[a];
    const uint32_t inst = instance_at[a], m = model_at[a];
    img.u32(inst + 24, uint32_t(anim.sequence_a));
    img.f32(inst + 28, anim.time_a);
    img.u32(inst + 32, uint32_t(anim.sequence_b));
    img.f32(inst + 36, anim.time_b);
    img.f32(inst + 44, anim.blend_weight);
    img.u32(inst + 48, uint32_t(anim.mesh_ticks));
    for (int i = 0; i < 16; ++i) img.u8(inst + 56 + i, anim.inputs[i]);
    img.u8(inst + 74, anim.blend_input);
    img.ptr(inst + 76, m);
    // Starts at 1, since 0 means the model's own key area; the address of block 1 goes to inst +
    // 92.
    for (size_t e = 1; e < extra_at[a].size(); ++e)
      if (extra_at[a][e]) img.ptr(inst + 88 + 4 * uint32_t(e), extra_at[a][e]);
    img.u32(m + 140, uint32_t(anim.bones.size()));
    // Table positions inside the model are counted from m and written with u32, so they need no
    // relocation.
    img.u32(m + 144, p.bones);
    img.u32(m + 148, uint32_t(anim.controllers.size()));
    img.u32(m + 152, p.controllers);
    img.u32(m + 156, uint32_t(anim.boxes.size()));
    img.u32(m + 160, p.boxes);
    img.u32(m + 164, uint32_t(anim.sequences.size()));
    img.u32(m + 168, p.sequences);
    img.u32(m + 176, p.key_record);
    img.u32(m + p.key_record + 100, p.key_area);
    img.u32(m + 204, uint32_t(anim.slots.size()));
    img.u32(m + 208, p.slots);
    for (size_t b = 0; b < anim.bones.size(); ++b) {
      const Scene3diBone& bone = anim.bones[b];
      const uint32_t at = m + p.bones + 112 * uint32_t(b);
      img.u32(at + 32, uint32_t(bone.parent));
      for (uint32_t i = 0; i < 3; ++i) {
        img.u32(at + 40 + 4 * i, uint32_t(bone.position_controller[i]));
        img.u32(at + 52 + 4 * i, uint32_t(bone.rotation_controller[i]));
        img.f32(at + 64 + 4 * i, bone.position_base[i]);
        img.f32(at + 76 + 4 * i, bone.rotation_base[i]);
        img.f32(at + 88 + 4 * i, bone.position_scale[i]);
        img.f32(at + 100 + 4 * i, bone.rotation_scale[i]);
      }
    }
    for (size_t c = 0; c < anim.controllers.size(); ++c) {
      const Scene3diController& ctl = anim.controllers[c];
      const uint32_t at = m + p.controllers + 24 * uint32_t(c);
      img.u32(at + 4, ctl.flags);
      img.f32(at + 8, ctl.minimum);
      img.f32(at + 12, ctl.maximum);
      img.u32(at + 20, uint32_t(ctl.input));
    }
    for (size_t x = 0; x < anim.boxes.size(); ++x) {
      const Scene3diBoneBox& box = anim.boxes[x];
      const uint32_t at = m + p.boxes + 32 * uint32_t(x);
      img.u32(at, uint32_t(box.bone));
      for (uint32_t i = 0; i < 3; ++i)
        img.f32(at + 8 + 4 * i, box.min[i]), img.f32(at + 20 + 4 * i, box.max[i]);
    }
    for (size_t q = 0; q < anim.sequences.size(); ++q) {
      const Scene3diSequence& seq = anim.sequences[q];
      const uint32_t at = m + p.sequences + 176 * uint32_t(q);
      img.u8(at + 68, seq.root_lock);
      img.u32(at + 72, uint32_t(seq.locked_bone));
      for (uint32_t i = 0; i < 3; ++i)
        img.f32(at + 96 + 4 * i, seq.box_min[i]), img.f32(at + 108 + 4 * i, seq.box_max[i]);
      img.u32(at + 124, p.key_offset[q]);
      img.u32(at + 156, seq.extra_block);
      // The record stores the offset within the area or block, while the copy below needs the
      // position in the whole image, so the base depends on the case.
      const uint32_t keys = seq.extra_block ? extra_at[a][seq.extra_block] : m + p.key_area + p.key_offset[q];
      for (size_t k = 0; k < p.keys[q].size(); ++k) img.u8(keys + uint32_t(k), p.keys[q][k]);
    }
    // Moves through the shared variant table across all slots. With 2 variants in slot 0 and 1 in
    // slot 1, the variants of slot 1 start 224 bytes after those of slot 0.
    uint32_t variant = m + p.variants;
    for (size_t sl = 0; sl < anim.slots.size(); ++sl) {
      const Scene3diMeshSlot& slot = anim.slots[sl];
      const uint32_t at = m + p.slots + 76 * uint32_t(sl);
      img.u32(at + 64, uint32_t(slot.variants.size()));
      img.u32(at + 68, uint32_t(slot.ticks_per_variant));
      img.u32(at + 72, variant - m);
      for (int node : slot.variants) {
        // An empty variant keeps its 112-byte record with a zero node address, so the position
        // still moves on.
        if (node >= 0) img.ptr(variant + 88, node_at.at(node));
        variant += 112;
      }
    }
  }
  for (size_t i = 0; i < s.index_data.size(); ++i) {
    const auto& d = s.index_data[i];
    uint32_t at = idata_at[i];
    img.u32(at + 4, d.kind);
    uint32_t first = at + 8;
    if (d.kind == 0) {
      img.u16(at + 10, uint16_t(d.indices.size()));
      first = at + 12;
    }
    for (size_t k = 0; k < d.indices.size(); ++k) img.u16(first + 2 * uint32_t(k), d.indices[k]);
  }

  std::vector<uint8_t> out = std::move(img.bytes());
  const std::vector<uint32_t>& relocs = img.relocations();
  std::memcpy(out.data(), "3DI.V016", 8);
  auto put = [&](uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
  };
  put(8, image_size);
  put(12, uint32_t(relocs.size()));
  put(16, objects_at);
  put(20, uint32_t(s.objects.size()));
  put(24, textures_at);
  put(28, uint32_t(s.textures.size()));
  put(32, materials_at);
  put(36, uint32_t(s.materials.size()));
  put(40, refs_at);
  put(44, batch_count);
  // Entries are the positions of the address fields, in the order they were written; the image
  // size in the header does not include them.
  for (uint32_t r : relocs)
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(r >> (8 * i)));
  if (layout) {
    layout->relocation_offset = image_size;
    layout->relocation_count = uint32_t(relocs.size());
    layout->node_offsets = node_at;
    layout->material_offsets.clear();
    for (size_t i = 0; i < s.materials.size(); ++i)
      layout->material_offsets.push_back(materials_at + 52 * uint32_t(i));
    layout->objects_offset = objects_at;
    layout->textures_offset = textures_at;
    layout->batch_refs_offset = refs_at;
    layout->instance_offsets = instance_at;
    layout->model_offsets = model_at;
  }
  return out;
}

int add_mesh_leaf(Scene3di& scene, const std::vector<Scene3diVertex>& vertices,
                  const std::vector<uint16_t>& indices, int material, uint32_t vertex_flags) {
  Scene3diVertexData vd;
  vd.flags = vertex_flags;
  vd.vertices = vertices;
  // With one of these bits set, write_3di reserves and writes the normals array.
  vd.normals = vertex_flags & (0x80 | 0x100 | 0x800);
  scene.vertex_data.push_back(vd);
  Scene3diIndexData id;
  id.indices = indices;
  scene.index_data.push_back(id);
  Scene3diNode node;
  node.flags = 0x6;
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (const auto& v : vertices) {
    const float p[3] = {v.x, v.y, v.z};
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
  }
  float r2 = 0;
  // Without vertices the bounds still hold their start values, so the box is left at zero.
  for (int k = 0; k < 3 && !vertices.empty(); ++k) {
    node.centre[k] = (lo[k] + hi[k]) / 2;
    node.half_extents[k] = (hi[k] - lo[k]) / 2;
    r2 += node.half_extents[k] * node.half_extents[k];
  }
  // Half the box diagonal, so the sphere around the centre reaches the corners: half extents 3, 4
  // and 0 give radius 5.
  node.radius = std::sqrt(r2);
  Scene3diBatch b;
  // The arrays just appended are the last ones, hence size minus 1; the returned node index is
  // found the same way.
  b.vertex_data = int(scene.vertex_data.size()) - 1;
  b.vertex_count = uint32_t(vertices.size());
  b.index_data = int(scene.index_data.size()) - 1;
  // Counts whole triangles: 7 indices give 2.
  b.triangle_count = uint32_t(indices.size() / 3);
  b.material = material;
  node.batches.push_back(b);
  scene.nodes.push_back(node);
  return int(scene.nodes.size()) - 1;
}

std::vector<Scene3diVertex> square_vertices(float cx, float cy, float half) {
  std::vector<Scene3diVertex> v(4);
  // The corners run round the square from low x and low y, so indices 0, 1, 2 and 0, 2, 3 cover
  // it.
  const float xs[4] = {-1, 1, 1, -1}, ys[4] = {-1, -1, 1, 1};
  for (int i = 0; i < 4; ++i) {
    v[i].x = cx + xs[i] * half;
    v[i].y = cy + ys[i] * half;
    v[i].u = (xs[i] + 1) / 2;
    // v runs against y: the low edge gets 1 and the high edge 0.
    v[i].v = (1 - ys[i]) / 2;
  }
  return v;
}

}  // namespace writers
