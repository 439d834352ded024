/*
 * Brings the Direct3D device up and down and keeps the engine state that depends on it. The game
 * calls E3D_init, then E3D_get_device_properties, then E3D_set_device_properties: the last checks
 * the settings against processor and device flags that the second stored in gE3D. It then picks a
 * display mode and has the host build the 3D environment. The host's overrides create and release
 * the shared buffers and run the steps that other units registered as hooks. Creation and release
 * pass through live counters, which E3D_exit reads to report leftovers.
 */
#include "engine/e3d_device.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/cpu_features.h"
#include "engine/frame.h"
#include "engine/math_kernel_sets.h"
#include "engine/state_cache.h"
#include "platform/win32/messagebox.h"

using namespace d3d8;
using win32::HRESULT;

I3D_engine_state gE3D;
IDirect3DDevice8* gE3DDevice = nullptr;
IDirect3D8* gE3DD3D = nullptr;
std::uint32_t gE3DRenderFlags = kE3DRenderFlagsDefault;
float gE3DDepthScale = 1.0f;
int gE3DShowErrors = 0;
std::int32_t gAppActive[2] = {0, 0};
I3D_shared_objects gI3DShared;
I3D_host_class I3D_host;

namespace {

// Calls to E3D_get_device_properties since the last E3D_init; anything above one is refused.
int gPropertiesCalls = 0;

// The lists live inside the function and are built on first use, so a hook can be registered from
// another unit's static initialiser before this file's globals exist. The array is indexed by the
// enum value and has one slot per step, so a new step needs a larger array.
std::vector<I3D_device_hook>& Hooks(I3D_device_step step) {
  static std::vector<I3D_device_hook> hooks[7];
  return hooks[int(step)];
}

// Folds only ASCII letters. A text that ends before the pattern does is no match, and an empty
// pattern matches everything.
bool StartsWithNoCase(const char* text, const char* pattern) {
  for (; *pattern; ++text, ++pattern) {
    if (!*text) return false;
    char a = *text, b = *pattern;
    if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// Sorts formats into the two depths the game knows. 24-bit R8G8B8 counts as 32, the 555 formats
// count as 16, and 0 marks a format that is not offered.
int ModeBits(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
      return 32;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
      return 16;
    default:
      return 0;
  }
}

bool Whitelisted(UINT w, UINT h) {
  static constexpr UINT kSizes[][2] = {{640, 400},  {640, 480},  {800, 600},   {1024, 768},
                                       {1152, 864}, {1280, 960}, {1280, 1024}, {1600, 1200}};
  for (auto& s : kSizes)
    if (s[0] == w && s[1] == h) return true;
  return false;
}

// Stores the flags twice, in gI3DCpuFlags and in gE3D. The checks and path choices in this file
// read the gE3D copy, which stays at zero until this has run.
void ReadProcessorFlags() {
  I3D_cpu_flags& f = gI3DCpuFlags;
  I3D_get_cpu_features(&f.mmx, &f.amd3dnow, &f.sse, &f.sse2, &f.cmov);
  gE3D.cpu_mmx = f.mmx, gE3D.cpu_3dnow = f.amd3dnow, gE3D.cpu_sse = f.sse, gE3D.cpu_sse2 = f.sse2;
  gE3D.cpu_cmov = f.cmov;
}

// Counts what the device made; on failure the out pointer stays null.
template <class Resource>
HRESULT Counted(HRESULT hr, Resource** out, int& live) {
  if (SUCCEEDED(hr))
    ++live;
  else
    *out = nullptr;
  return hr;
}

// Takes the pointer by reference and clears it, so a second release of the same variable neither
// touches the object nor lowers the counter again. The counter drops by one even if the device
// still holds a reference of its own.
template <class Resource>
void ReleaseCounted(Resource*& r, int& live) {
  if (!r) return;
  r->Release();
  r = nullptr;
  --live;
}

}  // namespace

void I3D_add_device_hook(I3D_device_step step, I3D_device_hook hook) { Hooks(step).push_back(hook); }

HRESULT I3D_run_device_hooks(I3D_device_step step) {
  // Stops at the first failure, so later hooks of the step do not run. A hook must not register
  // another one for the step being run: push_back may move the list under this loop.
  for (I3D_device_hook h : Hooks(step))
    if (HRESULT hr = h(); FAILED(hr)) return hr;
  return S_OK;
}

// ---- reports ----------------------------------------------------------------

void I3D_error_box(const char* text) {
  // The engine's texts are silent by design; the switch below lets a
  // developer read them without changing the program's behaviour.
  static const bool debug = std::getenv("DROVANE_E3D_DEBUG") != nullptr;
  if (debug) std::fprintf(stderr, "E3D: %s\n", text);
  if (gE3DShowErrors) win32::MessageBox(nullptr, text, "ERROR:", win32::MB_OK | win32::MB_ICONWARNING);
}

void I3D_error_boxf(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  // Texts longer than 511 characters are cut, and the result is still terminated.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  I3D_error_box(text);
}

// ---- counted resources --------------------------------------------------------

HRESULT I3D_create_vertex_buffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                 IDirect3DVertexBuffer8** out) {
  *out = nullptr;
  // The out pointer is cleared before this test, so callers get null both without a device and
  // when the device refuses.
  if (!gE3DDevice) return E_FAIL;
  return Counted(gE3DDevice->CreateVertexBuffer(length, usage, fvf, pool, out), out,
                 gE3D.live_vertex_buffers);
}

HRESULT I3D_create_index_buffer(UINT length, DWORD usage, D3DPOOL pool, IDirect3DIndexBuffer8** out) {
  *out = nullptr;
  if (!gE3DDevice) return E_FAIL;
  // Indices are fixed at 16 bits, so length, which is in bytes, must be twice the index count.
  return Counted(gE3DDevice->CreateIndexBuffer(length, usage, D3DFMT_INDEX16, pool, out), out,
                 gE3D.live_index_buffers);
}

HRESULT I3D_create_texture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                           IDirect3DTexture8** out) {
  *out = nullptr;
  if (!gE3DDevice) return E_FAIL;
  return Counted(gE3DDevice->CreateTexture(width, height, levels, usage, format, pool, out), out,
                 gE3D.live_textures);
}

HRESULT I3D_create_cube_texture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DCubeTexture8** out) {
  *out = nullptr;
  if (!gE3DDevice) return E_FAIL;
  // Cube textures share the counter of the flat ones, so the exit report gives one sum for both
  // kinds.
  return Counted(gE3DDevice->CreateCubeTexture(edge, levels, usage, format, pool, out), out,
                 gE3D.live_textures);
}

void I3D_release_vertex_buffer(IDirect3DVertexBuffer8*& b) { ReleaseCounted(b, gE3D.live_vertex_buffers); }

void I3D_release_index_buffer(IDirect3DIndexBuffer8*& b) { ReleaseCounted(b, gE3D.live_index_buffers); }

void I3D_release_texture(IDirect3DTexture8*& t) { ReleaseCounted(t, gE3D.live_textures); }

void I3D_release_cube_texture(IDirect3DCubeTexture8*& t) { ReleaseCounted(t, gE3D.live_textures); }

// ---- the host -------------------------------------------------------------------

HRESULT I3D_host_class::ConfirmDevice(D3DCAPS8* caps, DWORD behaviour, D3DFORMAT format) {
  // The four overrides only forward, which leaves the work in free functions that can be called
  // without the host object.
  return I3D_confirm_device(caps, behaviour, format);
}
HRESULT I3D_host_class::RestoreDeviceObjects() { return I3D_restore_device_objects(); }
HRESULT I3D_host_class::InvalidateDeviceObjects() { return I3D_invalidate_device_objects(); }
HRESULT I3D_host_class::DeleteDeviceObjects() { return I3D_delete_device_objects(); }

void I3D_host_defaults(I3D_host_class& host) {
  host.window_title = "Talmirator";
  host.use_depth_buffer = true;
  host.min_depth_bits = 16;
  host.min_stencil_bits = 0;
  host.creation_width = 0;
  host.creation_height = 0;
  host.show_cursor_when_fullscreen = true;
  host.frame_moving = true;
  host.current_adapter = 0;
  host.d3d = nullptr;
  host.device = nullptr;
  // Pointed at gAppActive before the two setters below run, so that the host's state is kept in
  // the pair the rest of the engine reads.
  host.flags = gAppActive;
  host.set_active(false);
  host.set_ready(false);
}

// Accepts a device only if it rasterises in hardware; the behaviour flags and the format play no
// part.
HRESULT I3D_confirm_device(const D3DCAPS8* caps, DWORD, D3DFORMAT) {
  return caps && (caps->DevCaps & D3DDEVCAPS_HWRASTERIZATION) ? S_OK : E_FAIL;
}

// Runs after the host has a device and copies its pointers first, because the counted create
// functions refuse to work while gE3DDevice is null. On failure it returns at once and leaves what
// was already made in gI3DShared, where I3D_invalidate_device_objects can release it.
HRESULT I3D_restore_device_objects() {
  gE3DDevice = I3D_host.device;
  gE3DD3D = I3D_host.d3d;
  if (!gE3DDevice) return E_FAIL;
  I3D_shared_objects& s = gI3DShared;
  if (FAILED(I3D_create_vertex_buffer(kE3DVertexBufferABCount * 32, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                      kE3DFvfTL1, D3DPOOL_DEFAULT, &s.vertex_buffer_a)) ||
      FAILED(I3D_create_vertex_buffer(kE3DVertexBufferABCount * 48, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                      kE3DFvfTL3, D3DPOOL_DEFAULT, &s.vertex_buffer_b)) ||
      FAILED(I3D_create_vertex_buffer(kE3DVertexBufferCDCount * 32, D3DUSAGE_DYNAMIC, kE3DFvfTL1,
                                      D3DPOOL_SYSTEMMEM, &s.vertex_buffer_c)) ||
      FAILED(I3D_create_vertex_buffer(kE3DVertexBufferCDCount * 48, D3DUSAGE_DYNAMIC, kE3DFvfTL3,
                                      D3DPOOL_SYSTEMMEM, &s.vertex_buffer_d)))
    return E_FAIL;
  // Two bytes per index: 90000 indices take 180000 bytes. The largest vertex buffer holds 30000
  // vertices, so 16-bit indices reach every one.
  if (FAILED(I3D_create_index_buffer(kE3DSharedIndexCount * 2, D3DUSAGE_DYNAMIC, D3DPOOL_SYSTEMMEM,
                                     &s.index_buffer)))
    return E_FAIL;
  // The non-throwing form turns a failed allocation into E_OUTOFMEMORY instead of an exception;
  // the trailing parentheses zero the codes.
  s.clip_codes.reset(new (std::nothrow) std::uint8_t[kE3DVertexBufferCDCount]());
  if (!s.clip_codes) return E_OUTOFMEMORY;

  if (HRESULT hr = I3D_create_texture(1, 1, 1, 0, D3DFMT_R5G6B5, D3DPOOL_DEFAULT, &s.white_texture);
      FAILED(hr))
    return hr;
  // A default-pool texture cannot be locked unless it is dynamic, so the white texel is written to
  // a system-memory twin and copied over with UpdateTexture. 0xFFFF sets all 5, 6 and 5 colour
  // bits, which is white.
  IDirect3DTexture8* staging = nullptr;
  if (HRESULT hr = I3D_create_texture(1, 1, 1, 0, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, &staging); FAILED(hr))
    return hr;
  D3DLOCKED_RECT lr;
  if (SUCCEEDED(staging->LockRect(0, &lr, nullptr, 0))) {
    std::uint16_t white = 0xFFFF;
    std::memcpy(lr.pBits, &white, 2);
    staging->UnlockRect(0);
  }
  HRESULT hr = gE3DDevice->UpdateTexture(staging, s.white_texture);
  // Released before the copy's result is tested, so a failed copy does not leave the staging
  // texture counted as live.
  I3D_release_texture(staging);
  if (FAILED(hr)) return hr;

  // The order is fixed: hook resources first, then the kernels, then the texture slots. The first
  // failure ends the restore.
  if (HRESULT r = I3D_run_device_hooks(I3D_device_step::kRestoreResources); FAILED(r)) return r;
  if (HRESULT r = HRESULT(I3D_choose_kernels()); FAILED(r)) return r;
  if (HRESULT r = I3D_run_device_hooks(I3D_device_step::kCreateTextures); FAILED(r)) return r;
  return S_OK;
}

// Returns an HRESULT as an int, which the restore step casts back. The flags below are filled by
// position, so their order must match the members of I3D_cpu_flags.
int I3D_choose_kernels() {
  I3D_init_state_cache();
  // The processor flags as the engine sees them: a path refused for the
  // processor is never chosen here either.
  I3D_cpu_flags flags{gE3D.cpu_mmx, gE3D.cpu_3dnow, gE3D.cpu_sse, gE3D.cpu_sse2, gE3D.cpu_cmov};
  I3D_choose_math_kernels(flags);
  if (HRESULT r = I3D_run_device_hooks(I3D_device_step::kChooseKernels); FAILED(r)) return r;
  // Comes last, so the view and fog are applied with the state cache and the kernels already in
  // place.
  I3D_reapply_view_and_fog();
  return 0;
}

HRESULT I3D_invalidate_device_objects() {
  // Hooks release their own objects while the shared ones still exist. Their result is ignored, so
  // the shared objects are released even when a hook fails.
  I3D_run_device_hooks(I3D_device_step::kInvalidate);
  I3D_shared_objects& s = gI3DShared;
  I3D_release_vertex_buffer(s.vertex_buffer_a);
  I3D_release_vertex_buffer(s.vertex_buffer_b);
  I3D_release_vertex_buffer(s.vertex_buffer_c);
  I3D_release_vertex_buffer(s.vertex_buffer_d);
  I3D_release_index_buffer(s.index_buffer);
  I3D_release_texture(s.white_texture);
  s.clip_codes.reset();
  // Bindings hold references; drop them so a reset finds no default-pool object alive.
  if (gE3DDevice) {
    for (DWORD stage = 0; stage < 4; ++stage) gE3DDevice->SetTexture(stage, nullptr);
    gE3DDevice->SetStreamSource(0, nullptr, 0);
    gE3DDevice->SetIndices(nullptr, 0);
  }
  return S_OK;
}

// Same work as invalidation. If both run in turn, the second finds null pointers here, but the
// kInvalidate hooks run again and must accept that.
HRESULT I3D_delete_device_objects() { return I3D_invalidate_device_objects(); }

int I3D_alloc_tables() { return FAILED(I3D_run_device_hooks(I3D_device_step::kAllocTables)) ? -1 : 0; }

// Builds the code from bits: 1 hardware transform, 2 SSE, 4 3DNow!, 8 neither processor set, 16
// SSE2 on top of SSE. With hardware transform the processor bits come from what the processor has,
// since the use flags exclude each other: SSE and SSE2 give 1 + 2 + 16 = 19. Software SSE without
// SSE2 gives 2.
std::uint8_t I3D_derive_path() {
  std::uint8_t code;
  if (gE3D.use_hw_tnl) {
    if (gE3D.cpu_sse && gE3D.cpu_sse2)
      code = 1 + 2 + 16;
    else if (gE3D.cpu_sse)
      code = 1 + 2;
    else if (gE3D.cpu_3dnow)
      code = 1 + 4;
    else
      code = 1 + 8;
  } else if (gE3D.use_sse) {
    code = gE3D.cpu_sse2 ? 2 + 16 : 2;
  } else if (gE3D.use_3dnow) {
    code = 4;
  } else {
    code = 8;
  }
  gE3D.path_code = code;
  return code;
}

// ---- the game's interface ---------------------------------------------------------

int E3D_init(win32::HINSTANCE instance, win32::HWND window) {
  // Counting starts afresh, so the report in E3D_exit covers this run only.
  gE3D.live_index_buffers = gE3D.live_vertex_buffers = gE3D.live_textures = 0;
  // A new engine answers its properties again.
  gPropertiesCalls = 0;
  I3D_host_defaults(I3D_host);
  I3D_host.window = window;
  // Hooks for kAllocTables must be registered before E3D_init, and their tables exist before the
  // host is created.
  if (I3D_alloc_tables() != 0) return -1;
  return I3D_host.Create(instance);
}

void E3D_exit() {
  // The host goes first, while the device pointers are still valid. They are then cleared, so the
  // exit hooks can release objects but the counted functions create no new ones. The counters are
  // read only after those hooks, because slot textures are released there.
  I3D_host.Cleanup3DEnvironment();
  gE3DDevice = nullptr;
  gE3DD3D = nullptr;
  I3D_run_device_hooks(I3D_device_step::kExitRelease);
  if (gE3D.live_index_buffers)
    I3D_error_boxf(" Internal Error 7230: after cleanup there are still %d index buffers allocated",
                   gE3D.live_index_buffers);
  if (gE3D.live_vertex_buffers)
    I3D_error_boxf(" Internal Error 7231: after cleanup there are still %d vertex buffers allocated",
                   gE3D.live_vertex_buffers);
  if (gE3D.live_textures)
    I3D_error_boxf(" Internal Error 7232: after cleanup there are still %d texture buffers allocated",
                   gE3D.live_textures);
  I3D_frame_exit();
}

HRESULT E3D_get_device_properties(E3D_device_properties* p) {
  // Counted before any check, so a call that fails also uses up the single answer until the next
  // E3D_init.
  if (++gPropertiesCalls > 1) {
    I3D_error_box(" Internal Error 1911: E3D_get_device_properties called more than once!");
    return E_FAIL;
  }
  if (!p) return E_FAIL;
  ReadProcessorFlags();
  FrameworkAdapter* adapter = I3D_host.CurrentAdapter();
  FrameworkDevice* dev = I3D_host.CurrentDevice();
  if (!adapter || !dev) return E_FAIL;
  const D3DCAPS8& caps = dev->caps;

  p->mode_count = 0;
  // Eight listed sizes at two depths make at most 16 distinct entries, exactly kE3DMaxModes. Modes
  // that differ only in ways the game cannot see, such as X8R8G8B8 and A8R8G8B8 at 800 x 600, are
  // merged into one.
  for (const FrameworkMode& m : dev->modes) {
    if (p->mode_count >= kE3DMaxModes) break;
    if (!Whitelisted(m.width, m.height)) continue;
    int bits = ModeBits(m.format);
    if (bits == 0) continue;
    bool known = false;
    for (int i = p->mode_count - 1; i >= 0; --i)
      if (p->modes[i].width == int(m.width) && p->modes[i].height == int(m.height) &&
          p->modes[i].bits == bits) {
        known = true;
        break;
      }
    if (!known) p->modes[p->mode_count++] = {int(m.width), int(m.height), bits};
  }

  p->has_mmx = gE3D.cpu_mmx;
  p->has_sse = gE3D.cpu_sse;
  p->has_sse2 = gE3D.cpu_sse2;
  p->has_3dnow = gE3D.cpu_3dnow;

  // The low two bytes hold major and minor version, and both must be at least 1: 0xFFFE0101,
  // version 1.1, gives 1, while 0xFFFE0100 gives 0.
  DWORD vs = caps.VertexShaderVersion;
  int shader = ((vs >> 8) & 0xFF) >= 1 && (vs & 0xFF) >= 1 ? 1 : 0;
  p->has_vertex_shader = p->has_vertex_shader_2 = shader;
  gE3D.has_vertex_shader = gE3D.has_vertex_shader_2 = shader;

  p->has_hw_tnl = gE3D.has_hw_tnl = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) ? 1 : 0;
  p->has_dot3 = (caps.TextureOpCaps & D3DTEXOPCAPS_DOTPRODUCT3) ? 1 : 0;
  p->has_bump_env_map = (caps.TextureOpCaps & D3DTEXOPCAPS_BUMPENVMAP) ? 1 : 0;
  gE3D.has_fog_table = (caps.RasterCaps & D3DPRASTERCAPS_FOGTABLE) ? 1 : 0;
  gE3D.max_simultaneous_textures = std::uint8_t(caps.MaxSimultaneousTextures);

  // Texture support is asked for against the format on screen: the desktop's in a window, the
  // current mode's in fullscreen.
  D3DFORMAT display = adapter->desktop.Format;
  if (!I3D_host.windowed && dev->current_mode < dev->modes.size())
    display = dev->modes[dev->current_mode].format;
  p->has_dxt1 = gE3D.has_dxt1 =
      I3D_host.d3d && SUCCEEDED(I3D_host.d3d->CheckDeviceFormat(I3D_host.current_adapter, D3DDEVTYPE_HAL,
                                                                display, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT1))
          ? 1
          : 0;

  // The smaller of the two limits, so a square texture of this size fits: 4096 by 2048 gives 2048.
  int max_size = int(std::min(caps.MaxTextureWidth, caps.MaxTextureHeight));
  p->max_texture_size = gE3D.device_max_texture_size = max_size;

  float l = caps.GuardBandLeft, t = caps.GuardBandTop, r = caps.GuardBandRight, b = caps.GuardBandBottom;
  // A zero edge means no usable guard band and keeps the default flags; edges at 1e8 or beyond
  // count as unlimited. These assignments replace the whole word, so the quirk bit below and the
  // occlusion bit from E3D_set_device_properties have to be added afterwards.
  if (l == 0 || t == 0 || r == 0 || b == 0)
    gE3DRenderFlags = 7;
  else if (l <= -1e8f && t <= -1e8f && r >= 1e8f && b >= 1e8f)
    gE3DRenderFlags = (caps.Caps3 & D3DCAPS3_BIT_200) ? 119 : 55;
  else
    gE3DRenderFlags = 31;
  // Pulls each edge 2% towards zero, so the clipper's limits stay inside the device's: -4096
  // becomes -4014.08.
  gE3D.guard_left = l * 0.98f;
  gE3D.guard_top = t * 0.98f;
  gE3D.guard_right = r * 0.98f;
  gE3D.guard_bottom = b * 0.98f;

  const char* description = adapter->identifier.Description;
  if (StartsWithNoCase(description, "NVIDIA GeForce") || StartsWithNoCase(description, "ASUS AGP-V7700"))
    gE3DRenderFlags |= kE3DRenderFlagAdapterQuirk;

  p->is_vendor_104a = adapter->identifier.VendorId == 0x104A ? 1 : 0;
  gE3D.vendor_121a = adapter->identifier.VendorId == 0x121A ? 1 : 0;
  return S_OK;
}

HRESULT E3D_set_device_properties(const E3D_device_settings* s) {
  if (!s) return E_FAIL;
  // Negative sizes become 0 first; converted directly to unsigned they would turn into huge
  // values.
  I3D_host.ResizeWindowClient(UINT(std::max(0, s->width)), UINT(std::max(0, s->height)));

  // Reduced to 0 or 1 so that the sum below counts how many paths were chosen.
  gE3D.use_sse = s->use_sse ? 1 : 0;
  gE3D.use_3dnow = s->use_3dnow ? 1 : 0;
  gE3D.use_hw_tnl = s->use_hw_tnl ? 1 : 0;
  gE3D.dynamic_lighting = s->dynamic_lighting;
  gE3D.occlusion = s->occlusion;
  gE3D.use_dot3 = s->use_dot3;
  gE3D.use_bump_env_map = s->use_bump_env_map;
  gE3D.texture_detail = s->texture_detail;

  if (gE3D.use_sse + gE3D.use_3dnow + gE3D.use_hw_tnl > 1) {
    I3D_error_boxf(" Internal Error 2913: multiple transform devices selected! SSE=%d 3DNOW=%d TnL=%d",
                   gE3D.use_sse, gE3D.use_3dnow, gE3D.use_hw_tnl);
    return E_FAIL;
  }
  // The software paths run processor instructions: one the processor lacks is refused.
  if ((gE3D.use_sse && !gE3D.cpu_sse) || (gE3D.use_3dnow && !gE3D.cpu_3dnow)) {
    I3D_error_boxf(" Internal Error 2915: transform device not supported by the processor! SSE=%d 3DNOW=%d",
                   gE3D.use_sse, gE3D.use_3dnow);
    // With both switches off, a later I3D_derive_path yields the plain code 8 instead of a path
    // the processor cannot run.
    gE3D.use_sse = gE3D.use_3dnow = 0;
    return E_FAIL;
  }
  if (gE3D.use_hw_tnl && !gE3D.has_hw_tnl)
    I3D_error_box(" Internal Error 2914: TnL device set, but no TnL HW present");

  // The game may only lower the limit: with a device maximum of 2048, a wish of 512 gives 512,
  // while 4096 or 0 gives 2048.
  int device_max = gE3D.device_max_texture_size;
  gE3D.max_texture_size =
      s->max_texture_size != 0 && s->max_texture_size < device_max ? s->max_texture_size : device_max;
  // Needs the path switches after they have passed the checks above.
  I3D_derive_path();
  if (s->occlusion) {
    gE3D.occlusion = 1;
    gE3DRenderFlags |= kE3DRenderFlagOcclusion;
  } else {
    gE3D.occlusion = 0;
    gE3DRenderFlags &= ~kE3DRenderFlagOcclusion;
  }

  gE3D.width = s->width;
  gE3D.height = s->height;
  gE3D.bits = s->bits;
  gE3D.fullscreen = s->fullscreen;
  FrameworkDevice* dev = I3D_host.CurrentDevice();
  I3D_host.windowed = s->fullscreen == 0;
  if (dev) dev->windowed = s->fullscreen == 0;

  // Stays 1 except on the one vendor without hardware transform, where the game's value or 1000
  // applies.
  gE3DDepthScale = 1.0f;
  if (gE3D.vendor_121a && !gE3D.has_hw_tnl) gE3DDepthScale = s->depth_scale != 0 ? s->depth_scale : 1000.0f;

  // The preferred format, R5G6B5 or X8R8G8B8, ends the search at once. Other formats of the same
  // depth are only remembered, the last one found winning, and are used when no preferred one
  // turns up.
  int chosen = -1, remembered = -1;
  if (dev && (s->bits == 16 || s->bits == 32)) {
    for (UINT i = 0; i < dev->modes.size() && chosen < 0; ++i) {
      const FrameworkMode& m = dev->modes[i];
      if (int(m.width) != s->width || int(m.height) != s->height) continue;
      if (s->bits == 16) {
        if (m.format == D3DFMT_R5G6B5)
          chosen = int(i);
        else if (m.format == D3DFMT_X1R5G5B5 || m.format == D3DFMT_A1R5G5B5)
          remembered = int(i);
      } else {
        if (m.format == D3DFMT_X8R8G8B8)
          chosen = int(i);
        else if (m.format == D3DFMT_A8R8G8B8 || m.format == D3DFMT_R8G8B8)
          remembered = int(i);
      }
    }
  }
  if (chosen < 0) chosen = remembered;
  // Also catches a missing device and any depth other than 16 or 32, since the search is skipped
  // for them; past this point dev is not null.
  if (chosen < 0) {
    I3D_error_box(" Internal Error 3191: wrong display format or pixel format!");
    return E_FAIL;
  }
  dev->current_mode = UINT(chosen);
  HRESULT hr = I3D_host.Initialize3DEnvironment();
  // Frames run only while the ready flag is set, so a failed start keeps them off.
  if (FAILED(hr)) I3D_host.set_ready(false);
  return hr;
}

win32::LRESULT E3D_window_proc(win32::HWND window, win32::UINT message, win32::WPARAM wparam,
                               win32::LPARAM lparam) {
  return I3D_host.MsgProc(window, message, wparam, lparam);
}

void E3D_toggle_fullscreen() {
  if (I3D_host.active() && I3D_host.ready()) I3D_host.ToggleFullscreen();
}

// Only D3DERR_DEVICENOTRESET leads to a reset. A working device returns its success code, and one
// that is still lost returns its error so the caller can try again later.
HRESULT I3D_handle_lost_device() {
  if (!gE3DDevice) return E_FAIL;
  HRESULT hr = gE3DDevice->TestCooperativeLevel();
  if (hr != D3DERR_DEVICENOTRESET) return hr;
  // The desktop mode may have changed while the device was lost, so in a window it is read again
  // before the environment is rebuilt. If the query fails, the old mode stays.
  if (I3D_host.windowed) {
    FrameworkAdapter* a = I3D_host.CurrentAdapter();
    D3DDISPLAYMODE mode;
    if (a && I3D_host.d3d && SUCCEEDED(I3D_host.d3d->GetAdapterDisplayMode(I3D_host.current_adapter, &mode)))
      a->desktop = mode;
  }
  return I3D_host.Resize3DEnvironment();
}
