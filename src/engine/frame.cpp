/*
 * Turns the view, fog, clears and lines a caller asks for into device states and draws, and keeps
 * them in globals so they can be sent again after a device restore. Setting the view stores it,
 * passes it to the plugged-in seams and then updates the viewport and projection;
 * E3D_project_point uses the same stored focal length and centre. Lines either go out singly or
 * collect in a shared batch between begin and flush. A frame runs from E3D_start_scene through
 * drawing to E3D_end_scene and then E3D_show_frame. The small matrix helpers at the end treat
 * vectors as rows, except the last one.
 */
#include "engine/frame.h"

#include <cmath>
#include <cstring>

#include "engine/e3d_device.h"
#include "engine/state_cache.h"

using namespace d3d8;

I3D_view gI3DView;
I3D_fog gI3DFog;
D3DMATRIX gI3DProjection{};
const D3DMATRIX gI3DIdentity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
int gE3DTintOn = 0;
std::uint32_t gE3DTintColour = 0;
I3D_statistics gE3DStats{};
int gE3DTextureCreateFailed = 0;
I3D_frame_seams gI3DFrameSeams;

namespace {

// Already projected vertex. The field order must match kE3DFvfLine, because the device reads these
// bytes by that format.
struct LineVertex {
  float x, y, z, rhw;
  std::uint32_t colour;
};
static_assert(sizeof(LineVertex) == 20);

// Two vertices per line, so 256 entries. E3D_add_line empties the batch at 128 lines, which keeps
// its index inside the array.
LineVertex gLines[kE3DLineBatch * 2];
int gLineCount = 0;

// Texture and vertex format are set here straight on the device, so the binding caches are told to
// forget first; otherwise a later draw could take its old texture as still bound and skip setting
// it.
void LineState() {
  I3D_restore_states();
  if (gI3DFrameSeams.forget_state) gI3DFrameSeams.forget_state();
  if (!gE3DDevice) return;
  gE3DDevice->SetTexture(0, nullptr);
  gE3DDevice->SetVertexShader(kE3DFvfLine);
}

// The count is in lines, as DrawPrimitiveUP expects primitives and takes two vertices for each.
void DrawLines(const LineVertex* v, int count) {
  if (gE3DDevice && count > 0)
    gE3DDevice->DrawPrimitiveUP(D3DPT_LINELIST, UINT(count), v, sizeof(LineVertex));
}

void SendFogOn() {
  if (!gE3DDevice) return;
  gE3DDevice->SetRenderState(D3DRS_FOGENABLE, 1);
}

}  // namespace

// The view is stored and the seams are told even without a device, so I3D_reapply_view_and_fog can
// send it later. A width of 640, height of 480 and zoom of 0.5 give a focal length of 320 and
// projection scales of 1 and about 1.33.
void E3D_set_view(int x, int y, int width, int height, float zoom, float far_distance) {
  if (gE3D.occlusion && gI3DFrameSeams.occlusion_resize) gI3DFrameSeams.occlusion_resize(120, 90, zoom);
  I3D_view& v = gI3DView;
  v.x = x, v.y = y, v.width = width, v.height = height, v.zoom = zoom, v.far_distance = far_distance;
  v.focal = float(width) * zoom;
  v.centre_x = float(x) + float(width) * 0.5f;
  v.centre_y = float(y) + float(height) * 0.5f;
  // With a non-zero focal length this comes to the factor divided by zoom. A zero focal length
  // would divide by zero, so the threshold is then 0.
  v.occlusion_threshold = v.focal != 0 ? v.occlusion_factor / v.focal * float(width) : 0;
  if (gI3DFrameSeams.set_projection)
    gI3DFrameSeams.set_projection(x, y, width, height, v.focal, far_distance);
  if (!gE3DDevice || width <= 0 || height <= 0) return;
  D3DVIEWPORT8 vp{DWORD(x), DWORD(y), DWORD(width), DWORD(height), 0.0f, 1.0f};
  gE3DDevice->SetViewport(&vp);
  std::memset(&gI3DProjection, 0, sizeof gI3DProjection);
  gI3DProjection.m[0][0] = 2 * zoom;
  gI3DProjection.m[1][1] = 2 * zoom * float(width) / float(height);
  gI3DProjection.m[2][2] = 1;
  // With m[3][2] below, depth becomes 1 - focal / z and w becomes z: 0 at a distance of one focal
  // length, nearing 1 far away. E3D_project_point yields the same values.
  gI3DProjection.m[2][3] = 1;
  gI3DProjection.m[3][2] = -v.focal;
  // The projection changes in place, so its unchanged address must not hide it from the device.
  I3D_set_transform(D3DTS_PROJECTION, &gI3DProjection, 1);
  I3D_set_transform(D3DTS_VIEW, &gI3DIdentity, 0);
}

// Recomputes the threshold from the stored view, so the factor may be set before or after
// E3D_set_view.
void E3D_set_occlusion_factor(float factor) {
  gI3DView.occlusion_factor = factor;
  gI3DView.occlusion_threshold = gI3DView.focal != 0 ? factor * float(gI3DView.width) / gI3DView.focal : 0;
}

void E3D_set_fog(float start, float end, std::uint32_t colour, int keep) {
  gI3DFog.start = start, gI3DFog.end = end, gI3DFog.colour = colour, gI3DFog.on = 1;
  // On this path the fog is stored as on but disabled on the device, and neither the keep flag nor
  // the fog_range seam is updated.
  if (gE3D.vendor_121a) {
    if (gE3DDevice) gE3DDevice->SetRenderState(D3DRS_FOGENABLE, 0);
    return;
  }
  gI3DFog.keep = keep;
  if (gE3DDevice) {
    gE3DDevice->SetRenderState(D3DRS_FOGENABLE, 1);
    gE3DDevice->SetRenderState(D3DRS_FOGCOLOR, colour);
    // Render states are 32-bit integers, so the float goes over as its bit pattern: 1.0 is sent as
    // 0x3F800000.
    gE3DDevice->SetRenderState(D3DRS_FOGSTART, FloatBits(start));
    gE3DDevice->SetRenderState(D3DRS_FOGEND, FloatBits(end));
    // Table fog and vertex fog are alternatives; the one not chosen is switched off explicitly so
    // a mode left from earlier cannot remain.
    if (gE3D.has_fog_table) {
      gE3DDevice->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
      gE3DDevice->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
    } else {
      gE3DDevice->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
      gE3DDevice->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
      gE3DDevice->SetRenderState(D3DRS_RANGEFOGENABLE, 0);
    }
  }
  if (gI3DFrameSeams.fog_range) gI3DFrameSeams.fog_range(start, end);
}

void E3D_fog_off() {
  gI3DFog.on = 0;
  if (gE3DDevice) gE3DDevice->SetRenderState(D3DRS_FOGENABLE, 0);
}

// Leaves gI3DFog.on untouched, which is how I3D_fog_resume knows there is fog to bring back.
void I3D_fog_suspend() {
  if (gI3DFog.on && gE3DDevice) gE3DDevice->SetRenderState(D3DRS_FOGENABLE, 0);
}

void I3D_fog_resume() {
  if (gI3DFog.on && !gE3D.vendor_121a) SendFogOn();
}

void I3D_reapply_view_and_fog() {
  const I3D_view v = gI3DView;
  if (v.width > 0 && v.height > 0) E3D_set_view(v.x, v.y, v.width, v.height, v.zoom, v.far_distance);
  if (gI3DFog.on) E3D_set_fog(gI3DFog.start, gI3DFog.end, gI3DFog.colour, 0);
}

void E3D_clear(std::uint32_t colour, float z, int stencil, int clear_target, int clear_depth) {
  DWORD flags = 0;
  if (clear_target) flags |= D3DCLEAR_TARGET;
  if (clear_depth) flags |= D3DCLEAR_ZBUFFER;
  if (gE3D.occlusion && gI3DFrameSeams.occlusion_clear) gI3DFrameSeams.occlusion_clear();
  // While a tint is on, the target is cleared to 0 even if the caller asked for depth alone.
  if (gE3DTintOn) {
    flags |= D3DCLEAR_TARGET;
    colour = 0;
  }
  if (gE3DDevice && flags) gE3DDevice->Clear(0, nullptr, flags, colour, z, DWORD(stencil));
}

win32::HRESULT E3D_start_scene() {
  if (gI3DFrameSeams.text_reset) gI3DFrameSeams.text_reset();
  // A lost device has to be dealt with before textures are created or a scene begins; a result
  // other than S_OK ends the call with no scene open.
  if (win32::HRESULT hr = I3D_handle_lost_device(); hr != S_OK) return hr;
  if (gI3DFrameSeams.textures_dirty && gI3DFrameSeams.create_textures && gI3DFrameSeams.textures_dirty())
    gI3DFrameSeams.create_textures();
  return SUCCEEDED(gE3DDevice->BeginScene()) ? S_OK : E_FAIL;
}

void E3D_end_scene() {
  // Text is drawn before EndScene because drawing must fall inside the scene.
  if (gI3DFrameSeams.text_draw) gI3DFrameSeams.text_draw();
  if (gE3DDevice) gE3DDevice->EndScene();
}

void E3D_show_frame() {
  if (gE3DDevice) gE3DDevice->Present(nullptr, nullptr, nullptr, nullptr);
}

void E3D_set_zbuffer(int on) { I3D_set_render_state(D3DRS_ZENABLE, on ? 1 : 0); }
void E3D_set_zwrite(int on) { I3D_set_render_state(D3DRS_ZWRITEENABLE, on ? 1 : 0); }

void E3D_draw_line(float x0, float y0, std::uint32_t c0, float x1, float y1, std::uint32_t c1) {
  LineState();
  LineVertex v[2] = {{x0, y0, 0, 1, c0}, {x1, y1, 0, 1, c1}};
  DrawLines(v, 1);
}

// Lines still waiting in the batch are dropped here, not drawn; call E3D_flush_lines first to keep
// them.
void E3D_begin_lines() {
  LineState();
  gLineCount = 0;
}

void E3D_add_line(const E3D_screen_point* a, std::uint32_t ca, const E3D_screen_point* b, std::uint32_t cb) {
  if (!a || !b) return;
  gLines[gLineCount * 2] = {a->x, a->y, a->z, a->rhw, ca};
  gLines[gLineCount * 2 + 1] = {b->x, b->y, b->z, b->rhw, cb};
  // The 128th line sends the full batch at once and starts again at index 0, so a caller may add
  // more lines than the array holds.
  if (++gLineCount == kE3DLineBatch) {
    DrawLines(gLines, gLineCount);
    gLineCount = 0;
  }
}

void E3D_flush_lines() {
  if (gLineCount > 0) DrawLines(gLines, gLineCount);
  gLineCount = 0;
}

void E3D_set_tint(std::uint32_t colour) {
  gE3DTintOn = 1;
  gE3DTintColour = colour;
}

void E3D_clear_tint() { gE3DTintOn = 0; }

// Codes 2, 8 and 4 select SSE, 3DNow and hardware transform. The flags are cleared first so that
// at most one is set, and the path is derived from them before the reset hooks run.
void E3D_set_transform_device(int code) {
  gE3D.use_sse = gE3D.use_3dnow = gE3D.use_hw_tnl = 0;
  // A path the machine cannot run stays on the FPU path.
  if (code == 2 && gE3D.cpu_sse)
    gE3D.use_sse = 1;
  else if (code == 8 && gE3D.cpu_3dnow)
    gE3D.use_3dnow = 1;
  else if (code == 4)
    gE3D.use_hw_tnl = 1;
  I3D_derive_path();
  I3D_run_device_hooks(I3D_device_step::kResetPipeline);
}

// Moves p into eye space and projects it, with screen y growing downwards. For focal 320, centre
// (320, 240) and eye-space point (64, 64, 640), a * f is 0.5, giving x 352, y 208 and z 0.5.
E3D_screen_point* E3D_project_point(const float r[9], const float c[3], const float p[3],
                                    E3D_screen_point* out) {
  float d[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
  float v[3];
  I3D_vec_mul_mat3(d, r, v);
  // A point in the eye's plane would divide by zero; it is projected from
  // just in front of (or behind) the eye instead, so the result stays finite.
  constexpr float kMinDepth = 1e-6f;
  // The negated comparison also catches NaN, and signbit keeps a point behind the eye on its side.
  if (!(std::fabs(v[2]) >= kMinDepth)) v[2] = std::signbit(v[2]) ? -kMinDepth : kMinDepth;
  float a = 1.0f / v[2];
  float f = gI3DView.focal;
  out->rhw = a;
  out->z = 1 - a * f;
  out->x = a * f * v[0] + gI3DView.centre_x;
  out->y = gI3DView.centre_y - a * f * v[1];
  return out;
}

// The texture, index buffer and vertex buffer byte totals are left standing, unlike the counters
// cleared here.
void E3D_reset_statistics() {
  gE3DStats.objects = gE3DStats.polygons = gE3DStats.vertices = gE3DStats.fifth = 0;
  gE3DStats.material_changes = 0;
}

void E3D_get_statistics(int* objects, int* polygons, int* vertices, int* texture_bytes, int* fifth,
                        int* index_buffer_bytes, int* vertex_buffer_bytes, int* material_changes) {
  if (objects) *objects = gE3DStats.objects;
  if (polygons) *polygons = gE3DStats.polygons;
  if (vertices) *vertices = gE3DStats.vertices;
  if (texture_bytes) *texture_bytes = gE3DStats.texture_bytes;
  if (fifth) *fifth = gE3DStats.fifth;
  if (index_buffer_bytes) *index_buffer_bytes = gE3DStats.index_buffer_bytes;
  if (vertex_buffer_bytes) *vertex_buffer_bytes = gE3DStats.vertex_buffer_bytes;
  if (material_changes) *material_changes = gE3DStats.material_changes;
}

int E3D_texture_create_failed() { return gE3DTextureCreateFailed; }

void E3D_show_occlusion_buffer() {
  if (!gE3DDevice || !gI3DFrameSeams.occlusion_write) return;
  IDirect3DSurface8* bb = nullptr;
  // GetBackBuffer adds a reference, so Release below must run even when the description or lock
  // fails.
  if (FAILED(gE3DDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb))) return;
  D3DSURFACE_DESC desc;
  D3DLOCKED_RECT lr;
  if (SUCCEEDED(bb->GetDesc(&desc)) && SUCCEEDED(bb->LockRect(&lr, nullptr, D3DLOCK_NOSYSLOCK))) {
    gI3DFrameSeams.occlusion_write(lr.pBits, lr.Pitch, desc.Format == D3DFMT_R5G6B5 ? 16 : 32, int(desc.Width),
                                   int(desc.Height));
    bb->UnlockRect();
  }
  bb->Release();
}

void I3D_frame_exit() {
  gLineCount = 0;
  gE3DTintOn = 0;
}

// The product is built in a temporary, so out may be the same array as a or b.
void I3D_mat3_mul(const float* a, const float* b, float* out) {
  float t[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      t[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
  std::memcpy(out, t, sizeof t);
}

void I3D_vec_mul_mat3(const float* v, const float* m, float* out) {
  float t[3];
  for (int c = 0; c < 3; ++c) t[c] = v[0] * m[c] + v[1] * m[3 + c] + v[2] * m[6 + c];
  std::memcpy(out, t, sizeof t);
}

// The translation t is added after the multiplication, so it is not rotated.
void I3D_vec_mul_mat3_add(const float* v, const float* t, const float* m, float* out) {
  float r[3];
  for (int c = 0; c < 3; ++c) r[c] = v[0] * m[c] + v[1] * m[3 + c] + v[2] * m[6 + c] + t[c];
  std::memcpy(out, r, sizeof r);
}

// Multiplies by the rows instead of the columns. For a pure rotation this undoes I3D_vec_mul_mat3
// with the same matrix.
void I3D_mat3_mul_vec(const float* v, const float* m, float* out) {
  float r[3];
  for (int row = 0; row < 3; ++row)
    r[row] = m[row * 3] * v[0] + m[row * 3 + 1] * v[1] + m[row * 3 + 2] * v[2];
  std::memcpy(out, r, sizeof r);
}
