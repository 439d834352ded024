/*
 * Keeps a device's image and depth in plain memory and decides which backend Direct3DCreate8 hands
 * out. RecordingRenderer sizes its buffers in Reset, fills them in Clear and copies colour to and
 * from surfaces; Draw and Present do nothing, so the image shows only clears and written surfaces.
 * Reset must therefore run before a Clear. UseRecordingBackend stores a setup in gRecording under
 * gBackendLock; while one is set, new Direct3D objects are built from it, and otherwise from
 * OpenGLSetup.
 */
#include "platform/d3d8/recording.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/d3d8/pixel_formats.h"

namespace d3d8 {

// A line shorter than the prefix does not match, and an empty prefix counts the whole log.
int CallLog::Count(const std::string& prefix) const {
  return int(std::count_if(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.compare(0, prefix.size(), prefix) == 0; }));
}

bool CallLog::Contains(const std::string& line) const {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

D3DCAPS8 DefaultCaps() {
  D3DCAPS8 c{};
  c.DeviceType = D3DDEVTYPE_HAL;
  c.DevCaps = D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_HWTRANSFORMANDLIGHT;
  c.RasterCaps = D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_ZBIAS;
  c.SrcBlendCaps = c.DestBlendCaps = 0x1FFF;
  c.ZCmpCaps = c.AlphaCmpCaps = 0xFF;
  c.TextureFilterCaps = c.CubeTextureFilterCaps = 0x03030303;
  c.TextureAddressCaps = 0x1F;
  c.MaxTextureWidth = c.MaxTextureHeight = 2048;
  c.MaxAnisotropy = 1;
  c.MaxVertexW = 1e10f;
  // Texture operations 1..21 and 25/26, without dot product 3 and bump mapping.
  c.TextureOpCaps = 0x0303FFFF & ~(D3DTEXOPCAPS_BUMPENVMAP | D3DTEXOPCAPS_DOTPRODUCT3);
  c.MaxTextureBlendStages = 4;
  c.MaxSimultaneousTextures = 4;
  c.MaxActiveLights = 8;
  c.MaxPrimitiveCount = 0xFFFFF;
  c.MaxVertexIndex = 0xFFFFF;
  c.MaxStreams = 1;
  c.MaxStreamStride = 255;
  c.MaxPointSize = 1;
  c.VertexShaderVersion = 0;
  return c;
}

std::vector<D3DDISPLAYMODE> DefaultModes() {
  static constexpr UINT kSizes[][2] = {{640, 400},  {640, 480},  {800, 600},   {1024, 768},
                                       {1152, 864}, {1280, 960}, {1280, 1024}, {1600, 1200}};
  std::vector<D3DDISPLAYMODE> modes;
  for (auto& s : kSizes) {
    modes.push_back({s[0], s[1], 60, D3DFMT_R5G6B5});
    modes.push_back({s[0], s[1], 60, D3DFMT_X8R8G8B8});
  }
  return modes;
}

RecordingSetup::RecordingSetup() {
  adapter_description = "Recording adapter";
  driver = "recording";
  caps = DefaultCaps();
  modes = DefaultModes();
  log = std::make_shared<CallLog>();
}

// Intersects each rectangle with the viewport and drops empty results. With a viewport at 100,100
// sized 200 by 100, v spans 100,100 to 300,200, and a rectangle from 50,50 to 150,250 becomes
// 100,100 to 150,200. A zero count or null pointer selects the whole viewport.
std::vector<RECT> ClearRects(DWORD count, const D3DRECT* rects, const D3DVIEWPORT8& vp) {
  std::vector<RECT> out;
  RECT v{LONG(vp.X), LONG(vp.Y), LONG(vp.X + vp.Width), LONG(vp.Y + vp.Height)};
  if (count == 0 || !rects) {
    out.push_back(v);
    return out;
  }
  for (DWORD i = 0; i < count; ++i) {
    RECT r{std::max(rects[i].x1, v.left), std::max(rects[i].y1, v.top), std::min(rects[i].x2, v.right),
           std::min(rects[i].y2, v.bottom)};
    if (r.left < r.right && r.top < r.bottom) out.push_back(r);
  }
  return out;
}

namespace {

class RecordingRenderer final : public Renderer {
 public:
  HRESULT Reset(const D3DPRESENT_PARAMETERS& p) override {
    format_ = p.BackBufferFormat;
    width_ = p.BackBufferWidth, height_ = p.BackBufferHeight;
    pitch_ = FormatPitch(format_, width_);
    // Colour rows are pitch_ bytes apart while depth rows are width_ floats apart, so the two
    // buffers need different index arithmetic in Clear. Depth restarts at 1.0, the far end.
    colour_.assign(std::size_t(pitch_) * height_, 0);
    depth_.assign(std::size_t(width_) * height_, 1.0f);
    return S_OK;
  }
  void Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD,
             const DeviceState& st) override {
    UINT bpp = FormatBitsPerPixel(format_) / 8;
    BYTE texel[4];
    EncodeColor(format_, color, texel);
    for (const RECT& r : ClearRects(count, rects, st.viewport)) {
      // ClearRects limits rectangles to the viewport only, which may be larger than the back
      // buffer, so both loops also stop at the buffer's own size.
      for (LONG y = r.top; y < std::min(r.bottom, LONG(height_)); ++y)
        for (LONG x = r.left; x < std::min(r.right, LONG(width_)); ++x) {
          if (flags & D3DCLEAR_TARGET) std::memcpy(&colour_[y * pitch_ + x * bpp], texel, bpp);
          if (flags & D3DCLEAR_ZBUFFER) depth_[y * width_ + x] = z;
        }
    }
  }
  void Draw(const DrawCall&, const DeviceState&) override {}
  void Present() override {}
  void ReadBackBuffer(Surface& s) override {
    if (s.bits.size() == colour_.size()) s.bits = colour_;
  }
  void WriteBackBuffer(const Surface& s) override {
    // The size check keeps colour_ at the length Reset gave it, which the indexing in Clear relies
    // on; a surface of another size is ignored.
    if (s.bits.size() == colour_.size()) colour_ = s.bits;
  }

 private:
  D3DFORMAT format_ = D3DFMT_UNKNOWN;
  UINT width_ = 0, height_ = 0, pitch_ = 0;
  std::vector<BYTE> colour_;
  std::vector<float> depth_;
};

std::mutex gBackendLock;
std::unique_ptr<RecordingSetup> gRecording;

}  // namespace

std::unique_ptr<Renderer> MakeRecordingRenderer() { return std::make_unique<RecordingRenderer>(); }

BackendSetup OpenGLSetup();  // gl_backend.cpp

void UseRecordingBackend(const RecordingSetup& setup) {
  std::lock_guard lock(gBackendLock);
  gRecording = std::make_unique<RecordingSetup>(setup);
}

void UseOpenGLBackend() {
  std::lock_guard lock(gBackendLock);
  gRecording.reset();
}

IDirect3D8* Direct3DCreate8(UINT sdk_version) {
  if (sdk_version != D3D_SDK_VERSION) return nullptr;
  std::lock_guard lock(gBackendLock);
  if (gRecording) return new Direct3D(*gRecording);
  return new Direct3D(OpenGLSetup());
}

}  // namespace d3d8
