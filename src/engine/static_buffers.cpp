/*
 * Walks node trees and gives their mesh batches device vertex and index buffers, filled from the
 * records the batches point to. A buffer hangs on the record rather than on the batch, so a
 * non-null static_buffer marks the record as done when another batch or tree reaches it. The
 * release walk takes the same path and clears those pointers. Handle-level calls run the walks
 * over the object roots and animation meshes of one scene, and the outermost pair over the scenes
 * loaded at that moment.
 */
#include "engine/static_buffers.h"

#include <array>
#include <cstring>

#include "engine/e3d_device.h"
#include "engine/frame.h"
#include "engine/scene_3di.h"
#include "platform/d3d8/d3d8.h"

using namespace d3d8;

namespace {
constexpr std::array<float, 256> MakeNormalTable() {
  std::array<float, 256> t{};
  // Byte 0 gives -1, 64 gives -0.5, 128 gives 0 and 255 gives 0.9921875, so +1 itself is not
  // reached.
  for (int b = 0; b < 256; ++b) t[b] = float(b - 128) / 128.0f;
  return t;
}
}  // namespace

constexpr std::array<float, 256> kI3DNormalTable = MakeNormalTable();

namespace {

bool IsStaticLeaf(const E3D_node* n) {
  // The whole mask must be set, not just one of its bits. Both walks rely on this test before they
  // touch n->batches.
  return (n->flags & kNodeMeshMask) == kNodeMeshMask && !(n->flags & kNodeInOrigin) && n->batches &&
         n->batches->count >= 1;
}

// Writes whole blocks of four vertices, so n must be a multiple of four; CreateWalk rounds it up
// before it sizes the buffer.
bool FillVertices(E3D_vertex_data* data, int n, std::uint32_t format) {
  const int stride = I3D_vertex_format_size(format);
  BYTE* p = nullptr;
  if (FAILED(data->static_buffer->Lock(0, UINT(n * stride), &p, D3DLOCK_NOSYSLOCK)) || !p) {
    I3D_error_box("Error: unable to lock static vertex buffer");
    return false;
  }
  const int blocks = (n + 3) / 4;
  for (int b = 0; b < blocks; ++b) {
    const E3D_vertex_block& blk = data->blocks[b];
    for (int lane = 0; lane < 4; ++lane) {
      // The longest vertex, format 0x152, takes nine floats: position 3, normal 3, colour 1 and
      // one coordinate pair 2.
      float out[10];
      int k = 0;
      out[k++] = blk.x[lane], out[k++] = blk.y[lane], out[k++] = blk.z[lane];
      if (format == 0x152) {
        if (data->normals) {
          const E3D_normal_block& nb = data->normals[b];
          out[k++] = kI3DNormalTable[nb.x[lane]], out[k++] = kI3DNormalTable[nb.y[lane]],
          out[k++] = kI3DNormalTable[nb.z[lane]];
        } else {
          out[k++] = 0, out[k++] = 0, out[k++] = 0;
        }
      }
      // The colour is a packed word, so its bits are copied; an assignment would convert the
      // number to a float.
      std::memcpy(&out[k++], &blk.lane[lane].diffuse, 4);
      out[k++] = blk.lane[lane].u, out[k++] = blk.lane[lane].v;
      if (format == 0x242) {
        // Data without a second coordinate set gets 0, 0, which keeps the vertex at its full
        // stride.
        const E3D_uv uv = data->second_uv ? data->second_uv[b * 4 + lane] : E3D_uv{0, 0};
        out[k++] = uv.u, out[k++] = uv.v;
      }
      // k * 4 must equal the stride from I3D_vertex_format_size: 36 bytes for 0x152, 32 for 0x242,
      // 24 for 0x142. A new format needs both places changed.
      std::memcpy(p + size_t(b * 4 + lane) * size_t(stride), out, size_t(k) * 4);
    }
  }
  data->static_buffer->Unlock();
  return true;
}

bool FillIndices(IDirect3DIndexBuffer8* buffer, const std::uint16_t* indices, int count) {
  BYTE* p = nullptr;
  if (FAILED(buffer->Lock(0, UINT(count * 2), &p, 0)) || !p) {
    I3D_error_box("Error: unable to lock static index buffer");
    return false;
  }
  std::memcpy(p, indices, size_t(count) * 2);
  buffer->Unlock();
  return true;
}

// Each buffer covers its whole record, so every batch sharing the record
// finds its vertices and indices in it.
bool CreateWalk(E3D_node* n) {
  // An absent subtree counts as success, so groups may have one child or none.
  if (!n) return true;
  // A group does not return here; after its children it still goes through the leaf test itself.
  if (n->flags & kNodeGroup) {
    if (!CreateWalk(n->first_child)) return false;
    if (!CreateWalk(n->second_child)) return false;
  }
  if (!IsStaticLeaf(n)) return true;
  for (std::uint32_t i = 0; i < n->batches->count; ++i) {
    E3D_mesh_batch& b = n->batches->batches[i];
    E3D_vertex_data* vd = b.vertex_run ? b.vertex_run->data : nullptr;
    // Bone-grouped vertices are placed bone by bone in software: a static
    // buffer would send them to the hardware branch, which knows no bones.
    if ((gE3D.path_code & 1) && !(n->flags & kNodeNoStaticVertices) && vd && !vd->static_buffer &&
        vd->vertex_count > 0 && vd->blocks && !(vd->format_flags & kVertexBoneGroups)) {
      // Rounded up to whole blocks of four lanes: 5 vertices give a buffer of 8, and the padding
      // lanes are copied along.
      const int count = int((vd->vertex_count + 3) & ~3u);
      const std::uint32_t format = I3D_static_vertex_format(vd->format_flags);
      vd->static_buffer = I3D_create_vertex_buffer(count, format);
      if (!vd->static_buffer) {
        I3D_error_box("Error: unable to create static vertex buffer");
        return false;
      }
      if (!FillVertices(vd, count, format)) return false;
    }
    E3D_index_data* id = b.index_run ? b.index_run->data : nullptr;
    // Only triangle lists are drawn; the other layout gets no buffer.
    if (id && !id->static_buffer && id->kind != 0 && id->indices && id->index_count > 0) {
      const int count = int(id->index_count);
      id->static_buffer = I3D_create_index_buffer(count);
      if (!id->static_buffer) {
        I3D_error_box("Error: unable to create static index buffer");
        return false;
      }
      if (!FillIndices(id->static_buffer, id->indices, count)) return false;
    }
  }
  return true;
}

// The pointer is cleared before the release, so a second batch sharing the record finds null and
// skips it. The path code is not consulted, so buffers go away even if it changed since they were
// made.
void ReleaseWalk(E3D_node* n) {
  if (!n) return;
  if (n->flags & kNodeGroup) {
    ReleaseWalk(n->first_child);
    ReleaseWalk(n->second_child);
  }
  if (!IsStaticLeaf(n)) return;
  for (std::uint32_t i = 0; i < n->batches->count; ++i) {
    E3D_mesh_batch& b = n->batches->batches[i];
    if (b.vertex_run && b.vertex_run->data && b.vertex_run->data->static_buffer) {
      IDirect3DVertexBuffer8* vb = b.vertex_run->data->static_buffer;
      b.vertex_run->data->static_buffer = nullptr;
      I3D_release_vertex_buffer(vb);
    }
    if (b.index_run && b.index_run->data && b.index_run->data->static_buffer) {
      IDirect3DIndexBuffer8* ib = b.index_run->data->static_buffer;
      b.index_run->data->static_buffer = nullptr;
      I3D_release_index_buffer(ib);
    }
  }
}

}  // namespace

int I3D_vertex_format_size(std::uint32_t f) {
  int size = 0;
  if ((f & D3DFVF_POSITION_MASK) == D3DFVF_XYZ)
    size += 12;
  else if ((f & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW)
    size += 16;
  if (f & D3DFVF_NORMAL) size += 12;
  if (f & D3DFVF_DIFFUSE) size += 4;
  if (f & D3DFVF_SPECULAR) size += 4;
  // Bits 8 to 10 hold the number of coordinate sets, each taken as two floats. For 0x152 the sum
  // is 12 + 12 + 4 + 8 = 36.
  size += 8 * int((f >> 8) & 7);
  return size;
}

// The formats the hardware branch draws these vertices with: data with
// third coordinates but no normals is drawn with one or two pairs, so its
// buffer holds those.
std::uint32_t I3D_static_vertex_format(std::uint32_t flags) {
  // This test comes first, so data with both normals and a second coordinate set gets the normal
  // format with one pair.
  if (flags & (kVertexReflectionUv | kVertexNormalUv | kVertexNormals)) return 0x152;
  if (flags & kVertexSecondUv) return 0x242;
  return 0x142;
}

// Tries write-only memory in the default pool first, then a system memory buffer. The second case
// still returns a usable pointer but raises gE3DTextureCreateFailed. The inner calls are the
// five-argument overload that returns an HRESULT.
IDirect3DVertexBuffer8* I3D_create_vertex_buffer(int n, std::uint32_t format) {
  if (n <= 0) return nullptr;
  const UINT size = UINT(n) * UINT(I3D_vertex_format_size(format));
  gE3DStats.vertex_buffer_bytes += int(size);
  IDirect3DVertexBuffer8* vb = nullptr;
  if (SUCCEEDED(I3D_create_vertex_buffer(size, D3DUSAGE_WRITEONLY, format, D3DPOOL_DEFAULT, &vb)) && vb)
    return vb;
  if (SUCCEEDED(I3D_create_vertex_buffer(size, 0, format, D3DPOOL_SYSTEMMEM, &vb)) && vb) {
    gE3DTextureCreateFailed = 1;
    return vb;
  }
  return nullptr;
}

// Indices are 16 bits wide, hence 2 * n bytes. Unlike the vertex version this has no system memory
// fallback, so a failure gives null at once.
IDirect3DIndexBuffer8* I3D_create_index_buffer(int n) {
  if (!gE3DDevice || n <= 0) return nullptr;
  gE3DStats.index_buffer_bytes += 2 * n;
  IDirect3DIndexBuffer8* ib = nullptr;
  if (SUCCEEDED(I3D_create_index_buffer(UINT(2 * n), D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, &ib)) && ib)
    return ib;
  return nullptr;
}

// The walk's result is dropped: after an error box the rest of that tree is left unvisited, and
// callers go on with the next tree.
void I3D_create_static_buffers(E3D_node* root) { CreateWalk(root); }
void I3D_release_static_buffers(E3D_node* root) { ReleaseWalk(root); }

void I3D_create_3di_buffers(E3D_3di_handle* h) {
  if (!h) return;
  for (int i = 0; i < h->object_count; ++i) I3D_create_static_buffers(h->objects[i].root);
  for (E3D_node* mesh : I3D_3di_animation_meshes(h)) I3D_create_static_buffers(mesh);
}

void I3D_release_3di_buffers(E3D_3di_handle* h) {
  if (!h) return;
  for (int i = 0; i < h->object_count; ++i) I3D_release_static_buffers(h->objects[i].root);
  for (E3D_node* mesh : I3D_3di_animation_meshes(h)) I3D_release_static_buffers(mesh);
}

void I3D_create_all_static_buffers() {
  for (int i = 0; i < I3D_loaded_3di_count(); ++i) I3D_create_3di_buffers(I3D_loaded_3di(i));
}

void I3D_release_all_static_buffers() {
  for (int i = 0; i < I3D_loaded_3di_count(); ++i) I3D_release_3di_buffers(I3D_loaded_3di(i));
  // ReleaseWalk leaves the byte totals alone, so they are set back here once the loaded scenes
  // have been walked.
  gE3DStats.vertex_buffer_bytes = 0;
  gE3DStats.index_buffer_bytes = 0;
}
