/*
 * Turns a material and the current triangle batch into Direct3D 8 states and draw calls. A batch
 * enters at I3D_draw_batch and goes to I3D_setup_material, which restores the base states, pushes
 * what the material needs on top and draws, in several passes where the device has too few texture
 * stages. States that are set form the base, while pushed ones last until the next
 * I3D_restore_states. gI3DBindings remembers what the device was last given so that repeats are
 * skipped, and it has to be forgotten whenever the device or its buffers change. The device hooks
 * installed at the end do that and rebuild the buffers, options and blend pairs.
 */
#include "engine/pipeline.h"

#include <cstring>

#include "engine/camera.h"
#include "engine/e3d_device.h"
#include "engine/frame.h"
#include "engine/later_paths.h"
#include "engine/materials.h"
#include "engine/mesh_dispatch.h"
#include "engine/render_queue.h"
#include "engine/scene_3di.h"
#include "engine/state_cache.h"
#include "engine/static_buffers.h"
#include "engine/texture_slots.h"
#include "platform/d3d8/d3d8.h"

using namespace d3d8;

I3D_current_batch gI3DCurrent;
I3D_binding_cache gI3DBindings;
I3D_blend_pairs gI3DBlendPairs;
// Read by index in I3D_apply_render_options: 0 depth test and writes, 2 culling, 3 dithering, 4
// linear min and mag filter, 5 linear mip filter, 6 clamped addressing, 7 lighting. Entry 0 also
// decides whether blended presets need to turn depth writes off.
int gE3DRenderOptions[kE3DRenderOptions] = {1, 0, 1, 1, 1, 1, 0, 0};

// Maps clip space to texture space for row vectors: x' = 0.5x + 0.5w and y' = -0.5y + 0.5w, so
// with w = 1 the corner (-1, 1) lands on (0, 0) and (1, -1) on (1, 1). The third column copies w,
// because I3D_projected_texgen divides by the third coordinate.
const D3DMATRIX kI3DTextureBias = {{{0.5f, 0, 0, 0}, {0, -0.5f, 0, 0}, {0, 0, 0, 0}, {0.5f, 0.5f, 1, 1}}};

namespace {

// Only the address matters: held in gI3DBindings.material, it says that the tint states are the
// ones in force.
E3D_material gTintMarkerStorage;
constexpr int kDefaultOptions[kE3DRenderOptions] = {1, 0, 1, 1, 1, 1, 0, 0};

// A value no real binding has.
template <typename T>
T* Nothing() {
  // All ones rather than null, since null is a real binding (no texture) and must still reach the
  // device after a forget.
  return reinterpret_cast<T*>(~std::uintptr_t(0));
}

const D3DMATRIX kTexture1Reset = {{{0.5f, 0, 0, 0}, {0, -0.5f, 0, 0}, {0, 0, 0, 0}, {0.5f, -0.5f, 0, 1}}};
// One matrix per stage in static storage, so the pointer given to I3D_set_transform outlives the
// call and stages don't overwrite each other.
D3DMATRIX gScrollMatrices[4];
D3DMATRIX gProjectionMatrices[4];

bool HardwarePath() { return (gE3D.path_code & 1) != 0; }

void PushRS(int s, std::uint32_t v) { I3D_push_render_state(s, v); }
void PushTS(int stage, int s, std::uint32_t v) { I3D_push_stage_state(stage, s, v); }

// Replaces the whole coordinate index, including any generation mode in its high bits, so TexGen
// has to run after this for the same stage.
void StageSet(int stage, int set, E3D_texture_ref* t) {
  PushTS(stage, D3DTSS_TEXCOORDINDEX, std::uint32_t(set));
  I3D_bind_texture(stage, t);
}

// With option 0 off, the base state already has depth writes disabled and there is nothing to
// push.
void DepthWritesOffWhenTested() {
  if (gE3DRenderOptions[0]) PushRS(D3DRS_ZWRITEENABLE, 0);
}

void BlendPreset(const I3D_blend_pair& p) {
  PushRS(D3DRS_SRCBLEND, p.source);
  PushRS(D3DRS_DESTBLEND, p.destination);
  PushRS(D3DRS_ALPHABLENDENABLE, 1);
  DepthWritesOffWhenTested();
}

// Keeps a blend that is already on, so a blended material holds its own pair; otherwise ordinary
// alpha blending is switched on. Alpha is taken from the texture alone, and pixels below 8 out of
// 255 are rejected, which also keeps them out of the depth buffer.
void AlphaTestPreset() {
  if (I3D_get_render_state(D3DRS_ALPHABLENDENABLE) == 0) {
    PushRS(D3DRS_ALPHABLENDENABLE, 1);
    PushRS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    PushRS(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  }
  PushTS(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  PushTS(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  PushRS(D3DRS_ALPHATESTENABLE, 1);
  PushRS(D3DRS_ALPHAREF, 8);
  PushRS(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
}

void AlphaTestBy(std::uint32_t f0) {
  if (f0 & kStageAlphaTest) AlphaTestPreset();
}

// For later passes: adds the texture, scaled by source alpha, to what earlier passes left in the
// frame.
void AdditivePreset() {
  PushRS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  PushRS(D3DRS_DESTBLEND, D3DBLEND_ONE);
  PushTS(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  PushTS(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  PushRS(D3DRS_ALPHABLENDENABLE, 1);
  DepthWritesOffWhenTested();
}

// Colour and alpha both come from the texture factor, so the bound texture and the vertex colours
// have no effect on the result.
void TintPreset() {
  PushRS(D3DRS_SRCBLEND, gI3DBlendPairs.alpha.source);
  PushRS(D3DRS_DESTBLEND, gI3DBlendPairs.alpha.destination);
  PushRS(D3DRS_ALPHABLENDENABLE, 1);
  PushRS(D3DRS_ZWRITEENABLE, 0);
  PushRS(D3DRS_TEXTUREFACTOR, gE3DTintColour);
  PushTS(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  PushTS(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
  PushTS(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  PushTS(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
}

// Stage 0 takes the dot product of its texture and the texture factor. Stage 1 adds that to its
// own texture less 0.5, so a dot product of 0.5 leaves the stage 1 texture unchanged.
void DotProductPreset() {
  PushTS(0, D3DTSS_COLOROP, D3DTOP_DOTPRODUCT3);
  PushTS(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  PushTS(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
  PushTS(1, D3DTSS_COLOROP, D3DTOP_ADDSIGNED);
  PushTS(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  PushTS(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
}

// Stage 1 passes the colour of stage 0 through and uses its own texture to shift the coordinates
// of stage 2, whose texture then multiplies that colour. The matrix is a rotation scaled by about
// 0.5, as 0.0771² + 0.4940² is about 0.25.
void BumpPreset() {
  PushTS(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  PushTS(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  PushTS(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  PushTS(1, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
  PushTS(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  PushTS(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  PushTS(1, D3DTSS_BUMPENVMAT00, FloatBits(0.0771f));
  PushTS(1, D3DTSS_BUMPENVMAT01, FloatBits(0.4940f));
  PushTS(1, D3DTSS_BUMPENVMAT10, FloatBits(-0.4940f));
  PushTS(1, D3DTSS_BUMPENVMAT11, FloatBits(0.0771f));
  PushTS(1, D3DTSS_BUMPENVLSCALE, FloatBits(1.0f));
  PushTS(1, D3DTSS_BUMPENVLOFFSET, FloatBits(0.0f));
  PushTS(2, D3DTSS_COLOROP, D3DTOP_MODULATE);
  PushTS(2, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  PushTS(2, D3DTSS_COLORARG2, D3DTA_CURRENT);
}

// Must follow StageSet for stage 1, because it replaces the coordinate index written there with
// camera-space position. The result is added to the frame at full strength (ONE, ONE).
void ProjectorPreset() {
  PushTS(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
  PushTS(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
  PushTS(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  PushTS(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  PushTS(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  PushTS(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  PushTS(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  PushTS(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  PushTS(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  PushTS(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  PushTS(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
  PushRS(D3DRS_SRCBLEND, D3DBLEND_ONE);
  PushRS(D3DRS_DESTBLEND, D3DBLEND_ONE);
  PushRS(D3DRS_ALPHABLENDENABLE, 1);
  PushRS(D3DRS_ALPHATESTENABLE, 0);
  PushTS(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION | 1);
  PushTS(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT4);
}

// Stage 1 = texture + texture alpha x current.
void AddedStage1(E3D_texture_ref* t) {
  StageSet(1, 1, t);
  PushTS(1, D3DTSS_COLOROP, D3DTOP_MODULATEALPHA_ADDCOLOR);
  PushTS(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  PushTS(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
}

// Draws what is set up so far and starts the next pass over the same triangles.
void Pass(E3D_texture_ref* t) {
  // The draw must come before the restore, which drops the states it depends on. Callers therefore
  // push a preset again after each Pass. The pass begun here is drawn by the next Pass or by the
  // final draw in I3D_setup_material.
  I3D_draw_current();
  I3D_restore_states();
  StageSet(0, 1, t);
}

void TexGen(int stage, std::uint32_t f) {
  if (!HardwarePath() || (gI3DCurrent.format_flags & 0x80000000u)) return;
  std::uint32_t tci;
  // Reflection wins when both bits are set; with neither, the stage keeps its vertex coordinates.
  if (f & 0x8)
    tci = D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR;
  else if (f & 0x4)
    tci = D3DTSS_TCI_CAMERASPACENORMAL;
  else
    return;
  // The low 16 bits hold the coordinate set and the high bits the generation mode. Set 1 with the
  // reflection vector becomes 0x30001, and masking first keeps an older mode from mixing in.
  std::uint32_t set = I3D_get_stage_state(stage, D3DTSS_TEXCOORDINDEX) & 0xFFFF;
  PushTS(stage, D3DTSS_TEXCOORDINDEX, tci | set);
  PushTS(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
}

// Flags 0x20, 0x40, 0x80 and 0x100 stand for stage_textures 0, 1, 2 and 3, and s is the number of
// stages the device can use at once. The last pass is left set up but not drawn;
// I3D_setup_material draws it.
void SetupKind0(E3D_material* m, int s) {
  const std::uint32_t fl = m->flags;
  E3D_texture_ref* const* t = m->stage_textures;
  const std::uint32_t f0 = m->stage_flags[0], f1 = m->stage_flags[1];
  // Blended materials use one texture in one pass. The first match wins in both choices: alpha,
  // add, darken for the blend, then texture 0 before texture 1.
  if (fl & kMaterialBlendedMask) {
    if (fl & 0x4)
      BlendPreset(gI3DBlendPairs.alpha);
    else if (fl & 0x8)
      BlendPreset(gI3DBlendPairs.add);
    else if (fl & 0x10)
      BlendPreset(gI3DBlendPairs.darken);
    if (fl & 0x20) {
      StageSet(0, 0, t[0]);
      AlphaTestBy(f0);
    } else if (fl & 0x40) {
      StageSet(0, 1, t[1]);
      TexGen(0, f1);
    }
    return;
  }
  const bool tex0 = fl & 0x20, tex1 = fl & 0x40, tex3 = fl & 0x100;
  // Texture 1 gets an additive pass of its own here. With s = 1 texture 3 does too, which makes
  // three passes; with s = 2 it shares the first pass on stage 1, which makes two.
  if (tex0 && tex3 && tex1) {
    if (s < 2) {
      StageSet(0, 0, t[0]);
      AlphaTestBy(f0);
      Pass(t[3]);
      AdditivePreset();
      Pass(t[1]);
      AdditivePreset();
    } else {
      StageSet(0, 0, t[0]);
      AddedStage1(t[3]);
      AlphaTestBy(f0);
      Pass(t[1]);
      AdditivePreset();
    }
  } else if (tex0 && tex3) {
    if (s > 1) {
      StageSet(0, 0, t[0]);
      AddedStage1(t[3]);
      AlphaTestBy(f0);
    } else {
      StageSet(0, 0, t[0]);
      AlphaTestBy(f0);
      Pass(t[3]);
      AdditivePreset();
    }
  } else if (tex0 && !tex1) {
    // With a third texture, dot3 is preferred to bump mapping, and a device with neither shows the
    // base texture alone.
    if (!(fl & 0x80)) {
      StageSet(0, 0, t[0]);
      AlphaTestBy(f0);
    } else if (gE3D.use_dot3) {
      StageSet(0, 1, t[2]);
      StageSet(1, 0, t[0]);
      DotProductPreset();
    } else if (gE3D.use_bump_env_map) {
      StageSet(0, 0, t[2]);
      I3D_bind_texture(1, t[0]);
      BumpPreset();
    } else {
      StageSet(0, 0, t[0]);
    }
  } else if (tex0 && tex1) {
    if (s > 1) {
      StageSet(0, 0, t[0]);
      AddedStage1(t[1]);
      AlphaTestBy(f0);
      // After AddedStage1, whose StageSet would otherwise wipe out the generation mode.
      TexGen(1, f1);
    } else {
      StageSet(0, 0, t[0]);
      AlphaTestBy(f0);
      Pass(t[1]);
      AdditivePreset();
    }
  } else if (tex1) {
    StageSet(0, 1, t[1]);
    AlphaTestBy(f0);
  } else {
    // Forgetting first means the null below can't match the cached value, so the device really
    // gets its texture cleared.
    I3D_forget_textures();
    I3D_bind_texture(0, nullptr);
  }
}

// Row-vector order: a is applied first, then b. The local result lets out be the same matrix as a
// or b.
void Mul4(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX* out) {
  D3DMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  *out = r;
}

// General inverse by cofactors; a singular matrix gives the identity.
D3DMATRIX Inverse4(const D3DMATRIX& src) {
  const float* m = &src.m[0][0];
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // inv already holds the cofactors transposed, so the first row of m times the first column of
  // inv is the determinant.
  float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  D3DMATRIX r = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  if (det == 0) return r;
  for (int i = 0; i < 16; ++i) (&r.m[0][0])[i] = inv[i] / det;
  return r;
}

// A factor's capability bit is its value less one: D3DBLEND_ZERO (1) tests bit 0 and
// D3DBLEND_SRCALPHA (5) tests 0x10. Zero is refused before it can make the shift count wrap.
bool BlendAllowed(std::uint32_t caps, std::uint32_t factor) {
  return factor >= 1 && (caps & (1u << (factor - 1)));
}

// Rows are in order of preference; the first whose two factors are both supported wins, and a zero
// pair comes back if none is.
I3D_blend_pair ChoosePair(const D3DCAPS8& caps, const std::uint32_t (*rows)[2], int count) {
  for (int i = 0; i < count; ++i)
    if (BlendAllowed(caps.SrcBlendCaps, rows[i][0]) && BlendAllowed(caps.DestBlendCaps, rows[i][1]))
      return {rows[i][0], rows[i][1]};
  return {};
}

}  // namespace

E3D_material* const kI3DTintMarker = &gTintMarkerStorage;

void I3D_forget_textures() {
  for (int i = 0; i < 4; ++i) {
    gI3DBindings.stage_ref[i] = Nothing<const E3D_texture_ref>();
    gI3DBindings.stage_texture[i] = Nothing<IDirect3DBaseTexture8>();
  }
}

// Also rewinds the batch position and asks for a restart, since positions in a forgotten buffer
// mean nothing.
void I3D_forget_streams() {
  gI3DBindings.fvf = 0xFFFFFFFFu;
  gI3DBindings.stream = Nothing<IDirect3DVertexBuffer8>();
  gI3DBindings.indices = Nothing<IDirect3DIndexBuffer8>();
  gI3DBindings.base_vertex = -1;
  gI3DBatch.position = 0;
  gI3DBatch.restart = 1;
}

// Forgetting the material as well forces the next I3D_setup_material through a full set-up instead
// of its shortcut.
void I3D_forget_state() {
  I3D_forget_textures();
  I3D_forget_streams();
  gI3DBindings.material = Nothing<const E3D_material>();
}

// Checks twice: the ref first, which avoids the slot lookup, then the texture, since different
// refs may name the same slot. A slot without a texture is loaded here on first use.
void I3D_bind_texture(int stage, E3D_texture_ref* ref) {
  if (stage < 0 || stage > 3 || ref == gI3DBindings.stage_ref[stage]) return;
  // Recorded before the lookup, so after a failed load the stage keeps its earlier texture and the
  // same ref isn't tried again until another is bound or the cache is forgotten.
  gI3DBindings.stage_ref[stage] = ref;
  IDirect3DBaseTexture8* texture = nullptr;
  if (ref) {
    E3D_texture_slot* slot = I3D_slot(ref->slot);
    if (!slot) return;
    if (!slot->texture && I3D_load_slot(ref) != 0) return;
    texture = slot->texture;
  }
  if (texture != gI3DBindings.stage_texture[stage]) {
    gI3DBindings.stage_texture[stage] = texture;
    if (gE3DDevice) gE3DDevice->SetTexture(DWORD(stage), texture);
  }
}

void I3D_draw_current() {
  I3D_current_batch& b = gI3DCurrent;
  IDirect3DDevice8* d = gE3DDevice;
  if (d) {
    if (b.fvf != gI3DBindings.fvf) {
      gI3DBindings.fvf = b.fvf;
      d->SetVertexShader(b.fvf);
    }
    if (b.vertex_buffer != gI3DBindings.stream) {
      gI3DBindings.stream = b.vertex_buffer;
      d->SetStreamSource(0, b.vertex_buffer, UINT(b.stride));
    }
    // In Direct3D 8 the base vertex is an argument of SetIndices, so a new base needs the call
    // even when the buffer is the same.
    if (b.index_buffer != gI3DBindings.indices || b.base_vertex != gI3DBindings.base_vertex) {
      gI3DBindings.indices = b.index_buffer;
      gI3DBindings.base_vertex = b.base_vertex;
      d->SetIndices(b.index_buffer, UINT(b.base_vertex));
    }
    // A batch left without a buffer (its creation failed) has nothing to draw from.
    if (b.triangle_count >= 1 && b.vertex_buffer && b.index_buffer)
      d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, UINT(b.first_vertex), UINT(b.vertex_count),
                              UINT(3 * b.first_triangle), UINT(b.triangle_count));
  }
  gI3DBatch.position += b.last_lock_count;
  // Counted per draw, so a material drawn in three passes adds its triangles three times.
  if (b.triangle_count > 0) gE3DStats.polygons += b.triangle_count;
}

// Two-component coordinates are extended with 1 as the third, so the offset belongs in the third
// row: u = 0.25 moves 0.5 to 0.75. A fourth-row offset would have no effect.
void I3D_texture_scroll(int stage, float u, float v) {
  if (stage < 0 || stage > 3) return;
  D3DMATRIX& m = gScrollMatrices[stage];
  m = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {u, v, 1, 0}, {0, 0, 0, 1}}};
  // Drops any generation mode so that the matrix acts on the vertex coordinates, and keeps the set
  // number.
  PushTS(stage, D3DTSS_TEXCOORDINDEX, I3D_get_stage_state(stage, D3DTSS_TEXCOORDINDEX) & 0xFFFF);
  PushTS(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  I3D_set_transform(D3DTS_TEXTURE0 + stage, &m, 1);
}

void I3D_texture_projection(int stage) {
  if (stage < 0 || stage > 3) return;
  const float* r = gE3DCameraRotation;
  const float* p = gE3DCameraPosition;
  D3DMATRIX v{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) v.m[i][j] = r[j * 3 + i];
  for (int j = 0; j < 3; ++j) v.m[3][j] = -(p[0] * r[j] + p[1] * r[3 + j] + p[2] * r[6 + j]);
  v.m[3][3] = 1;
  // The projector is the eye itself: its view is camera space (the identity)
  // and its projection the view's.
  D3DMATRIX pb;
  // Projection first, then the bias, which turns clip space into texture coordinates.
  Mul4(gI3DProjection, kI3DTextureBias, &pb);
  Mul4(Inverse4(v), pb, &gProjectionMatrices[stage]);
  I3D_set_transform(D3DTS_TEXTURE0 + stage, &gProjectionMatrices[stage], 1);
}

// Expects a matrix from I3D_texture_projection: the first two coordinates are divided by the
// third. Clamping stops the image from repeating outside its edges.
void I3D_projected_texgen(int stage) {
  PushTS(stage, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
  PushTS(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
  PushTS(stage, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
  PushTS(stage, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
}

// Has three ways through: the tint, which ignores the material; a bare draw when the material is
// already set up; and a full set-up. States stay pushed on return, which is what lets the next
// call take a short way.
void I3D_setup_material(E3D_material* m) {
  if (gE3DTintOn) {
    // The tint is pushed once and serves each following batch. When it goes off, the marker
    // matches no real material, so the next one is set up in full.
    if (gI3DBindings.material != kI3DTintMarker) {
      gI3DBindings.material = kI3DTintMarker;
      I3D_restore_states();
      TintPreset();
    }
    I3D_draw_current();
    return;
  }
  if (!m) return;
  const int s = gE3D.max_simultaneous_textures;
  const int n = m->stage_count;
  // With fewer device stages than the material has, the states left behind may be those of a later
  // pass. For s = 1 and n = 2 the additive pass would still be in force, so the set-up has to
  // start again.
  if (m == gI3DBindings.material && s >= n) {
    I3D_draw_current();
    return;
  }
  gI3DBindings.material = m;
  ++gE3DStats.material_changes;
  // Must precede the scrolling below, whose pushed states it would otherwise remove.
  I3D_restore_states();

  if (HardwarePath() && (m->flags & (kMaterialScroll | 0x40000)) && m->scroll) {
    // i walks the material's stages and k the device's, which are filled without gaps: with flags
    // on stages 0 and 3 only, the scroll of stage 3 goes to device stage 1. A used stage with no
    // scroll still advances k. The first four floats are u, the next four v.
    for (int i = 0, k = 0; i < 4; ++i) {
      if (m->stage_flags[i] == 0) continue;
      float u = m->scroll[i], v = m->scroll[4 + i];
      if (u != 0 || v != 0) I3D_texture_scroll(k, u, v);
      ++k;
    }
  }

  E3D_texture_ref* const* t = m->stage_textures;
  // The top byte picks the kind of material; zero and unlisted values take the flag-driven
  // SetupKind0.
  switch (m->flags >> 24) {
    case 1:
      I3D_texture_projection(0);
      I3D_projected_texgen(0);
      I3D_bind_texture(0, t[0]);
      break;
    case 2:
      I3D_bind_texture(0, t[0]);
      PushTS(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
      // Three components, as a cube map lookup takes a direction rather than a pair of
      // coordinates.
      PushTS(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
      PushRS(D3DRS_LOCALVIEWER, 1);
      // The base state leaves normals unnormalised, and scaled ones would bend the reflection
      // vector.
      PushRS(D3DRS_NORMALIZENORMALS, 1);
      break;
    case 3:
      // The bump path uses three stages at once, then lays texture 3 over the result in a second,
      // alpha-tested pass.
      if (n > 2 && gE3D.use_bump_env_map) {
        StageSet(0, 0, t[0]);
        StageSet(1, 1, t[2]);
        I3D_bind_texture(2, t[1]);
        // The camera-space normal gives the coordinates that stage 1 shifts.
        PushTS(2, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
        PushTS(2, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
        BumpPreset();
        I3D_draw_current();
        I3D_restore_states();
        AlphaTestPreset();
        I3D_bind_texture(0, t[3]);
      } else {
        SetupKind0(m, s);
      }
      break;
    case 4:
      StageSet(0, 0, t[0]);
      StageSet(1, 1, t[3]);
      ProjectorPreset();
      break;
    case 5:
      StageSet(0, 0, t[0]);
      StageSet(1, 1, t[3]);
      PushTS(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
      PushTS(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
      PushTS(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
      break;
    default:
      SetupKind0(m, s);
      break;
  }
  I3D_draw_current();
}

void I3D_draw_batch() {
  if (gI3DCurrent.triangle_count <= 0) return;
  // Set as the base so that the material setup's own restores keep it.
  const bool wire = gI3DCurrent.node && (gI3DCurrent.node->flags & kNodeWireframe);
  if (wire) I3D_set_render_state(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
  I3D_setup_material(gI3DCurrent.material);
  // Solid is the base fill mode; without this, later batches would be drawn as wireframe too.
  if (wire) I3D_set_render_state(D3DRS_FILLMODE, D3DFILL_SOLID);
}

// Needs a device. On failure the earlier pairs are kept.
win32::HRESULT I3D_choose_blend_pairs() {
  D3DCAPS8 caps;
  if (!gE3DDevice || FAILED(gE3DDevice->GetDeviceCaps(&caps))) return E_FAIL;
  // Each table runs from the preferred pair to ONE, ZERO, which simply overwrites the frame.
  static constexpr std::uint32_t kAlpha[][2] = {{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
                                                {D3DBLEND_INVSRCCOLOR, D3DBLEND_INVDESTCOLOR},
                                                {D3DBLEND_ONE, D3DBLEND_ZERO}};
  static constexpr std::uint32_t kAdd[][2] = {{D3DBLEND_SRCALPHA, D3DBLEND_ONE},
                                              {D3DBLEND_ONE, D3DBLEND_ONE},
                                              {D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR},
                                              {D3DBLEND_INVSRCCOLOR, D3DBLEND_ONE},
                                              {D3DBLEND_INVDESTCOLOR, D3DBLEND_INVSRCCOLOR},
                                              {D3DBLEND_SRCCOLOR, D3DBLEND_ONE},
                                              {D3DBLEND_ONE, D3DBLEND_ZERO}};
  static constexpr std::uint32_t kDarken[][2] = {{D3DBLEND_INVSRCALPHA, D3DBLEND_INVSRCCOLOR},
                                                 {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR},
                                                 {D3DBLEND_INVDESTALPHA, D3DBLEND_INVSRCCOLOR},
                                                 {D3DBLEND_SRCALPHASAT, D3DBLEND_INVSRCCOLOR},
                                                 {D3DBLEND_ONE, D3DBLEND_ZERO}};
  gI3DBlendPairs.alpha = ChoosePair(caps, kAlpha, 3);
  gI3DBlendPairs.add = ChoosePair(caps, kAdd, 7);
  gI3DBlendPairs.darken = ChoosePair(caps, kDarken, 5);
  return S_OK;
}

// Sets base states, not pushed ones, so these are what I3D_restore_states goes back to. The result
// comes from choosing the blend pairs and is a failure when there is no device.
win32::HRESULT I3D_apply_render_options() {
  const int* o = gE3DRenderOptions;
  I3D_set_render_state(D3DRS_CULLMODE, o[2] ? D3DCULL_CW : D3DCULL_NONE);
  I3D_set_render_state(D3DRS_DITHERENABLE, o[3] ? 1 : 0);
  I3D_set_render_state(D3DRS_ZENABLE, o[0] ? 1 : 0);
  I3D_set_render_state(D3DRS_ZWRITEENABLE, o[0] ? 1 : 0);
  // Equal depth has to pass, or the second pass over the same triangles would be rejected by the
  // depth the first one wrote.
  I3D_set_render_state(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  I3D_set_render_state(D3DRS_CLIPPING, 0);
  I3D_set_render_state(D3DRS_LIGHTING, o[7] ? 1 : 0);
  I3D_set_stage_state(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  I3D_set_stage_state(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  I3D_set_stage_state(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  I3D_set_stage_state(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  I3D_set_stage_state(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  I3D_set_stage_state(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  const std::uint32_t filter = o[4] ? D3DTEXF_LINEAR : D3DTEXF_POINT;
  for (int stage = 0; stage < 4; ++stage) {
    I3D_set_stage_state(stage, D3DTSS_MINFILTER, filter);
    I3D_set_stage_state(stage, D3DTSS_MAGFILTER, filter);
  }
  I3D_set_render_state(D3DRS_FILLMODE, D3DFILL_SOLID);
  I3D_set_render_state(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  const std::uint32_t address = o[6] ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
  for (int stage = 0; stage < 2; ++stage) {
    I3D_set_stage_state(stage, D3DTSS_MIPFILTER, o[5] ? D3DTEXF_LINEAR : D3DTEXF_POINT);
    I3D_set_stage_state(stage, D3DTSS_ADDRESSU, address);
    I3D_set_stage_state(stage, D3DTSS_ADDRESSV, address);
  }
  I3D_set_render_state(D3DRS_LOCALVIEWER, 1);
  I3D_set_render_state(D3DRS_NORMALIZENORMALS, 0);
  return I3D_choose_blend_pairs();
}

// Null brings back the defaults; otherwise options must point to kE3DRenderOptions ints.
win32::HRESULT E3D_set_render_options(const int* options) {
  std::memcpy(gE3DRenderOptions, options ? options : kDefaultOptions, sizeof gE3DRenderOptions);
  return I3D_apply_render_options();
}

void I3D_reset_pipeline() {
  I3D_set_transform(D3DTS_TEXTURE1, &kTexture1Reset, 1);
  I3D_reset_software_loops();
  gI3DBatch.restart = 1;
  I3D_dispatch_lights_off();
  I3D_derive_path();
}

namespace {

win32::HRESULT RestoreResources() { return I3D_create_batch_buffers() == 0 ? S_OK : E_FAIL; }

// The cache is forgotten first because it doesn't describe a new or reset device, and matching
// values would be skipped. Options go back to their defaults here.
win32::HRESULT ChooseKernels() {
  I3D_forget_state();
  if (win32::HRESULT hr = E3D_set_render_options(nullptr); FAILED(hr)) return hr;
  I3D_reset_pipeline();
  return S_OK;
}

win32::HRESULT Invalidate() {
  I3D_release_all_static_buffers();
  I3D_release_batch_buffers();
  // After the releases, so that a new buffer placed at an old address can't be taken for one still
  // bound.
  I3D_forget_state();
  return S_OK;
}

win32::HRESULT ResetPipeline() {
  I3D_reset_pipeline();
  return S_OK;
}

const I3D_static_buffer_hooks kStaticBufferHooks = {I3D_release_all_static_buffers,
                                                    I3D_create_all_static_buffers};

}  // namespace

// Runs once; later calls return at once, so hooks aren't added twice.
void I3D_install_render_units() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  I3D_add_device_hook(I3D_device_step::kRestoreResources, RestoreResources);
  I3D_add_device_hook(I3D_device_step::kChooseKernels, ChooseKernels);
  I3D_add_device_hook(I3D_device_step::kInvalidate, Invalidate);
  I3D_add_device_hook(I3D_device_step::kResetPipeline, ResetPipeline);
  I3D_set_static_buffer_hooks(&kStaticBufferHooks);
  gI3DFrameSeams.set_projection = I3D_set_frustum;
  gI3DFrameSeams.forget_state = I3D_forget_state;
  // The zeroed cache would read as null already bound; sentinels make the first bindings reach the
  // device.
  I3D_forget_state();
}

namespace {
// The render units take part in the device's life as soon as they are linked in.
[[maybe_unused]] const int gInstalled = (I3D_install_render_units(), 0);
}  // namespace
