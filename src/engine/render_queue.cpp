/*
 * Draws a pass's queued objects grouped by material, and feeds pre-transformed 2D vertices to the
 * same material and draw path. Queued objects are threaded onto chains that hang off the material
 * entries, and the chains are then emptied list by list: opaque, alpha-tested, blended. The batch
 * half expects lock, fill, unlock, draw on one shared vertex buffer and one index buffer, with
 * gI3DBatch carrying position, restart and lock state between the calls. In system-memory mode the
 * unlock calls leave the work to the draw, which clips the triangles in pieces; in video mode the
 * caller's triangles are passed on as they are.
 */
#include "engine/render_queue.h"

#include <algorithm>

#include "engine/e3d_device.h"
#include "engine/frame.h"
#include "engine/later_paths.h"
#include "engine/materials.h"
#include "engine/mesh_dispatch.h"
#include "engine/pipeline.h"
#include "engine/scene_3di.h"
#include "platform/d3d8/d3d8.h"

using namespace d3d8;

I3D_render_queue gI3DQueue;
I3D_batch_state gI3DBatch;

namespace {

IDirect3DVertexBuffer8* gBatchVertices = nullptr;
IDirect3DIndexBuffer8* gBatchIndices = nullptr;
std::uint16_t gCallerIndices[kE3DBatchCallerIndices];
E3D_tl_vertex* gLockedVertices = nullptr;

// Tests the address against the list's whole capacity, so an entry belongs to the list whose array
// stores it, whatever the list's current count is.
bool InList(const I3D_material_list& list, const I3D_material_entry* e) {
  return e >= list.entries && e < list.entries + list.capacity;
}

int BatchVertexCapacity() {
  return gI3DBatch.system_memory ? kE3DBatchSystemVertices : kE3DBatchVideoVertices;
}

}  // namespace

// The entry still holds what its last use wrote, because E3D_start_objects resets the counts and
// not the entries. The caller must set the fields it relies on.
I3D_queue_entry* I3D_queue_append() {
  if (gI3DQueue.count >= kE3DQueueEntries) return nullptr;
  return &gI3DQueue.entries[gI3DQueue.count++];
}

void E3D_start_objects() {
  gI3DQueue.count = 0;
  gI3DQueue.pool_used = 0;
  gI3DBatch.restart = 1;
}

void I3D_draw_material_list(I3D_material_list* list) {
  if (!list || !list->entries) return;
  for (int i = 0; i < list->count; ++i) {
    I3D_material_entry& me = list->entries[i];
    I3D_chain_element* el = me.chain;
    if (!el) continue;
    // The chain is detached before it is drawn. Its elements come from a pool that
    // E3D_start_objects rewinds, so a head left here would lead the next pass into reused
    // elements.
    me.chain = nullptr;
    gI3DCurrent.material = &me.material;
    const bool no_render = (me.material.flags & kMaterialNoRender) != 0;
    for (; el; el = el->next) {
      gI3DCurrent.entry = el->entry;
      gI3DCurrent.node = el->entry->node;
      // A no-render material still uses up its chain and moves the current entry and node along,
      // but draws nothing.
      if (no_render) continue;
      gI3DCurrent.mesh_batch = el->batch;
      gI3DCurrent.vertex_run = el->batch->vertex_run;
      gI3DCurrent.index_run = el->batch->index_run;
      if (FAILED(I3D_prepare_mesh_batch())) continue;
      I3D_draw_batch();
    }
  }
}

void E3D_draw_objects() {
  bool blended = false, any = false;
  // The queue is walked backwards because chains grow at the head: with objects A and B queued in
  // that order, B is pushed first and A lands in front of it, so A is drawn first. Batches of one
  // object that share a material come out in reverse.
  for (int q = gI3DQueue.count - 1; q >= 0; --q) {
    I3D_queue_entry* e = &gI3DQueue.entries[q];
    ++gE3DStats.objects;
    const E3D_node* n = e->node;
    if (!n || !(n->flags & kNodeMeshMask) || !n->batches) continue;
    for (std::uint32_t i = 0; i < n->batches->count; ++i) {
      E3D_mesh_batch* b = &n->batches->batches[i];
      I3D_material_entry* me = b->entry;
      if (!me) continue;
      // Batches beyond the 9000 pool elements are left out of the pass. The outer loop still runs
      // on, so the object count stays complete.
      if (gI3DQueue.pool_used >= kI3DChainElements) break;
      I3D_chain_element* el = &gI3DQueue.pool[gI3DQueue.pool_used++];
      el->batch = b;
      el->entry = e;
      el->next = me->chain;
      me->chain = el;
      any = true;
      if (InList(I3D_blended_materials, me)) blended = true;
    }
  }
  if (!any) return;
  I3D_draw_material_list(&I3D_opaque_materials);
  I3D_draw_material_list(&I3D_alpha_test_materials);
  if (!blended) return;
  const bool suspend = !gI3DFog.keep;
  if (suspend) I3D_fog_suspend();
  I3D_draw_material_list(&I3D_blended_materials);
  if (suspend) I3D_fog_resume();
}

// ---- pre-transformed batches --------------------------------------------------

int I3D_create_batch_buffers() {
  I3D_release_batch_buffers();
  gI3DBatch = {};
  // Video memory needs both flags. Any other combination gets the 8192-vertex system-memory
  // buffers and the clipping in DrawSystemMemory.
  const bool video =
      (gE3DRenderFlags & kE3DRenderFlagLargeGuardBand) && (gE3DRenderFlags & kE3DRenderFlagAdapterQuirk);
  gI3DBatch.system_memory = !video;
  HRESULT hv, hi;
  if (video) {
    hv = I3D_create_vertex_buffer(kE3DBatchVideoVertices * 32, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                  kE3DFvfTL1, D3DPOOL_DEFAULT, &gBatchVertices);
    hi = I3D_create_index_buffer(kE3DBatchVideoVertices * 2, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                 D3DPOOL_DEFAULT, &gBatchIndices);
  } else {
    hv = I3D_create_vertex_buffer(kE3DBatchSystemVertices * 32, D3DUSAGE_DYNAMIC, kE3DFvfTL1,
                                  D3DPOOL_SYSTEMMEM, &gBatchVertices);
    hi = I3D_create_index_buffer(kE3DBatchSystemVertices * 2, D3DUSAGE_DYNAMIC, D3DPOOL_SYSTEMMEM,
                                 &gBatchIndices);
  }
  return SUCCEEDED(hv) && SUCCEEDED(hi) ? 0 : -1;
}

void I3D_release_batch_buffers() {
  // A buffer still locked is unlocked before its release, and the flags are cleared so that no
  // later call unlocks it again.
  if (gI3DBatch.vertices_locked && gBatchVertices) gBatchVertices->Unlock();
  if (gI3DBatch.indices_locked && gBatchIndices) gBatchIndices->Unlock();
  gI3DBatch.vertices_locked = gI3DBatch.indices_locked = false;
  I3D_release_vertex_buffer(gBatchVertices);
  I3D_release_index_buffer(gBatchIndices);
  gLockedVertices = nullptr;
}

E3D_tl_vertex* E3D_lock_vertices(int count, int which) {
  if (which != 0 || !gBatchVertices) return nullptr;
  // A lock that was never drawn (system memory keeps it until the draw) is given up.
  if (gI3DBatch.vertices_locked) {
    gBatchVertices->Unlock();
    gI3DBatch.vertices_locked = false;
  }
  // The caller writes count vertices: more than a draw can take is refused.
  if (count <= 0 || count > kE3DBatchVideoVertices) return nullptr;
  DWORD flags = D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;
  // Without a restart the lock goes on at the current position. Position 4000 plus 96 vertices
  // reaches 4096 and already starts over at 0. The 4096 limit also holds in the 8192-vertex
  // buffer, which leaves the clipper room for at least 4096 vertices.
  if (gI3DBatch.restart || gI3DBatch.position + count >= kE3DBatchVideoVertices ||
      gI3DBindings.stream != gBatchVertices) {
    gI3DBatch.position = 0;
    gI3DBatch.restart = gE3D.vendor_121a;
    flags = D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK;
  }
  // In system-memory mode the rest of the buffer behind the caller's
  // vertices is where the clipper puts the vertices it makes.
  const int length = gI3DBatch.system_memory ? BatchVertexCapacity() - gI3DBatch.position : count;
  BYTE* p = nullptr;
  if (FAILED(gBatchVertices->Lock(UINT(gI3DBatch.position * 32), UINT(length * 32), &p, flags)) || !p)
    return nullptr;
  gI3DBatch.vertices_locked = true;
  gI3DBatch.locked_first = gI3DBatch.position;
  gI3DBatch.locked_count = count;
  gLockedVertices = reinterpret_cast<E3D_tl_vertex*>(p);
  return gLockedVertices;
}

void E3D_unlock_vertices(int keep) {
  // In system memory the lock outlives this call, because DrawSystemMemory reads the vertices and
  // adds clipped ones through it.
  if (keep || gI3DBatch.system_memory || !gI3DBatch.vertices_locked) return;
  gBatchVertices->Unlock();
  gI3DBatch.vertices_locked = false;
}

std::uint16_t* E3D_lock_indices(int count) {
  if (count > kE3DBatchCallerIndices || count <= 0 || !gBatchIndices) return nullptr;
  // The index buffer receives the clipper's output in this mode, so the caller writes its indices
  // to plain memory and nothing is locked.
  if (gI3DBatch.system_memory) return gCallerIndices;
  if (gI3DBatch.indices_locked) {
    gBatchIndices->Unlock();
    gI3DBatch.indices_locked = false;
  }
  BYTE* p = nullptr;
  if (FAILED(gBatchIndices->Lock(0, UINT(count * 2), &p, D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK)) || !p)
    return nullptr;
  gI3DBatch.indices_locked = true;
  return reinterpret_cast<std::uint16_t*>(p);
}

void E3D_unlock_indices() {
  if (gI3DBatch.system_memory || !gI3DBatch.indices_locked) return;
  gBatchIndices->Unlock();
  gI3DBatch.indices_locked = false;
}

namespace {

void SetBatch(int v, int triangles) {
  I3D_current_batch& b = gI3DCurrent;
  b.vertex_buffer = gBatchVertices;
  b.stride = 32;
  b.fvf = kE3DFvfTL1;
  b.index_buffer = gBatchIndices;
  // The caller's indices count from 0 at the start of its lock; the base vertex shifts them to
  // where that lock lies in the buffer.
  b.base_vertex = gI3DBatch.locked_first;
  b.first_vertex = 0;
  b.vertex_count = v;
  b.first_triangle = 0;
  b.triangle_count = triangles;
  b.last_lock_count = 0;
  b.format_flags = 0x80000000u;
  b.node = nullptr;
}

// Clips the caller's triangles in pieces that fit the index buffer with six
// outputs each, drawing each piece.
void DrawSystemMemory(int v, int triangles, E3D_material* material) {
  // 8192 / 18 gives 455 triangles, whose worst case of 8190 indices fits the buffer. A full caller
  // batch of 4096 indices holds 1365 triangles and takes three pieces.
  constexpr int kPiece = kE3DBatchSystemVertices / (3 * kE3DClipOutputPerTriangle);
  const int new_room = kE3DBatchSystemVertices - gI3DBatch.locked_first - v;
  bool first_piece = true;
  for (int start = 0; start < triangles; start += kPiece) {
    const int count = std::min(kPiece, triangles - start);
    // The first piece uses the lock left by E3D_lock_vertices. Later pieces lock the same range
    // again without discarding, since they still need the caller's vertices.
    if (!gI3DBatch.vertices_locked) {
      BYTE* p = nullptr;
      if (FAILED(gBatchVertices->Lock(UINT(gI3DBatch.locked_first * 32),
                                      UINT((kE3DBatchSystemVertices - gI3DBatch.locked_first) * 32), &p,
                                      D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK)))
        return;
      gI3DBatch.vertices_locked = true;
      gLockedVertices = reinterpret_cast<E3D_tl_vertex*>(p);
    }
    BYTE* out = nullptr;
    I3D_clip_job job;
    if (SUCCEEDED(gBatchIndices->Lock(0, UINT(count * 3 * kE3DClipOutputPerTriangle * 2), &out,
                                      D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK))) {
      job.first_triangle = start;
      job.triangle_count = count;
      job.first_vertex = 0;
      job.vertex_count = v;
      job.vertices = gLockedVertices;
      job.stride = 32;
      job.clip_codes = gI3DShared.clip_codes.get();
      job.indices = gCallerIndices;
      job.out_indices = reinterpret_cast<std::uint16_t*>(out);
      job.out_triangle_capacity = count * kE3DClipOutputPerTriangle;
      job.new_vertex_capacity = std::max(0, new_room);
      I3D_clip(&job);
      gBatchIndices->Unlock();
    }
    gBatchVertices->Unlock();
    gI3DBatch.vertices_locked = false;
    SetBatch(job.out_vertex_count, job.out_triangles);
    // The count goes with the first piece alone, so a lock drawn in several pieces moves the batch
    // position once.
    if (first_piece) gI3DCurrent.last_lock_count = gI3DBatch.locked_count;
    first_piece = false;
    I3D_setup_material(material);
  }
}

}  // namespace

void E3D_draw_primitives(int v, int i, E3D_material* material, int mode) {
  if (gE3DDevice) gE3DDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  // Only mode 0 draws; a batch with more vertices or indices than were locked
  // would read past what the caller wrote.
  const bool drawable = mode == 0 && gBatchVertices && v > 0 && v <= gI3DBatch.locked_count && i >= 3 &&
                        i <= kE3DBatchCallerIndices;
  if (drawable) {
    gI3DCurrent.clip_code = gE3DRenderFlags;
    gI3DCurrent.entry = nullptr;
    if (gI3DBatch.system_memory) {
      DrawSystemMemory(v, i / 3, material);
    } else {
      if (gI3DBatch.vertices_locked) gBatchVertices->Unlock(), gI3DBatch.vertices_locked = false;
      if (gI3DBatch.indices_locked) gBatchIndices->Unlock(), gI3DBatch.indices_locked = false;
      // The division drops an incomplete last triangle: 8 indices give 2 triangles.
      SetBatch(v, i / 3);
      gI3DCurrent.last_lock_count = gI3DBatch.locked_count;
      gI3DBatch.restart = 1;
      I3D_setup_material(material);
    }
  } else if (gI3DBatch.vertices_locked && gI3DBatch.system_memory) {
    // A refused batch still has to end the lock that E3D_unlock_vertices left open.
    gBatchVertices->Unlock();
    gI3DBatch.vertices_locked = false;
  }
  gI3DBatch.restart = 1;
  if (gE3DDevice) gE3DDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
}
