#pragma once
// The engine's device state, its host object and the counted creation and
// release of Direct3D buffers and textures. Everything here runs on the main thread.
#include <cstdint>
#include <memory>

#include "engine/e3d.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/framework.h"

struct I3D_engine_state {
  // Processor flags.
  std::uint8_t cpu_mmx = 0, cpu_3dnow = 0, cpu_sse = 0, cpu_sse2 = 0, cpu_cmov = 0;
  // Device flags.
  int has_hw_tnl = 0;
  int has_vertex_shader = 0;
  int has_vertex_shader_2 = 0;
  int has_fog_table = 0;
  int has_dxt1 = 0;
  int vendor_121a = 0;
  std::uint8_t max_simultaneous_textures = 1;
  int device_max_texture_size = 0;
  // Transform path (one at most) and its code.
  int use_sse = 0, use_3dnow = 0, use_hw_tnl = 0;
  std::uint8_t path_code = 8;
  // Options.
  int dynamic_lighting = 0, occlusion = 0, use_dot3 = 0, use_bump_env_map = 0;
  int texture_detail = 0;
  int max_texture_size = 1024;
  // Guard band times 0.98, for the clipper.
  float guard_left = 0, guard_top = 0, guard_right = 0, guard_bottom = 0;
  // The stored window size.
  int width = 0, height = 0, bits = 0, fullscreen = 0;
  // Live Direct3D objects created by the engine.
  int live_index_buffers = 0, live_vertex_buffers = 0, live_textures = 0;
};

extern I3D_engine_state gE3D;
extern d3d8::IDirect3DDevice8* gE3DDevice;
extern d3d8::IDirect3D8* gE3DD3D;
extern std::uint32_t gE3DRenderFlags;
extern float gE3DDepthScale;
extern int gE3DShowErrors;

// The render-flag bits set from the device.
constexpr std::uint32_t kE3DRenderFlagsDefault = 7;
constexpr std::uint32_t kE3DRenderFlagAdapterQuirk = 0x40;
constexpr std::uint32_t kE3DRenderFlagOcclusion = 0x100;

// The shared device objects; the mesh dispatcher fills them.
constexpr int kE3DVertexBufferABCount = 15000;
constexpr int kE3DVertexBufferCDCount = 30000;
constexpr int kE3DSharedIndexCount = 90000;
constexpr std::uint32_t kE3DFvfTL1 = 0x1C4;  // XYZRHW | DIFFUSE | SPECULAR | TEX1, 32 bytes
constexpr std::uint32_t kE3DFvfTL3 = 0x3C4;  // the same with three coordinate pairs, 48 bytes

struct I3D_shared_objects {
  d3d8::IDirect3DVertexBuffer8* vertex_buffer_a = nullptr;  // unclipped, default pool, 32-byte vertices
  d3d8::IDirect3DVertexBuffer8* vertex_buffer_b = nullptr;  // unclipped, default pool, 48-byte vertices
  d3d8::IDirect3DVertexBuffer8* vertex_buffer_c = nullptr;  // to be clipped, system memory, 32-byte
  d3d8::IDirect3DVertexBuffer8* vertex_buffer_d = nullptr;  // to be clipped, system memory, 48-byte
  d3d8::IDirect3DIndexBuffer8* index_buffer = nullptr;      // clipped triangle lists, system memory
  std::unique_ptr<std::uint8_t[]> clip_codes;               // one byte per vertex of C or D
  d3d8::IDirect3DTexture8* white_texture = nullptr;         // 1 x 1 white, stands in for missing textures
};
extern I3D_shared_objects gI3DShared;

// The engine's host on the sample framework.
class I3D_host_class : public d3d8::D3DApplication {
 public:
  win32::HRESULT ConfirmDevice(d3d8::D3DCAPS8* caps, win32::DWORD behaviour, d3d8::D3DFORMAT format) override;
  win32::HRESULT RestoreDeviceObjects() override;
  win32::HRESULT InvalidateDeviceObjects() override;
  win32::HRESULT DeleteDeviceObjects() override;
};
extern I3D_host_class I3D_host;
void I3D_host_defaults(I3D_host_class& host);

win32::HRESULT I3D_confirm_device(const d3d8::D3DCAPS8* caps, win32::DWORD behaviour, d3d8::D3DFORMAT format);
win32::HRESULT I3D_restore_device_objects();
win32::HRESULT I3D_invalidate_device_objects();
win32::HRESULT I3D_delete_device_objects();
win32::HRESULT I3D_handle_lost_device();
int I3D_alloc_tables();

// The device-objects step that installs kernels and re-applies the view and fog.
int I3D_choose_kernels();
// The transform path code from the path flags and the processor flags.
std::uint8_t I3D_derive_path();

// Silent unless gE3DShowErrors is set (or DROVANE_E3D_DEBUG is in the
// environment, which sends the texts to stderr). Formatting is bounded.
void I3D_error_box(const char* text);
void I3D_error_boxf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Counted creation and release: every Direct3D buffer and texture the engine
// makes goes through these, so the live counters and the exit report are true.
win32::HRESULT I3D_create_vertex_buffer(win32::UINT length, win32::DWORD usage, win32::DWORD fvf,
                                        d3d8::D3DPOOL pool, d3d8::IDirect3DVertexBuffer8** out);
win32::HRESULT I3D_create_index_buffer(win32::UINT length, win32::DWORD usage, d3d8::D3DPOOL pool,
                                       d3d8::IDirect3DIndexBuffer8** out);
win32::HRESULT I3D_create_texture(win32::UINT width, win32::UINT height, win32::UINT levels,
                                  win32::DWORD usage, d3d8::D3DFORMAT format, d3d8::D3DPOOL pool,
                                  d3d8::IDirect3DTexture8** out);
win32::HRESULT I3D_create_cube_texture(win32::UINT edge, win32::UINT levels, win32::DWORD usage,
                                       d3d8::D3DFORMAT format, d3d8::D3DPOOL pool,
                                       d3d8::IDirect3DCubeTexture8** out);
// Release and clear the pointer; null is allowed.
void I3D_release_vertex_buffer(d3d8::IDirect3DVertexBuffer8*& buffer);
void I3D_release_index_buffer(d3d8::IDirect3DIndexBuffer8*& buffer);
void I3D_release_texture(d3d8::IDirect3DTexture8*& texture);
void I3D_release_cube_texture(d3d8::IDirect3DCubeTexture8*& texture);

// Steps of later units at fixed points of the device's life, run in the order
// registered. A failing restore step ends the restore with its result.
enum class I3D_device_step {
  kAllocTables,       // during E3D_init; a failure makes it return -1
  kRestoreResources,  // font resources, then the pre-transformed batch buffers
  kChooseKernels,     // render pipeline defaults, clip, occlusion kernels
  kCreateTextures,    // re-create every texture slot
  kInvalidate,        // release what the restore steps made
  kExitRelease,       // slot textures, then the tables, at E3D_exit
  kResetPipeline,     // after a change of the transform path
};
using I3D_device_hook = win32::HRESULT (*)();
void I3D_add_device_hook(I3D_device_step step, I3D_device_hook hook);
win32::HRESULT I3D_run_device_hooks(I3D_device_step step);
