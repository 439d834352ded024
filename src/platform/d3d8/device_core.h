#pragma once
// The device shared by both backends: resources live in system memory in their
// Direct3D layout, states are kept here, and a Renderer turns clears, draws and
// presents into pixels (OpenGL) or nothing (recording).
#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"

struct SDL_Window;

namespace d3d8 {

class Device;
class CallLog;

// Whatever a renderer keeps for a resource (GL texture, buffer object).
struct GpuObject {
  virtual ~GpuObject() = default;
};

class Surface;
class BaseTextureImpl;

// Resources do not keep their device alive (that would make a cycle with the
// device's bindings); a device that goes first detaches what is left.
struct DeviceChild {
  virtual ~DeviceChild() = default;
  virtual void Orphan() = 0;
};

class Surface final : public IDirect3DSurface8, public DeviceChild {
 public:
  enum class Kind { kLevel, kImage, kBackBuffer };
  Surface(Device* device, Kind kind, IUnknown* container, UINT width, UINT height, D3DFORMAT format,
          D3DPOOL pool, DWORD usage);
  ~Surface() override;

  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetDevice(IDirect3DDevice8** device) override;
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect() override;
  void Orphan() override { device = nullptr; }

  Device* device;
  Kind kind;
  IUnknown* container;  // the texture of a level, the device of a back buffer; null for image surfaces
  UINT width, height;
  D3DFORMAT format;
  D3DPOOL pool;
  DWORD usage;
  UINT pitch;
  std::vector<BYTE> bits;
  bool locked = false;
  DWORD lock_flags = 0;
  std::uint64_t version = 1;  // bumped by every writing unlock; renderers upload when it moved
};

class BaseTextureImpl : public DeviceChild {
 public:
  BaseTextureImpl(Device* device, D3DRESOURCETYPE type, UINT width, UINT height, UINT levels, UINT faces,
                  DWORD usage, D3DFORMAT format, D3DPOOL pool, IUnknown* self);
  virtual ~BaseTextureImpl();
  Surface* Level(UINT face, UINT level) const;
  std::uint64_t ContentVersion() const;
  // SetLOD of both texture kinds: only managed textures take a level of detail.
  DWORD SetManagedLod(DWORD v);
  void Orphan() override;

  Device* device;
  D3DRESOURCETYPE type;
  UINT width, height, levels, faces;
  DWORD usage;
  D3DFORMAT format;
  D3DPOOL pool;
  DWORD lod = 0;
  std::vector<std::unique_ptr<Surface>> surfaces;  // face-major
  std::unique_ptr<GpuObject> gpu;
};

class Texture final : public IDirect3DTexture8, public BaseTextureImpl {
 public:
  Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
  HRESULT GetDevice(IDirect3DDevice8** device) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  DWORD GetLevelCount() override { return levels; }
  DWORD SetLOD(DWORD v) override;
  DWORD GetLOD() override { return lod; }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override;
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(UINT level) override;
  HRESULT AddDirtyRect(const RECT*) override { return S_OK; }
};

class CubeTexture final : public IDirect3DCubeTexture8, public BaseTextureImpl {
 public:
  CubeTexture(Device* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
  HRESULT GetDevice(IDirect3DDevice8** device) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
  DWORD GetLevelCount() override { return levels; }
  DWORD SetLOD(DWORD v) override;
  DWORD GetLOD() override { return lod; }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface8** surface) override;
  HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                   DWORD flags) override;
  HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;
};

// The implementation behind a base-texture pointer (2D or cube).
BaseTextureImpl* TextureImpl(IDirect3DBaseTexture8* texture);

// Vertex and index buffers share their storage and lock rules.
struct BufferStore {
  std::vector<BYTE> data;
  DWORD usage = 0;
  D3DPOOL pool = D3DPOOL_DEFAULT;
  bool locked = false;
  UINT dirty_begin = 0, dirty_end = 0;  // bytes written since the renderer last took them
  std::uint64_t version = 1;
  std::unique_ptr<GpuObject> gpu;
  HRESULT Lock(Device* device, const char* what, UINT offset, UINT size, BYTE** out, DWORD flags);
  HRESULT Unlock(Device* device, const char* what);
};

class VertexBuffer final : public IDirect3DVertexBuffer8, public DeviceChild {
 public:
  VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
  ~VertexBuffer() override;
  HRESULT GetDevice(IDirect3DDevice8** device) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
  HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override;
  HRESULT Unlock() override;
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
  void Orphan() override { device = nullptr, store.gpu.reset(); }
  Device* device;
  DWORD fvf;
  BufferStore store;
};

class IndexBuffer final : public IDirect3DIndexBuffer8, public DeviceChild {
 public:
  IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
  ~IndexBuffer() override;
  HRESULT GetDevice(IDirect3DDevice8** device) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
  HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override;
  HRESULT Unlock() override;
  HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
  void Orphan() override { device = nullptr, store.gpu.reset(); }
  Device* device;
  D3DFORMAT format;
  BufferStore store;
};

constexpr int kMaxLights = 8;

// Everything a draw depends on.
struct DeviceState {
  std::array<DWORD, kRenderStateCount> rs{};
  std::array<std::array<DWORD, kStageStateCount>, kMaxTextureStages> tss{};
  D3DMATRIX world{}, view{}, projection{};
  std::array<D3DMATRIX, 8> texture{};
  D3DVIEWPORT8 viewport{};
  D3DMATERIAL8 material{};
  std::array<D3DLIGHT8, kMaxLights> lights{};
  std::array<BOOL, kMaxLights> light_on{};
  std::array<IDirect3DBaseTexture8*, kMaxTextureStages> textures{};
  DWORD fvf = 0;
  VertexBuffer* stream = nullptr;
  UINT stride = 0;
  IndexBuffer* indices = nullptr;
  UINT base_vertex = 0;
};

struct DrawCall {
  D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
  UINT primitive_count = 0;
  UINT element_count = 0;  // vertices or indices the primitives use
  bool indexed = false;
  // Vertex source: a buffer or user memory.
  VertexBuffer* vb = nullptr;
  const BYTE* user_vertices = nullptr;
  UINT stride = 0;
  UINT start_vertex = 0;  // non-indexed: first vertex
  // Index source.
  IndexBuffer* ib = nullptr;
  const void* user_indices = nullptr;
  D3DFORMAT index_format = D3DFMT_INDEX16;
  UINT start_index = 0;
  UINT base_vertex = 0;
  UINT min_index = 0, vertex_count = 0;
};

class Renderer {
 public:
  virtual ~Renderer() = default;
  // (Re)creates the back buffer and depth buffer for these parameters.
  virtual HRESULT Reset(const D3DPRESENT_PARAMETERS& params) = 0;
  virtual void Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil,
                     const DeviceState& state) = 0;
  virtual void Draw(const DrawCall& call, const DeviceState& state) = 0;
  virtual void Present() = 0;
  // The back buffer's pixels in its format, rows top first.
  virtual void ReadBackBuffer(Surface& surface) = 0;
  virtual void WriteBackBuffer(const Surface& surface) = 0;
};

// What a Direct3D object offers: identification, caps, modes, and how its
// devices render. The lost-device state is shared with the devices it creates.
struct DeviceLoss {
  // kOk: the device renders; kLost: TestCooperativeLevel answers DEVICELOST;
  // kNotReset: it answers DEVICENOTRESET until a Reset succeeds.
  enum State { kOk, kLost, kNotReset } state = kOk;
  int resets = 0;
};

struct BackendSetup {
  std::string adapter_description = "Drovane OpenGL adapter";
  std::string driver = "opengl";
  DWORD vendor_id = 0;
  DWORD device_id = 0;
  D3DCAPS8 caps{};
  std::vector<D3DDISPLAYMODE> modes;
  D3DDISPLAYMODE desktop{640, 480, 60, D3DFMT_X8R8G8B8};
  bool dxt1 = true;
  bool dxt3 = true;
  bool dxt5 = true;
  std::shared_ptr<DeviceLoss> loss = std::make_shared<DeviceLoss>();
  std::shared_ptr<CallLog> log;  // null: no log
  // Test hook: a failure it returns refuses the creation ("texture", "cube",
  // "vertex buffer", "index buffer", "image surface"; pool; bytes of the top level or buffer).
  std::function<HRESULT(const char* what, D3DPOOL pool, UINT bytes)> refuse_create;
  // Makes the renderer of a new device; null gives the recording renderer.
  std::function<std::unique_ptr<Renderer>(HWND window, const D3DPRESENT_PARAMETERS& params, HRESULT* result)>
      make_renderer;
};

class Direct3D final : public IDirect3D8 {
 public:
  explicit Direct3D(BackendSetup setup) : setup_(std::move(setup)) {}
  UINT GetAdapterCount() override { return 1; }
  HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER8* id) override;
  UINT GetAdapterModeCount(UINT adapter) override;
  HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) override;
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
  HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display, D3DFORMAT back_buffer,
                          BOOL windowed) override;
  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format, DWORD usage,
                            D3DRESOURCETYPE rtype, D3DFORMAT format) override;
  HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format,
                                 D3DFORMAT render_target, D3DFORMAT depth) override;
  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override;
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus_window, DWORD behaviour,
                       D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) override;
  const BackendSetup& setup() const { return setup_; }

 private:
  BackendSetup setup_;
};

class Device final : public IDirect3DDevice8 {
 public:
  Device(Direct3D* d3d, HWND window, DWORD behaviour, const D3DPRESENT_PARAMETERS& params,
         std::unique_ptr<Renderer> renderer);
  ~Device() override;

  HRESULT TestCooperativeLevel() override;
  UINT GetAvailableTextureMem() override { return 256u << 20; }
  HRESULT ResourceManagerDiscardBytes(DWORD bytes) override;
  HRESULT GetDirect3D(IDirect3D8** d3d) override;
  HRESULT GetDeviceCaps(D3DCAPS8* caps) override;
  HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override;
  HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
  HRESULT Present(const RECT* source, const RECT* dest, HWND override_window, const void* dirty) override;
  HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) override;
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture8** texture) override;
  HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DCubeTexture8** texture) override;
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                             IDirect3DVertexBuffer8** buffer) override;
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer8** buffer) override;
  HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) override;
  HRESULT CopyRects(IDirect3DSurface8* source, const RECT* rects, UINT count, IDirect3DSurface8* dest,
                    const POINT* points) override;
  HRESULT UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* dest) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                DWORD stencil) override;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
  HRESULT SetViewport(const D3DVIEWPORT8* viewport) override;
  HRESULT GetViewport(D3DVIEWPORT8* viewport) override;
  HRESULT SetMaterial(const D3DMATERIAL8* material) override;
  HRESULT GetMaterial(D3DMATERIAL8* material) override;
  HRESULT SetLight(DWORD index, const D3DLIGHT8* light) override;
  HRESULT GetLight(DWORD index, D3DLIGHT8* light) override;
  HRESULT LightEnable(DWORD index, BOOL enable) override;
  HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) override;
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitive_count) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT min_index, UINT vertex_count, UINT start_index,
                               UINT primitive_count) override;
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitive_count, const void* data,
                          UINT stride) override;
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT min_index, UINT vertex_count,
                                 UINT primitive_count, const void* indices, D3DFORMAT index_format,
                                 const void* vertices, UINT stride) override;
  HRESULT SetVertexShader(DWORD fvf) override;
  HRESULT GetVertexShader(DWORD* fvf) override;
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override;
  HRESULT SetIndices(IDirect3DIndexBuffer8* buffer, UINT base_vertex_index) override;

  // For resources and renderers.
  void Log(const std::string& line);
  bool logging() const { return log_ != nullptr; }
  void Adopt(DeviceChild* child, D3DPOOL pool);
  void Disown(DeviceChild* child, D3DPOOL pool);
  int default_pool_live() const { return default_pool_live_; }
  Renderer& renderer() { return *renderer_; }
  const DeviceState& state() const { return state_; }
  const D3DPRESENT_PARAMETERS& params() const { return params_; }

 private:
  void SetDefaultStates();
  HRESULT Refused(const char* what, D3DPOOL pool, UINT bytes);
  HRESULT CheckDraw(D3DPRIMITIVETYPE type, UINT primitive_count, UINT* elements);
  void MakeBackBuffer();

  Direct3D* d3d_;
  D3DPRESENT_PARAMETERS params_;
  std::unique_ptr<Renderer> renderer_;
  std::shared_ptr<DeviceLoss> loss_;
  std::shared_ptr<CallLog> log_;
  DeviceState state_;
  std::unique_ptr<Surface> back_buffer_;
  bool in_scene_ = false;
  int default_pool_live_ = 0;
  std::set<DeviceChild*> children_;
};

// The renderer of the recording backend: a system-memory back buffer that
// clears fill; draws leave no pixels.
std::unique_ptr<Renderer> MakeRecordingRenderer();

// The rectangles a Clear touches: its rectangles (or the whole viewport)
// clipped to the viewport. Empty rectangles are dropped.
std::vector<RECT> ClearRects(DWORD count, const D3DRECT* rects, const D3DVIEWPORT8& viewport);

// Elements (vertices or indices) that `count` primitives of `type` use.
UINT PrimitiveElements(D3DPRIMITIVETYPE type, UINT count);

// Bytes of one vertex of an FVF code; 0 for codes we cannot draw.
UINT FvfStride(DWORD fvf);

}  // namespace d3d8
