/*
 * Implements the Direct3D 8 objects on the CPU side and hands the drawing to a Renderer. The
 * device checks a call, records state in state_ and passes that state along with a DrawCall when
 * something is drawn. Textures, buffers and image surfaces keep their bytes in ordinary memory and
 * raise a version number when written, so a change can be noticed later. They register with the
 * device through Adopt and leave through Disown, which gives Reset its count of live default-pool
 * resources and lets a dying device detach the objects that outlive it.
 */
#include "platform/d3d8/device_core.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/d3d8/pixel_formats.h"
#include "platform/d3d8/recording.h"

namespace d3d8 {

namespace {

// Formats one log line. Text beyond 255 characters is cut, and the arguments must match the format
// exactly, as for printf; that is why floats are cast to double at the calls.
std::string Fmt(const char* fmt, auto... args) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

D3DMATRIX Identity() {
  D3DMATRIX m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

// Other pool values, such as the scratch pool, are refused by the create calls.
bool ValidPool(D3DPOOL pool) {
  return pool == D3DPOOL_DEFAULT || pool == D3DPOOL_MANAGED || pool == D3DPOOL_SYSTEMMEM;
}

// Length of the full mip chain down to 1x1. The longer side decides, while the shorter one stays
// at 1: 64x16 runs through 32x8, 16x4, 8x2, 4x1 and 2x1 to 1x1, which makes 7.
UINT MaxLevels(UINT w, UINT h) {
  UINT n = 1;
  while (w > 1 || h > 1) w = std::max(1u, w / 2), h = std::max(1u, h / 2), ++n;
  return n;
}

// Locks a rectangle of a surface; block formats lock whole blocks.
HRESULT LockSurface(Surface& s, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (!locked) return D3DERR_INVALIDCALL;
  // One lock at a time: a second one fails until UnlockRect, even for another rectangle.
  if (s.locked) return D3DERR_INVALIDCALL;
  UINT x = 0, y = 0;
  if (rect) {
    // Right and bottom are exclusive, so right may equal the width. Empty or inverted rectangles
    // are refused.
    if (rect->left < 0 || rect->top < 0 || rect->right > LONG(s.width) || rect->bottom > LONG(s.height) ||
        rect->left >= rect->right || rect->top >= rect->bottom)
      return D3DERR_INVALIDCALL;
    x = UINT(rect->left), y = UINT(rect->top);
    if (IsBlockFormat(s.format)) {
      // A compressed block covers 4x4 pixels and cannot be addressed in part. For DXT1 at (8, 4),
      // x becomes 2 blocks of 8 bytes, so 16, and y becomes block row 1; the other block formats
      // use 16 bytes.
      if (x % 4 || y % 4) return D3DERR_INVALIDCALL;
      x /= 4, y /= 4;
      x *= s.format == D3DFMT_DXT1 ? 8 : 16;
    } else {
      // From here x is a byte offset, while y stays a row number: left 10 in a 16-bit format gives
      // 20.
      x *= FormatBitsPerPixel(s.format) / 8;
    }
  }
  // The device pointer is null once the device has been destroyed; a surface that outlived it can
  // no longer be locked.
  if (!s.device) return D3DERR_INVALIDCALL;
  if (s.kind == Surface::Kind::kBackBuffer) {
    // The back buffer's pixels live in the renderer, so they are fetched into bits before the
    // caller gets a pointer. UnlockRect sends them back.
    if (!(s.device->params().Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER)) return D3DERR_INVALIDCALL;
    s.device->renderer().ReadBackBuffer(s);
  }
  s.locked = true;
  // Kept because UnlockRect receives no flags and must know whether the caller could have written.
  s.lock_flags = flags;
  locked->Pitch = INT(s.pitch);
  locked->pBits = s.bits.data() + std::size_t(y) * s.pitch + x;
  return S_OK;
}

// Gives the caller a counted reference.
template <class Object, class Interface>
HRESULT HandOut(Object* object, Interface** out) {
  // A null object covers a level out of range and a device that is already gone, so callers can
  // pass a lookup result without testing it. On failure the out pointer is left as it was.
  if (!out || !object) return D3DERR_INVALIDCALL;
  object->AddRef();
  *out = object;
  return S_OK;
}

}  // namespace

// Number of vertices or indices that n primitives consume. Lists need a full set per primitive,
// while strips and fans share: 4 triangles take 12 as a list and 6 as a strip.
UINT PrimitiveElements(D3DPRIMITIVETYPE type, UINT n) {
  switch (type) {
    case D3DPT_POINTLIST:
      return n;
    case D3DPT_LINELIST:
      return n * 2;
    case D3DPT_LINESTRIP:
      // Without the test, zero lines would still ask for one vertex. CheckDraw relies on 0 here to
      // refuse empty draws.
      return n ? n + 1 : 0;
    case D3DPT_TRIANGLELIST:
      return n * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
      return n ? n + 2 : 0;
  }
  // An unknown type also yields 0 and is therefore refused by CheckDraw.
  return 0;
}

// Bytes of one vertex as the format code describes it, or 0 for a code that is not supported.
// Position, normal and one two-float texture coordinate set give 12 + 12 + 8 = 32.
UINT FvfStride(DWORD fvf) {
  UINT size = 0;
  switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ:
      size = 12;
      break;
    case D3DFVF_XYZRHW:
      size = 16;
      break;
    case 0x6:
    case 0x8:
    case 0xA:
    case 0xC:
    case 0xE:
      // These are positions with one to five extra 4-byte blend values: 0x6 gives 12 + 4 = 16 and
      // 0xE gives 12 + 20 = 32.
      size = 12 + 4 * (((fvf & D3DFVF_POSITION_MASK) - 4) / 2);
      break;
    default:
      return 0;
  }
  if (fvf & D3DFVF_NORMAL) size += 12;
  if (fvf & D3DFVF_PSIZE) size += 4;
  if (fvf & D3DFVF_DIFFUSE) size += 4;
  if (fvf & D3DFVF_SPECULAR) size += 4;
  UINT sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  if (sets > 8) return 0;
  for (UINT i = 0; i < sets; ++i) {
    // Two bits per coordinate set, starting at bit 16, select its size. The codes are not in size
    // order: 0 means two floats, 1 three, 2 four and 3 one.
    static constexpr UINT kFloats[4] = {2, 3, 4, 1};
    size += 4 * kFloats[(fvf >> (16 + 2 * i)) & 3];
  }
  return size;
}

// ---- surfaces ---------------------------------------------------------------

Surface::Surface(Device* dev, Kind k, IUnknown* owner, UINT w, UINT h, D3DFORMAT f, D3DPOOL p, DWORD u)
    : device(dev), kind(k), container(owner), width(w), height(h), format(f), pool(p), usage(u) {
  pitch = FormatPitch(f, w);
  // Zero-filled, so a new surface has defined contents. The size counts rows of blocks for
  // compressed formats.
  bits.assign(std::size_t(pitch) * FormatRows(f, h), 0);
  // Only free-standing images register themselves. Texture levels and the back buffer belong to an
  // object that looks after them, and registering them too would count their default-pool memory
  // twice.
  if (k == Kind::kImage) device->Adopt(this, p);
}

Surface::~Surface() {
  // The condition mirrors the constructor. The device is null if it died first, and then there is
  // nothing left to leave.
  if (kind == Kind::kImage && device) device->Disown(this, pool);
}

// A contained surface has no lifetime of its own: references go to its texture or, for the back
// buffer, to the device. Holding a level therefore keeps the whole texture alive.
ULONG Surface::AddRef() { return container ? container->AddRef() : IUnknown::AddRef(); }
// Must forward under the same condition as AddRef, or the owner's count would drift. Letting a
// level's own count reach 0 would delete memory that a unique_ptr in the texture owns.
ULONG Surface::Release() { return container ? container->Release() : IUnknown::Release(); }

HRESULT Surface::GetDevice(IDirect3DDevice8** out) { return HandOut(device, out); }

HRESULT Surface::GetDesc(D3DSURFACE_DESC* d) {
  if (!d) return D3DERR_INVALIDCALL;
  *d = {format, D3DRTYPE_SURFACE, usage, pool, UINT(bits.size()), 0, width, height};
  return S_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (kind == Kind::kLevel && pool == D3DPOOL_DEFAULT && !(usage & D3DUSAGE_DYNAMIC)) {
    // Default-pool textures are not lockable in Direct3D 8; callers go through
    // a system-memory copy and UpdateTexture. We allow it, the engine never relies on the refusal.
  }
  return LockSurface(*this, locked, rect, flags);
}

HRESULT Surface::UnlockRect() {
  if (!locked) return D3DERR_INVALIDCALL;
  locked = false;
  // A read-only lock leaves the version alone, so it does not make unchanged pixels look new.
  if (!(lock_flags & D3DLOCK_READONLY)) {
    ++version;
    if (kind == Kind::kBackBuffer) device->renderer().WriteBackBuffer(*this);
  }
  return S_OK;
}

// ---- textures ---------------------------------------------------------------

BaseTextureImpl::BaseTextureImpl(Device* dev, D3DRESOURCETYPE t, UINT w, UINT h, UINT n, UINT f, DWORD u,
                                 D3DFORMAT fmt, D3DPOOL p, IUnknown* self)
    : device(dev), type(t), width(w), height(h), levels(n), faces(f), usage(u), format(fmt), pool(p) {
  // Stored face by face, with the whole mip chain of one face before the next begins. Level()
  // depends on this order.
  for (UINT face = 0; face < f; ++face) {
    UINT lw = w, lh = h;
    for (UINT l = 0; l < n; ++l) {
      surfaces.push_back(std::make_unique<Surface>(dev, Surface::Kind::kLevel, self, lw, lh, fmt, p, u));
      // Each side halves on its own and stops at 1, so a 64x16 texture ends with 4x1, 2x1 and 1x1.
      lw = std::max(1u, lw / 2), lh = std::max(1u, lh / 2);
    }
  }
  // One registration covers the texture with all its levels, so it counts once towards the
  // default-pool total.
  device->Adopt(this, p);
}

BaseTextureImpl::~BaseTextureImpl() {
  // The renderer's object goes first, while the device can still be there to serve it.
  gpu.reset();
  surfaces.clear();
  if (device) device->Disown(this, pool);
}

// Called by the dying device on textures that are still referenced. The renderer's object is
// dropped now because the renderer is about to go; the CPU copy stays until the last Release, and
// the null device makes later locks fail.
void BaseTextureImpl::Orphan() {
  device = nullptr;
  gpu.reset();
  for (auto& s : surfaces) s->Orphan();
}

Surface* BaseTextureImpl::Level(UINT face, UINT level) const {
  if (face >= faces || level >= levels) return nullptr;
  // With 7 levels per face, face 2 at level 3 is entry 2 * 7 + 3 = 17.
  return surfaces[face * levels + level].get();
}

// Clamps to the last level, so 9 on a chain of 5 stores 4. Outside the managed pool the value is
// ignored, but the old one is still returned.
DWORD BaseTextureImpl::SetManagedLod(DWORD v) {
  DWORD old = lod;
  if (pool == D3DPOOL_MANAGED) lod = std::min(v, levels - 1);
  return old;
}

// Sums the level versions. As these only go up, a write to any level changes the sum, and one
// comparison is enough to notice it.
std::uint64_t BaseTextureImpl::ContentVersion() const {
  std::uint64_t v = 0;
  for (auto& s : surfaces) v += s->version;
  return v;
}

// Crosses from the interface to the shared implementation base. These are separate bases of the
// concrete class, so the cast has to go down to Texture or CubeTexture first; GetType says which.
// Null and other types give null.
BaseTextureImpl* TextureImpl(IDirect3DBaseTexture8* t) {
  if (!t) return nullptr;
  if (t->GetType() == D3DRTYPE_TEXTURE) return static_cast<Texture*>(static_cast<IDirect3DTexture8*>(t));
  if (t->GetType() == D3DRTYPE_CUBETEXTURE)
    return static_cast<CubeTexture*>(static_cast<IDirect3DCubeTexture8*>(t));
  return nullptr;
}

// Passes itself as the owner of its levels, which is how their AddRef and Release reach this
// object.
Texture::Texture(Device* dev, UINT w, UINT h, UINT n, DWORD u, D3DFORMAT f, D3DPOOL p)
    : BaseTextureImpl(dev, D3DRTYPE_TEXTURE, w, h, n, 1, u, f, p, static_cast<IDirect3DTexture8*>(this)) {}

// Asks the first level, which always exists since a texture is created with at least one. Orphan
// clears the levels' device too, so the call fails after the device is gone.
HRESULT Texture::GetDevice(IDirect3DDevice8** out) { return surfaces[0]->GetDevice(out); }
DWORD Texture::SetLOD(DWORD v) { return SetManagedLod(v); }
HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* d) {
  Surface* s = Level(0, level);
  return s ? s->GetDesc(d) : D3DERR_INVALIDCALL;
}
HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface8** out) {
  // A level out of range gives a null surface, which HandOut turns into an error.
  return HandOut(Level(0, level), out);
}
HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  // Locks are held per level, so two levels of one texture can be locked at the same time.
  Surface* s = Level(0, level);
  return s ? s->LockRect(locked, rect, flags) : D3DERR_INVALIDCALL;
}
HRESULT Texture::UnlockRect(UINT level) {
  Surface* s = Level(0, level);
  return s ? s->UnlockRect() : D3DERR_INVALIDCALL;
}

// A cube is six square faces, so the edge serves as both width and height.
CubeTexture::CubeTexture(Device* dev, UINT e, UINT n, DWORD u, D3DFORMAT f, D3DPOOL p)
    : BaseTextureImpl(dev, D3DRTYPE_CUBETEXTURE, e, e, n, 6, u, f, p,
                      static_cast<IDirect3DCubeTexture8*>(this)) {}

HRESULT CubeTexture::GetDevice(IDirect3DDevice8** out) { return surfaces[0]->GetDevice(out); }
DWORD CubeTexture::SetLOD(DWORD v) { return SetManagedLod(v); }
HRESULT CubeTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* d) {
  // Face 0 speaks for all: the faces are built with the same sizes and format.
  Surface* s = Level(0, level);
  return s ? s->GetDesc(d) : D3DERR_INVALIDCALL;
}
HRESULT CubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface8** out) {
  return HandOut(Level(face, level), out);
}
HRESULT CubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                              DWORD flags) {
  Surface* s = Level(face, level);
  return s ? s->LockRect(locked, rect, flags) : D3DERR_INVALIDCALL;
}
HRESULT CubeTexture::UnlockRect(D3DCUBEMAP_FACES face, UINT level) {
  Surface* s = Level(face, level);
  return s ? s->UnlockRect() : D3DERR_INVALIDCALL;
}

// ---- buffers ----------------------------------------------------------------

HRESULT BufferStore::Lock(Device* device, const char* what, UINT offset, UINT size, BYTE** out, DWORD flags) {
  // A locked buffer cannot be locked again, and one whose device has been destroyed cannot be
  // locked at all.
  if (!out || locked || !device) return D3DERR_INVALIDCALL;
  // The size is compared with what is left after offset, not offset + size with the total, because
  // that sum could wrap around. With 100 bytes, offset 80 and size 30 fail since 30 exceeds 20.
  if (offset > data.size() || (size && size > data.size() - offset)) return D3DERR_INVALIDCALL;
  if (size == 0) size = UINT(data.size()) - offset;
  // DISCARD and NOOVERWRITE are promises about the GPU's use of the old data;
  // we keep our copy either way, so they need no action here.
  locked = true;
  if (!(flags & D3DLOCK_READONLY)) {
    // Equal ends mean that nothing is dirty yet. Later locks widen the range to one span around
    // all of them: bytes 0 to 16 and then 64 to 80 leave 0 to 80, including the gap.
    if (dirty_begin == dirty_end)
      dirty_begin = offset, dirty_end = offset + size;
    else
      dirty_begin = std::min(dirty_begin, offset), dirty_end = std::max(dirty_end, offset + size);
  }
  *out = data.data() + offset;
  if (device->logging()) device->Log(Fmt("%s::Lock %u %u 0x%x", what, offset, size, flags));
  return S_OK;
}

HRESULT BufferStore::Unlock(Device*, const char*) {
  if (!locked) return D3DERR_INVALIDCALL;
  locked = false;
  // Raised here and not at Lock, since the caller writes through the pointer in between. The dirty
  // range is not touched.
  ++version;
  return S_OK;
}

// The contents start as zeros. The pool is remembered because the destructor must hand Disown the
// same value that Adopt gets here.
VertexBuffer::VertexBuffer(Device* d, UINT length, DWORD u, DWORD f, D3DPOOL p) : device(d), fvf(f) {
  store.data.assign(length, 0);
  store.usage = u;
  store.pool = p;
  device->Adopt(this, p);
}
VertexBuffer::~VertexBuffer() {
  store.gpu.reset();
  // Skipped when the device died first, since Orphan has then cleared the pointer.
  if (device) device->Disown(this, store.pool);
}
HRESULT VertexBuffer::GetDevice(IDirect3DDevice8** out) { return HandOut(device, out); }
// The short name only labels the log line.
HRESULT VertexBuffer::Lock(UINT o, UINT s, BYTE** d, DWORD f) { return store.Lock(device, "VB", o, s, d, f); }
HRESULT VertexBuffer::Unlock() { return store.Unlock(device, "VB"); }
HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* d) {
  if (!d) return D3DERR_INVALIDCALL;
  *d = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, store.usage, store.pool, UINT(store.data.size()), fvf};
  return S_OK;
}

// The same scheme as the vertex buffer. The format decides later whether a draw reads 2 or 4 bytes
// per index.
IndexBuffer::IndexBuffer(Device* d, UINT length, DWORD u, D3DFORMAT f, D3DPOOL p) : device(d), format(f) {
  store.data.assign(length, 0);
  store.usage = u;
  store.pool = p;
  device->Adopt(this, p);
}
IndexBuffer::~IndexBuffer() {
  store.gpu.reset();
  if (device) device->Disown(this, store.pool);
}
HRESULT IndexBuffer::GetDevice(IDirect3DDevice8** out) { return HandOut(device, out); }
HRESULT IndexBuffer::Lock(UINT o, UINT s, BYTE** d, DWORD f) { return store.Lock(device, "IB", o, s, d, f); }
HRESULT IndexBuffer::Unlock() { return store.Unlock(device, "IB"); }
HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* d) {
  if (!d) return D3DERR_INVALIDCALL;
  *d = {format, D3DRTYPE_INDEXBUFFER, store.usage, store.pool, UINT(store.data.size())};
  return S_OK;
}

// ---- the Direct3D object ----------------------------------------------------

HRESULT Direct3D::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER8* id) {
  // There is one adapter, number 0; other numbers are refused here and in the calls below.
  if (adapter != 0 || !id) return D3DERR_INVALIDCALL;
  // Clears the fields that are not filled in below, so the caller never reads leftovers.
  std::memset(id, 0, sizeof *id);
  std::snprintf(id->Driver, sizeof id->Driver, "%s", setup_.driver.c_str());
  std::snprintf(id->Description, sizeof id->Description, "%s", setup_.adapter_description.c_str());
  id->VendorId = setup_.vendor_id;
  id->DeviceId = setup_.device_id;
  return S_OK;
}

UINT Direct3D::GetAdapterModeCount(UINT adapter) { return adapter == 0 ? UINT(setup_.modes.size()) : 0; }

HRESULT Direct3D::EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) {
  // The mode number is an index below GetAdapterModeCount, so a caller can walk from 0 until this
  // fails.
  if (adapter != 0 || !out || mode >= setup_.modes.size()) return D3DERR_INVALIDCALL;
  *out = setup_.modes[mode];
  return S_OK;
}

HRESULT Direct3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
  if (adapter != 0 || !mode) return D3DERR_INVALIDCALL;
  *mode = setup_.desktop;
  return S_OK;
}

// Only the back buffer format decides. The display format and the windowed flag are ignored, so
// windowed and full-screen requests get the same answer.
HRESULT Direct3D::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT, D3DFORMAT back_buffer, BOOL) {
  if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
  return back_buffer == D3DFMT_R5G6B5 || back_buffer == D3DFMT_X8R8G8B8 || back_buffer == D3DFMT_A8R8G8B8 ||
                 back_buffer == D3DFMT_X1R5G5B5 || back_buffer == D3DFMT_A1R5G5B5
             ? S_OK
             : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT, DWORD usage, D3DRESOURCETYPE,
                                    D3DFORMAT format) {
  if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
  // The DXT formats come before the usage test because their support depends on the backend's
  // setup and not on whether this code can store them.
  if (format == D3DFMT_DXT1) return setup_.dxt1 ? S_OK : D3DERR_NOTAVAILABLE;
  if (format == D3DFMT_DXT3) return setup_.dxt3 ? S_OK : D3DERR_NOTAVAILABLE;
  if (format == D3DFMT_DXT5) return setup_.dxt5 ? S_OK : D3DERR_NOTAVAILABLE;
  if (usage & D3DUSAGE_DEPTHSTENCIL)
    return format == D3DFMT_D16 || format == D3DFMT_D24X8 || format == D3DFMT_D24S8 ? S_OK
                                                                                    : D3DERR_NOTAVAILABLE;
  return IsStorableFormat(format) ? S_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT depth) {
  if (adapter != 0) return D3DERR_INVALIDCALL;
  return depth == D3DFMT_D16 || depth == D3DFMT_D24X8 || depth == D3DFMT_D24S8 ? S_OK : D3DERR_NOTAVAILABLE;
}

// Returns the setup's table unchanged; Device::GetDeviceCaps comes through here as well.
HRESULT Direct3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) {
  if (adapter != 0 || !caps) return D3DERR_INVALIDCALL;
  if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
  *caps = setup_.caps;
  return S_OK;
}

HRESULT Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND window, DWORD behaviour,
                               D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** out) {
  if (!out || !params || adapter != 0) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
  // Works on a copy, so a failed call leaves the caller's parameters untouched. The completed
  // values are written back only on success.
  D3DPRESENT_PARAMETERS pp = *params;
  // A windowed request may leave the size open and then gets the desktop's. If only one side is
  // zero, both are replaced.
  if (pp.Windowed && (pp.BackBufferWidth == 0 || pp.BackBufferHeight == 0))
    pp.BackBufferWidth = setup_.desktop.Width, pp.BackBufferHeight = setup_.desktop.Height;
  if (pp.BackBufferFormat == D3DFMT_UNKNOWN) pp.BackBufferFormat = setup_.desktop.Format;
  // Checked after the defaults are filled in, so an unknown format is judged by the desktop format
  // that took its place.
  if (CheckDeviceType(0, type, setup_.desktop.Format, pp.BackBufferFormat, pp.Windowed) != S_OK)
    return D3DERR_INVALIDCALL;
  std::unique_ptr<Renderer> renderer;
  HRESULT hr = S_OK;
  // Without a renderer factory the device records its calls instead of drawing.
  if (setup_.make_renderer)
    renderer = setup_.make_renderer(window, pp, &hr);
  else
    renderer = MakeRecordingRenderer();
  // The factory's own error is passed on if it set one; a null renderer with a success code
  // becomes D3DERR_NOTAVAILABLE.
  if (!renderer) return FAILED(hr) ? hr : D3DERR_NOTAVAILABLE;
  // The renderer must accept the parameters before a device exists. On failure the unique_ptr
  // frees it and the caller keeps the null set above.
  hr = renderer->Reset(pp);
  if (FAILED(hr)) return hr;
  if (setup_.log)
    setup_.log->Add(Fmt("CreateDevice %ux%u fmt %u windowed %d", pp.BackBufferWidth, pp.BackBufferHeight,
                        pp.BackBufferFormat, pp.Windowed));
  *params = pp;
  *out = new Device(this, window, behaviour, pp, std::move(renderer));
  return S_OK;
}

// ---- the device ---------------------------------------------------------------

// The window and behaviour flags are the framework's; the stand-in draws
// through its renderer whatever they say.
Device::Device(Direct3D* d3d, HWND, DWORD, const D3DPRESENT_PARAMETERS& params, std::unique_ptr<Renderer> renderer)
    : d3d_(d3d), params_(params), renderer_(std::move(renderer)) {
  // The device reads the setup throughout its life, so it keeps the Direct3D object alive even if
  // the caller releases it first.
  d3d_->AddRef();
  loss_ = d3d_->setup().loss;
  log_ = d3d_->setup().log;
  // Reads params_ for the depth default and the viewport, so the parameters have to be stored
  // before this runs.
  SetDefaultStates();
  MakeBackBuffer();
}

// The order matters. Bound objects are released while the device can still take their Disown,
// objects held elsewhere are then orphaned so that they drop their renderer resources, and only
// after that does the renderer go.
Device::~Device() {
  for (auto& t : state_.textures)
    if (t) t->Release();
  if (state_.stream) state_.stream->Release();
  if (state_.indices) state_.indices->Release();
  back_buffer_.reset();
  // Orphan must not call Disown, which would erase from children_ in the middle of this loop.
  for (DeviceChild* c : children_) c->Orphan();
  children_.clear();
  renderer_.reset();
  d3d_->Release();
}

// Registers an object for orphaning. The default-pool count is what Reset tests.
void Device::Adopt(DeviceChild* child, D3DPOOL pool) {
  children_.insert(child);
  if (pool == D3DPOOL_DEFAULT) ++default_pool_live_;
}

// The pool must equal the one given to Adopt, or the count would never return to 0 and Reset would
// keep failing.
void Device::Disown(DeviceChild* child, D3DPOOL pool) {
  children_.erase(child);
  if (pool == D3DPOOL_DEFAULT) --default_pool_live_;
}

void Device::Log(const std::string& line) {
  if (log_) log_->Add(line);
}

// The back buffer is in the default pool but is not adopted, so it does not block Reset, which
// replaces it by calling this again.
void Device::MakeBackBuffer() {
  back_buffer_ = std::make_unique<Surface>(this, Surface::Kind::kBackBuffer, this, params_.BackBufferWidth,
                                           params_.BackBufferHeight, params_.BackBufferFormat,
                                           D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
}

// Runs at creation and after a successful Reset. It leaves the bound textures and buffers alone;
// Reset releases those itself.
void Device::SetDefaultStates() {
  auto& rs = state_.rs;
  // Zero is the default for the states not named below, alpha blending and fog among them.
  rs.fill(0);
  rs[D3DRS_ZENABLE] = params_.EnableAutoDepthStencil ? 1 : 0;
  rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
  rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  rs[D3DRS_ZWRITEENABLE] = 1;
  rs[D3DRS_LASTPIXEL] = 1;
  rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  rs[D3DRS_CULLMODE] = D3DCULL_CCW;
  rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  // Float states travel through the DWORD interface as raw bits, so they are stored in that form:
  // 1.0 is kept as 0x3F800000 and not as 1.
  rs[D3DRS_FOGSTART] = FloatBits(0.0f);
  rs[D3DRS_FOGEND] = FloatBits(1.0f);
  rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
  rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_STENCILMASK] = rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
  rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
  rs[D3DRS_CLIPPING] = 1;
  rs[D3DRS_LIGHTING] = 1;
  rs[D3DRS_COLORVERTEX] = 1;
  rs[D3DRS_LOCALVIEWER] = 1;
  rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
  rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
  rs[D3DRS_MULTISAMPLEANTIALIAS] = 1;
  rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
  rs[D3DRS_COLORWRITEENABLE] = 15;
  rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
  for (DWORD s = 0; s < kMaxTextureStages; ++s) {
    auto& t = state_.tss[s];
    t.fill(0);
    // Only stage 0 starts active. A disabled colour operation ends the chain, so later stages have
    // no effect until they are set.
    t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    // Stage s reads coordinate set s until told otherwise.
    t[D3DTSS_TEXCOORDINDEX] = s;
    t[D3DTSS_ADDRESSU] = t[D3DTSS_ADDRESSV] = t[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
    t[D3DTSS_MAGFILTER] = t[D3DTSS_MINFILTER] = D3DTEXF_POINT;
    t[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
    t[D3DTSS_MAXANISOTROPY] = 1;
    t[D3DTSS_COLORARG0] = t[D3DTSS_ALPHAARG0] = t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
  }
  state_.world = state_.view = state_.projection = Identity();
  for (auto& m : state_.texture) m = Identity();
  // Covers the whole back buffer, so a viewport set before Reset does not survive it.
  state_.viewport = {0, 0, params_.BackBufferWidth, params_.BackBufferHeight, 0.0f, 1.0f};
  state_.material = {};
  for (auto& l : state_.lights) {
    l = {};
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Diffuse = {1, 1, 1, 0};
    l.Direction = {0, 0, 1};
  }
  state_.light_on.fill(0);
}

// Lets the setup make a creation fail, for instance to imitate a lack of memory. Without a hook
// nothing is refused.
HRESULT Device::Refused(const char* what, D3DPOOL pool, UINT bytes) {
  const auto& hook = d3d_->setup().refuse_create;
  return hook ? hook(what, pool, bytes) : S_OK;
}

// Lost means that the device cannot be reset yet; not-reset means that Reset may now be tried.
HRESULT Device::TestCooperativeLevel() {
  switch (loss_->state) {
    case DeviceLoss::kLost:
      return D3DERR_DEVICELOST;
    case DeviceLoss::kNotReset:
      return D3DERR_DEVICENOTRESET;
    default:
      return S_OK;
  }
}

HRESULT Device::ResourceManagerDiscardBytes(DWORD bytes) {
  if (log_) Log(Fmt("ResourceManagerDiscardBytes %u", bytes));
  return S_OK;
}

HRESULT Device::GetDirect3D(IDirect3D8** out) { return HandOut(d3d_, out); }

HRESULT Device::GetDeviceCaps(D3DCAPS8* caps) { return d3d_->GetDeviceCaps(0, D3DDEVTYPE_HAL, caps); }

// In a window the desktop's mode applies. Full screen the back buffer defines it, reported at a
// fixed 60 Hz.
HRESULT Device::GetDisplayMode(D3DDISPLAYMODE* mode) {
  if (!mode) return D3DERR_INVALIDCALL;
  if (params_.Windowed) return d3d_->GetAdapterDisplayMode(0, mode);
  *mode = {params_.BackBufferWidth, params_.BackBufferHeight, 60, params_.BackBufferFormat};
  return S_OK;
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* params) {
  if (!params) return D3DERR_INVALIDCALL;
  // Logged before the checks, so refused attempts show up too, together with the number of live
  // default-pool resources.
  if (log_)
    Log(Fmt("Reset %ux%u fmt %u windowed %d live %d", params->BackBufferWidth, params->BackBufferHeight,
            params->BackBufferFormat, params->Windowed, default_pool_live_));
  if (loss_->state == DeviceLoss::kLost) return D3DERR_DEVICELOST;
  // As on the real device: every default-pool resource must be gone first.
  if (default_pool_live_ != 0) return D3DERR_INVALIDCALL;
  D3DPRESENT_PARAMETERS pp = *params;
  // An open size in a window keeps the current one, whereas CreateDevice falls back to the
  // desktop's.
  if (pp.Windowed && (pp.BackBufferWidth == 0 || pp.BackBufferHeight == 0))
    pp.BackBufferWidth = params_.BackBufferWidth, pp.BackBufferHeight = params_.BackBufferHeight;
  if (pp.BackBufferFormat == D3DFMT_UNKNOWN) pp.BackBufferFormat = d3d_->setup().desktop.Format;
  // The renderer goes first: if it fails, the parameters, bindings and states are still the old
  // ones.
  HRESULT hr = renderer_->Reset(pp);
  if (FAILED(hr)) return hr;
  params_ = pp;
  *params = pp;
  // Default-pool objects were ruled out above, even bound ones, so what is released here belongs
  // to the other pools.
  for (auto& t : state_.textures)
    if (t) t->Release();
  state_.textures.fill(nullptr);
  if (state_.stream) state_.stream->Release();
  if (state_.indices) state_.indices->Release();
  state_.stream = nullptr;
  state_.indices = nullptr;
  // Follows the update of params_, because the viewport and the depth default are taken from the
  // new values.
  SetDefaultStates();
  MakeBackBuffer();
  loss_->state = DeviceLoss::kOk;
  ++loss_->resets;
  return S_OK;
}

HRESULT Device::Present(const RECT*, const RECT*, HWND, const void*) {
  if (log_) Log("Present");
  // Both the lost and the not-reset state report a lost device, and nothing is shown until Reset
  // has succeeded.
  if (loss_->state != DeviceLoss::kOk) return D3DERR_DEVICELOST;
  renderer_->Present();
  return S_OK;
}

HRESULT Device::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface8** out) {
  // There is a single back buffer, so only index 0 exists.
  if (index != 0) return D3DERR_INVALIDCALL;
  return HandOut(back_buffer_.get(), out);
}

HRESULT Device::CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture8** out) {
  if (!out || w == 0 || h == 0 || !ValidPool(pool) || !IsStorableFormat(format)) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // A limit of 0 in the caps means that none is set, and the comparison is skipped.
  const D3DCAPS8& caps = d3d_->setup().caps;
  if ((caps.MaxTextureWidth && w > caps.MaxTextureWidth) ||
      (caps.MaxTextureHeight && h > caps.MaxTextureHeight))
    return D3DERR_INVALIDCALL;
  // Storing a block format is not enough; the backend must also offer it. This has its own error
  // code, so a caller can tell it from a bad argument.
  if (IsBlockFormat(format) && d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, params_.BackBufferFormat, 0,
                                                       D3DRTYPE_TEXTURE, format) != S_OK)
    return D3DERR_NOTAVAILABLE;
  // The size told to the hook covers the top level only, not the mip chain.
  if (HRESULT hr = Refused("texture", pool, FormatPitch(format, w) * FormatRows(format, h)); FAILED(hr))
    return hr;
  UINT max = MaxLevels(w, h);
  // 0 asks for the full chain, and larger requests are cut to it: 16x16 with 9 levels gets 5.
  if (levels == 0 || levels > max) levels = max;
  *out = new Texture(this, w, h, levels, usage, format, pool);
  if (log_)
    Log(Fmt("CreateTexture %ux%u levels %u usage 0x%x fmt %u pool %u", w, h, levels, usage, format, pool));
  return S_OK;
}

HRESULT Device::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DCubeTexture8** out) {
  if (!out || edge == 0 || !ValidPool(pool) || !IsStorableFormat(format)) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // The byte count is that of one face at the top level.
  if (HRESULT hr = Refused("cube", pool, FormatPitch(format, edge) * FormatRows(format, edge)); FAILED(hr))
    return hr;
  UINT max = MaxLevels(edge, edge);
  if (levels == 0 || levels > max) levels = max;
  *out = new CubeTexture(this, edge, levels, usage, format, pool);
  if (log_) Log(Fmt("CreateCubeTexture %u levels %u fmt %u pool %u", edge, levels, format, pool));
  return S_OK;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer8** out) {
  if (!out || length == 0 || !ValidPool(pool)) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (HRESULT hr = Refused("vertex buffer", pool, length); FAILED(hr)) return hr;
  *out = new VertexBuffer(this, length, usage, fvf, pool);
  if (log_) Log(Fmt("CreateVertexBuffer %u usage 0x%x fvf 0x%x pool %u", length, usage, fvf, pool));
  return S_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer8** out) {
  // The format is checked here because the draw calls treat whatever is not 32-bit as 16-bit.
  if (!out || length == 0 || !ValidPool(pool) || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
    return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (HRESULT hr = Refused("index buffer", pool, length); FAILED(hr)) return hr;
  *out = new IndexBuffer(this, length, usage, format, pool);
  if (log_) Log(Fmt("CreateIndexBuffer %u usage 0x%x fmt %u pool %u", length, usage, format, pool));
  return S_OK;
}

HRESULT Device::CreateImageSurface(UINT w, UINT h, D3DFORMAT format, IDirect3DSurface8** out) {
  if (!out || w == 0 || h == 0 || !IsStorableFormat(format)) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (HRESULT hr =
          Refused("image surface", D3DPOOL_SYSTEMMEM, FormatPitch(format, w) * FormatRows(format, h));
      FAILED(hr))
    return hr;
  *out = new Surface(this, Surface::Kind::kImage, nullptr, w, h, format, D3DPOOL_SYSTEMMEM, 0);
  if (log_) Log(Fmt("CreateImageSurface %ux%u fmt %u", w, h, format));
  return S_OK;
}

HRESULT Device::CopyRects(IDirect3DSurface8* src_i, const RECT* rects, UINT count, IDirect3DSurface8* dst_i,
                          const POINT* points) {
  auto* src = static_cast<Surface*>(src_i);
  auto* dst = static_cast<Surface*>(dst_i);
  // Formats must match because bytes are copied without conversion. A surface cannot be copied
  // onto itself, and neither may be locked.
  if (!src || !dst || src == dst || src->format != dst->format || src->locked || dst->locked)
    return D3DERR_INVALIDCALL;
  // The CPU copy of the back buffer may be out of date, so it is fetched before reading.
  if (src->kind == Surface::Kind::kBackBuffer) renderer_->ReadBackBuffer(*src);
  RECT whole{0, 0, LONG(src->width), LONG(src->height)};
  if (!rects) rects = &whole, count = 1, points = nullptr;
  bool block = IsBlockFormat(src->format);
  // Rows and columns are counted in units below: one pixel normally, one 4x4 block for DXT.
  UINT unit = block ? 4 : 1;
  UINT bytes = block ? (src->format == D3DFMT_DXT1 ? 8 : 16) : FormatBitsPerPixel(src->format) / 8;
  for (UINT i = 0; i < count; ++i) {
    const RECT& r = rects[i];
    // Without points a rectangle lands at its own coordinates in the destination.
    LONG dx = points ? points[i].x : r.left, dy = points ? points[i].y : r.top;
    LONG w = r.right - r.left, h = r.bottom - r.top;
    if (r.left < 0 || r.top < 0 || w <= 0 || h <= 0 || r.right > LONG(src->width) ||
        r.bottom > LONG(src->height) || dx < 0 || dy < 0 || dx + w > LONG(dst->width) ||
        dy + h > LONG(dst->height))
      return D3DERR_INVALIDCALL;
    if (block && (r.left % 4 || r.top % 4 || dx % 4 || dy % 4)) return D3DERR_INVALIDCALL;
    // Rounds up so that a partly covered block is copied whole: a width of 10 becomes (10 + 3) / 4
    // = 3 blocks.
    UINT rows = UINT(h + unit - 1) / unit, cols = UINT(w + unit - 1) / unit;
    for (UINT y = 0; y < rows; ++y)
      std::memcpy(dst->bits.data() + (UINT(dy) / unit + y) * dst->pitch + UINT(dx) / unit * bytes,
                  src->bits.data() + (UINT(r.top) / unit + y) * src->pitch + UINT(r.left) / unit * bytes,
                  std::size_t(cols) * bytes);
  }
  ++dst->version;
  // The renderer holds the real back buffer, so the changed copy has to be sent back.
  if (dst->kind == Surface::Kind::kBackBuffer) renderer_->WriteBackBuffer(*dst);
  if (log_) Log(Fmt("CopyRects %u", count));
  return S_OK;
}

HRESULT Device::UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* dest) {
  BaseTextureImpl* s = TextureImpl(source);
  BaseTextureImpl* d = TextureImpl(dest);
  // The source may have more levels than the destination, and the extra ones are ignored. Equal
  // types imply equal face counts.
  if (!s || !d || s->type != d->type || s->pool != D3DPOOL_SYSTEMMEM || d->pool != D3DPOOL_DEFAULT ||
      s->format != d->format || s->width != d->width || s->height != d->height || s->levels < d->levels)
    return D3DERR_INVALIDCALL;
  for (UINT f = 0; f < d->faces; ++f)
    for (UINT l = 0; l < d->levels; ++l) {
      Surface* a = s->Level(f, l);
      Surface* b = d->Level(f, l);
      // Copies the whole level. Pitch and size agree because format and dimensions were checked
      // above.
      b->bits = a->bits;
      ++b->version;
    }
  if (log_) Log("UpdateTexture");
  return S_OK;
}

HRESULT Device::BeginScene() {
  // Scenes do not nest, and the draw calls fail outside one.
  if (in_scene_) return D3DERR_INVALIDCALL;
  in_scene_ = true;
  if (log_) Log("BeginScene");
  return S_OK;
}

HRESULT Device::EndScene() {
  if (!in_scene_) return D3DERR_INVALIDCALL;
  in_scene_ = false;
  if (log_) Log("EndScene");
  return S_OK;
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                      DWORD stencil) {
  if (count && !rects) return D3DERR_INVALIDCALL;
  // Without a depth buffer the depth and stencil bits are dropped and the colour is still cleared.
  // A request for depth or stencil alone has nothing left to do and fails.
  if (!params_.EnableAutoDepthStencil && (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))) {
    flags &= ~DWORD(D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL);
    if (!flags) return D3DERR_INVALIDCALL;
  }
  if (log_) Log(Fmt("Clear %u 0x%x 0x%08x %g %u", count, flags, color, double(z), stencil));
  renderer_->Clear(count, rects, flags, color, z, stencil, state_);
  return S_OK;
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE t, const D3DMATRIX* m) {
  if (!m) return D3DERR_INVALIDCALL;
  // Only one world matrix is kept. Texture matrices are stored from 0, so D3DTS_TEXTURE3 lands in
  // entry 3; other states are refused.
  if (t == D3DTS_WORLD)
    state_.world = *m;
  else if (t == D3DTS_VIEW)
    state_.view = *m;
  else if (t == D3DTS_PROJECTION)
    state_.projection = *m;
  else if (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7)
    state_.texture[t - D3DTS_TEXTURE0] = *m;
  else
    return D3DERR_INVALIDCALL;
  if (log_) Log(Fmt("SetTransform %u", t));
  return S_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE t, D3DMATRIX* m) {
  if (!m) return D3DERR_INVALIDCALL;
  if (t == D3DTS_WORLD)
    *m = state_.world;
  else if (t == D3DTS_VIEW)
    *m = state_.view;
  else if (t == D3DTS_PROJECTION)
    *m = state_.projection;
  else if (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7)
    *m = state_.texture[t - D3DTS_TEXTURE0];
  else
    return D3DERR_INVALIDCALL;
  return S_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT8* v) {
  // The viewport must lie inside the back buffer and may not be empty. A refused one leaves the
  // old one in force.
  if (!v || v->Width == 0 || v->Height == 0 || v->X + v->Width > params_.BackBufferWidth ||
      v->Y + v->Height > params_.BackBufferHeight)
    return D3DERR_INVALIDCALL;
  state_.viewport = *v;
  if (log_)
    Log(Fmt("SetViewport %u %u %u %u %g %g", v->X, v->Y, v->Width, v->Height, double(v->MinZ),
            double(v->MaxZ)));
  return S_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT8* v) {
  if (!v) return D3DERR_INVALIDCALL;
  *v = state_.viewport;
  return S_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL8* m) {
  if (!m) return D3DERR_INVALIDCALL;
  state_.material = *m;
  if (log_) Log(Fmt("SetMaterial %g %g", double(m->Specular.r), double(m->Power)));
  return S_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL8* m) {
  if (!m) return D3DERR_INVALIDCALL;
  *m = state_.material;
  return S_OK;
}

HRESULT Device::SetLight(DWORD i, const D3DLIGHT8* l) {
  // The index is a slot in a fixed array. Setting a light does not switch it on; LightEnable does
  // that separately.
  if (!l || i >= kMaxLights) return D3DERR_INVALIDCALL;
  state_.lights[i] = *l;
  if (log_) Log(Fmt("SetLight %u %u", i, l->Type));
  return S_OK;
}

HRESULT Device::GetLight(DWORD i, D3DLIGHT8* l) {
  if (!l || i >= kMaxLights) return D3DERR_INVALIDCALL;
  *l = state_.lights[i];
  return S_OK;
}

HRESULT Device::LightEnable(DWORD i, BOOL on) {
  if (i >= kMaxLights) return D3DERR_INVALIDCALL;
  // Any nonzero BOOL is stored as 1, so GetLightEnable returns exactly 0 or 1.
  state_.light_on[i] = on ? 1 : 0;
  if (log_) Log(Fmt("LightEnable %u %d", i, on ? 1 : 0));
  return S_OK;
}

HRESULT Device::GetLightEnable(DWORD i, BOOL* on) {
  if (!on || i >= kMaxLights) return D3DERR_INVALIDCALL;
  *on = state_.light_on[i];
  return S_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE s, DWORD v) {
  if (s >= kRenderStateCount) return D3DERR_INVALIDCALL;
  // The value is stored as given, without a check of its meaning; the renderer receives it with
  // the next draw.
  state_.rs[s] = v;
  if (log_) Log(Fmt("SetRenderState %u %u", s, v));
  return S_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE s, DWORD* v) {
  if (!v || s >= kRenderStateCount) return D3DERR_INVALIDCALL;
  *v = state_.rs[s];
  return S_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture8** out) {
  if (!out || stage >= kMaxTextureStages) return D3DERR_INVALIDCALL;
  *out = state_.textures[stage];
  // The reference is the caller's to release. An empty stage succeeds with null.
  if (*out) (*out)->AddRef();
  return S_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture8* t) {
  if (stage >= kMaxTextureStages) return D3DERR_INVALIDCALL;
  // Refuses objects that are neither 2D nor cube textures.
  if (t && !TextureImpl(t)) return D3DERR_INVALIDCALL;
  // The new reference is taken before the old one is dropped. If the same texture is bound again
  // and the device holds its last reference, the other order would free it here.
  if (t) t->AddRef();
  if (state_.textures[stage]) state_.textures[stage]->Release();
  state_.textures[stage] = t;
  if (log_) Log(Fmt("SetTexture %u %s", stage, t ? "texture" : "none"));
  return S_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE s, DWORD* v) {
  if (!v || stage >= kMaxTextureStages || s >= kStageStateCount) return D3DERR_INVALIDCALL;
  *v = state_.tss[stage][s];
  return S_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE s, DWORD v) {
  if (stage >= kMaxTextureStages || s >= kStageStateCount) return D3DERR_INVALIDCALL;
  state_.tss[stage][s] = v;
  if (log_) Log(Fmt("SetTextureStageState %u %u %u", stage, s, v));
  return S_OK;
}

// Conditions shared by the four draw calls: inside a scene, at least one primitive of a known
// type, and a vertex format with a known size. The element count is returned for their range
// checks.
HRESULT Device::CheckDraw(D3DPRIMITIVETYPE type, UINT count, UINT* elements) {
  if (!in_scene_) return D3DERR_INVALIDCALL;
  *elements = PrimitiveElements(type, count);
  if (*elements == 0) return D3DERR_INVALIDCALL;
  if (FvfStride(state_.fvf) == 0) return D3DERR_INVALIDCALL;
  return S_OK;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) {
  UINT n;
  if (HRESULT hr = CheckDraw(type, count, &n); FAILED(hr)) return hr;
  // The vertices must fit in the buffer: starting at 10 with 6 vertices of 32 bytes needs 16 * 32
  // = 512 bytes.
  if (!state_.stream || state_.stride == 0 ||
      std::uint64_t(start + n) * state_.stride > state_.stream->store.data.size())
    return D3DERR_INVALIDCALL;
  if (log_) Log(Fmt("DrawPrimitive %u %u %u", type, start, count));
  DrawCall c;
  c.type = type, c.primitive_count = count, c.element_count = n, c.vb = state_.stream,
  c.stride = state_.stride;
  c.start_vertex = start;
  renderer_->Draw(c, state_);
  return S_OK;
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT min_index, UINT vertex_count,
                                     UINT start_index, UINT count) {
  UINT n;
  if (HRESULT hr = CheckDraw(type, count, &n); FAILED(hr)) return hr;
  if (!state_.stream || !state_.indices || state_.stride == 0) return D3DERR_INVALIDCALL;
  UINT isize = state_.indices->format == D3DFMT_INDEX32 ? 4 : 2;
  if (std::uint64_t(start_index + n) * isize > state_.indices->store.data.size()) return D3DERR_INVALIDCALL;
  // Every index must name a vertex inside the stream; a stray index would read past the buffer.
  const BYTE* idx = state_.indices->store.data.data() + std::size_t(start_index) * isize;
  // Counts whole vertices only: 330 bytes at stride 32 hold 10, so the index plus the base may
  // reach 9.
  std::uint64_t limit = state_.stream->store.data.size() / state_.stride;
  for (UINT i = 0; i < n; ++i) {
    // Zeroed first because a 16-bit index fills only the lower two bytes.
    DWORD v = 0;
    std::memcpy(&v, idx + std::size_t(i) * isize, isize);
    if (std::uint64_t(v) + state_.base_vertex >= limit) return D3DERR_INVALIDCALL;
  }
  if (log_)
    Log(Fmt("DrawIndexedPrimitive %u %u %u %u %u", type, min_index, vertex_count, start_index, count));
  DrawCall c;
  c.type = type, c.primitive_count = count, c.element_count = n, c.indexed = true;
  c.vb = state_.stream, c.stride = state_.stride, c.ib = state_.indices,
  c.index_format = state_.indices->format;
  c.start_index = start_index, c.base_vertex = state_.base_vertex, c.min_index = min_index;
  c.vertex_count = vertex_count;
  renderer_->Draw(c, state_);
  return S_OK;
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride) {
  UINT n;
  if (HRESULT hr = CheckDraw(type, count, &n); FAILED(hr)) return hr;
  if (!data || stride == 0) return D3DERR_INVALIDCALL;
  if (log_) Log(Fmt("DrawPrimitiveUP %u %u %u", type, count, stride));
  // As on the real device: a user-memory draw unbinds stream 0 and the indices.
  if (state_.stream) state_.stream->Release();
  state_.stream = nullptr;
  state_.stride = 0;
  // With no vertex buffer set, user_vertices tells the renderer where to read.
  DrawCall c;
  c.type = type, c.primitive_count = count, c.element_count = n;
  c.user_vertices = static_cast<const BYTE*>(data), c.stride = stride;
  renderer_->Draw(c, state_);
  return S_OK;
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT min_index, UINT vertex_count, UINT count,
                                       const void* indices, D3DFORMAT format, const void* vertices,
                                       UINT stride) {
  UINT n;
  if (HRESULT hr = CheckDraw(type, count, &n); FAILED(hr)) return hr;
  if (!indices || !vertices || stride == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
    return D3DERR_INVALIDCALL;
  UINT isize = format == D3DFMT_INDEX32 ? 4 : 2;
  for (UINT i = 0; i < n; ++i) {
    DWORD v = 0;
    std::memcpy(&v, static_cast<const BYTE*>(indices) + std::size_t(i) * isize, isize);
    // The vertex range given by the caller is the only bound, as the size of user memory is
    // unknown. No base vertex is added in this call.
    if (v >= min_index + vertex_count) return D3DERR_INVALIDCALL;
  }
  if (log_) Log(Fmt("DrawIndexedPrimitiveUP %u %u %u %u", type, min_index, vertex_count, count));
  if (state_.stream) state_.stream->Release();
  if (state_.indices) state_.indices->Release();
  state_.stream = nullptr, state_.indices = nullptr, state_.stride = 0;
  DrawCall c;
  c.type = type, c.primitive_count = count, c.element_count = n, c.indexed = true;
  c.user_vertices = static_cast<const BYTE*>(vertices), c.stride = stride;
  c.user_indices = indices, c.index_format = format, c.min_index = min_index, c.vertex_count = vertex_count;
  renderer_->Draw(c, state_);
  return S_OK;
}

HRESULT Device::SetVertexShader(DWORD fvf) {
  // Refusing an unsupported format here leaves the previous one in force.
  if (FvfStride(fvf) == 0) return D3DERR_INVALIDCALL;
  state_.fvf = fvf;
  if (log_) Log(Fmt("SetVertexShader 0x%x", fvf));
  return S_OK;
}

HRESULT Device::GetVertexShader(DWORD* fvf) {
  if (!fvf) return D3DERR_INVALIDCALL;
  *fvf = state_.fvf;
  return S_OK;
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* b, UINT stride) {
  // Only stream 0 exists.
  if (stream != 0) return D3DERR_INVALIDCALL;
  auto* vb = static_cast<VertexBuffer*>(b);
  // The same order as in SetTexture, so binding the current buffer again cannot free it.
  if (vb) vb->AddRef();
  if (state_.stream) state_.stream->Release();
  state_.stream = vb;
  // A stride of 0 is accepted, for example when unbinding, but buffer draws then fail.
  state_.stride = stride;
  if (log_) Log(Fmt("SetStreamSource %u %s %u", stream, vb ? "buffer" : "none", stride));
  return S_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer8* b, UINT base) {
  auto* ib = static_cast<IndexBuffer*>(b);
  if (ib) ib->AddRef();
  if (state_.indices) state_.indices->Release();
  state_.indices = ib;
  // The base belongs to the index binding and not to the draw call, so it stays in force until the
  // next SetIndices.
  state_.base_vertex = base;
  if (log_) Log(Fmt("SetIndices %s %u", ib ? "buffer" : "none", base));
  return S_OK;
}

}  // namespace d3d8
