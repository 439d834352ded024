/*
 * Readies the current batch in gI3DCurrent for drawing. I3D_prepare_mesh_batch is the entry point:
 * it either points the batch at the mesh's static buffer and sets device state, or locks a dynamic
 * buffer, runs the transform and lighting loops over the locked memory and clips if the entry's
 * flags ask for it. The two lock functions pass their write pointer on in gI3DDestination and
 * share the append position in gI3DBatch. Light state persists from batch to batch, so a pipeline
 * reset has to go through I3D_dispatch_lights_off.
 */
#include "engine/mesh_dispatch.h"

#include <algorithm>
#include <cstring>

#include "engine/camera.h"
#include "engine/e3d_device.h"
#include "engine/frame.h"
#include "engine/later_paths.h"
#include "engine/materials.h"
#include "engine/pipeline.h"
#include "engine/render_queue.h"
#include "engine/scene_3di.h"
#include "engine/state_cache.h"
#include "engine/static_lights.h"
#include "platform/d3d8/d3d8.h"

using namespace d3d8;

float gI3DScrollU[4];
float gI3DScrollV[4];
// Lights from 0 up to this count are on in the device; the next hardware batch switches just the
// difference.
int gI3DEnabledLights = 0;
int gI3DDeviceLighting = 0;

namespace {

float gRotation[9];
D3DMATRIX gWorld;

I3D_tnl_family Family() {
  if (gE3D.path_code & 2) return I3D_tnl_family::kSse;
  if (gE3D.path_code & 4) return I3D_tnl_family::k3dnow;
  return I3D_tnl_family::kFpu;
}

void CameraSpaceLight(const E3D_light* l, float out[3]) {
  float d[3] = {l->position[0] - gE3DCameraPosition[0], l->position[1] - gE3DCameraPosition[1],
                l->position[2] - gE3DCameraPosition[2]};
  I3D_vec_mul_mat3(d, gE3DCameraRotation, out);
}

// The world matrix of the hardware branch leads straight to camera space, so the light's position
// is given in that space too.
void SetDeviceLight(int i, const E3D_light* l) {
  D3DLIGHT8 d{};
  d.Type = D3DLIGHT_POINT;
  // The top colour bit makes a light subtract: 0x80FF0000 gives a red diffuse of -1.0, where
  // 0x00FF0000 gives 1.0.
  float sign = (l->colour & 0x80000000u) ? -1.0f : 1.0f;
  d.Diffuse = {sign * float((l->colour >> 16) & 0xFF) / 255.0f,
               sign * float((l->colour >> 8) & 0xFF) / 255.0f, sign * float(l->colour & 0xFF) / 255.0f, 0};
  d.Specular = {1, 1, 1, 0};
  float p[3];
  CameraSpaceLight(l, p);
  d.Position = {p[0], p[1], p[2]};
  d.Range = kI3DLightRange;
  d.Attenuation0 = l->constant;
  d.Attenuation1 = l->linear;
  d.Attenuation2 = l->quadratic;
  gE3DDevice->SetLight(DWORD(i), &d);
}

bool LitByPointLights(const E3D_node* n, std::uint32_t f) {
  return (n->flags & kNodePointLights) && (f & kVertexNormals) && gE3D.dynamic_lighting;
}

// Index data of the other layout is not drawn, and no run reads past the
// indices its data holds, whatever the file said.
int DrawableTriangles(const E3D_index_run* ir) {
  const E3D_index_data* id = ir->data;
  if (!id || id->kind == 0 || !id->indices) return 0;
  // The division drops a trailing partial triangle. With 10 indices, first triangle 1 and a count
  // of 5, have is 3 and the result is min(5, 2) = 2. The return for a start at or past the end
  // keeps the unsigned subtraction from wrapping.
  const std::uint64_t have = id->index_count / 3;
  if (ir->first_triangle >= have) return 0;
  return int(std::min<std::uint64_t>(ir->triangle_count, have - ir->first_triangle));
}

// The groups run from the run's first vertex on; none goes past the run,
// which is all the lock holds.
void TransformBoneGroups(I3D_tnl_family fam, const I3D_queue_entry* e, const E3D_vertex_data* vd,
                         I3D_tnl_job* job, std::uint32_t f) {
  float light_pos[kE3DLightsPerObject][3];
  const int n = e->light_count;
  for (int i = 0; i < n; ++i) {
    const E3D_light* l = e->lights[i];
    CameraSpaceLight(l, light_pos[i]);
    I3D_set_tnl_light(fam, i, l->colour, l->constant, l->linear, l->quadratic);
  }
  I3D_set_tnl_ambient(fam, gI3DStates.ambient);
  if (!e->bones || !vd->bone_groups) return;
  const bool sse2 = (gE3D.path_code & 16) && gE3D.has_fog_table;
  int left = job->vertex_count;
  for (std::uint32_t g = 0; g < vd->bone_group_count && left > 0; ++g) {
    const E3D_bone_group& bg = vd->bone_groups[g];
    // A run of 100 vertices with two groups of 60 takes 60, then 40, and the loop ends.
    const int k = int(std::min<std::uint32_t>(bg.vertex_count, std::uint32_t(left)));
    left -= k;
    // matrix_offset counts bytes, so an offset of 48 skips twelve floats, one whole matrix: nine
    // for the rotation, then three for the translation.
    const float* m = e->bones + bg.matrix_offset / 4;
    I3D_set_tnl_matrix(fam, m, m + 9);
    for (int i = 0; i < n; ++i) {
      // The light is brought into the group's own space, translation first and then rotation, so
      // it has to be redone for each matrix.
      float d[3] = {light_pos[i][0] - m[9], light_pos[i][1] - m[10], light_pos[i][2] - m[11]}, out[3];
      I3D_mat3_mul_vec(d, m, out);
      I3D_set_tnl_light_position(fam, i, out);
    }
    job->vertex_count = k;
    job->light_count = n;
    I3D_transform_lit(fam, job, sse2 ? 1 : 0);
    if (f & kVertexReflectionUv) {
      job->uv_offset = 32;
      if (fam != I3D_tnl_family::kFpu) I3D_share_tnl_matrix(fam);
      I3D_reflection_uv(fam, job);
    }
    if (f & kVertexNormalUv) {
      job->uv_offset = 32;
      I3D_normal_uv(fam, job);
    }
    job->first_vertex += k;
    job->destination = static_cast<BYTE*>(job->destination) + size_t(k) * size_t(job->stride);
  }
}

}  // namespace

void I3D_make_world_matrix(const float r[9], const float t[3], float out[16]) {
  const float m[16] = {r[0], r[1], r[2], 0, r[3], r[4], r[5], 0, r[6], r[7], r[8], 0, t[0], t[1], t[2], 1};
  std::memcpy(out, m, sizeof m);
}

// A path change can come while an object's lights are on; the lights and the
// lighting switch go off with the marks, so no later unlit object stays lit.
void I3D_dispatch_lights_off() {
  if (gE3DDevice) {
    for (int i = 0; i < gI3DEnabledLights; ++i) gE3DDevice->LightEnable(DWORD(i), 0);
    if (gI3DDeviceLighting) {
      I3D_set_render_state(D3DRS_LIGHTING, gE3DRenderOptions[7] ? 1 : 0);
      I3D_set_render_state(D3DRS_LOCALVIEWER, 1);
    }
  }
  gI3DEnabledLights = 0;
  gI3DDeviceLighting = 0;
}

void I3D_set_scroll_offsets() {
  for (int i = 0; i < 4; ++i) gI3DScrollU[i] = gI3DScrollV[i] = 0;
  const E3D_material* m = gI3DCurrent.material;
  if (!m || !(m->flags & kMaterialScroll) || !m->scroll) return;
  // k moves on just for stages in use: stage flags {1, 0, 1, 0} put scroll[0] and scroll[2] in U
  // slots 0 and 1, with V taken from scroll[4] and scroll[6].
  for (int i = 0, k = 0; i < 4; ++i) {
    if (m->stage_flags[i] == 0) continue;
    gI3DScrollU[k] = m->scroll[i];
    gI3DScrollV[k] = m->scroll[4 + i];
    ++k;
  }
}

HRESULT I3D_lock_cell_vertices() {
  I3D_current_batch& b = gI3DCurrent;
  const int n = b.vertex_count, f = b.first_vertex;
  // The run's own indices address the written vertices from f on, so the
  // buffer must hold f + n of them; that is checked before anything moves.
  if (n >= kE3DVertexBufferABCount || f + n > kE3DVertexBufferABCount) {
    I3D_error_box("Too many vertices per cell");
    return E_FAIL;
  }
  if (!b.vertex_buffer) return E_FAIL;
  // The no-overwrite flag promises the driver that vertices of earlier draws stay untouched, so it
  // need not wait. The discard flag below asks for fresh memory when the run cannot be appended.
  DWORD flags = D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;
  if (gI3DBatch.restart || std::max(gI3DBatch.position, f) + n >= kE3DVertexBufferABCount ||
      gI3DBindings.stream != b.vertex_buffer) {
    gI3DBatch.position = 0;
    gI3DBatch.restart = gE3D.vendor_121a;
    flags = D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK;
  }
  // Keeps the base vertex from going below zero. With position 100 and f 20 the base is 80, so
  // index 20 reaches vertex 100; with position 10 and f 20 the position rises to 20 and the base
  // is 0.
  if (gI3DBatch.position < f) gI3DBatch.position = f;
  b.base_vertex = gI3DBatch.position - f;
  b.last_lock_count = n;
  BYTE* p = nullptr;
  HRESULT hr = b.vertex_buffer->Lock(UINT(gI3DBatch.position * b.stride), UINT(n * b.stride), &p, flags);
  if (FAILED(hr)) return hr;
  gI3DDestination = p;
  return S_OK;
}

// Locks r vertices from f on: the run and the clipper's extra ones. Indices address this buffer
// directly, so the base vertex is 0, and the restart mark makes the next cell lock discard instead
// of append.
HRESULT I3D_lock_clip_vertices(int f, int r) {
  I3D_current_batch& b = gI3DCurrent;
  if (r <= 0 || f + r > kE3DVertexBufferCDCount) {
    I3D_error_box("Too many vertices for clipping");
    return E_FAIL;
  }
  if (!b.vertex_buffer) return E_FAIL;
  gI3DBatch.position = 0;
  b.base_vertex = 0;
  b.last_lock_count = 0;
  gI3DBatch.restart = 1;
  BYTE* p = nullptr;
  HRESULT hr =
      b.vertex_buffer->Lock(UINT(f * b.stride), UINT(r * b.stride), &p, D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK);
  if (FAILED(hr)) return hr;
  gI3DDestination = p;
  return S_OK;
}

// Set by a successful lock and usable until the vertex buffer is unlocked; it is not cleared then.
void* gI3DDestination = nullptr;

// Returns E_FAIL when a required piece is missing or the vertex lock fails. Success can still
// leave triangle_count at 0, so the caller must allow for a batch with nothing to draw.
HRESULT I3D_prepare_mesh_batch() {
  I3D_current_batch& b = gI3DCurrent;
  const E3D_vertex_run* vr = b.vertex_run;
  const E3D_index_run* ir = b.index_run;
  const I3D_queue_entry* e = b.entry;
  const E3D_node* node = b.node;
  if (!vr || !vr->data || !ir || !e || !node) return E_FAIL;
  E3D_vertex_data* vd = vr->data;
  E3D_index_data* id = ir->data;
  b.vertex_count = int(vr->vertex_count);
  b.first_vertex = int(vr->first_vertex);
  // This is zero when the index data is missing, so the later test t > 0 also guarantees id and
  // its indices for the clipper.
  b.triangle_count = DrawableTriangles(ir);
  b.first_triangle = int(ir->first_triangle);
  b.index_buffer = id ? id->static_buffer : nullptr;
  gE3DStats.vertices += b.vertex_count;
  std::uint32_t f = vd->format_flags;
  b.clip_code = e->clip_flags;
  const float* p = e->position;

  if (node->flags & kNodeOwnRotation)
    I3D_mat3_mul(node->rotation, gE3DCameraRotation, gRotation);
  else
    std::memcpy(gRotation, gE3DCameraRotation, sizeof gRotation);
  const bool lit = LitByPointLights(node, f);

  if ((gE3D.path_code & 1) && vd->static_buffer) {
    if (f & (kVertexReflectionUv | kVertexNormalUv | kVertexNormals))
      b.stride = 36, b.fvf = 0x152;
    else if (f & kVertexSecondUv)
      b.stride = 32, b.fvf = 0x242;
    else
      b.stride = 24, b.fvf = 0x142;
    I3D_make_world_matrix(gRotation, p, &gWorld.m[0][0]);
    if (gE3DDevice) gE3DDevice->SetTransform(D3DTS_WORLD, &gWorld);
    b.vertex_buffer = vd->static_buffer;
    // The top bit marks vertices transformed on the processor; it is cleared here and set in the
    // software branch.
    b.format_flags = f & ~0x80000000u;
    b.base_vertex = 0;
    b.last_lock_count = 0;
    // Lighting and the local viewer go through the state cache, so that the
    // material setup's restores return them to what the device really has.
    if (lit) {
      if (!gI3DDeviceLighting) {
        I3D_set_render_state(D3DRS_LIGHTING, 1);
        I3D_set_render_state(D3DRS_LOCALVIEWER, 0);
        gI3DDeviceLighting = 1;
      }
      const int n = std::min(e->light_count, kE3DLightsPerObject);
      if (gE3DDevice) {
        // Going from 2 lights to 4 enables 2 and 3; going from 4 to 1 disables 1, 2 and 3. The
        // light data is sent for each lit batch, because the lights belong to the queue entry.
        for (int i = gI3DEnabledLights; i < n; ++i) gE3DDevice->LightEnable(DWORD(i), 1);
        for (int i = n; i < gI3DEnabledLights; ++i) gE3DDevice->LightEnable(DWORD(i), 0);
        for (int i = 0; i < n; ++i) SetDeviceLight(i, e->lights[i]);
      }
      gI3DEnabledLights = n;
    } else if (gI3DDeviceLighting) {
      I3D_set_render_state(D3DRS_LIGHTING, 0);
      I3D_set_render_state(D3DRS_LOCALVIEWER, 1);
      if (gE3DDevice)
        for (int i = 0; i < gI3DEnabledLights; ++i) gE3DDevice->LightEnable(DWORD(i), 0);
      gI3DEnabledLights = 0;
      gI3DDeviceLighting = 0;
    }
    if (f & (kVertexReflectionUv | kVertexNormalUv)) I3D_set_transform(D3DTS_TEXTURE1, &kI3DTextureBias, 0);
    return S_OK;
  }

  // Software branch.
  const std::uint32_t c = b.clip_code & 0xFF;
  bool clip;
  if (!(c & 0x3))
    clip = false;
  else if (c & 0x2)
    clip = !(c & 0x40);
  else if (c & 0x10)
    clip = (c & 0x20) ? false : (c & 0x8) != 0;
  else
    clip = true;
  f |= 0x80000000u;
  b.format_flags = f;
  const bool wide = (f & 0x1F0) != 0;
  b.stride = wide ? 48 : 32;
  b.fvf = wide ? kE3DFvfTL3 : kE3DFvfTL1;

  const int n = b.vertex_count, t = b.triangle_count, first = b.first_vertex, ft = b.first_triangle;
  int new_vertices = 0;
  if (!clip) {
    b.vertex_buffer = wide ? gI3DShared.vertex_buffer_b : gI3DShared.vertex_buffer_a;
    if (HRESULT hr = I3D_lock_cell_vertices(); FAILED(hr)) return hr;
  } else {
    b.vertex_buffer = wide ? gI3DShared.vertex_buffer_d : gI3DShared.vertex_buffer_c;
    b.index_buffer = gI3DShared.index_buffer;
    // Room for the run and as many vertices again for the clipper, as far as
    // the buffer goes; a run that does not fit itself is refused.
    int reserve = 2 * n;
    if (first + reserve > kE3DVertexBufferCDCount && first + n <= kE3DVertexBufferCDCount)
      reserve = kE3DVertexBufferCDCount - first;
    if (HRESULT hr = I3D_lock_clip_vertices(first, reserve); FAILED(hr)) return hr;
    new_vertices = reserve - n;
  }

  const I3D_tnl_family fam = Family();
  I3D_set_tnl_matrix(fam, gRotation, p);
  I3D_set_scroll_offsets();
  I3D_set_tnl_scroll(fam, gI3DScrollU, gI3DScrollV);
  I3D_tnl_job job;
  job.first_vertex = first;
  job.vertex_count = n;
  job.blocks = vd->blocks;
  job.normals = vd->normals;
  job.destination = gI3DDestination;
  job.stride = b.stride;
  if (f & kVertexBoneGroups) {
    TransformBoneGroups(fam, e, vd, &job, f);
  } else {
    if (lit) {
      I3D_set_tnl_ambient(fam, gI3DStates.ambient);
      const int lights = std::min(e->light_count, kE3DLightsPerObject);
      for (int i = 0; i < lights; ++i) {
        const E3D_light* l = e->lights[i];
        I3D_set_tnl_light(fam, i, l->colour, l->constant, l->linear, l->quadratic);
        float cs[3], d[3], out[3];
        CameraSpaceLight(l, cs);
        d[0] = cs[0] - p[0], d[1] = cs[1] - p[1], d[2] = cs[2] - p[2];
        I3D_mat3_mul_vec(d, gRotation, out);
        I3D_set_tnl_light_position(fam, i, out);
      }
      job.light_count = lights;
      I3D_transform_lit(fam, &job, 0);
    } else if (f & 0x1) {
      I3D_transform_unlit(fam, &job);
    }
    if (f & kVertexSecondUv) {
      job.second_uv = vd->second_uv;
      job.uv_offset = 32;
      I3D_copy_second_uv(fam, &job);
    }
    if (f & kVertexReflectionUv) {
      job.uv_offset = 32;
      if (fam != I3D_tnl_family::kFpu) I3D_share_tnl_matrix(fam);
      I3D_reflection_uv(fam, &job);
    }
    if (f & kVertexNormalUv) {
      job.uv_offset = 32;
      I3D_normal_uv(fam, &job);
    }
  }

  if (clip) {
    // Room for what the clipper writes: six triangles per input triangle, as
    // far as the shared index buffer goes from the run's first triangle.
    const int room = kE3DSharedIndexCount / 3 - ft;
    BYTE* out = nullptr;
    bool locked = false;
    if (t > 0 && room >= t &&
        SUCCEEDED(gI3DShared.index_buffer->Lock(
            UINT(6 * ft), UINT(6 * std::min(kE3DClipOutputPerTriangle * t, room)), &out, 0))) {
      locked = true;
      I3D_clip_job cj;
      cj.first_triangle = ft;
      cj.triangle_count = t;
      cj.first_vertex = first;
      cj.vertex_count = n;
      cj.vertices = gI3DDestination;  // the run's first vertex
      cj.stride = b.stride;
      cj.clip_codes = gI3DShared.clip_codes.get();
      cj.indices = id->indices;
      cj.out_indices = reinterpret_cast<std::uint16_t*>(out);
      cj.out_triangle_capacity = std::min(kE3DClipOutputPerTriangle * t, room);
      cj.new_vertex_capacity = new_vertices;
      I3D_clip(&cj);
      b.triangle_count = cj.out_triangles;
      b.vertex_count = cj.out_vertex_count;
    }
    gI3DShared.index_buffer->Unlock();
    // Without the indices in the shared buffer the batch has nothing to draw.
    if (!locked) b.triangle_count = 0;
  }
  // The clipper reaches the vertices through the locked pointer, so this unlock has to come after
  // it.
  b.vertex_buffer->Unlock();
  return S_OK;
}
