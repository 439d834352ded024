// The device core on the recording backend: resources, locks, copies, reset rules, the log.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/pixel_formats.h"
#include "platform/d3d8/recording.h"
#include "platform/d3d8/shader_gen.h"

using namespace d3d8;

namespace {

// Exercises the Direct3D 8 device core on a backend that records calls, so results and error codes
// are checked against a log and in-memory pixels. Before each fixture test a 32x16 device with a
// lockable back buffer is created, and afterwards device and interface are released and the OpenGL
// backend is selected again. Tests reach behind the interface through the shared `setup`: they
// read its log to see what a call recorded, and write its loss state to play a lost device. The
// plain tests at the end need no device and call the layout, decoding and state key functions
// directly.
class RecordingDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    // The backend has to be chosen before Direct3DCreate8. The fixture keeps `setup` for the whole
    // test because its log and loss pointers are used after the device exists.
    UseRecordingBackend(setup);
    d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    pp.BackBufferWidth = 32, pp.BackBufferHeight = 16, pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.EnableAutoDepthStencil = 1, pp.AutoDepthStencilFormat = D3DFMT_D16;
    pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev),
              S_OK);
  }
  void TearDown() override {
    // A test may have released the device itself and set `dev` to null, hence the check. The
    // device goes before the interface that created it.
    if (dev) dev->Release();
    d3d->Release();
    UseOpenGLBackend();
  }
  RecordingSetup setup;
  D3DPRESENT_PARAMETERS pp{};
  IDirect3D8* d3d = nullptr;
  IDirect3DDevice8* dev = nullptr;
};

TEST_F(RecordingDevice, ReportsTheInjectedAdapter) {
  RecordingSetup s;
  s.adapter_description = "NVIDIA GeForce2 MX";
  s.vendor_id = 0x10DE;
  s.modes = {{800, 600, 60, D3DFMT_R5G6B5}};
  s.dxt1 = false;
  // Selecting a second setup before creating `other` makes that object report the values in `s`
  // instead of the fixture's.
  UseRecordingBackend(s);
  IDirect3D8* other = Direct3DCreate8(D3D_SDK_VERSION);
  D3DADAPTER_IDENTIFIER8 id;
  ASSERT_EQ(other->GetAdapterIdentifier(0, 0, &id), S_OK);
  EXPECT_STREQ(id.Description, "NVIDIA GeForce2 MX");
  EXPECT_EQ(id.VendorId, 0x10DEu);
  ASSERT_EQ(other->GetAdapterModeCount(0), 1u);
  D3DDISPLAYMODE m;
  // The setup lists one mode, so index 0 is the last valid one and 1 is already out of range.
  EXPECT_EQ(other->EnumAdapterModes(0, 1, &m), D3DERR_INVALIDCALL);
  EXPECT_EQ(other->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT1),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(Direct3DCreate8(D3D_SDK_VERSION - 1), nullptr);
  other->Release();
}

TEST_F(RecordingDevice, TexturesHaveLevelsThatLockAndUpdate) {
  IDirect3DTexture8* sys = nullptr;
  IDirect3DTexture8* vid = nullptr;
  ASSERT_EQ(dev->CreateTexture(64, 16, 0, 0, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, &sys), S_OK);
  // Asking for 0 levels gives the full chain down to 1x1: widths 64, 32, 16, 8, 4, 2, 1 make seven
  // levels, while the height stops shrinking at 1.
  EXPECT_EQ(sys->GetLevelCount(), 7u);
  ASSERT_EQ(dev->CreateTexture(64, 16, 5, 0, D3DFMT_R5G6B5, D3DPOOL_DEFAULT, &vid), S_OK);
  D3DSURFACE_DESC d;
  // Level 4 of 64x16 is 64 / 16 = 4 wide and 16 / 16 = 1 high. At two bytes a pixel that is 8
  // bytes.
  ASSERT_EQ(vid->GetLevelDesc(4, &d), S_OK);
  EXPECT_EQ(d.Width, 4u);
  EXPECT_EQ(d.Height, 1u);
  EXPECT_EQ(d.Size, 8u);
  for (UINT l = 0; l < 5; ++l) {
    D3DLOCKED_RECT lr;
    ASSERT_EQ(sys->LockRect(l, &lr, nullptr, 0), S_OK);
    EXPECT_EQ(sys->LockRect(l, &lr, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
    // Each level is stamped with its number plus one, so a copy that mixed up levels would show.
    // Level 3 must read back as 4 below.
    static_cast<BYTE*>(lr.pBits)[0] = BYTE(l + 1);
    sys->UnlockRect(l);
  }
  // The source has seven levels and the target five. The update still succeeds, since both start
  // at 64x16 and the target's levels all exist in the source.
  ASSERT_EQ(dev->UpdateTexture(sys, vid), S_OK);
  EXPECT_EQ(dev->UpdateTexture(vid, sys), D3DERR_INVALIDCALL);  // only system memory to default
  IDirect3DSurface8* s = nullptr;
  ASSERT_EQ(vid->GetSurfaceLevel(3, &s), S_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(s->LockRect(&lr, nullptr, D3DLOCK_READONLY), S_OK);
  EXPECT_EQ(static_cast<BYTE*>(lr.pBits)[0], 4);
  s->UnlockRect();
  s->Release();
  RECT outside{0, 0, 65, 1};
  EXPECT_EQ(vid->LockRect(0, &lr, &outside, 0), D3DERR_INVALIDCALL);
  IDirect3DTexture8* huge = nullptr;
  EXPECT_EQ(dev->CreateTexture(4096, 16, 1, 0, D3DFMT_R5G6B5, D3DPOOL_DEFAULT, &huge), D3DERR_INVALIDCALL);
  EXPECT_EQ(huge, nullptr);
  vid->Release();
  sys->Release();
}

TEST_F(RecordingDevice, CubeTexturesAndBlockFormats) {
  IDirect3DCubeTexture8* cube = nullptr;
  ASSERT_EQ(dev->CreateCubeTexture(8, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube), S_OK);
  IDirect3DSurface8* face = nullptr;
  ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Z, 0, &face), S_OK);
  D3DSURFACE_DESC d;
  face->GetDesc(&d);
  EXPECT_EQ(d.Width, 8u);
  face->Release();
  cube->Release();

  IDirect3DTexture8* dxt = nullptr;
  ASSERT_EQ(dev->CreateTexture(8, 8, 1, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, &dxt), S_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(dxt->LockRect(0, &lr, nullptr, 0), S_OK);
  EXPECT_EQ(lr.Pitch, 32);  // two 16-byte blocks per block row
  dxt->UnlockRect(0);
  // Compressed data can be addressed in whole 4x4 blocks only. This rectangle starts at x = 2 and
  // ends at x = 6, both in the middle of a block.
  RECT unaligned{2, 0, 6, 4};
  EXPECT_EQ(dxt->LockRect(0, &lr, &unaligned, 0), D3DERR_INVALIDCALL);
  dxt->Release();
  // X8L8V8U8 bump maps are accepted.
  IDirect3DTexture8* bump = nullptr;
  EXPECT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_X8L8V8U8, D3DPOOL_MANAGED, &bump), S_OK);
  bump->Release();
}

TEST_F(RecordingDevice, BuffersLockRangesWithTheirFlags) {
  IDirect3DVertexBuffer8* vb = nullptr;
  ASSERT_EQ(
      dev->CreateVertexBuffer(100 * 20, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0x44, D3DPOOL_DEFAULT, &vb),
      S_OK);
  BYTE* p = nullptr;
  // Offset and size are in bytes: 40 vertices of 20 bytes give 800, and 10 give 200. The log shows
  // these two and the flags in hex, where 0x1000 is D3DLOCK_NOOVERWRITE.
  ASSERT_EQ(vb->Lock(40 * 20, 10 * 20, &p, D3DLOCK_NOOVERWRITE), S_OK);
  EXPECT_TRUE(setup.log->Contains("VB::Lock 800 200 0x1000"));
  vb->Unlock();
  EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
  // 1990 + 20 = 2010, ten bytes more than the 2000 the buffer holds.
  EXPECT_EQ(vb->Lock(1990, 20, &p, 0), D3DERR_INVALIDCALL);  // past the end
  // Offset 0 with size 0 means the whole buffer.
  ASSERT_EQ(vb->Lock(0, 0, &p, D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK), S_OK);
  vb->Unlock();
  D3DVERTEXBUFFER_DESC d;
  vb->GetDesc(&d);
  EXPECT_EQ(d.Size, 2000u);
  EXPECT_EQ(d.FVF, 0x44u);
  vb->Release();
  IDirect3DIndexBuffer8* ib = nullptr;
  EXPECT_EQ(dev->CreateIndexBuffer(12, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &ib), D3DERR_INVALIDCALL);
}

TEST_F(RecordingDevice, BackBufferLocksCopiesAndClearRectangles) {
  // Right and bottom edges are exclusive, so this rectangle covers row 0 alone. Row 1 must keep
  // the colour of the first clear.
  D3DRECT r{0, 0, 32, 1};
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF112233, 1.0f, 0);
  dev->Clear(1, &r, D3DCLEAR_TARGET, 0xFFAABBCC, 1.0f, 0);
  IDirect3DSurface8* bb = nullptr;
  IDirect3DSurface8* img = nullptr;
  ASSERT_EQ(dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), S_OK);
  ASSERT_EQ(dev->CreateImageSurface(32, 16, D3DFMT_X8R8G8B8, &img), S_OK);
  ASSERT_EQ(dev->CopyRects(bb, nullptr, 0, img, nullptr), S_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(img->LockRect(&lr, nullptr, D3DLOCK_READONLY), S_OK);
  DWORD top, below;
  std::memcpy(&top, lr.pBits, 4);
  std::memcpy(&below, static_cast<BYTE*>(lr.pBits) + lr.Pitch, 4);
  EXPECT_EQ(top, 0xFFAABBCCu);
  EXPECT_EQ(below, 0xFF112233u);
  img->UnlockRect();
  IDirect3DSurface8* small = nullptr;
  ASSERT_EQ(dev->CreateImageSurface(8, 8, D3DFMT_X8R8G8B8, &small), S_OK);
  // The source is 2x2 pixels. Placed at (7, 7) it would reach to 9 in an 8x8 surface, and the copy
  // is refused instead of clipped.
  RECT src{30, 0, 32, 2};
  POINT at{7, 7};
  EXPECT_EQ(dev->CopyRects(bb, &src, 1, small, &at), D3DERR_INVALIDCALL);  // does not fit
  small->Release();
  img->Release();
  bb->Release();
}

TEST_F(RecordingDevice, ResetNeedsEveryDefaultPoolObjectReleased) {
  IDirect3DTexture8* tex = nullptr;
  IDirect3DTexture8* sys = nullptr;
  ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_R5G6B5, D3DPOOL_DEFAULT, &tex), S_OK);
  ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, &sys), S_OK);
  dev->SetTexture(0, tex);
  tex->Release();  // still bound: still alive
  setup.loss->state = DeviceLoss::kNotReset;
  EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  // The stage binding still keeps the default pool texture alive, so the reset is refused.
  // Clearing the stage drops that last reference and the same call then succeeds. The system
  // memory texture stays alive throughout and does not block it. Of the two attempts only the
  // successful one is counted in `resets`.
  EXPECT_EQ(dev->Reset(&pp), D3DERR_INVALIDCALL);
  dev->SetTexture(0, nullptr);
  ASSERT_EQ(dev->Reset(&pp), S_OK);
  EXPECT_EQ(dev->TestCooperativeLevel(), S_OK);
  EXPECT_EQ(setup.loss->resets, 1);
  setup.loss->state = DeviceLoss::kLost;
  EXPECT_EQ(dev->Reset(&pp), D3DERR_DEVICELOST);
  EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  sys->Release();  // system memory survives resets
}

TEST_F(RecordingDevice, ResourcesOutliveTheirDevice) {
  IDirect3DVertexBuffer8* vb = nullptr;
  ASSERT_EQ(dev->CreateVertexBuffer(64, 0, 0, D3DPOOL_SYSTEMMEM, &vb), S_OK);
  // The device goes first while the buffer is still held. Setting `dev` to null keeps TearDown
  // from releasing it a second time.
  dev->Release();
  dev = nullptr;
  BYTE* p;
  EXPECT_EQ(vb->Lock(0, 0, &p, 0), D3DERR_INVALIDCALL);
  vb->Release();
}

TEST_F(RecordingDevice, DrawsAreCheckedAndLogged) {
  // Four floats and a colour make 20 bytes, which matches the XYZRHW and DIFFUSE format set below.
  struct V {
    float x, y, z, rhw;
    DWORD c;
  } v[3] = {};
  EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(V)),
            D3DERR_INVALIDCALL);  // outside a scene
  ASSERT_EQ(dev->BeginScene(), S_OK);
  EXPECT_EQ(dev->BeginScene(), D3DERR_INVALIDCALL);
  // 0x1 has no position bits, so it does not name a vertex format, and FvfStride gives 0 for the
  // same value.
  EXPECT_EQ(dev->SetVertexShader(0x1), D3DERR_INVALIDCALL);
  ASSERT_EQ(dev->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE), S_OK);
  EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(V)), S_OK);
  EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1), D3DERR_INVALIDCALL);  // nothing bound
  EXPECT_EQ(dev->EndScene(), S_OK);
  // The logged numbers are the primitive type (4, a triangle list), the primitive count and the
  // vertex stride.
  EXPECT_TRUE(setup.log->Contains("DrawPrimitiveUP 4 1 20"));
}

TEST(FvfLayout, StridesAndOffsets) {
  // Each stride is the sum of the parts its bits name. 0x1C4 is a position with rhw (16), diffuse
  // (4), specular (4) and one texture pair (8), so 32. The last case has a three-float texture
  // coordinate: 16 + 12 = 28.
  struct Case {
    DWORD fvf;
    UINT stride;
  } cases[] = {{0x1C4, 32}, {0x3C4, 48}, {0x144, 28},
               {0x142, 24}, {0x242, 32}, {0x342, 40},
               {0x152, 36}, {0x44, 20},  {0x4 | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0), 28}};
  for (const Case& c : cases) {
    EXPECT_EQ(FvfStride(c.fvf), c.stride) << std::hex << c.fvf;
    EXPECT_EQ(UINT(LayoutOf(c.fvf).stride), c.stride);
  }
  VertexLayout l = LayoutOf(0x152);  // XYZ | NORMAL | DIFFUSE | TEX1
  // Offsets follow the fixed order of the parts: the position takes bytes 0 to 11, the normal 12
  // to 23 and the diffuse colour 24 to 27, so the texture pair starts at 28.
  EXPECT_EQ(l.normal, 12);
  EXPECT_EQ(l.diffuse, 24);
  EXPECT_EQ(l.tex[0], 28);
  EXPECT_EQ(FvfStride(0x1), 0u);
}

TEST(PixelFormats, DxtBlocksDecode) {
  // DXT1 with c0 <= c1: index 3 is transparent black.
  const BYTE dxt1[8] = {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  BYTE out[64];
  DecodeDxt1Block(dxt1, out);
  EXPECT_EQ(out[3], 0);
  // DXT5 alpha: a0 = 255, a1 = 0, all indices 1 (a1).
  BYTE dxt5[16] = {255, 0, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x1F, 0, 0x1F, 0, 0, 0, 0, 0};
  // The alpha indices are three bits each. Index 1 repeated eight times packs into the bytes 0x49,
  // 0x92, 0x24. Both colour end points are 0x001F, full blue, and blue is the third byte of the
  // RGBA output.
  DecodeDxt5Block(dxt5, out);
  EXPECT_EQ(out[3], 0);
  EXPECT_EQ(out[2], 255);  // blue
  BYTE rgba[4];
  const BYTE bump[4] = {0x7F, 0x80, 200, 0};  // U +127, V -128, L 200
  // The signed offsets are stored with 128 added: +127 becomes 255 and -128 becomes 0. Luminance
  // goes unchanged into the third byte.
  DecodeToRgba8(D3DFMT_X8L8V8U8, bump, 4, 1, 1, rgba);
  EXPECT_EQ(rgba[0], 0xFF);
  EXPECT_EQ(rgba[1], 0x00);
  EXPECT_EQ(rgba[2], 200);
}

TEST(StateKeys, OnlyStateThatChangesTheCodeIsInTheKey) {
  DeviceState a{};
  // Every stage is disabled first, then stage 0 alone is switched on, so the active chain is
  // exactly one stage long.
  for (auto& t : a.tss) t[D3DTSS_COLOROP] = D3DTOP_DISABLE;
  a.tss[0][D3DTSS_COLOROP] = D3DTOP_MODULATE;
  a.tss[0][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
  a.tss[0][D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
  DeviceState b = a;
  b.rs[D3DRS_FOGSTART] = FloatBits(5);         // a uniform
  b.rs[D3DRS_LIGHTING] = 1;                    // off for pre-transformed vertices anyway
  b.tss[0][D3DTSS_TEXCOORDINDEX] = 1;          // no texture bound: no coordinates read
  b.tss[2][D3DTSS_COLOROP] = D3DTOP_MODULATE;  // behind the disabled stage 1
  EXPECT_TRUE(MakeStateKey(a, 0x1C4) == MakeStateKey(b, 0x1C4));
  // Turning fog on changes the generated code, unlike its start distance. The vertex format counts
  // too: 0x144 lacks the specular colour that 0x1C4 has.
  b.rs[D3DRS_FOGENABLE] = 1;
  EXPECT_FALSE(MakeStateKey(a, 0x1C4) == MakeStateKey(b, 0x1C4));
  EXPECT_FALSE(MakeStateKey(a, 0x1C4) == MakeStateKey(a, 0x144));
  // Format 0x152 has an untransformed position and a normal, so here lighting does enter the key.
  // Light 2 is on while 0 and 1 are off, and it must keep slot 2 in the key and in the shader's
  // uniform names.
  DeviceState lit = a;
  lit.rs[D3DRS_LIGHTING] = 1;
  lit.light_on[2] = 1;
  lit.lights[2].Type = D3DLIGHT_POINT;
  StateKey k = MakeStateKey(lit, 0x152);
  EXPECT_EQ(k.lighting, 1);
  EXPECT_EQ(k.light_type[2], D3DLIGHT_POINT);
  EXPECT_EQ(k.stage_count, 1);
  EXPECT_NE(VertexShaderSource(k).find("u_lpos[2]"), std::string::npos);
}

}  // namespace
